// Shows the window model on a desktop through GTK 3. Nothing of GTK leaks through this header, so the
// process entry can start it without knowing the toolkit.
#pragma once

#include <memory>

namespace win32gtk {

class Presenter;
struct PresenterDeleter {
  void operator()(Presenter* presenter) const;
};
// While it lives, the model's windows are real windows and GetMessageW waits on GLib's main loop.
// Release it after the model's windows are gone.
using PresenterPtr = std::unique_ptr<Presenter, PresenterDeleter>;

// Null when there is no display to show windows on.
PresenterPtr StartPresenter();

}  // namespace win32gtk
