/*
 * Runs the engine with a real UI layer library on a modelled Win32 desktop, whose virtual time
 * moves only as a test advances it. Tests start the fixture layer in a view, send it calls on the
 * channel "fixture", let the model run, and then look at the calls received, the replies, the
 * number of frames or the pixels. A message sent or posted has its effect once the model runs, so
 * each check of a result comes after RunUntilIdle or AdvanceBy. Reply callbacks write into local
 * variables of the test, which must therefore outlive that run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/image.h"
#include "engine/method_channel.h"
#include "engine/runtime.h"
#include "support/view_harness.h"
#include "win32/model.h"

namespace {

using engine::EngineProject;
using engine::EngineViewController;
using engine::Value;
using test_support::ChannelCall;

// The model counts in microseconds, so 250 * kMs is a quarter of a second.
constexpr win32model::Micros kMs = 1000;

// The fixture UI layer in a view of 200 x 100. The host's end of the channel "fixture" answers
// "question".
class EngineTest : public test_support::ViewHarness {
 protected:
  // The size is fixed because the pixel test computes its index from a row of 200.
  void Start(const wchar_t* data_folder, std::vector<std::string> arguments = {}) {
    ViewHarness::Start(data_folder, std::move(arguments), 200, 100, "fixture");
  }

  Value Answer(const engine::MethodCall& call) override {
    if (call.method == "question") return Value(*call.arguments.AsString() + " answered");
    return Value();
  }

  // Gives the first call of that name, or null if none came; later ones of the same name are
  // passed over. The pointer leads into received_, so use it before more calls can arrive.
  const ChannelCall* Find(const std::string& method) const {
    for (const auto& r : received_) {
      if (r.method == method) return &r;
    }
    return nullptr;
  }

  int Frames() const { return controller_->view()->PresentedFrames(); }
};

TEST_F(EngineTest, RunsTheUiLayerWithItsArgumentsAndTalksBothWays) {
  Start(L"testdata/fixture", {"--un", "deux"});
  ASSERT_NE(controller_->engine(), nullptr);
  const ChannelCall* started = Find("started");
  ASSERT_NE(started, nullptr);
  EXPECT_EQ(started->arguments, Value(engine::ValueList{Value("--un"), Value("deux")}));

  std::vector<Value> replies;
  // 0xFFF7F5F2 is too large for a signed 32-bit integer, so the echo also shows that wider
  // integers survive both directions.
  channel_->InvokeMethod("echo", Value(engine::ValueMap{{"a", 1}, {"b", Value::Integer(0xFFF7F5F2)}}),
                         std::make_unique<engine::MethodResultFunctions>(
                             [&](Value v) { replies.push_back(std::move(v)); }, nullptr, nullptr));
  channel_->InvokeMethod("unknown", Value(), std::make_unique<engine::MethodResultFunctions>(nullptr, nullptr, [&] {
                           replies.push_back(Value("not implemented"));
                         }));
  // The UI layer asks the host and waits for the answer before it reports it.
  channel_->InvokeMethod("ask_host", Value("ready?"));
  // One run carries the whole chain: "ask_host" to the UI layer, "question" back to the host, the
  // host's reply, and "answer" with that reply in it.
  win32model::RunUntilIdle();

  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], Value(engine::ValueMap{{"a", 1}, {"b", Value::Integer(0xFFF7F5F2)}}));
  EXPECT_EQ(replies[1], Value("not implemented"));
  const ChannelCall* answer = Find("answer");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->arguments, Value("ready? answered"));
}

TEST_F(EngineTest, AFailedStartSaysWhyOnOneLine) {
  struct Case {
    const wchar_t* folder;
    const char* says;
  };
  for (const Case& c :
       {Case{L"testdata/no-library", "cannot load the UI layer"},
        Case{L"testdata/no-entry", "has no entry quenlore_ui_main"},
        Case{L"testdata/no-assets", "asset folder not found"}, Case{L"testdata/no-fonts", "no usable font in"}}) {
    ::testing::internal::CaptureStderr();
    // Made directly rather than through Start, as the constructor is what fails here. It reports
    // the reason on stderr and leaves both the engine and the view null.
    EngineViewController controller(200, 100, EngineProject(c.folder));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(controller.engine(), nullptr);
    EXPECT_EQ(controller.view(), nullptr);
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    // A single newline means a single message: the first failure ends the start, with no further
    // errors after it.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

TEST_F(EngineTest, DrawsOnlyWhileSomethingRuns) {
  Start(L"testdata/fixture");
  win32model::AdvanceBy(100 * kMs);
  EXPECT_EQ(Frames(), 1);

  // Idle: nothing drawn, nothing scheduled.
  win32model::AdvanceBy(10'000 * kMs);
  EXPECT_EQ(Frames(), 1);

  // A one-second clock draws one frame per refresh, then stops by itself.
  channel_->InvokeMethod("play", Value());
  win32model::AdvanceBy(2000 * kMs);
  // About 60 refreshes fall into the clock's second, and with both its ends drawn that makes 61.
  // The tolerance of one allows for where the start falls between two refreshes.
  EXPECT_NEAR(Frames() - 1, 61, 1);
  const int after_clock = Frames();
  win32model::AdvanceBy(5000 * kMs);
  EXPECT_EQ(Frames(), after_clock);

  // A forced redraw draws one frame, and the next-frame callback runs once, after it is presented.
  std::vector<int> called_with_frames;
  // The count is read inside the callback, so a call made before the frame was presented would
  // record after_clock instead, and a second call would add a second entry.
  controller_->engine()->SetNextFrameCallback([&] { called_with_frames.push_back(Frames()); });
  controller_->ForceRedraw();
  win32model::AdvanceBy(100 * kMs);
  EXPECT_EQ(Frames(), after_clock + 1);
  EXPECT_EQ(called_with_frames, std::vector<int>{after_clock + 1});
}

TEST_F(EngineTest, AHiddenViewKeepsNoPixelsAndDrawsNothingUntilShownAgain) {
  Start(L"testdata/fixture");
  const HWND view = controller_->view()->GetNativeWindow();
  win32model::AdvanceBy(100 * kMs);
  ASSERT_NE(win32model::WindowPixels(view), nullptr);
  // A weak pointer, so the test does not itself keep the pixels alive and can see later whether
  // the view let go of them.
  const std::weak_ptr<const void> shown = win32model::WindowPixels(view)->keeper;

  // A frame on its way when the view is hidden is dropped too.
  channel_->InvokeMethod("play", Value());
  // About one refresh, so the clock has just had a frame drawn or on its way when the view is
  // hidden.
  win32model::AdvanceBy(17 * kMs);
  ShowWindow(view, SW_HIDE);
  const int frames_when_hidden = Frames();
  win32model::AdvanceBy(2000 * kMs);
  EXPECT_EQ(win32model::WindowPixels(view), nullptr);
  EXPECT_TRUE(shown.expired()) << "the frame shown before is gone";
  EXPECT_EQ(Frames(), frames_when_hidden) << "nothing drawn behind other content";

  ShowWindow(view, SW_SHOW);
  win32model::AdvanceBy(100 * kMs);
  // The one-second clock ran out during the two seconds hidden, so only the redraw is counted. A
  // clock still running would add about six frames in these 100 ms.
  EXPECT_EQ(Frames(), frames_when_hidden + 1) << "the whole view drawn afresh";
  const auto pixels = win32model::WindowPixels(view);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels->width, 200);
}

TEST_F(EngineTest, ARepeatingClockStopsAndResumesWhereItWas) {
  Start(L"testdata/fixture");
  channel_->InvokeMethod("repeat", Value());
  // Two and a half turns of the one-second clock, which leave its value near 0.5.
  win32model::AdvanceBy(2500 * kMs);
  double stopped_at = -1;
  channel_->InvokeMethod(
      "stop", Value(),
      std::make_unique<engine::MethodResultFunctions>([&](Value v) { stopped_at = *v.AsDouble(); }, nullptr, nullptr));
  win32model::RunUntilIdle();
  EXPECT_GT(stopped_at, 0.4);
  EXPECT_LT(stopped_at, 0.6);
  const int frames = Frames();
  win32model::AdvanceBy(3000 * kMs);
  EXPECT_EQ(Frames(), frames);

  channel_->InvokeMethod("repeat", Value());
  // Lets "repeat" arrive, but leaves too little time for the clock to move far before "stop" is
  // asked for.
  win32model::AdvanceBy(1 * kMs);
  double resumed_at = -1;
  channel_->InvokeMethod(
      "stop", Value(),
      std::make_unique<engine::MethodResultFunctions>([&](Value v) { resumed_at = *v.AsDouble(); }, nullptr, nullptr));
  win32model::AdvanceBy(20 * kMs);
  // One refresh moves the value by about 0.017, which the tolerance covers. A clock starting again
  // from 0 would be off by about 0.5.
  EXPECT_NEAR(resumed_at, stopped_at, 0.02);
}

TEST_F(EngineTest, TimersFireAtTheirVirtualTime) {
  Start(L"testdata/fixture");
  channel_->InvokeMethod("timer", Value(250));
  // One millisecond short of the delay, so a timer that fires early is caught; the next step
  // reaches it exactly.
  win32model::AdvanceBy(249 * kMs);
  EXPECT_EQ(Find("fired"), nullptr);
  win32model::AdvanceBy(1 * kMs);
  const ChannelCall* fired = Find("fired");
  ASSERT_NE(fired, nullptr);
  EXPECT_EQ(fired->arguments, Value(250));
  // Two views of the same moment: the argument is the UI layer's own time in milliseconds, while
  // this is when the call was recorded, in microseconds.
  EXPECT_EQ(fired->at, 250 * kMs);
}

// A press focuses the view, which the UI layer hears of before the press; keys carry Shift as it is held.
TEST_F(EngineTest, InputReachesTheUiLayerInLogicalPixels) {
  using Kind = engine::InputEvent::Kind;
  // 144 dpi is a scale of 1.5, so the press at (30, 60) in physical pixels arrives as (20, 40).
  // Set before Start, so that the view is made at this scale.
  win32model::SetMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 144}});
  Start(L"testdata/fixture");
  const HWND view = controller_->view()->GetNativeWindow();
  PostMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 60));
  PostMessageW(view, WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1), 0);
  PostMessageW(view, WM_KEYDOWN, VK_SHIFT, 0);
  PostMessageW(view, WM_KEYDOWN, VK_TAB, 0);
  PostMessageW(view, WM_KEYUP, VK_SHIFT, 0);
  PostMessageW(view, WM_KEYDOWN, VK_TAB, 0);
  win32model::RunUntilIdle();
  // Only after the queue has been drained, so that losing the focus is the last event.
  SetFocus(top_);
  win32model::RunUntilIdle();
  // The defaults stand for what an event does not carry: the fixture reports all five fields for
  // every kind, with zeros and false where they do not apply.
  struct Seen {
    Kind kind;
    double x = 0;
    double y = 0;
    int key = 0;
    bool shift = false;
  };
  // The focus comes first although only a press was posted. Shift's own press already counts as
  // held and its release as no longer held, which the two Tab presses confirm.
  const Seen expected[] = {{Kind::kFocusIn},
                           {Kind::kPointerDown, 20, 40},
                           {Kind::kBack},
                           {Kind::kKeyDown, 0, 0, VK_SHIFT, true},
                           {Kind::kKeyDown, 0, 0, VK_TAB, true},
                           {Kind::kKeyUp, 0, 0, VK_SHIFT, false},
                           {Kind::kKeyDown, 0, 0, VK_TAB, false},
                           {Kind::kFocusOut}};
  std::vector<const engine::ValueMap*> inputs;
  for (const auto& r : received_) {
    if (r.method == "input") inputs.push_back(r.arguments.AsMap());
  }
  // Fatal, because the loop indexes both lists with the same i.
  ASSERT_EQ(inputs.size(), std::size(expected));
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(*inputs[i]->Find("kind"), Value(static_cast<int32_t>(expected[i].kind)));
    EXPECT_EQ(*inputs[i]->Find("x"), Value(expected[i].x));
    EXPECT_EQ(*inputs[i]->Find("y"), Value(expected[i].y));
    EXPECT_EQ(*inputs[i]->Find("key"), Value(static_cast<int32_t>(expected[i].key)));
    EXPECT_EQ(*inputs[i]->Find("shift"), Value(expected[i].shift));
  }
}

// The desktop's wish for no movement reaches the UI layer at the start and after the desktop says its
// settings changed.
TEST_F(EngineTest, TheUiLayerLearnsWhetherTheDesktopAsksForNoMovement) {
  // Asks and waits in one step: the model runs until the reply has filled `answer`. If no reply
  // came, the string would stay empty and match neither expected word.
  const auto ask = [this] {
    std::string answer;
    channel_->InvokeMethod(
        "motion", Value(),
        std::make_unique<engine::MethodResultFunctions>([&](Value v) { answer = *v.AsString(); }, nullptr, nullptr));
    win32model::RunUntilIdle();
    return answer;
  };
  win32model::SetClientAreaAnimation(false);
  Start(L"testdata/fixture");
  EXPECT_EQ(ask(), "reduced");
  win32model::SetClientAreaAnimation(true);
  EXPECT_EQ(ask(), "reduced") << "not before the top-level window hands the change on";
  // Passes the message on by hand, as the host's window procedure would. The engine reads the
  // setting again here, not when it changes.
  controller_->HandleTopLevelWindowProc(top_, WM_SETTINGCHANGE, SPI_SETCLIENTAREAANIMATION, 0);
  EXPECT_EQ(ask(), "full");
}

TEST_F(EngineTest, AFrameIsTheSameByteForByteOnTwoRuns) {
  std::vector<std::vector<uint32_t>> runs;
  for (int run = 0; run < 2; ++run) {
    // Done by hand so that the second run starts from a fresh desktop and view like the first,
    // with nothing left over from it.
    TearDown();
    SetUp();
    Start(L"testdata/fixture");
    channel_->InvokeMethod("play", Value());
    win32model::AdvanceBy(437 * kMs);
    auto frame = controller_->view()->LastFrame();
    ASSERT_NE(frame, nullptr);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < frame->Height(); ++y)
      pixels.insert(pixels.end(), frame->Row(y), frame->Row(y) + frame->Width());
    runs.push_back(std::move(pixels));
  }
  EXPECT_EQ(runs[0], runs[1]);
  // The square has moved off its start: the frame shows the clock's progress.
  EXPECT_NE(runs[0][15 * 200 + 15], 0xFFFFFFFFu);
}

TEST_F(EngineTest, ACloseRequestReachesTheTopLevelWindow) {
  Start(L"testdata/fixture");
  channel_->InvokeMethod("close", Value());
  win32model::RunUntilIdle();
  // A handle that is no longer a window shows that the request went all the way from the UI layer
  // to the top-level window and closed it.
  EXPECT_FALSE(IsWindow(top_));
}

TEST_F(EngineTest, ShutsDownWithWorkPending) {
  Start(L"testdata/fixture");
  channel_->InvokeMethod("timer", Value(5000));
  channel_->InvokeMethod("repeat", Value());
  win32model::AdvanceBy(100 * kMs);
  // The model does not run between this call and the reset, so the echo is still open at shutdown,
  // along with a timer due at 5 s and a clock that does not end by itself.
  channel_->InvokeMethod("echo", Value("late"),
                         std::make_unique<engine::MethodResultFunctions>(
                             [](Value) { FAIL() << "a reply after shutdown"; }, nullptr, nullptr));
  controller_.reset();
  // Goes past the time the timer was due, so anything left over from the engine would have its
  // chance to run and be noticed.
  win32model::AdvanceBy(6000 * kMs);
  EXPECT_EQ(Find("fired"), nullptr);
}

// The desktop's interface font reaches the UI layer at the start and again with every font reload; the
// switch of picture tests keeps the UI layer on the bundled font.
TEST_F(EngineTest, TheUiLayerLearnsTheDesktopFontAtTheStartAndOnEveryReload) {
  const auto ask = [this] {
    std::string answer;
    channel_->InvokeMethod(
        "font", Value(),
        std::make_unique<engine::MethodResultFunctions>([&](Value v) { answer = *v.AsString(); }, nullptr, nullptr));
    win32model::RunUntilIdle();
    return answer;
  };
  win32model::SetInterfaceFont(L"Cantarell", 15);
  Start(L"testdata/fixture");
  // The count starts at 0: the font found at the start is not a change.
  EXPECT_EQ(ask(), "Cantarell 0");

  win32model::SetInterfaceFont(L"DejaVu Sans", 13);
  controller_->engine()->ReloadSystemFonts();
  EXPECT_EQ(ask(), "DejaVu Sans 1");

  // The variable is needed only during the reload, and is removed straight after so that it does
  // not reach other tests. The family is then empty, while the reload still counts, which gives "
  // 2".
  setenv("QUENLORE_BUNDLED_FONTS", "1", 1);
  controller_->engine()->ReloadSystemFonts();
  unsetenv("QUENLORE_BUNDLED_FONTS");
  EXPECT_EQ(ask(), " 2");
}

}  // namespace
