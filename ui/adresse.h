// Addresses read by an RFC 3986 parser: one backend file per platform, chosen by the build (uriparser,
// or the system's own parser on Windows).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ui {

// An absolute address as the parser normalises it: scheme and host in lower case.
struct Adresse {
  std::string schema;
  std::string hote;
  std::string texte;
};

// Empty when the text is not an absolute address.
std::optional<Adresse> lireAdresse(std::string_view texte);

}  // namespace ui
