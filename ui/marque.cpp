#include "marque.h"

#include <optional>
#include <string_view>

#include "adresse.h"

namespace ui {
namespace {

constexpr std::string_view kPrefixe = "--adresse=";

std::optional<std::string> AdresseLocale(std::string_view argument) {
  if (!argument.starts_with(kPrefixe)) return std::nullopt;
  std::optional<Adresse> adresse = lireAdresse(argument.substr(kPrefixe.size()));
  if (!adresse || adresse->schema != "http") return std::nullopt;
  if (adresse->hote != "localhost" && adresse->hote != "127.0.0.1") return std::nullopt;
  return std::move(adresse->texte);
}

}  // namespace

std::string adresseDepart = QT_SERVICE_ADDRESS;

void reglerAdresse(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (std::optional<std::string> adresse = AdresseLocale(argument)) adresseDepart = std::move(*adresse);
  }
}

}  // namespace ui
