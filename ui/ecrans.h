// The notice screens shown in place of the web page: no network, or the web view's runtime missing.
// Both are one frame (the mark with a badge, a title, an explanation, a button or a spinner, a note)
// filled in differently; they hold no state and are rebuilt whenever the site model changes.
#pragma once

#include <functional>

#include "engine/color.h"
#include "toolkit/custom_paint.h"
#include "toolkit/widget.h"

namespace ui {

class EcranHorsLigne final : public tk::StatelessWidget {
 public:
  EcranHorsLigne(bool essaiEnCours, std::function<void()> surReessai)
      : essaiEnCours(essaiEnCours), surReessai(std::move(surReessai)) {}
  tk::WidgetPtr Build(tk::BuildContext& context) const override;

  bool essaiEnCours;  // the spinner replaces the button, so a retry cannot be started twice
  std::function<void()> surReessai;
};

class EcranComposantAbsent final : public tk::StatelessWidget {
 public:
  explicit EcranComposantAbsent(std::function<void()> surInstaller) : surInstaller(std::move(surInstaller)) {}
  tk::WidgetPtr Build(tk::BuildContext& context) const override;

  std::function<void()> surInstaller;
};

// The screens' symbols, in a rounded line style.
enum class Symbole { kWifiBarre, kPiece, kActualiser, kTelecharger };

// Draws `symbole` to fill a square box of any size, on a background of `fond` (a stroke across
// other strokes cuts them in that colour).
tk::PainterPtr PeintreDuSymbole(Symbole symbole, engine::Color couleur, engine::Color fond);

}  // namespace ui
