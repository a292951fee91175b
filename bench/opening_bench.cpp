// One frame of the opening screen at 1440 x 900: the clocks tick, the screen is built again, laid out
// and painted. Run from a Release build, on one core:
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/release --target opening_bench
//   taskset -c 0 build/release/out/opening_bench
// Target: median under 4 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>

#include "engine/canvas.h"
#include "engine/image.h"
#include "engine/runtime.h"
#include "ouverture.h"
#include "toolkit/pipeline.h"

namespace {

constexpr double kLargeur = 1440;
constexpr double kHauteur = 900;
constexpr engine::Micros kImage = 16'667;

class Muet final : public engine::BinaryMessenger {
 public:
  void Send(const std::string&, std::vector<uint8_t>, Reply on_reply) override {
    if (on_reply) on_reply({});
  }
  void SetHandler(const std::string&, Handler) override {}
};

// Just enough of the UI thread to draw frames on demand; the fonts are the ones shipped beside the
// program.
class Banc final : public engine::Runtime {
 public:
  explicit Banc(tk::WidgetPtr ecran)
      : assets_((std::filesystem::canonical("/proc/self/exe").parent_path() / "data" / "assets").string()),
        image_(*engine::Image::Create(static_cast<int>(kLargeur), static_cast<int>(kHauteur))) {
    engine::Runtime::SetCurrent(this);
    pipeline_ = std::make_unique<tk::Pipeline>(std::move(ecran));
  }
  ~Banc() {
    pipeline_.reset();
    engine::Runtime::SetCurrent(nullptr);
  }

  void Image(engine::Micros timestamp) {
    now_ = timestamp;
    auto rappels = rappels_;  // callbacks may remove themselves
    for (auto& [id, rappel] : rappels) {
      if (rappels_.count(id)) rappel(timestamp);
    }
    engine::Canvas canvas(image_);
    pipeline_->DrawFrame(canvas, kLargeur, kHauteur);
  }

  engine::Micros Now() const override { return now_; }
  void Post(std::function<void()>) override {}
  engine::BinaryMessenger& Messenger() override { return muet_; }
  void SetClient(std::unique_ptr<engine::FrameClient>) override {}
  void RequestFrame() override {}
  int AddFrameCallback(std::function<void(engine::Micros)> callback) override {
    rappels_.emplace(++dernier_, std::move(callback));
    return dernier_;
  }
  void RemoveFrameCallback(int id) override { rappels_.erase(id); }
  double ViewWidth() const override { return kLargeur; }
  double ViewHeight() const override { return kHauteur; }
  double DevicePixelRatio() const override { return 1; }
  double BottomInset() const override { return 0; }
  const std::string& AssetFolder() const override { return assets_; }
  void RequestClose() override {}
  int StartTimer(engine::Micros, engine::Micros, std::function<void()>) override { return ++dernier_; }
  void CancelTimer(int) override {}

 private:
  std::string assets_;
  engine::Image image_;
  Muet muet_;
  std::map<int, std::function<void(engine::Micros)>> rappels_;
  int dernier_ = 0;
  engine::Micros now_ = 0;
  std::unique_ptr<tk::Pipeline> pipeline_;
};

// Mid-intro, where most of the screen moves: the buildings rise, the title and tagline come in, the
// cross fades and the bar fills. Two neighbouring frames alternate so every frame has new values.
void IntroFrame(benchmark::State& state) {
  Banc banc(tk::Make<ui::Ouverture>(false));
  banc.Image(0);
  engine::Micros t = 2'030'000;
  for (auto _ : state) {
    banc.Image(t);
    t = t == 2'030'000 ? 2'030'000 + kImage : 2'030'000;
  }
}
BENCHMARK(IntroFrame)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// After the intro, waiting: only the bar's segment moves.
void WaitingFrame(benchmark::State& state) {
  Banc banc(tk::Make<ui::Ouverture>(true));
  banc.Image(0);
  engine::Micros t = 3'000'000;
  banc.Image(t);
  for (auto _ : state) {
    t += kImage;
    banc.Image(t);
  }
}
BENCHMARK(WaitingFrame)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
