// The threads behind RunParts.
#include "dsp/workers.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/cpu.h"
#include "base/threads.h"

namespace {

// The futex calls on a 32-bit atomic word: a thread that waits for the next
// block, or for the last parts of one, sleeps in the kernel instead of
// taking turns at the processor with sched_yield.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);
void FutexWait(std::atomic<uint32_t>& word, uint32_t seen) {
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}
void FutexWake(std::atomic<uint32_t>& word, int count) {
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

// Kept for the life of the process and never destroyed: its threads wait
// for work until the process ends, and a process forked from this one (a
// batch's conversions) has none of them.
class Pool {
 public:
  // False in a child forked from the process that made the pool.
  bool Here() const { return ::getpid() == owner_; }

  // The runner stays locked until Finish: one block at a time, since the
  // engine runs one pass at a time and a second caller would only wait.
  void Start(int parts, int threads, PartJob job, void* context) {
    runner_.lock();
    const int helpers = Grow(threads - 1);
    job_.store(job, std::memory_order_relaxed);
    context_.store(context, std::memory_order_relaxed);
    wanted_.store(helpers, std::memory_order_relaxed);
    joined_.store(0, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    const uint32_t generation = generation_.load(std::memory_order_relaxed) + 1;
    next_.store(FirstTicket(generation, parts), std::memory_order_relaxed);
    generation_.store(generation);
    // Only as many as the block wants: a thread woken for nothing costs the
    // caller the wake and takes a processor from others.
    if (helpers > 0 && sleepers_.load() > 0) FutexWake(generation_, helpers);
  }

  PartsPace Finish(int parts) {
    const auto all = static_cast<uint32_t>(parts);
    if (done_.load() >= all) {
      runner_.unlock();
      return PARTS_DONE_EARLY;
    }
    const bool took = Take(generation_.load(std::memory_order_relaxed), job_.load(std::memory_order_relaxed),
                           context_.load(std::memory_order_relaxed));
    AwaitDone(all);
    runner_.unlock();
    return took ? PARTS_LATE : PARTS_IN_TIME;
  }

 private:
  // A ticket names the block (its generation), its count of parts and the
  // next part to take. Whoever takes a part of a block by its ticket knows
  // that the block is not done, so the job and context it read after
  // seeing the block's generation are still that block's: a thread that
  // woke late for an earlier block takes nothing of a later one.
  static uint64_t FirstTicket(uint32_t generation, int parts) {
    return uint64_t{generation} << 32 | static_cast<uint64_t>(parts) << 16;
  }

  // Takes parts of block generation until none is left; whether it took any.
  bool Take(uint32_t generation, PartJob job, void* context) {
    bool took = false;
    uint64_t ticket = next_.load();
    for (;;) {
      const int part = static_cast<int>(ticket & 0xFFFFu);
      const int parts = static_cast<int>(ticket >> 16 & 0xFFFFu);
      if (static_cast<uint32_t>(ticket >> 32) != generation || part >= parts) return took;
      if (!next_.compare_exchange_weak(ticket, ticket + 1)) continue;
      took = true;
      job(context, part);
      if (done_.fetch_add(1) + 1 == static_cast<uint32_t>(parts) && caller_waits_.load()) FutexWake(done_, 1);
      ticket = next_.load();
    }
  }

  // Looks for value to change from seen for a moment; false if it did not.
  // The last parts of a block take a few microseconds, as may the step from
  // one block to the next when the reading is quick: a look that short
  // saves the sleep and the wake. Anything longer is slept through: on a
  // busy machine (or a virtual one) a spinning thread holds a processor
  // that the reading and writing threads want.
  static bool Spin(const std::atomic<uint32_t>& value, uint32_t seen) {
    const auto until = std::chrono::steady_clock::now() + kSpin;
    do {
      for (int i = 0; i < 16; ++i) {
        if (value.load(std::memory_order_acquire) != seen) return true;
        Relax();
      }
    } while (std::chrono::steady_clock::now() < until);
    return value.load(std::memory_order_acquire) != seen;
  }

  static void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  void AwaitDone(uint32_t parts) {
    for (uint32_t d = done_.load(); d < parts; d = done_.load())
      if (!Spin(done_, d)) break;
    if (done_.load() >= parts) return;
    caller_waits_.store(true);
    for (uint32_t d = done_.load(); d < parts; d = done_.load()) FutexWait(done_, d);
    caller_waits_.store(false);
  }

  uint32_t AwaitBlock(uint32_t seen) {
    if (!Spin(generation_, seen)) {
      sleepers_.fetch_add(1);
      for (uint32_t g = generation_.load(); g == seen; g = generation_.load()) FutexWait(generation_, seen);
      sleepers_.fetch_sub(1);
    }
    return generation_.load(std::memory_order_acquire);
  }

  // Starts threads until want of them run (or none more can be had); the
  // count that runs.
  int Grow(int want) {
    // Room for every thread first: a started thread must not be dropped.
    threads_.reserve(kMaxWorkThreads);
    while (static_cast<int>(threads_.size()) < want) {
      try {
        threads_.push_back(StartSignalFreeThread([this, from = generation_.load()] { Serve(from); }));
      } catch (const std::system_error&) {
        break;
      }
    }
    return want < static_cast<int>(threads_.size()) ? want : static_cast<int>(threads_.size());
  }

  // from: the last block before the thread was made, which is not its.
  void Serve(uint32_t from) {
    for (uint32_t seen = from;;) {
      seen = AwaitBlock(seen);
      // Only as many helpers as the block asked for, whichever come first.
      if (joined_.fetch_add(1) >= wanted_.load(std::memory_order_relaxed)) continue;
      Take(seen, job_.load(std::memory_order_relaxed), context_.load(std::memory_order_relaxed));
    }
  }

  static constexpr std::chrono::microseconds kSpin{20};

  const pid_t owner_ = ::getpid();
  std::mutex runner_;
  std::vector<std::thread> threads_;
  // The block being worked on, set before its generation is.
  std::atomic<PartJob> job_{nullptr};
  std::atomic<void*> context_{nullptr};
  std::atomic<int> wanted_{0};
  std::atomic<int> joined_{0};  // the helpers that came for the block
  std::atomic<uint32_t> generation_{0};
  std::atomic<int> sleepers_{0};
  std::atomic<uint64_t> next_{0};
  std::atomic<uint32_t> done_{0};
  std::atomic<bool> caller_waits_{false};
};

Pool& ThePool() {
  static Pool* const pool = new Pool;
  return *pool;
}

}  // namespace

namespace {
int Share = 1;  // the processes that share the CPUs
}  // namespace

int WorkThreads() {
  static const int cpus = std::min(UsableCpus(), kMaxWorkThreads);
  const int share = cpus / Share;
  return share < 1 ? 1 : share;
}

void ShareWorkThreads(int processes) { Share = processes < 1 ? 1 : processes; }

PartsRun StartParts(int parts, int threads, PartJob job, void* context) {
  PartsRun run{parts < 0 ? 0 : parts, job, context, false};
  if (run.parts == 0 || parts > kMaxPoolParts) return run;
  if (threads > kMaxWorkThreads) threads = kMaxWorkThreads;
  // The calling thread takes no part before FinishParts: a part for every
  // helper.
  if (threads > parts + 1) threads = parts + 1;
  if (threads <= 1 || !ThePool().Here()) return run;
  ThePool().Start(parts, threads, job, context);
  run.pooled = true;
  return run;
}

PartsPace FinishParts(PartsRun& run) {
  PartsPace pace = PARTS_LATE;
  if (run.pooled) {
    pace = ThePool().Finish(run.parts);
  } else {
    for (int part = 0; part < run.parts; ++part) run.job(run.context, part);
  }
  run = PartsRun{};
  return pace;
}

void RunParts(int parts, int threads, PartJob job, void* context) {
  if (threads > parts) threads = parts;
  PartsRun run = StartParts(parts, threads, job, context);
  FinishParts(run);
}
