// One frame of the opening screen at 1440 x 900, run by the toolkit harness on the engine's schedule: the
// clocks tick, the screen is built again, laid out and painted. Run from a Release build, on one core:
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/release --target
//   opening_bench taskset -c 0 build/release/out/opening_bench
// Target: median under 4 ms.
#include <benchmark/benchmark.h>

#include "ouverture.h"
#include "support/toolkit_harness.h"

namespace {

constexpr double kLargeur = 1440;
constexpr double kHauteur = 900;
constexpr engine::Micros kImage = 16'667;

// A frame that drew nothing would make the measure look better than it is.
void CheckEveryFrameDrawn(benchmark::State& state, const test_support::ToolkitHarness& banc, int before) {
  if (banc.frames_drawn() - before != static_cast<int>(state.iterations())) {
    state.SkipWithError("a frame was not drawn on every iteration");
  }
}

// Mid-intro, where most of the screen moves: the buildings rise, the title and tagline come in, the
// cross fades and the bar fills. Two neighbouring frames alternate so every frame has new values.
void IntroFrame(benchmark::State& state) {
  test_support::ToolkitHarness banc({kLargeur, kHauteur});
  banc.Run(tk::Make<ui::Ouverture>(false));
  engine::Micros t = 2'030'000;
  const int before = banc.frames_drawn();
  for (auto _ : state) {
    banc.DrawFrameAt(t);
    t = t == 2'030'000 ? 2'030'000 + kImage : 2'030'000;
  }
  CheckEveryFrameDrawn(state, banc, before);
}
BENCHMARK(IntroFrame)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// After the intro, waiting: only the bar's segment moves.
void WaitingFrame(benchmark::State& state) {
  test_support::ToolkitHarness banc({kLargeur, kHauteur});
  banc.Run(tk::Make<ui::Ouverture>(true));
  engine::Micros t = 3'000'000;
  banc.DrawFrameAt(t);
  const int before = banc.frames_drawn();
  for (auto _ : state) {
    t += kImage;
    banc.DrawFrameAt(t);
  }
  CheckEveryFrameDrawn(state, banc, before);
}
BENCHMARK(WaitingFrame)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
