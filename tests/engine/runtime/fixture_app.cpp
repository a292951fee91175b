// A small UI layer for tests of the engine and the host: it draws a square that a clock moves, answers
// calls on the channel "fixture" and reports what happens to it on the same channel.
#include <memory>
#include <string>

#include "engine/canvas.h"
#include "engine/method_channel.h"
#include "engine/runtime.h"

namespace {

using engine::Micros;
using engine::Runtime;
using engine::Value;

// Painting hangs on one flag: the clock's tick and Invalidate raise it, PrepareFrame reports it
// and Paint lowers it. A running clock thus asks for frame after frame, and an idle client for
// none.
class FixtureClient final : public engine::FrameClient {
 public:
  explicit FixtureClient(const engine::EntryArguments& arguments)
      : channel_(Runtime::Current().Messenger(), "fixture"), clock_(1'000'000, [this] { needs_paint_ = true; }) {
    // Set before "started" goes out, so the handler is in place when the host first hears from
    // this layer.
    channel_.SetMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
      Handle(call, std::move(result));
    });
    engine::ValueList list;
    for (int i = 0; i < arguments.count; ++i) list.emplace_back(std::string(arguments.values[i]));
    channel_.InvokeMethod("started", Value(std::move(list)));
  }

  bool PrepareFrame(double, double) override { return needs_paint_; }

  void Paint(engine::Canvas& canvas, double width, double height) override {
    needs_paint_ = false;
    canvas.DrawRect(engine::Rect{0, 0, width, height}, engine::Paint{.color = engine::Color(0xFF204060)});
    // The clock's value moves the left edge: at 0 it is at x = 10, at 0.5 at x = 60.
    canvas.DrawRect(engine::Rect{10 + 100 * clock_.value(), 10, 20, 20},
                    engine::Paint{.color = engine::Color(0xFFFFFFFF)});
  }

  void HandleInput(const engine::InputEvent& event) override {
    // The two enums travel as 32-bit integers, so a receiver has to compare them as such.
    engine::ValueMap report{{"kind", static_cast<int32_t>(event.kind)},
                            {"x", event.x},
                            {"y", event.y},
                            {"key", static_cast<int32_t>(event.key)},
                            {"shift", event.shift}};
    channel_.InvokeMethod("input", Value(std::move(report)));
  }

  void Invalidate() override { needs_paint_ = true; }

 private:
  // Each branch answers `result` once, and a method without a branch gets NotImplemented.
  void Handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    if (call.method == "echo") {
      result->Success(call.arguments);
    } else if (call.method == "ask_host") {
      // What the host replies is passed on in a separate "answer" call: its value, "error " with
      // the code, or "not implemented". The reply to "ask_host" itself is an empty value.
      channel_.InvokeMethod(
          "question", call.arguments,
          std::make_unique<engine::MethodResultFunctions>(
              [this](Value answer) { channel_.InvokeMethod("answer", std::move(answer)); },
              [this](std::string code, std::string, Value) { channel_.InvokeMethod("answer", Value("error " + code)); },
              [this] { channel_.InvokeMethod("answer", Value("not implemented")); }));
      result->Success(Value());
    } else if (call.method == "play") {
      clock_.Play();
      result->Success(Value());
    } else if (call.method == "repeat") {
      clock_.Repeat();
      result->Success(Value());
    } else if (call.method == "stop") {
      clock_.Stop();
      // Hands back the value the clock stopped at, so a test can tell whether a later start
      // resumes from there.
      result->Success(Value(clock_.value()));
    } else if (call.method == "timer") {
      // The argument is in milliseconds and the timer wants microseconds: 250 becomes 250,000.
      // Anything but an integer counts as 0.
      const Micros delay = call.arguments.AsInteger().value_or(0) * 1000;
      // Kept in a member because the timer has to outlast this call. A new one replaces and
      // destroys the one before.
      timer_ = engine::Timer::Once(
          delay, [this] { channel_.InvokeMethod("fired", Value::Integer(Runtime::Current().Now() / 1000)); });
      result->Success(Value());
    } else if (call.method == "forward") {
      // Speaks for a real UI layer on another channel: {"channel", "method", "arguments"}.
      const engine::ValueMap& request = *call.arguments.AsMap();
      engine::MethodChannel(Runtime::Current().Messenger(), *request.Find("channel")->AsString())
          .InvokeMethod(*request.Find("method")->AsString(), *request.Find("arguments"));
      result->Success(Value());
    } else if (call.method == "listen") {
      // Reports every call that arrives on another channel as "heard" {"method", "arguments"}.
      engine::MethodChannel(Runtime::Current().Messenger(), *call.arguments.AsString())
          .SetMethodCallHandler([this](const engine::MethodCall& heard, std::unique_ptr<engine::MethodResult> answer) {
            // Runs after the channel object it was set on is gone, as that was a temporary; this
            // relies on the messenger keeping the handler.
            channel_.InvokeMethod("heard",
                                  Value(engine::ValueMap{{"method", heard.method}, {"arguments", heard.arguments}}));
            answer->Success(Value());
          });
      result->Success(Value());
    } else if (call.method == "font") {
      const Runtime& runtime = Runtime::Current();
      // The family, a space and the number of font changes, such as "Cantarell 0". An empty family
      // leaves the space in front: " 2".
      result->Success(Value(runtime.InterfaceFontFamily() + " " + std::to_string(runtime.FontChanges())));
    } else if (call.method == "motion") {
      result->Success(Value(Runtime::Current().ReducedMotion() ? "reduced" : "full"));
    } else if (call.method == "close") {
      Runtime::Current().RequestClose();
      result->Success(Value());
    } else {
      result->NotImplemented();
    }
  }

  // Members are destroyed in reverse order, so timer_, whose callback uses channel_, goes first.
  engine::MethodChannel channel_;
  engine::FrameClock clock_;
  std::unique_ptr<engine::Timer> timer_;
  // True from the start, so the first frame is drawn without a clock or an input.
  bool needs_paint_ = true;
};

}  // namespace

// C linkage keeps the name unmangled and default visibility exports it, as the engine looks the
// entry up by this name. Creating the client already sends "started".
extern "C" __attribute__((visibility("default"))) void quenlore_ui_main(const engine::EntryArguments* arguments) {
  Runtime::Current().SetClient(std::make_unique<FixtureClient>(*arguments));
}
