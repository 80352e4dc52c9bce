// Low-pass filter: the weights, the history in front of the block, the split
// of a block's sums over threads, and the plain definition of the sums.
#include "dsp/lowpass.h"

#include <cmath>
#include <cstring>

#include "base/loops.h"
#include "base/sample.h"
#include "dsp/divide.h"
#include "dsp/lowpass_sums.h"
#include "dsp/workers.h"

namespace {
constexpr int kMaxTaps = 127;
constexpr int kMaxHistory = 2 * (2 * kMaxTaps + 1);  // samples
int16_t TPTaps = 0;
int16_t TPCoef[2 * kMaxTaps + 1] = {};  // index n + 127 holds weight n
int32_t TPCoefSum = 127;
alignas(16) int16_t TPHistory[kMaxHistory] = {};

// A block's sums go to several threads from two parts of this many
// multiplies on, a part long against the moment a pool thread that looks out
// for the block takes to pick it up: the 255-tap filter cuts a full block
// into 32 parts, the 9-tap one into 4.
// Parts rather than one stretch per thread, so that a thread that gets no
// processor on a busy machine holds up only the part it took.
constexpr int64_t kMultipliesPerPart = int64_t{1} << 17;
constexpr int kMaxParts = 32;
// Below this many parts of work in a full block, a filter's stretch goes
// whole to one thread of the pool while the caller reads and writes: a full
// block of the 9-tap filter makes 9 parts, of the 255-tap one 32.
constexpr int kWholeParts = 16;

// Output samples per chunk: the sums of a chunk are formed tap by tap over
// contiguous samples, a loop of fixed length that vectorises.
constexpr int kChunk = 256;

// acc[u] += c * src[u] for u < Len; Len is kChunk in all but the last chunk.
template <int Len>
inline void MacFixed(int32_t* acc, const int16_t* src, int16_t c) {
  for (int u = 0; u < Len; ++u) acc[u] += static_cast<int32_t>(c) * src[u];
}
inline void MacVar(int32_t* acc, const int16_t* src, int16_t c, int len) {
  for (int u = 0; u < len; ++u) acc[u] += static_cast<int32_t>(c) * src[u];
}

// The chunks from the last to the first (see TPSumsFn), each summed whole
// before its outputs are stored.
void TPSumsPlain(const int16_t* y, int32_t count, int16_t* dst, const TPWeights& w) {
  const int taps = 2 * w.Taps + 1;
  const Divider div = w.Sum;
  alignas(32) int32_t acc[kChunk];
  for (int32_t t0 = (count - 1) / kChunk * kChunk; t0 >= 0; t0 -= kChunk) {
    const int len = count - t0 < kChunk ? static_cast<int>(count - t0) : kChunk;
    std::memset(acc, 0, sizeof acc);
    const int16_t* src = y + t0;
    if (len == kChunk) {
      for (int j = 0; j < taps; ++j) MacFixed<kChunk>(acc, src + 2 * j, w.Coef[j]);
    } else {
      for (int j = 0; j < taps; ++j) MacVar(acc, src + 2 * j, w.Coef[j], len);
    }
    int16_t* out = dst + t0;
    if (len == kChunk) {
      for (int u = 0; u < kChunk; ++u) out[u] = static_cast<int16_t>(div.Quot(acc[u]));
    } else {
      for (int u = 0; u < len; ++u) out[u] = static_cast<int16_t>(div.Quot(acc[u]));
    }
  }
}

constexpr LoopChoice<TPSumsFn> kSums{TPSumsPlain, SAMPLE_AVX2_VARIANT(TPSumsAvx2)};

// One block's sums cut into parts. Part p takes outputs Start(p) to
// Start(p + 1) in place. Its last outputs would land on the inputs that the
// first outputs of part p + 1 read, so they go to Tail[p] and into place
// once every part is done.
int16_t Tail[kMaxParts][kMaxHistory];
struct Split {
  const int16_t* y;
  int16_t* block;
  int32_t samples;
  int parts;
  int history;  // samples
  TPSumsFn sums;
  const TPWeights* w;

  int32_t Start(int p) const {
    // Whole 64-sample stretches, which keep every vector loop on its full width.
    const int32_t units = (samples + 63) / 64;
    const int32_t at = static_cast<int32_t>(int64_t{units} * p / parts) * 64;
    return at < samples ? at : samples;
  }
  int32_t TailLength(int p) const {
    if (p == parts - 1) return 0;
    const int32_t len = Start(p + 1) - Start(p);
    return len < history ? len : history;
  }
  static void RunPart(void* context, int p) {
    const Split& s = *static_cast<const Split*>(context);
    const int32_t a = s.Start(p), b = s.Start(p + 1);
    const int32_t tail = s.TailLength(p);
    if (b <= a) return;
    // The tail first: the outputs in place below write over its inputs.
    if (tail > 0) s.sums(s.y + b - tail, tail, Tail[p], *s.w);
    if (b - tail > a) s.sums(s.y + a, b - tail - a, s.block + a, *s.w);
  }
};

// The block whose sums the pool's threads form between TPFilterStart and
// TPFilterEnd.
struct InFlight {
  Split split;
  TPWeights w{nullptr, 0, Divider(1)};
  PartsRun run;
  bool active = false;
  bool paced = false;  // started beside other work, with the threads below
};
InFlight Flight;

// The threads (the caller's included) that a long filter's block takes while
// the caller reads and writes: as few as keep up with it, found as the
// blocks go. More would only cost their waking and take processors that the
// reading and writing want. Once every part is found done a few blocks in a
// row, one thread less; once the caller has to take parts, one more.
constexpr int kFirstBesideThreads = 4;
constexpr int kEarlyBlocks = 8;
int BesideThreads = 0;  // 0: from kFirstBesideThreads
int EarlyBlocks = 0;

void Pace(PartsPace pace) {
  const int most = WorkThreads();
  if (pace == PARTS_LATE) {
    EarlyBlocks = 0;
    if (BesideThreads < most) ++BesideThreads;
  } else if (pace == PARTS_DONE_EARLY) {
    if (++EarlyBlocks >= kEarlyBlocks && BesideThreads > 2) --BesideThreads, EarlyBlocks = 0;
  } else {
    EarlyBlocks = 0;
  }
}

int PartsFor(int32_t count) {
  const int64_t byWork = int64_t{count / 4 * 2} * (2 * TPTaps + 1) / kMultipliesPerPart;
  return byWork < kMaxParts ? static_cast<int>(byWork) : kMaxParts;
}
}  // namespace

