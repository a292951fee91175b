// What the engine needs of the platform beneath the Win32 surface: the clock, the main thread, the
// lockstep clock of virtual time, the view's frame, monitors, the desktop's motion setting and libraries. One backend
// per platform, chosen by the build; the rest of the engine knows only this interface.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/runtime.h"
#include "win32/module.h"
#include "win32/win32.h"

namespace engine {

class Image;

// Between the folders of a path, as the platform writes it.
inline constexpr auto kPathSeparator = static_cast<wchar_t>(std::filesystem::path::preferred_separator);

// What the main thread hands turns to, in time order with its own work, while time is virtual.
class LockstepParticipant {
 public:
  // Runs whatever is due at `now` until nothing more is. Returns whether anything ran.
  virtual bool RunDue(Micros now) = 0;
  // The earliest time at which something is pending, if anything is.
  virtual std::optional<Micros> NextDue() const = 0;

 protected:
  ~LockstepParticipant() = default;
};

// A participant's place on the lockstep clock; it leaves the clock when this goes.
class LockstepSeat {
 public:
  virtual ~LockstepSeat() = default;
};

class Platform {
 public:
  // The backend this program was built with.
  static Platform& Native();

  virtual ~Platform() = default;

  // Any thread. The clock of timers and frames.
  virtual Micros Now() const = 0;
  // Whether time moves only when the main thread moves it; the UI thread then runs in its turns.
  virtual bool IsLockstep() const = 0;
  // Main thread. Joins the lockstep clock until the seat goes.
  virtual std::unique_ptr<LockstepSeat> JoinLockstep(LockstepParticipant& participant) = 0;
  // Any thread. Runs `task` soon on the main thread, waking it if it waits for messages.
  virtual void PostToMainThread(std::function<void()> task) = 0;
  // Main thread. `frame` is what the view window `view` shows from now on (null: nothing); the backend
  // keeps it alive for as long as it shows it.
  virtual void PublishFrame(HWND view, std::shared_ptr<const Image> frame) = 0;
  // UI thread. Gives the system back what the allocator keeps of memory freed since, once the engine has
  // let go of its frames for a while; what this thread drew with included.
  virtual void ReleaseFreeMemory() {}
  virtual UINT MonitorDpi(HMONITOR monitor) const = 0;
  // Main thread. Whether the desktop asks for interfaces without movement.
  virtual bool ReducedMotion() const = 0;
  // The file name of the loadable library `stem` ("app" is "app.so" or "app.dll").
  virtual std::wstring LibraryFileName(std::wstring_view stem) const = 0;
  // Loads the library at `path`; empty, with the system's reason in `why`, when it cannot.
  virtual win32::Module LoadModule(const std::wstring& path, std::string& why) const = 0;
};

}  // namespace engine
