// UTF-8 and wide text as the services of this layer exchange them with Linux.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace win32services {

// Wide text holds UTF-16-like units (lone or paired surrogates) or whole code points.
// Strict: nullopt when the text holds a lone surrogate; otherwise each becomes U+FFFD.
std::optional<std::string> ToUtf8(std::wstring_view text, bool strict);

// Bytes that are not valid UTF-8 become lone surrogates 0xDC00 + byte, one per byte, so that
// names from the file system keep their identity and strict conversion rejects them.
std::wstring FromUtf8Escaped(std::string_view bytes);

}  // namespace win32services
