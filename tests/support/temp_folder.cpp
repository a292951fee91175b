/*
 * Creates a uniquely named folder under the system's temporary directory and deletes it on
 * destruction, ignoring errors there because a destructor must not throw.
 */
#include "support/temp_folder.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>

namespace test_support {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quenlore-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the string then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace test_support
