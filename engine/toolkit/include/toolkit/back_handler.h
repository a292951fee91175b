// Back requests (Alt+Left, the mouse's back button) and closing the application.
#pragma once

#include <functional>
#include <memory>

#include "toolkit/widget.h"

namespace tk {

// Answers back requests with `on_back` while mounted; the innermost handler gets them.
class BackHandler final : public StatefulWidget {
 public:
  BackHandler(std::function<void()> on_back, WidgetPtr child) : on_back(std::move(on_back)), child(std::move(child)) {}
  std::unique_ptr<StateBase> CreateState() const override;

  std::function<void()> on_back;
  WidgetPtr child;
};

// Asks the host to close the application's window.
void CloseApplication();

}  // namespace tk
