/*
 * Parses a text with uriparser and returns its scheme, host and full text once scheme and host are
 * normalised. lireAdresse builds a Uri, normalises it, then writes it back out. A failure at any
 * step, or a missing scheme, gives an empty result.
 */
#include <uriparser/Uri.h>

#include <string>

#include "adresse.h"

namespace ui {
namespace {

// A parsed address; uriparser's members point into the text, which it keeps alive with it.
class Uri {
 public:
  explicit Uri(std::string texte) : texte_(std::move(texte)) {
    const char* erreur = nullptr;
    valide_ = uriParseSingleUriA(&uri_, texte_.c_str(), &erreur) == URI_SUCCESS;
  }
  ~Uri() {
    // A failed parse leaves no members to free; after a good one this also releases what
    // normalising allocated.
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
    // The required size leaves out the terminator that uriToStringA writes: an 8-character address
    // needs 9 here, and the resize drops the extra one.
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

}  // namespace

std::optional<Adresse> lireAdresse(std::string_view texte) {
  Uri uri{std::string(texte)};
  if (!uri.valide() || !uri.Normaliser() || uri.schema().empty()) return std::nullopt;
  std::optional<std::string> normalise = uri.Texte();
  if (!normalise) return std::nullopt;
  // The scheme and host are copied because their views die with `uri`.
  return Adresse{std::string(uri.schema()), std::string(uri.hote()), std::move(*normalise)};
}

}  // namespace ui
