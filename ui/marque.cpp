/*
 * Holds the address the web view starts at: the built-in one, until a command-line argument passes
 * both the prefix and the loopback checks and replaces it.
 */
#include "marque.h"

#include <optional>
#include <string_view>

#include "protocol/address.h"

namespace ui {
namespace {

constexpr std::string_view kPrefixe = "--adresse=";

std::optional<std::string> AdresseLocale(std::string_view argument) {
  if (!argument.starts_with(kPrefixe)) return std::nullopt;
  const std::string_view texte = argument.substr(kPrefixe.size());
  if (!protocol::LoopbackOrigin(texte)) return std::nullopt;
  // The dereference relies on the loopback check above having accepted the same text.
  return protocol::ReadAddress(texte)->text;
}

}  // namespace

std::string adresseDepart = QT_SERVICE_ADDRESS;

void reglerAdresse(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (std::optional<std::string> adresse = AdresseLocale(argument)) adresseDepart = std::move(*adresse);
  }
}

}  // namespace ui
