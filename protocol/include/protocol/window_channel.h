// The window channel between the host and the UI layer: its name, its calls, their argument keys and the
// page events of "etat". Both ends spell them from here, so a typo no longer compiles on one side only.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace protocol {

inline constexpr char kWindowChannel[] = "quenlore/fenetre";

// The calls of the UI layer to the host.
namespace method {
inline constexpr char kDemarrer[] = "demarrer";
inline constexpr char kAfficherSite[] = "afficherSite";
inline constexpr char kRecharger[] = "recharger";
inline constexpr char kCouleurTitre[] = "couleurTitre";
inline constexpr char kOuvrirDehors[] = "ouvrirDehors";
// The host's report of the page's state to the UI layer.
inline constexpr char kEtat[] = "etat";
}  // namespace method

// Keys of the argument maps: "demarrer" takes the first two, "etat" the third.
namespace key {
inline constexpr char kAdresse[] = "adresse";
inline constexpr char kAgent[] = "agent";
inline constexpr char kEvenement[] = "evenement";
}  // namespace key

// The page's state as the host reports it.
enum class PageEvent {
  // The page loaded and can be shown.
  kPret,
  // It failed to load, or the web view is being made again.
  kHorsLigne,
  // The web view cannot be made.
  kComposantAbsent,
};

// Each event beside its name on the wire; both directions read this one table.
inline constexpr std::array<std::pair<PageEvent, std::string_view>, 3> kPageEventNames{{
    {PageEvent::kPret, "pret"},
    {PageEvent::kHorsLigne, "horsLigne"},
    {PageEvent::kComposantAbsent, "composantAbsent"},
}};

constexpr std::string_view WireName(PageEvent event) {
  for (const auto& [known, name] : kPageEventNames) {
    if (known == event) return name;
  }
  return {};
}

// Null for a name that is no event; names are compared exactly.
constexpr std::optional<PageEvent> PageEventNamed(std::string_view name) {
  for (const auto& [event, known] : kPageEventNames) {
    if (known == name) return event;
  }
  return std::nullopt;
}

}  // namespace protocol
