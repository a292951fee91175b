// The C entry of the platforms other than Windows, which have no wWinMain of their own. With a display
// (and without QUENLORE_HEADLESS) the window model is shown on the desktop; otherwise the program runs
// headless, as in the tests.
#include <cstdlib>

#include "win32/win32.h"
#ifdef QT_WITH_PRESENTER
#include "win32/gtk_presenter.h"
#endif

int wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR command_line, int show_command);

int main() {
#ifdef QT_WITH_PRESENTER
  win32gtk::PresenterPtr presenter;
  if (!std::getenv("QUENLORE_HEADLESS")) presenter = win32gtk::StartPresenter();
#endif
  return wWinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOWDEFAULT);
}
