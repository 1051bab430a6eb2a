// A Pelmor.dll as it was before the options entry: the library itself, exporting
// _ConvertPelmor@8 alone (PelmorEarlier.def), for the window's tests of an earlier library.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
