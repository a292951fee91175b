// A fresh private folder (mode 0700) for a test, removed with everything in it when its owner goes.
#pragma once

#include <filesystem>
#include <string>

namespace test_support {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path as text, for environment variables and C interfaces.
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
