// The platform's RFC 3986 parser behind protocol/address.h: one backend file per platform, chosen by the
// build (uriparser, or the system's own parser on Windows). It only finds the pieces; address.cpp
// normalises them and decides, so both platforms answer alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace protocol::detail {

// The pieces of an absolute address, each as written.
struct AddressParts {
  std::string scheme;
  bool has_authority = false;
  std::optional<std::string> user_info;
  // An IP literal with its brackets.
  std::string host;
  std::optional<std::string> port;
  // Path, query and fragment.
  std::string rest;
};

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Nothing when the text is no absolute address. The text is ASCII, every character one RFC 3986 allows.
std::optional<AddressParts> ParseAddress(std::string_view text);

}  // namespace protocol::detail
