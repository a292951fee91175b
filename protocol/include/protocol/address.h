// Addresses as both deliverables judge them: which ones are a loopback development server's, and the
// origin a page belongs to. One RFC 3986 parser reads them, the same rules decide after it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace protocol {

// An absolute address as read: scheme and host in lower case, everything else as written.
struct Address {
  std::string scheme;
  // An IP literal keeps its brackets; empty when the address has no authority.
  std::string host;
  // The digits after the host's colon, as written: empty for a colon alone, nothing without a colon.
  std::optional<std::string> port;
  std::string text;
};

// Nothing when the text is not an absolute address made of the characters RFC 3986 allows, or when its
// authority holds an escape.
std::optional<Address> ReadAddress(std::string_view text);

// "scheme://host:port/" for an http or https address, the port as a number, the scheme's own when the
// address names none; nothing for any other address.
std::optional<std::string> OriginOf(std::string_view address);

// The origin of an http address on localhost or 127.0.0.1, whatever its port; nothing for any other.
std::optional<std::string> LoopbackOrigin(std::string_view address);

}  // namespace protocol
