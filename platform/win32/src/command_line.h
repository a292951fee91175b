// Writing a list of arguments as one Windows command line.
#pragma once

#include <string>
#include <vector>

namespace win32services {

// A command line that CommandLineToArgvW splits back into `args`. The first argument is the program
// path, which Windows reads without escapes: a path that needs quotes cannot hold a quote, so such
// quotes are dropped (Windows paths never hold one).
std::wstring QuoteCommandLine(const std::vector<std::wstring>& args);

}  // namespace win32services
