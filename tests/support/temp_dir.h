#pragma once
// A fresh directory under the system's temporary folder, removed with everything in
// it when the object goes away. Tests use it as a program's working directory.
#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Writes `content` to the file `name` (relative to the directory).
  void Write(const std::string& name, const std::string& content) const;
  // The content of `name`, or "" when it does not exist.
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};
