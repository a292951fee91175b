// The system's own RFC 3986 parser (urlmon's IUri).
#include <urlmon.h>

#include <memory>
#include <string>
#include <string_view>

#include "adresse.h"

namespace ui {
namespace {

struct Liberation {
  void operator()(IUri* uri) const { uri->Release(); }
  void operator()(wchar_t* texte) const { SysFreeString(texte); }
};
using UriPtr = std::unique_ptr<IUri, Liberation>;
using BstrPtr = std::unique_ptr<wchar_t, Liberation>;

// An address is ASCII; the system's parser would take other characters in. A byte above 0x7F widens to
// a unit above it too.
bool Ascii(std::wstring_view texte) {
  for (const wchar_t c : texte) {
    if (c > 0x7F) return false;
  }
  return true;
}

std::wstring Large(std::string_view texte) { return {texte.begin(), texte.end()}; }
std::string Etroit(std::wstring_view texte) {
  std::string etroit;
  for (const wchar_t c : texte) etroit.push_back(static_cast<char>(c));
  return etroit;
}

UriPtr Lire(const std::wstring& texte, DWORD options) {
  IUri* uri = nullptr;
  if (FAILED(CreateUri(texte.c_str(), options, 0, &uri))) return nullptr;
  return UriPtr(uri);
}

// An absent property reads as empty.
std::wstring Propriete(IUri& uri, Uri_PROPERTY propriete) {
  BSTR valeur = nullptr;
  if (FAILED(uri.GetPropertyBSTR(propriete, &valeur, 0)) || valeur == nullptr) return {};
  const BstrPtr garde(valeur);
  return {valeur, SysStringLen(valeur)};
}

}  // namespace

std::optional<Adresse> lireAdresse(std::string_view texte) {
  const std::wstring large = Large(texte);
  if (!Ascii(large)) return std::nullopt;
  // The canonical form lowers scheme and host; the raw one tells whether the address had a path.
  const UriPtr uri = Lire(large, Uri_CREATE_CANONICALIZE);
  const UriPtr brut = Lire(large, Uri_CREATE_NO_CANONICALIZE);
  if (!uri || !brut) return std::nullopt;
  Adresse adresse{Etroit(Propriete(*uri, Uri_PROPERTY_SCHEME_NAME)), Etroit(Propriete(*uri, Uri_PROPERTY_HOST)),
                  std::string()};
  std::wstring normalise = Propriete(*uri, Uri_PROPERTY_ABSOLUTE_URI);
  if (adresse.schema.empty() || normalise.empty() || !Ascii(normalise)) return std::nullopt;
  // The system writes an empty path as "/"; the address keeps none, as it was given.
  const std::size_t suite =
      Propriete(*uri, Uri_PROPERTY_QUERY).size() + Propriete(*uri, Uri_PROPERTY_FRAGMENT).size() + 1;
  if (Propriete(*brut, Uri_PROPERTY_PATH).empty() && Propriete(*uri, Uri_PROPERTY_PATH) == L"/" &&
      normalise.size() >= suite && normalise[normalise.size() - suite] == L'/') {
    normalise.erase(normalise.size() - suite, 1);
  }
  adresse.texte = Etroit(normalise);
  return adresse;
}

}  // namespace ui
