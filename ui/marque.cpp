#include "marque.h"

#include <uriparser/Uri.h>

#include <optional>
#include <string_view>

namespace ui {
namespace {

constexpr std::string_view kPrefixe = "--adresse=";

// A parsed address; uriparser's members point into the text, which it keeps alive with it.
class Uri {
 public:
  explicit Uri(std::string texte) : texte_(std::move(texte)) {
    const char* erreur = nullptr;
    valide_ = uriParseSingleUriA(&uri_, texte_.c_str(), &erreur) == URI_SUCCESS;
  }
  ~Uri() {
    if (valide_) uriFreeUriMembersA(&uri_);
  }
  Uri(const Uri&) = delete;
  Uri& operator=(const Uri&) = delete;

  bool valide() const { return valide_; }
  bool Normaliser() { return uriNormalizeSyntaxExA(&uri_, URI_NORMALIZE_SCHEME | URI_NORMALIZE_HOST) == URI_SUCCESS; }
  std::string_view schema() const { return Morceau(uri_.scheme); }
  std::string_view hote() const { return Morceau(uri_.hostText); }

  std::optional<std::string> Texte() const {
    int taille = 0;
    if (uriToStringCharsRequiredA(&uri_, &taille) != URI_SUCCESS) return std::nullopt;
    std::string texte(static_cast<std::size_t>(taille) + 1, '\0');
    if (uriToStringA(texte.data(), &uri_, taille + 1, nullptr) != URI_SUCCESS) return std::nullopt;
    texte.resize(static_cast<std::size_t>(taille));
    return texte;
  }

 private:
  static std::string_view Morceau(const UriTextRangeA& r) {
    return r.first ? std::string_view(r.first, static_cast<std::size_t>(r.afterLast - r.first)) : std::string_view();
  }

  std::string texte_;
  UriUriA uri_{};
  bool valide_ = false;
};

std::optional<std::string> AdresseLocale(std::string_view argument) {
  if (!argument.starts_with(kPrefixe)) return std::nullopt;
  Uri uri{std::string(argument.substr(kPrefixe.size()))};
  if (!uri.valide() || !uri.Normaliser()) return std::nullopt;
  if (uri.schema() != "http") return std::nullopt;
  if (uri.hote() != "localhost" && uri.hote() != "127.0.0.1") return std::nullopt;
  return uri.Texte();
}

}  // namespace

std::string adresseDepart = QT_SERVICE_ADDRESS;

void reglerAdresse(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (std::optional<std::string> adresse = AdresseLocale(argument)) adresseDepart = std::move(*adresse);
  }
}

}  // namespace ui
