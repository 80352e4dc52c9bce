// Low-pass filter.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "tests/support/loops_testing.h"
#include "dsp/lowpass.h"
#include "tests/support/dsp_readouts.h"
#include "tests/support/testutil.h"

namespace lowpass_test {

namespace {

struct Row {
  int32_t cutoff, rate;
  int taps;
  std::vector<int16_t> weights;  // TPCoef[0..], as far as given
  int32_t sum;
};

TEST(InitTP, WeightsOfTheTable) {
  const Row rows[] = {
      {5512, 44100, 4, {127, 114, 80, 38, 0}, 591},
      {5000, 44100, 4, {127, 116, 88, 50, 12}, 659},
      {11025, 44100, 1, {127, 80}, 287},
      {2205, 44100, 9, {127, 124, 118, 109, 96, 80, 64, 46, 29, 13}, 1485},
      {1470, 44100, 15, {127, 126, 123, 118, 112, 105, 96, 86, 75, 64, 52, 40}, 2233},
      {22050, 44100, 0, {127}, 127},
      {100, 44100, 127, {127, 126, 126}, 26875},
  };
  for (const Row& r : rows) {
    InitTP(r.cutoff, r.rate);
    EXPECT_EQ(TPTapsNow(), r.taps) << r.cutoff;
    EXPECT_EQ(TPCoefSumNow(), r.sum) << r.cutoff;
    for (size_t n = 0; n < r.weights.size(); ++n) {
      EXPECT_EQ(TPCoefAt(static_cast<int>(n)), r.weights[n]) << r.cutoff << " weight " << n;
      EXPECT_EQ(TPCoefAt(-static_cast<int>(n)), r.weights[n]) << r.cutoff << " weight -" << n;
    }
  }
  // No weight is defined for a cut-off of 0: only the centre is kept.
  InitTP(0, 44100);
  EXPECT_EQ(TPTapsNow(), 0);
  EXPECT_EQ(TPCoefSumNow(), 127);
}

// The filter by its definition: the input behind 2N + 1 silent frames,
// weighted and divided by the sum.
std::vector<int16_t> Reference(const std::vector<int16_t>& x) {
  const int n = TPTapsNow();
  const size_t frames = x.size() / 2;
  std::vector<int32_t> y(static_cast<size_t>(2 * n + 1) * 2, 0);
  y.insert(y.end(), x.begin(), x.end());
  std::vector<int16_t> out(x.size());
  for (size_t i = 0; i < frames; ++i)
    for (int ch = 0; ch < 2; ++ch) {
      int64_t sum = 0;
      for (int j = 0; j <= 2 * n; ++j) sum += int64_t{TPCoefAt(j - n)} * y[2 * (i + static_cast<size_t>(j)) + ch];
      out[2 * i + ch] = static_cast<int16_t>(sum / TPCoefSumNow());
    }
  return out;
}

// How a block's sums are cut: TPFilter's own choice by the work and the
// CPUs, or parts over threads. beside: each block is started and left to the
// pool while the next one is copied into a second buffer, and read out while
// the next one filters, as the export loop does.
struct Cut {
  int parts = 0, threads = 0;  // 0: TPFilter's choice (TPFilterStartBeside's, beside)
  bool beside = false;
};

void Start(int16_t* block, size_t samples, Cut cut) {
  const auto count = static_cast<int32_t>(samples * 2);
  if (cut.threads != 0)
    TPFilterStartSplit(block, count, cut.parts, cut.threads);
  else if (cut.beside)
    TPFilterStartBeside(block, count);
  else
    TPFilterStart(block, count);
}

// Filters x in the work buffer in blocks of the given frame counts (cycled).
std::vector<int16_t> Filtered(const std::vector<int16_t>& x, const std::vector<size_t>& blockFrames,
                              testutil::WorkBuffer& wb, Cut cut = {}) {
  std::vector<int16_t> out;
  size_t at = 0;
  auto take = [&](int16_t* to, size_t b) {
    const size_t n = std::min(blockFrames[b % blockFrames.size()] * 2, x.size() - at);
    std::copy(x.begin() + static_cast<ptrdiff_t>(at), x.begin() + static_cast<ptrdiff_t>(at + n), to);
    at += n;
    return n;
  };
  if (!cut.beside) {
    for (size_t b = 0; at < x.size(); ++b) {
      const size_t n = take(wb.buf(), b);
      Start(wb.buf(), n, cut);
      TPFilterEnd();
      out.insert(out.end(), wb.buf(), wb.buf() + n);
    }
    return out;
  }
  testutil::WorkBuffer second;
  int16_t* cur = wb.buf();
  int16_t* next = second.buf();
  size_t n = take(cur, 0);
  Start(cur, n, cut);
  for (size_t b = 1; n > 0; ++b) {
    const size_t m = at < x.size() ? take(next, b) : 0;
    TPFilterEnd();
    if (m > 0) Start(next, m, cut);
    out.insert(out.end(), cur, cur + n);
    std::swap(cur, next);
    n = m;
  }
  return out;
}

TEST(TPFilter, MatchesTheDefinitionForAnyCuttingIntoBlocks) {
  testutil::WorkBuffer wb;
  std::vector<int16_t> x(2 * 70000);
  uint32_t r = 7;
  for (auto& s : x) {
    r = r * 1664525u + 1013904223u;
    s = static_cast<int16_t>(r >> 16);
  }
  x[0] = -32768, x[1] = 32767;
  for (int32_t cutoff : {100, 1470, 5000, 22050}) {
    InitTP(cutoff, 44100);
    const std::vector<int16_t> want = Reference(x);
    const std::vector<std::vector<size_t>> cuts = {{32768}, {1, 3, 7, 300, 32768}, {100}};
    for (const auto& cut : cuts)
      for (const bool beside : {false, true}) {
        InitTP(cutoff, 44100);
        EXPECT_EQ(Filtered(x, cut, wb, Cut{0, 0, beside}), want)
            << "cut-off " << cutoff << ", first block " << cut[0] << (beside ? ", beside" : "");
      }
  }
}

// The cut-off that gives each N = 0 .. 127 at 44100 Hz.
std::vector<int32_t> CutoffsOfEveryN() {
  std::vector<int32_t> cutoffOf(128, 0);
  for (int32_t f = 22050; f >= 100; --f) {
    InitTP(f, 44100);
    if (cutoffOf[static_cast<size_t>(TPTapsNow())] == 0) cutoffOf[static_cast<size_t>(TPTapsNow())] = f;
  }
  return cutoffOf;
}

// Noise with a stretch of alternating full-scale samples, the largest sums.
std::vector<int16_t> TestSignal(size_t samples) {
  std::vector<int16_t> x(samples);
  uint32_t r = 99;
  for (auto& s : x) {
    r = r * 1664525u + 1013904223u;
    s = static_cast<int16_t>(r >> 16);
  }
  for (size_t i = 0; i < 400 && 1000 + i < x.size(); ++i) x[1000 + i] = (i & 2) ? int16_t{-32768} : int16_t{32767};
  return x;
}

// Both loops TPFilter can run (plain, AVX2) against the definition,
// for every tap count and blocks of every kind of length: shorter than the
// history, around the vector widths, across the loops' chunks, a full block.
TEST(TPFilter, EveryLoopMatchesTheDefinitionForEveryTapCount) {
  testutil::WorkBuffer wb;
  const std::vector<int32_t> cutoffOf = CutoffsOfEveryN();
  const std::vector<int16_t> x = TestSignal(2 * 6000);
  const std::vector<size_t> cuts = {1, 2, 3, 31, 32, 33, 255, 511, 512, 513, 1500};
  std::vector<int16_t> full(2 * 33000);
  for (size_t i = 0; i < full.size(); ++i) full[i] = x[i % x.size()];

  for (LoopSet loops : kAllLoopSets) {
    const ScopedLoops chosen(loops);
    if (!chosen.Available()) {
      std::printf("%s loops not available here\n", LoopSetName(loops));
      continue;
    }
    SCOPED_TRACE(LoopSetName(loops));
    for (int n = 0; n <= 127; ++n) {
      const int32_t cutoff = cutoffOf[static_cast<size_t>(n)];
      ASSERT_NE(cutoff, 0) << "no cut-off gives N = " << n;
      InitTP(cutoff, 44100);
      ASSERT_EQ(TPTapsNow(), n);
      const std::vector<int16_t> want = Reference(x);
      for (const Cut cut : {Cut{}, Cut{1, 1}, Cut{15, 15}, Cut{0, 0, true}}) {
        InitTP(cutoff, 44100);
        ASSERT_EQ(Filtered(x, cuts, wb, cut), want) << "N = " << n << ", " << cut.threads << " threads";
      }
    }
    for (int32_t cutoff : {100, 5512}) {
      InitTP(cutoff, 44100);
      const std::vector<int16_t> want = Reference(full);
      InitTP(cutoff, 44100);
      EXPECT_EQ(Filtered(full, {32768}, wb), want) << "cut-off " << cutoff;
    }
  }
}

// A block's sums split over 1 to 15 threads give the same samples as the
// definition, whatever the tap count and the cutting into blocks: parts
// shorter than the history, empty parts, parts across the loops' chunks. The
// split is the same for both loops, so the plain ones, slow under the
// sanitizers, take a few of the counts.
TEST(TPFilter, EveryThreadCountGivesTheSameSamples) {
  testutil::WorkBuffer wb;
  const std::vector<int32_t> cutoffOf = CutoffsOfEveryN();
  const std::vector<int16_t> full = TestSignal(2 * 33000);
  const std::vector<int16_t> shorter = TestSignal(2 * 7000);
  const std::vector<size_t> cut = {1, 33, 4097, 255, 700};
  for (LoopSet loops : kAllLoopSets) {
    const ScopedLoops chosen(loops);
    if (!chosen.Available()) continue;
    SCOPED_TRACE(LoopSetName(loops));
    std::vector<int> counts = {1, 2, 3, 8, 15};
    if (loops != LOOPS_PLAIN)
      for (int threads = 4; threads <= 14; ++threads)
        if (threads != 8) counts.push_back(threads);
    for (int n : {0, 4, 16, 17, 127}) {
      const int32_t cutoff = cutoffOf[static_cast<size_t>(n)];
      InitTP(cutoff, 44100);
      const std::vector<int16_t> wantFull = Reference(full);
      const std::vector<int16_t> wantShorter = Reference(shorter);
      for (int threads : counts)
        for (const Cut split : {Cut{threads, threads}, Cut{32, threads}, Cut{1, threads, true}, Cut{32, threads, true}}) {
          SCOPED_TRACE(std::to_string(split.parts) + " parts, " + std::to_string(threads) + " threads" +
                       (split.beside ? ", beside" : ""));
          InitTP(cutoff, 44100);
          ASSERT_EQ(Filtered(full, {32768}, wb, split), wantFull) << "N = " << n << ", full blocks";
          InitTP(cutoff, 44100);
          ASSERT_EQ(Filtered(shorter, cut, wb, split), wantShorter) << "N = " << n;
        }
    }
  }
}

// A process forked after the pool's threads started (as a batch forks its
// conversions) has none of them: its blocks are filtered all the same, and
// do not wait for threads that are not there.
TEST(TPFilter, AForkedProcessFiltersWithoutThePoolsThreads) {
  testutil::WorkBuffer wb;
  const std::vector<int16_t> x = TestSignal(2 * 33000);
  InitTP(100, 44100);
  const std::vector<int16_t> want = Reference(x);
  InitTP(100, 44100);
  ASSERT_EQ(Filtered(x, {32768}, wb, {4, 4}), want);  // the pool runs now
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::alarm(60);  // a wait for a missing thread ends the child
    InitTP(100, 44100);
    if (Filtered(x, {32768}, wb, {4, 4}) != want) ::_exit(1);
    InitTP(100, 44100);
    ::_exit(Filtered(x, {32768}, wb, {4, 4, true}) == want ? 0 : 2);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TPFilter, DelayConstantAndImpulseShape) {
  testutil::WorkBuffer wb;
  // N = 0: every frame comes out one frame later, the first one silent.
  InitTP(22050, 44100);
  std::vector<int16_t> ramp;
  for (int16_t i = 1; i <= 10; ++i) ramp.insert(ramp.end(), {i, static_cast<int16_t>(-i)});
  std::vector<int16_t> out = Filtered(ramp, {4}, wb);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  for (int i = 1; i < 10; ++i) EXPECT_EQ(out[2 * i], i) << i;

  // A constant stays constant once the history is filled.
  InitTP(1470, 44100);
  const int n = TPTapsNow();
  out = Filtered(std::vector<int16_t>(2 * 200, 1000), {50}, wb);
  for (int i = 2 * n + 1; i < 200; ++i) ASSERT_EQ(out[2 * i], 1000) << i;

  // One full-scale frame in silence: the weights' shape, centred N + 1 later.
  std::vector<int16_t> impulse(2 * 100, 0);
  impulse[0] = 32767, impulse[1] = -32768;
  InitTP(1470, 44100);
  out = Filtered(impulse, {100}, wb);
  for (int i = 0; i < 100; ++i) {
    const int k = i - (n + 1);
    const int16_t w = (k >= -n && k <= n) ? TPCoefAt(k) : int16_t{0};
    EXPECT_EQ(out[2 * i], 32767 * w / TPCoefSumNow()) << i;
    EXPECT_EQ(out[2 * i + 1], -32768 * w / TPCoefSumNow()) << i;
  }
}

TEST(TPFilter, StaysInsideTheHeadRoom) {
  testutil::WorkBuffer wb;
  InitTP(100, 44100);  // 255 taps: 1020 bytes in front of Buf
  auto* front = reinterpret_cast<unsigned char*>(wb.buf()) - BUF_HEADROOM;
  std::fill(front, front + 4, 0xA5);
  std::fill(wb.buf(), wb.buf() + BUF_SIZE / 2, int16_t{77});
  TPFilter(wb.buf(), BUF_SIZE);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(front[i], 0xA5);
}

}  // namespace

}  // namespace lowpass_test
