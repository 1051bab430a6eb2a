/* A program of another project: converts the document it is given through libPelmor. */
#include <pelmor/pelmor.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: convert_sample DOCUMENT\n", stderr);
    return 2;
  }
  const ConvertResult result = ConvertPelmor(argv[1], 0);
  printf("%s: %d\n", argv[1], (int)result);
  return result == PELMOR_OK ? 0 : 1;
}
