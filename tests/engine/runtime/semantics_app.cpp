// A UI layer of the toolkit for the semantics mirror's tests: a count of presses and a button that adds
// one, until the second press takes the button away.
#include <functional>
#include <string>

#include "../toolkit/test_widgets.h"
#include "engine/runtime.h"
#include "toolkit/button.h"
#include "toolkit/layout.h"
#include "toolkit/pipeline.h"
#include "toolkit/text.h"

namespace {

std::function<void(int)> set_presses;

tk::WidgetPtr Build(int presses) {
  std::vector<tk::WidgetPtr> column{tk::Make<tk::Text>("Appuis : " + std::to_string(presses), tk::TextStyle{})};
  if (presses < 2) {
    column.push_back(tk::Make<tk::FilledButton>(nullptr, "Presser", [presses] { set_presses(presses + 1); }));
  }
  return tk::Column(std::move(column));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void quenlore_ui_main(const engine::EntryArguments*) {
  tk::RunApp(tk::Make<tk::testing::Knob>(Build, &set_presses));
}
