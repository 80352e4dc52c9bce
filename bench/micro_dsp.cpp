// The signal processing steps over one full block of standard stream.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/micro_support.h"
#include "dsp/fade.h"
#include "dsp/freqconv.h"
#include "dsp/lowpass.h"
#include "dsp/peak.h"

namespace {

// The block is filled once, before the loop, so passes after the first convert whatever the
// previous pass left in the buffer.
void BM_FreqConv(benchmark::State& state) {
  bench::WorkBuf wb;
  // FillSignal counts 16-bit samples while BUF_SIZE counts bytes, hence the half.
  bench::FillSignal(wb.Buf(), BUF_SIZE / 2);
  SampleSpec spec{};
  spec.Freq = 44100;
  spec.BufSize = spec.ReadSize = spec.OutBlock = BUF_SIZE;
  InitFreq(static_cast<int32_t>(state.range(0)), &spec);
  // Read only after InitFreq, which gets the spec by pointer and may set another ReadSize; the
  // conversion and the byte count must use the same n.
  const int32_t n = spec.ReadSize;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FreqConv(wb.Buf(), n));
    benchmark::ClobberMemory();
  }
  FinishFreq(&spec);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_FreqConv)->Arg(22050)->Arg(8000)->Arg(48000);

void BM_TPFilter(benchmark::State& state) {
  bench::WorkBuf wb;
  bench::FillSignal(wb.Buf(), BUF_SIZE / 2);
  InitTP(static_cast<int32_t>(state.range(0)), 44100);
  // The block's sums on one thread (1) or as the work and the CPUs say (0).
  const bool whole = state.range(1) == 1;
  state.SetLabel("cut-off " + std::to_string(state.range(0)) + " Hz" + (whole ? ", one thread" : ", split"));
  for (auto _ : state) {
    if (whole)
      TPFilterSplit(wb.Buf(), BUF_SIZE, 1, 1);
    else
      TPFilter(wb.Buf(), BUF_SIZE);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BUF_SIZE);
}
// The pairs are cut-off and thread choice; 100 Hz runs both ways to compare them. Wall-clock time
// is needed because the main thread's CPU time would miss work done on other threads.
BENCHMARK(BM_TPFilter)->Args({5512, 1})->Args({100, 1})->Args({100, 0})->UseRealTime();

void BM_Norm(benchmark::State& state) {
  bench::WorkBuf wb;
  bench::FillSignal(wb.Buf(), BUF_SIZE / 2);
  // Fixed values, not measured from the block, so the run does not depend on FindMinMax.
  InitNorm(-16000, 15000);
  for (auto _ : state) {
    Norm(wb.Buf(), BUF_SIZE);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BUF_SIZE);
}
BENCHMARK(BM_Norm);

void BM_FindMinMax(benchmark::State& state) {
  bench::WorkBuf wb;
  bench::FillSignal(wb.Buf(), BUF_SIZE / 2);
  SampleSpec spec{};
  for (auto _ : state) {
    FindMinMax(wb.Buf(), BUF_SIZE, &spec);
    // Uses the result, so that the compiler cannot drop the search as dead work.
    benchmark::DoNotOptimize(spec.Min);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BUF_SIZE);
}
BENCHMARK(BM_FindMinMax);

// A block inside the fade-in ramp (every sample scaled) and one between the
// ramps (skipped).
void BM_Fade(benchmark::State& state) {
  bench::WorkBuf wb;
  bench::FillSignal(wb.Buf(), BUF_SIZE / 2);
  SampleSpec spec{};
  spec.Freq = 44100;
  spec.Frames = 44100LL * 600;
  const bool ramp = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Set up anew before each pass, off the clock, so that every pass fades the same stretch of
    // the sound instead of moving on through it. The "between" case simply has ramps of length 0.
    InitFade(ramp ? 5000 : 0, ramp ? 5000 : 0, &spec);
    state.ResumeTiming();
    Fade(wb.Buf(), BUF_SIZE);
    benchmark::ClobberMemory();
  }
  state.SetLabel(ramp ? "ramp" : "between");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BUF_SIZE);
}
BENCHMARK(BM_Fade)->Arg(1)->Arg(0);

}  // namespace
