// Build, layout and paint of a full 1440 x 900 frame: a grid of one-pixel lines over the whole window
// (a painter that repaints every frame), two lines of text and another painter whose picture is
// replayed. Run from a Release build:
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/release --target frame_bench
//   taskset -c 0 build/release/out/frame_bench
#include <benchmark/benchmark.h>

#include <functional>

#include "support/toolkit_harness.h"
#include "toolkit/custom_paint.h"
#include "toolkit/layout.h"
#include "toolkit/spinner.h"
#include "toolkit/text.h"

namespace {

using engine::Color;
using tk::Make;
using tk::WidgetPtr;

constexpr double kGridStep = 32;  // 45 vertical and 28 horizontal lines over 1440 x 900

class GridPainter final : public tk::Painter {
 public:
  void Paint(tk::Canvas& canvas, tk::Size size) const override {
    const engine::Paint line{.color = Color{0x1F1B1917}, .stroke_width = 1};
    // Half-pixel positions keep each line on one row of device pixels at ratio 1.
    for (double x = kGridStep / 2; x < size.width; x += kGridStep) {
      canvas.DrawLine({x + 0.5, 0}, {x + 0.5, size.height}, line);
    }
    for (double y = kGridStep / 2; y < size.height; y += kGridStep) {
      canvas.DrawLine({0, y + 0.5}, {size.width, y + 0.5}, line);
    }
  }
  bool ShouldRepaint(const tk::Painter&) const override { return true; }
};

// A badge: rounded square and an arc, drawn once and replayed.
class BadgePainter final : public tk::Painter {
 public:
  void Paint(tk::Canvas& canvas, tk::Size size) const override {
    canvas.DrawRRect({{0, 0, size.width, size.height}, 18}, engine::Paint{.color = Color{0xFF1B1917}});
    canvas.DrawPath(tk::ArcPath({size.width / 2, size.height / 2}, size.width / 3, 0, 4.5),
                    engine::Paint{.color = Color{0xFFB45A34},
                                  .style = engine::PaintStyle::kStroke,
                                  .stroke_width = 6,
                                  .cap = engine::StrokeCap::kRound});
  }
  bool ShouldRepaint(const tk::Painter&) const override { return false; }
};

// Rebuilt from scratch on every frame, as a screen whose state changes each frame would be.
class Screen final : public tk::StatefulWidget {
 public:
  explicit Screen(std::function<void()>* rebuild) : rebuild(rebuild) {}
  std::unique_ptr<tk::StateBase> CreateState() const override;
  std::function<void()>* rebuild;
};

class ScreenState final : public tk::State<Screen> {
 public:
  void InitState() override {
    *widget().rebuild = [this] { SetState(); };
  }
  WidgetPtr Build(tk::BuildContext&) override {
    const tk::TextStyle title{.size = 28, .weight = 800, .letter_spacing = -0.3, .color = Color{0xFF1B1917}};
    const tk::TextStyle body{.size = 15, .line_height = 1.5, .color = Color{0xFF6B6560}};
    return Make<tk::ColoredBox>(
        Color{0xFFF7F5F2},
        Make<tk::Stack>(std::vector<WidgetPtr>{
            Make<tk::CustomPaint>(std::make_shared<GridPainter>(), tk::Size{}),
            tk::Center(tk::Column({Make<tk::CustomPaint>(std::make_shared<BadgePainter>(), tk::Size{76, 76}),
                                   tk::Gap(30), Make<tk::Text>("Quenlore Tesse", title), tk::Gap(12),
                                   Make<tk::Text>("Opening your projects, sites and invoices", body)}))}));
  }
};

std::unique_ptr<tk::StateBase> Screen::CreateState() const { return std::make_unique<ScreenState>(); }

void FrameBuildLayoutPaint(benchmark::State& state) {
  test_support::ToolkitHarness harness({1440, 900}, 1.0);
  std::function<void()> rebuild;
  harness.Run(Make<Screen>(&rebuild));
  const int before = harness.frames_drawn();
  for (auto _ : state) {
    rebuild();
    harness.Pump(1000.0 / 60);
  }
  if (harness.frames_drawn() - before != static_cast<int>(state.iterations())) {
    state.SkipWithError("a frame was not drawn on every iteration");
  }
}
BENCHMARK(FrameBuildLayoutPaint)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
