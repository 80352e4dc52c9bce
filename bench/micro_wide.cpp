// The wide narrowing's vector steps over one block of file frames.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "base/loops.h"
#include "bench/micro_support.h"
#include "codecs/wide_groups.h"

#if SAMPLE_AVX2_LOOPS
namespace {

// The file frames that narrow to a full work buffer, into a buffer of its
// own so that the input stays as filled.
template <WideGroupsFn Fn, int FrameBytes, int Bytes, bool Float>
void BM_Wide(benchmark::State& state) {
  if (LoopsInUse() == LOOPS_PLAIN) {
    state.SkipWithError("no AVX2");
    return;
  }
  constexpr int32_t kFrames = BUF_SIZE / 4;
  std::vector<uint8_t> file(static_cast<size_t>(kFrames) * FrameBytes);
  // Sound-like values: random bytes as floating point would be mostly NaN
  // and denormals, far off what files hold.
  const int32_t samples = kFrames * FrameBytes / Bytes;
  std::vector<int16_t> signal(static_cast<size_t>(samples));
  bench::FillSignal(signal.data(), samples);
  for (int32_t i = 0; i < samples; ++i) {
    uint8_t* p = file.data() + static_cast<size_t>(i) * Bytes;
    if constexpr (Float && Bytes == 4) {
      const float v = signal[i] / 32768.0f + 1e-7f * static_cast<float>(i % 7);
      std::memcpy(p, &v, 4);
    } else if constexpr (Float) {
      const double v = signal[i] / 32768.0 + 1e-9 * (i % 7);
      std::memcpy(p, &v, 8);
    } else {
      const uint32_t v = static_cast<uint32_t>(signal[i]) << 16 | static_cast<uint32_t>(i * 40503u) >> 16;
      std::memcpy(p, reinterpret_cast<const uint8_t*>(&v) + 4 - Bytes, Bytes);
    }
  }
  std::vector<uint8_t> out(BUF_SIZE);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Fn(file.data(), out.data(), kFrames, 0xFFFFFF00u));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrames * FrameBytes);
}
BENCHMARK(BM_Wide<Int24StereoAvx2, 6, 3, false>)->Name("BM_WideInt24Stereo");
BENCHMARK(BM_Wide<Int24MonoAvx2, 3, 3, false>)->Name("BM_WideInt24Mono");
BENCHMARK(BM_Wide<Int32StereoAvx2, 8, 4, false>)->Name("BM_WideInt32Stereo");
BENCHMARK(BM_Wide<Int32MonoAvx2, 4, 4, false>)->Name("BM_WideInt32Mono");
BENCHMARK(BM_Wide<Float32StereoAvx2, 8, 4, true>)->Name("BM_WideFloat32Stereo");
BENCHMARK(BM_Wide<Float32MonoAvx2, 4, 4, true>)->Name("BM_WideFloat32Mono");
BENCHMARK(BM_Wide<Float64StereoAvx2, 16, 8, true>)->Name("BM_WideFloat64Stereo");

}  // namespace
#endif
