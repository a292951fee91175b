// Encode and decode of a typical channel call. Run from a Release build:
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/release --target codec_bench
//   build/release/out/codec_bench
#include <benchmark/benchmark.h>

#include "engine/codec.h"

namespace {

engine::MethodCall StartCall() {
  return {"demarrer", engine::ValueMap{{"adresse", "https://app.example.com/"}, {"agent", "QuenloreTesseApp/1.0.1"}}};
}

void EncodeDecodeCall(benchmark::State& state) {
  const engine::MethodCall call = StartCall();
  for (auto _ : state) {
    std::vector<uint8_t> bytes = engine::EncodeMethodCall(call);
    engine::Result<engine::MethodCall> decoded = engine::DecodeMethodCall(bytes);
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK(EncodeDecodeCall);

void EncodeCall(benchmark::State& state) {
  const engine::MethodCall call = StartCall();
  for (auto _ : state) {
    std::vector<uint8_t> bytes = engine::EncodeMethodCall(call);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(EncodeCall);

void DecodeCall(benchmark::State& state) {
  const std::vector<uint8_t> bytes = engine::EncodeMethodCall(StartCall());
  for (auto _ : state) {
    engine::Result<engine::MethodCall> decoded = engine::DecodeMethodCall(bytes);
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK(DecodeCall);

}  // namespace
