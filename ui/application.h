// The application: its title and theme around its one screen, the home screen, which decides at every
// change what the window shows and what the host must do with the web view.
#pragma once

#include "protocol/product.h"
#include "toolkit/theme.h"
#include "toolkit/widget.h"

namespace ui {

// Runs the start-up timing, shows the opening screen, then the web page or a notice screen, retries by
// itself while offline, and quits on a second back request within 2 s.
class Accueil final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> CreateState() const override;
};

class ApplicationQuenlore final : public tk::StatelessWidget {
 public:
  static constexpr const char* kTitre = protocol::kProductTitle;
  tk::WidgetPtr Build(tk::BuildContext& context) const override;
};

// The terracotta light scheme on the warm off-white page.
tk::ThemeData ThemeQuenlore();

}  // namespace ui
