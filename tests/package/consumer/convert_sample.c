/* A program of another project: converts the document it is given through libPelmor,
   with --unmatte-bleed through the options entry. */
#include <pelmor/pelmor.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  const int withOptions = argc == 3 && strcmp(argv[1], "--unmatte-bleed") == 0;
  if (argc != 2 && !withOptions) {
    fputs("usage: convert_sample [--unmatte-bleed] DOCUMENT\n", stderr);
    return 2;
  }
  const char* path = argv[argc - 1];
  ConvertResult result;
  if (withOptions) {
    PelmorOptions options;
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.flags = PELMOR_OPTION_UNMATTE | PELMOR_OPTION_BLEED;
    result = PelmorConvertWithOptions(path, &options);
  } else {
    result = ConvertPelmor(path, 0);
  }
  printf("%s: %d\n", path, (int)result);
  return result == PELMOR_OK ? 0 : 1;
}