void InitTP(int32_t cutoff, int32_t rate) {
  TPFilterEnd();
  BesideThreads = EarlyBlocks = 0;
  std::memset(TPHistory, 0, sizeof TPHistory);
  std::memset(TPCoef, 0, sizeof TPCoef);
  TPCoef[kMaxTaps] = 127;
  TPCoefSum = 127;
  int n = 1;
  if (cutoff > 0 && rate > 0) {
    const float limit = static_cast<float>(1.0 / cutoff / 2.0);
    const double w = std::trunc(static_cast<double>(cutoff) * 2.0 * 3.141593);
    const float t = static_cast<float>(1.0 / rate);
    float x = t;
    while (x < limit && n < 128) {
      const double theta = w * static_cast<double>(x);
      const auto h = static_cast<int16_t>(std::sin(theta) / theta * 127.0);
      TPCoef[kMaxTaps - n] = TPCoef[kMaxTaps + n] = h;
      TPCoefSum += 2 * h;
      x = x + t;
      ++n;
    }
  }
  TPTaps = static_cast<int16_t>(n - 1);
}

void TPFilter(int16_t* block, int32_t count) {
  TPFilterStart(block, count);
  TPFilterEnd();
}

// A stretch that goes whole to one helper gains only where that helper has a
// processor of its own beside the caller and the thread that writes the
// export.
bool TPFilterRunsBeside(int32_t count) {
  if (PartsFor(count) < 2) return false;
  return WorkThreads() >= (PartsFor(BUF_SIZE) < kWholeParts ? 3 : 2);
}

void TPFilterSplit(int16_t* block, int32_t count, int parts, int threads) {
  TPFilterStartSplit(block, count, parts, threads);
  TPFilterEnd();
}

void TPFilterStart(int16_t* block, int32_t count) {
  // A short filter's block is split only where its helpers have processors
  // beside the caller and the export's writer: else their wake-ups cost more
  // than the split saves.
  const int parts = PartsFor(count);
  const int threads = parts < 2 || (PartsFor(BUF_SIZE) < kWholeParts && WorkThreads() < 3) ? 1 : WorkThreads();
  TPFilterStartSplit(block, count, parts, threads);
}

void TPFilterStartBeside(int16_t* block, int32_t count) {
  // Sums that one thread forms in less time than the caller takes to read
  // and write the same bytes go whole to one thread of the pool: more
  // threads would only cost their waking.
  const int parts = PartsFor(count);
  if (PartsFor(BUF_SIZE) < kWholeParts) {
    TPFilterStartSplit(block, count, 1, 2);
    return;
  }
  const int most = WorkThreads();
  if (BesideThreads == 0) BesideThreads = kFirstBesideThreads;
  if (BesideThreads > most) BesideThreads = most;
  TPFilterStartSplit(block, count, parts, BesideThreads);
  Flight.paced = Flight.active;
}

void TPFilterStartSplit(int16_t* block, int32_t count, int parts, int threads) {
  TPFilterEnd();  // its history is this block's
  const int32_t frames = count / 4;
  if (frames <= 0) return;
  const int taps = 2 * TPTaps + 1;
  const int history = 2 * taps;  // samples
  // y: the history, then the block. Output t replaces y[t + history], the
  // block's sample t, so the block is filtered where it lies.
  int16_t* y = block - history;
  std::memcpy(y, TPHistory, static_cast<size_t>(history) * 2);
  const int32_t samples = frames * 2;
  // The next block's history, before the outputs write over it.
  std::memcpy(TPHistory, y + samples, static_cast<size_t>(history) * 2);

  // The weight sum is at most 32131, a filter sum below 32768 x 32131.
  InFlight& f = Flight;
  f.w = TPWeights{TPCoef + kMaxTaps - TPTaps, TPTaps, Divider(TPCoefSum)};
  const TPSumsFn sums = kSums.Get();
  if (parts > kMaxParts) parts = kMaxParts;
  if (parts < 1 || threads <= 1) {
    sums(y, samples, block, f.w);
    return;
  }
  f.split = Split{y, block, samples, parts, history, sums, &f.w};
  f.run = StartParts(parts, threads, Split::RunPart, &f.split);
  f.active = true;
}

void TPFilterEnd() {
  InFlight& f = Flight;
  if (!f.active) return;
  const PartsPace pace = FinishParts(f.run);
  if (f.paced) Pace(pace);
  f.active = f.paced = false;
  const Split& s = f.split;
  for (int p = 0; p + 1 < s.parts; ++p) {
    const int32_t tail = s.TailLength(p);
    if (tail > 0) std::memcpy(s.block + s.Start(p + 1) - tail, Tail[p], static_cast<size_t>(tail) * 2);
  }
}
