// µ-law and Deltapack converters over one block.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/micro_support.h"
#include "codecs/delta.h"
#include "codecs/mulaw.h"

namespace {

void BM_ConvMu_16(benchmark::State& state) {
  bench::WorkBuf wb;
  const int32_t n = BUF_SIZE / 2;  // code bytes that widen to a full block
  // The codes fill the upper half while the output grows from the front. After i codes the output
  // ends at 2i and the next code is at n + i, so writing does not overtake reading before the end.
  bench::FillBytes(wb.Bytes() + n, n);
  ConvMu_16(wb.Bytes() + n, wb.Bytes(), n);  // tables built outside the loop
  for (auto _ : state) {
    ConvMu_16(wb.Bytes() + n, wb.Bytes(), n);
    benchmark::ClobberMemory();
  }
  // Counts the 16-bit side, not the n code bytes, so that the rate compares with the encoder's.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BUF_SIZE);
}
BENCHMARK(BM_ConvMu_16);

void BM_Conv16_Mu(benchmark::State& state) {
  bench::WorkBuf wb;
  bench::FillSignal(wb.Buf(), BUF_SIZE / 2);
  // The inverse table is shared with the Deltapack encoders and rebuilt when they used it last;
  // converting one sample here keeps that out of the timing.
  Conv16_Mu(wb.Bytes(), 2);
  for (auto _ : state) {
    Conv16_Mu(wb.Bytes(), BUF_SIZE);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BUF_SIZE);
}
BENCHMARK(BM_Conv16_Mu);

// Encoding: one block of a full buffer of standard stream per call.
template <void (*Enc)(uint8_t*, int32_t)>
void BM_DeltaEncode(benchmark::State& state) {
  bench::WorkBuf wb;
  std::vector<int16_t> signal(BUF_SIZE / 2);
  bench::FillSignal(signal.data(), BUF_SIZE / 2);
  for (auto _ : state) {
    state.PauseTiming();
    // Encoding overwrites its input, so the signal is put back before each call with the clock
    // stopped.
    std::memcpy(wb.Buf(), signal.data(), BUF_SIZE);
    state.ResumeTiming();
    Enc(wb.Bytes(), BUF_SIZE);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BUF_SIZE);
}
BENCHMARK(BM_DeltaEncode<ConvStd_D>)->Name("BM_ConvStd_D");
BENCHMARK(BM_DeltaEncode<ConvStd_DM>)->Name("BM_ConvStd_DM");

// Decoding the packed form of that block back into a full block.
template <bool Stereo>
void BM_DeltaDecode(benchmark::State& state) {
  bench::WorkBuf wb;
  bench::FillSignal(wb.Buf(), BUF_SIZE / 2);
  const int32_t frames = BUF_SIZE / 4;
  int32_t packed;
  if (Stereo) {
    ConvStd_D(wb.Bytes(), BUF_SIZE);
    // One byte for each of the 65536 samples and two more: 65538.
    packed = BUF_SIZE / 2 + 2;
  } else {
    ConvStd_DM(wb.Bytes(), BUF_SIZE);
    // Mono packs one byte per frame and one more: 32768 + 1 = 32769.
    packed = BUF_SIZE / 4 + 1;
  }
  // A copy, because decoding writes its output over wb; each iteration then reads the same packed
  // bytes.
  std::vector<uint8_t> src(wb.Bytes(), wb.Bytes() + packed);
  for (auto _ : state) {
    // Position 0 means that a start frame follows, so it is reset for every pass over the block.
    // The last argument is the block length in stored samples: 65536 for stereo, 32768 for mono.
    int32_t pos = 0;
    if (Stereo)
      ConvD_Std(src.data(), wb.Bytes(), packed, &pos, 2 * frames);
    else
      ConvDM_Std(src.data(), wb.Bytes(), packed, &pos, frames);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BUF_SIZE);
}
BENCHMARK(BM_DeltaDecode<true>)->Name("BM_ConvD_Std");
BENCHMARK(BM_DeltaDecode<false>)->Name("BM_ConvDM_Std");

}  // namespace
