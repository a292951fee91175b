// The branded opening screen: a 2.9 s intro on a dark background (grid, guides, the mark built up,
// the product's name and tagline, a progress bar, the version), then an optional waiting mode in which
// the bar sweeps and a caption says what is going on.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "toolkit/custom_paint.h"
#include "toolkit/widget.h"

namespace ui {

// Fills the area it is given and reacts to no input. The home screen recreates it with new inputs on
// each of its updates. Where the desktop asks for no movement, it keeps its timings and states and
// only fades: nothing grows, rises or sweeps.
class Ouverture final : public tk::StatefulWidget {
 public:
  explicit Ouverture(bool attente, std::optional<std::string> message = std::nullopt)
      : attente(attente), message(std::move(message)) {}
  std::unique_ptr<tk::StateBase> CreateState() const override;

  bool attente;                        // the bar loops and, without a message, a default caption shows
  std::optional<std::string> message;  // caption shown instead of the default one
};

// What the intro shows at a value t (0..1) of its 2.9 s clock.
struct Chronologie {
  double grille;
  double croix;
  double reperes;
  double fond;
  double trace;
  double remplissage;
  double batiments;
  double titre;
  double slogan;
  double barre;
  double version;
};
Chronologie ChronologiePour(double t);

// One line of the grid along an axis of the given length: its rank from the centre line (0), where it
// is drawn and whether it is a major line.
struct LigneGrille {
  int rang;
  double position;
  bool majeure;

  friend bool operator==(const LigneGrille&, const LigneGrille&) = default;
};
std::vector<LigneGrille> LignesGrille(double longueur);

// The horizontal extent of the progress bar's fill, in the bar's coordinates: filled from the left by
// `progression`, or the sweeping segment when a phase is given.
struct Segment {
  double debut;
  double fin;
};
Segment RemplissageBarre(double progression, std::optional<double> phase);

// The screen's painters, for whoever draws them outside the screen.
tk::PainterPtr PeintreDeLaGrille(double intensite);
// `immobile`: the cross is drawn at its full length, fading in and out over the same time.
tk::PainterPtr PeintreDesGuides(double croix, double reperes, bool immobile = false);

// Fades in and lifts `enfant` into place as `valeur` runs 0..1, without moving its layout slot; where
// the desktop asks for no movement, it only fades in.
tk::WidgetPtr Apparaitre(double valeur, tk::WidgetPtr enfant);

}  // namespace ui
