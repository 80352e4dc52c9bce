// The threads behind RunParts.
#include "dsp/workers.h"

#include <sched.h>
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

// Kept for the life of the process and never destroyed: its threads wait
// for work until the process ends, and a process forked from this one (a
// batch's conversions) has none of them.
class Pool {
 public:
  // False in a child forked from the process that made the pool.
  bool Here() const { return ::getpid() == owner_; }

  void Run(int parts, int threads, PartJob job, void* context) {
    // One block at a time: the engine runs one pass at a time, and a second
    // caller would only wait here.
    std::lock_guard<std::mutex> one(runner_);
    const int helpers = Grow(threads - 1);
    job_.store(job, std::memory_order_relaxed);
    context_.store(context, std::memory_order_relaxed);
    wanted_.store(helpers, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    const uint64_t generation = generation_.load(std::memory_order_relaxed) + 1;
    next_.store(FirstTicket(generation, parts), std::memory_order_relaxed);
    generation_.store(generation);
    if (helpers > 0 && sleepers_.load() > 0) generation_.notify_all();
    Take(generation, job, context);
    AwaitDone(parts);
  }

 private:
  // A ticket names the block (its generation), its count of parts and the
  // next part to take. Whoever takes a part of a block by its ticket knows
  // that the block is not done, so the job and context it read after
  // seeing the block's generation are still that block's: a thread that
  // woke late for an earlier block takes nothing of a later one.
  static uint64_t FirstTicket(uint64_t generation, int parts) {
    return generation << 32 | static_cast<uint64_t>(parts) << 16;
  }

  // Takes parts of block generation until none is left.
  void Take(uint64_t generation, PartJob job, void* context) {
    uint64_t ticket = next_.load();
    for (;;) {
      const int part = static_cast<int>(ticket & 0xFFFFu);
      const int parts = static_cast<int>(ticket >> 16 & 0xFFFFu);
      if ((ticket >> 32) != generation || part >= parts) return;
      if (!next_.compare_exchange_weak(ticket, ticket + 1)) continue;
      job(context, part);
      if (done_.fetch_add(1) + 1 == parts && caller_waits_.load()) done_.notify_one();
      ticket = next_.load();
    }
  }

  // Looks for value to change from seen for a while; false if it did not.
  // Between two blocks of a conversion lies only the reading and writing of
  // a block, too short a time to put the threads to sleep and wake them for
  // every block. The look yields the processor to any other thread that
  // wants it, so a busy machine loses little to it; a spin on pause alone
  // would hold the processor (in a virtual machine, its host core).
  template <typename T>
  static bool Spin(const std::atomic<T>& value, T seen) {
    for (int i = 0; i < 64; ++i) {
      if (value.load(std::memory_order_acquire) != seen) return true;
      Relax();
    }
    const auto until = std::chrono::steady_clock::now() + kSpin;
    do {
      if (value.load(std::memory_order_acquire) != seen) return true;
      sched_yield();
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }

  static void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  void AwaitDone(int parts) {
    for (int d = done_.load(); d < parts; d = done_.load())
      if (!Spin(done_, d)) break;
    if (done_.load() >= parts) return;
    caller_waits_.store(true);
    for (int d = done_.load(); d < parts; d = done_.load()) done_.wait(d);
    caller_waits_.store(false);
  }

  uint64_t AwaitBlock(uint64_t seen) {
    if (!Spin(generation_, seen)) {
      sleepers_.fetch_add(1);
      for (uint64_t g = generation_.load(); g == seen; g = generation_.load()) generation_.wait(seen);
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
        const int index = static_cast<int>(threads_.size());
        threads_.push_back(StartSignalFreeThread([this, index, from = generation_.load()] { Serve(index, from); }));
      } catch (const std::system_error&) {
        break;
      }
    }
    return want < static_cast<int>(threads_.size()) ? want : static_cast<int>(threads_.size());
  }

  // from: the last block before the thread was made, which is not its.
  void Serve(int index, uint64_t from) {
    for (uint64_t seen = from;;) {
      seen = AwaitBlock(seen);
      // Only as many helpers as the block asked for.
      if (index >= wanted_.load(std::memory_order_relaxed)) continue;
      Take(seen, job_.load(std::memory_order_relaxed), context_.load(std::memory_order_relaxed));
    }
  }

  static constexpr std::chrono::microseconds kSpin{200};

  const pid_t owner_ = ::getpid();
  std::mutex runner_;
  std::vector<std::thread> threads_;
  // The block being worked on, set before its generation is.
  std::atomic<PartJob> job_{nullptr};
  std::atomic<void*> context_{nullptr};
  std::atomic<int> wanted_{0};
  std::atomic<uint64_t> generation_{0};
  std::atomic<int> sleepers_{0};
  std::atomic<uint64_t> next_{0};
  std::atomic<int> done_{0};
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

void RunParts(int parts, int threads, PartJob job, void* context) {
  if (parts <= 0) return;
  if (parts > kMaxPoolParts) {
    for (int part = 0; part < parts; ++part) job(context, part);
    return;
  }
  if (threads > kMaxWorkThreads) threads = kMaxWorkThreads;
  if (threads > parts) threads = parts;
  if (threads <= 1 || !ThePool().Here()) {
    for (int part = 0; part < parts; ++part) job(context, part);
    return;
  }
  ThePool().Run(parts, threads, job, context);
}
