// The UI thread's services, as the UI layer and the toolkit see them. Everything here is called on the
// UI thread only, unless said otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/fonts.h"
#include "engine/messenger.h"

namespace tk {
class SemanticsTree;
}

namespace engine {

class Canvas;

using Micros = std::int64_t;

// What the UI layer's entry receives: its arguments, in order.
struct EntryArguments {
  int count;
  const char* const* values;
};
// The UI layer's entry, looked up by name in its library ("quenlore_ui_main" when the project names none).
using EntryPoint = void (*)(const EntryArguments* arguments);
inline constexpr const char* kDefaultEntryPoint = "quenlore_ui_main";

struct InputEvent {
  // kFocusIn and kFocusOut: the view got or lost the keyboard.
  enum class Kind {
    kPointerMove,
    kPointerDown,
    kPointerUp,
    kPointerLeave,
    kWheel,
    kKeyDown,
    kKeyUp,
    kText,
    kBack,
    kFocusIn,
    kFocusOut
  };
  Kind kind = Kind::kPointerMove;
  double x = 0;  // logical pixels, in the view
  double y = 0;
  double wheel_dy = 0;    // logical pixels, positive moves the content up
  int key = 0;            // virtual key
  std::u32string text{};  // kText
  bool shift = false;
  bool control = false;
  bool alt = false;
};

// What draws the UI layer's frames and receives its input: the toolkit's root.
class FrameClient {
 public:
  virtual ~FrameClient() = default;
  // Brings the frame up to date at this logical size (what changed is built and laid out) and says whether
  // it shows anything new; when not, the previous frame stays and nothing is drawn.
  virtual bool PrepareFrame(double width, double height) = 0;
  // Paints the prepared frame; `width` and `height` are logical pixels.
  virtual void Paint(Canvas& canvas, double width, double height) = 0;
  virtual void HandleInput(const InputEvent& event) = 0;
  // The view's size or pixel ratio changed, fonts were reloaded, or a redraw was forced: everything
  // must be painted again.
  virtual void Invalidate() = 0;
  // The tree assistive technologies are told of, built on the first call; null for a root that has none.
  virtual tk::SemanticsTree* StartSemantics() { return nullptr; }
};

// The pointer shapes the UI layer may wish for over its view.
enum class PointerShape { kBasic, kClick };

// The UI thread's services.
class Runtime {
 public:
  static Runtime& Current();
  // Makes `runtime` this thread's: the engine does it for its UI thread; a harness that runs the
  // toolkit without the engine (tests, benchmarks) does it for its own.
  static void SetCurrent(Runtime* runtime);

  virtual Micros Now() const = 0;
  // Runs `task` later on the UI thread. Safe from any thread.
  virtual void Post(std::function<void()> task) = 0;
  virtual BinaryMessenger& Messenger() = 0;
  // The root that draws the frames; the engine owns it and destroys it on this thread at shutdown.
  virtual void SetClient(std::unique_ptr<FrameClient> client) = 0;
  // Asks for a frame at the next refresh.
  virtual void RequestFrame() = 0;
  // Called with the frame's timestamp at the start of every frame, until removed.
  virtual int AddFrameCallback(std::function<void(Micros)> callback) = 0;
  virtual void RemoveFrameCallback(int id) = 0;
  virtual double ViewWidth() const = 0;  // logical pixels
  virtual double ViewHeight() const = 0;
  virtual double DevicePixelRatio() const = 0;
  virtual double BottomInset() const = 0;  // logical pixels of the view covered by system decorations
  // The desktop's interface font family as the desktop names it; empty for none (the bundled font).
  virtual const std::string& InterfaceFontFamily() const;
  // How many times the system's fonts changed since the start: the fonts are to be loaded again.
  virtual int FontChanges() const { return 0; }
  // Whether the desktop asks for interfaces without movement.
  virtual bool ReducedMotion() const { return false; }
  virtual const std::string& AssetFolder() const = 0;
  // Asks the host to close the application's window.
  virtual void RequestClose() = 0;
  // The pointer shape the view is to show while the pointer is over it.
  virtual void SetPointerShape(PointerShape) {}
  // Timers of the UI thread; `period` 0 fires once. Prefer Timer, which cancels when destroyed.
  virtual int StartTimer(Micros delay, Micros period, std::function<void()> task) = 0;
  virtual void CancelTimer(int id) = 0;

  // The fonts text is laid out with: the asset folder's with the desktop's interface family, loaded on
  // first use and again after the desktop's fonts changed. Held by the runtime, not in thread-local
  // storage: the Windows build's emulated thread-locals are freed before their destructors run.
  const Fonts& TextFonts();

 protected:
  Runtime();
  ~Runtime();

 private:
  std::unique_ptr<Fonts> fonts_;
  // The desktop family and the font change the fonts were loaded for.
  std::string fonts_family_;
  int fonts_changes_ = 0;
};

// A one-shot or periodic timer of the UI thread. Cancelled when destroyed.
class Timer {
 public:
  static std::unique_ptr<Timer> Once(Micros delay, std::function<void()> task);
  static std::unique_ptr<Timer> Every(Micros period, std::function<void()> task);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  void Cancel();
  bool IsActive() const { return id_ != 0; }

 private:
  Timer() = default;
  int id_ = 0;
};

// A value that runs from 0 to 1 linearly over a duration, advanced once per frame; played once (it then
// stays at 1) or repeating as a sawtooth. Stopping keeps the value; starting again resumes from it.
class FrameClock {
 public:
  FrameClock(Micros duration, std::function<void()> on_tick);
  ~FrameClock();
  FrameClock(const FrameClock&) = delete;
  FrameClock& operator=(const FrameClock&) = delete;

  void Play();    // once, from the current value
  void Repeat();  // sawtooth, from the current value
  void Stop();
  bool IsRunning() const { return callback_id_ != 0; }
  double value() const { return value_; }

 private:
  void Start(bool repeat);
  void Tick(Micros timestamp);

  Micros duration_;
  std::function<void()> on_tick_;
  double value_ = 0;
  bool repeat_ = false;
  int callback_id_ = 0;
  Micros origin_ = -1;  // timestamp at which the value was 0; unknown until the first frame after a start
};

}  // namespace engine
