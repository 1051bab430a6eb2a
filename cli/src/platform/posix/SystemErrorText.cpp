/*
 * Looks an error code up in a small constant table and returns its English text, without asking
 * the system. It keeps no state and can be called from any thread, and the words do not change
 * with the user's language. A code outside the table gives an empty string, so a caller that
 * prints the text should show the number too.
 */
#include "platform/SystemErrorText.h"

namespace pelmor::cli {

// The converter reports Windows system error codes on every platform; these are the
// ones its file layer can produce, with the texts Windows gives them.
std::string SystemErrorText(uint32_t code) {
  struct Entry {
    uint32_t code;
    const char* text;
  };
  static constexpr Entry kTexts[] = {
      {1, "Incorrect function."},
      {2, "The system cannot find the file specified."},
      {3, "The system cannot find the path specified."},
      {4, "The system cannot open the file."},
      {5, "Access is denied."},
      {8, "Not enough memory resources are available to process this command."},
      {13, "The data is invalid."},
      {17, "The system cannot move the file to a different disk drive."},
      {19, "The media is write protected."},
      {21, "The device is not ready."},
      {31, "A device attached to the system is not functioning."},
      {32, "The process cannot access the file because it is being used by another process."},
      {80, "The file exists."},
      {82, "The directory or file cannot be created."},
      {87, "The parameter is incorrect."},
      {112, "There is not enough space on the disk."},
      {183, "Cannot create a file when that file already exists."},
      {206, "The filename or extension is too long."},
      {223, "The file size exceeds the limit allowed and cannot be saved."},
      {1006, "The volume for a file has been externally altered so that the opened file is no longer valid."},
      {1117, "The request could not be performed because of an I/O device error."},
      {1921, "The name of the file cannot be resolved by the system."},
  };
  // The codes are unique, so the first match is the only one: 32 passes the entries 1 to 31 and
  // returns the text about a file in use.
  for (const Entry& e : kTexts)
    if (e.code == code) return e.text;
  // Empty means that no text is known, as for 0 or 1000.
  return {};
}

}  // namespace pelmor::cli
