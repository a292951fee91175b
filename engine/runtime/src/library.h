// An owned handle of a loaded shared library.
#pragma once

#include <string>

namespace engine {

class Library {
 public:
  Library() = default;
  // Loads `path`; on failure the library is empty and `error` says why.
  static Library Open(const std::string& path, std::string& error);
  ~Library();
  Library(Library&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  explicit operator bool() const { return handle_ != nullptr; }
  void* Symbol(const char* name) const;

 private:
  explicit Library(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

}  // namespace engine
