// Widening into and narrowing from the standard stream, per encoding, through
// the generic converters as the handlers call them, and the elementary steps.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/micro_support.h"
#include "codecs/stdstream.h"
#include "front/fmtnames.h"

namespace {

// The list codes of every PCM encoding and of µ-law mono and stereo.
std::vector<int16_t> Encodings() {
  std::vector<int16_t> codes;
  for (int16_t c = 0; c <= 15; ++c) codes.push_back(c);
  codes.push_back(LIST_STEREO_MULAW);
  codes.push_back(LIST_MONO_MULAW);
  return codes;
}

SampleSpec SpecFor(int16_t listCode, std::string* name) {
  char longName[40], shortName[20];
  SampleSpec spec{};
  spec.Fmt = FormatText(listCode, longName, shortName);
  spec.ExpFac = 1;
  if (!(spec.Fmt & FMT_16BIT) || (spec.Fmt & FMT_MULAW)) spec.ExpFac = static_cast<int16_t>(spec.ExpFac * 2);
  if (!(spec.Fmt & FMT_STEREO)) spec.ExpFac = static_cast<int16_t>(spec.ExpFac * 2);
  const char* s = shortName;
  while (*s == ' ') ++s;
  *name = s;
  return spec;
}

// One full block read from a memory stream: the copy out of the stream stands
// in for the kernel's copy out of the page cache.
void BM_AllToStd(benchmark::State& state) {
  std::string name;
  SampleSpec spec = SpecFor(static_cast<int16_t>(state.range(0)), &name);
  state.SetLabel(name);
  const int32_t fileBytes = BUF_SIZE / spec.ExpFac;
  std::vector<uint8_t> data(static_cast<size_t>(fileBytes));
  bench::FillBytes(data.data(), fileBytes);
  FILE* file = fmemopen(data.data(), data.size(), "rb");
  bench::WorkBuf wb;
  for (auto _ : state) {
    std::rewind(file);
    benchmark::DoNotOptimize(AllToStd(file, &spec, wb.Buf(), BUF_SIZE));
    benchmark::ClobberMemory();
  }
  std::fclose(file);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BUF_SIZE);
}

// One full block narrowed and written to /dev/null. The buffer is narrowed
// again every time; the values do not change the cost of any encoding.
void BM_AllFromStd(benchmark::State& state) {
  std::string name;
  SampleSpec spec = SpecFor(static_cast<int16_t>(state.range(0)), &name);
  state.SetLabel(name);
  FILE* file = std::fopen("/dev/null", "wb");
  bench::WorkBuf wb;
  bench::FillSignal(wb.Buf(), BUF_SIZE / 2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(AllFromStd(file, &spec, BUF_SIZE, wb.Buf()));
    benchmark::ClobberMemory();
  }
  std::fclose(file);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BUF_SIZE);
}

void EncodingArgs(benchmark::internal::Benchmark* b) {
  for (int16_t c : Encodings()) b->Arg(c);
}
BENCHMARK(BM_AllToStd)->Apply(EncodingArgs);
BENCHMARK(BM_AllFromStd)->Apply(EncodingArgs);

// The elementary converters over the bytes one block holds at that step.
void BM_Conv8_16(benchmark::State& state) {
  bench::WorkBuf wb;
  const int32_t n = BUF_SIZE / 2;
  for (auto _ : state) {
    Conv8_16(wb.Bytes() + n, wb.Bytes(), n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BUF_SIZE);
}
BENCHMARK(BM_Conv8_16);

void BM_ConvM_S(benchmark::State& state) {
  bench::WorkBuf wb;
  const int32_t n = BUF_SIZE / 2;
  for (auto _ : state) {
    ConvM_S(wb.Bytes() + n, wb.Bytes(), n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BUF_SIZE);
}
BENCHMARK(BM_ConvM_S);

template <void (*Conv)(uint8_t*, int32_t)>
void BM_InPlace(benchmark::State& state) {
  bench::WorkBuf wb;
  bench::FillSignal(wb.Buf(), BUF_SIZE / 2);
  for (auto _ : state) {
    Conv(wb.Bytes(), BUF_SIZE);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BUF_SIZE);
}
BENCHMARK(BM_InPlace<ConvU_S>)->Name("BM_ConvU_S");
BENCHMARK(BM_InPlace<ConvS_U>)->Name("BM_ConvS_U");
BENCHMARK(BM_InPlace<ConvIntel>)->Name("BM_ConvIntel");
BENCHMARK(BM_InPlace<ConvS_M>)->Name("BM_ConvS_M");
BENCHMARK(BM_InPlace<Conv16_8>)->Name("BM_Conv16_8");

}  // namespace
