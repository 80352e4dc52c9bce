// The wide narrowing's vector steps over one block of file frames.
#include <benchmark/benchmark.h>

#include <vector>

#include "base/loops.h"
#include "bench/micro_support.h"
#include "codecs/wide_groups.h"

#if SAMPLE_AVX2_LOOPS
namespace {

// The file frames that narrow to a full work buffer, into a buffer of its
// own so that the input stays as filled.
template <WideGroupsFn Fn, int FrameBytes>
void BM_Wide(benchmark::State& state) {
  if (LoopsInUse() == LOOPS_PLAIN) {
    state.SkipWithError("no AVX2");
    return;
  }
  constexpr int32_t kFrames = BUF_SIZE / 4;
  std::vector<uint8_t> file(static_cast<size_t>(kFrames) * FrameBytes);
  bench::FillBytes(file.data(), static_cast<int32_t>(file.size()));
  std::vector<uint8_t> out(BUF_SIZE);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Fn(file.data(), out.data(), kFrames, 0xFFFFFF00u));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrames * FrameBytes);
}
BENCHMARK(BM_Wide<Int24StereoAvx2, 6>)->Name("BM_WideInt24Stereo");
BENCHMARK(BM_Wide<Int24MonoAvx2, 3>)->Name("BM_WideInt24Mono");
BENCHMARK(BM_Wide<Int32StereoAvx2, 8>)->Name("BM_WideInt32Stereo");
BENCHMARK(BM_Wide<Int32MonoAvx2, 4>)->Name("BM_WideInt32Mono");
BENCHMARK(BM_Wide<Float32StereoAvx2, 8>)->Name("BM_WideFloat32Stereo");
BENCHMARK(BM_Wide<Float64StereoAvx2, 16>)->Name("BM_WideFloat64Stereo");

}  // namespace
#endif
