// The pool that shares a block's work between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "dsp/workers.h"

namespace workers_test {

namespace {

struct Tally {
  std::vector<std::atomic<int>> runs = std::vector<std::atomic<int>>(64);
  std::atomic<int> running{0};
};

void Count(void* context, int part) {
  auto& tally = *static_cast<Tally*>(context);
  tally.running.fetch_add(1);
  tally.runs[static_cast<size_t>(part)].fetch_add(1);
  // Long enough for a helper to take a part of its own.
  if (part % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
  tally.running.fetch_sub(1);
}

// Every part runs exactly once and is over when RunParts (or FinishParts
// after StartParts) returns, whether the helpers find the next block while
// they still look for one (blocks back to back) or have gone to sleep (a
// pause far longer than their look), and whatever the count of threads
// asked for, up and down again.
TEST(WorkPool, EveryPartRunsOnceAndIsDoneOnReturn) {
  const struct {
    const char* name;
    std::chrono::milliseconds pause;
  } paces[] = {{"back to back", std::chrono::milliseconds(0)}, {"after a pause", std::chrono::milliseconds(20)}};
  for (const auto& pace : paces) {
    SCOPED_TRACE(pace.name);
    for (const bool started : {false, true}) {
      SCOPED_TRACE(started ? "started, then finished" : "run");
      for (int threads : {2, 16, 1, 5, 3, 15}) {
        for (int parts : {1, 2, 7, 32, 64}) {
          Tally tally;
          if (started) {
            PartsRun run = StartParts(parts, threads, Count, &tally);
            FinishParts(run);
          } else {
            RunParts(parts, threads, Count, &tally);
          }
          EXPECT_EQ(tally.running.load(), 0) << threads << " threads, " << parts << " parts";
          for (int p = 0; p < 64; ++p)
            ASSERT_EQ(tally.runs[static_cast<size_t>(p)].load(), p < parts ? 1 : 0)
                << threads << " threads, " << parts << " parts, part " << p;
          std::this_thread::sleep_for(pace.pause);
        }
      }
    }
  }
}

// Started parts run on the pool's threads while the caller is away: each
// part here waits for the caller to hear from every other part, which only
// helpers that took their parts on their own can give. Helpers asleep
// after a pause are woken too.
struct Rendezvous {
  std::atomic<int> arrived{0}, left{0};
  std::atomic<bool> released{false};
};

void Meet(void* context, int) {
  auto& r = *static_cast<Rendezvous*>(context);
  r.arrived.fetch_add(1);
  r.arrived.notify_all();
  r.released.wait(false);
  r.left.fetch_add(1);
  r.left.notify_all();
}

void AwaitCount(const std::atomic<int>& count, int want) {
  for (int a = count.load(); a < want; a = count.load()) count.wait(a);
}

TEST(WorkPool, StartedPartsRunWithoutTheCaller) {
  for (int parts : {1, 3, 14}) {
    for (const bool afterPause : {false, true}) {
      if (afterPause) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      Rendezvous r;
      PartsRun run = StartParts(parts, parts + 1, Meet, &r);
      AwaitCount(r.arrived, parts);
      r.released = true;
      r.released.notify_all();
      // Every part run before the caller comes back: it takes none (a
      // helper may still be counting its last one in).
      AwaitCount(r.left, parts);
      EXPECT_NE(FinishParts(run), PARTS_LATE);
      EXPECT_EQ(r.arrived.load(), parts);
    }
  }
}

}  // namespace

}  // namespace workers_test
