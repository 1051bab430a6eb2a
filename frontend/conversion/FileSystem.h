#pragma once
// Folders and files as the folder batch walks them: a folder's full Path, its Files and
// SubFolders; a file's Name and Path. Listings are sorted by name ignoring case, the order
// NTFS gives, so a walk reads the same on every file system. Failures raise RuntimeError
// with the system's description.

#include <string>
#include <vector>

namespace pelmorui {

class File {
 public:
  File(std::wstring folderPath, std::wstring name);
  const std::wstring& Name() const { return name_; }
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring name_;
  std::wstring path_;
};

class Folder {
 public:
  // The folder named by path (relative paths against the current folder). Throws when it
  // does not exist or is not a folder.
  static Folder Get(const std::wstring& path);

  const std::wstring& Path() const { return path_; }
  std::vector<File> Files() const;
  std::vector<Folder> SubFolders() const;

 private:
  explicit Folder(std::wstring path) : path_(std::move(path)) {}
  std::wstring path_;
};

// Joins a folder path and a name with one backslash.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);

}  // namespace pelmorui
