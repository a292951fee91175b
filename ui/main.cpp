// The UI layer's entry, looked up by the engine when it loads the layer.
#include <string>
#include <vector>

#include "application.h"
#include "engine/runtime.h"
#include "marque.h"
#include "toolkit/pipeline.h"
#include "toolkit/text.h"

extern "C" __attribute__((visibility("default"))) void quenlore_ui_main(const engine::EntryArguments* arguments) {
  // The fonts are loaded before the first screen is built, so its first frame does not wait for them.
  tk::DefaultFonts();
  std::vector<std::string> liste;
  if (arguments) liste.assign(arguments->values, arguments->values + arguments->count);
  ui::reglerAdresse(liste);
  tk::RunApp(tk::Make<ui::ApplicationQuenlore>());
}
