// The page colour probe's result, as the runtime hands it over: the script's value encoded as JSON.
#pragma once

#include <optional>
#include <string_view>

#include "win32/win32.h"

// The colour of a result that is exactly "r,g,b" in JSON quotes, each component 0 to 255 in decimal
// digits (no sign, space, leading zero or anything else); nothing for any other text. The text comes
// from the page, so nothing in it is trusted.
std::optional<COLORREF> ParsePageColour(std::wstring_view json);
