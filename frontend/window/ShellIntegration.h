#pragma once
// The Explorer verb "Convert To DS Raw" for PSD files, and for the other picture kinds when
// the texture options read them. Every failure is silent.

#include <string>

namespace pelmorui {

// Registers the verb so that it starts this program with "/c" and the file's path.
void InstallShellVerb();

// Removes the verb wherever InstallShellVerb or InstallPictureVerbs may have put it.
void RemoveShellVerb();

// The verb on the other picture kinds (.psb .png .tga .bmp .jpg .jpeg), per user under
// Software\Classes\SystemFileAssociations, where Explorer adds a verb to an extension
// whichever program owns it: no file type is opened or changed.
void InstallPictureVerbs();
void RemovePictureVerbs();

// The verb's name and the identifier whose verb is always removed.
inline constexpr wchar_t kShellVerbName[] = L"Convert To DS Raw";
inline constexpr wchar_t kPhotoshopFileType[] = L"Photoshop.Image.6";

// The command the verb runs: "<full path of this program>" /c %1
std::wstring ShellVerbCommand();

}  // namespace pelmorui
