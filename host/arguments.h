// The UI layer's arguments: the process command line, in UTF-8.
#pragma once

#include <string>
#include <vector>

// Null gives an empty text, and so does text that is not valid UTF-16 (an unpaired surrogate), so that a
// bad argument keeps its place in the list. At most the longest command line is read.
std::string ArgumentToUtf8(const wchar_t* text);
// The arguments after the program path, in order.
std::vector<std::string> CollectArguments();
