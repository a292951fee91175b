/*
 * Loads shared libraries with dlopen and keeps each handle under one owner, which closes it when
 * destroyed or overwritten.
 */
#include "library.h"

#include <dlfcn.h>

#include <utility>

namespace engine {

Library Library::Open(const std::string& path, std::string& error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    error = reason ? reason : "unknown error";
  }
  return Library(handle);
}

Library::~Library() {
  if (handle_) dlclose(handle_);
}

Library& Library::operator=(Library&& other) noexcept {
  // Without this test a self-move would keep a handle it had just closed.
  if (this != &other) {
    if (handle_) dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

void* Library::Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

}  // namespace engine
