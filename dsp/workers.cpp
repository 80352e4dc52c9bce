// The threads behind RunParts.
#include "dsp/workers.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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
    uint64_t generation;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      generation = ++generation_;
      job_ = job;
      context_ = context;
      parts_ = parts;
      wanted_ = helpers;
      done_.store(0);
      // The next part to take, tagged with the block it belongs to: a
      // thread that woke late for an earlier block takes none of this one.
      next_.store(generation << 32);
    }
    if (helpers > 0) work_.notify_all();
    Take(generation, parts, job, context);
    for (int d = done_.load(); d < parts; d = done_.load()) done_.wait(d);
  }

 private:
  // Takes parts of block generation until none is left.
  void Take(uint64_t generation, int parts, PartJob job, void* context) {
    uint64_t ticket = next_.load();
    for (;;) {
      if ((ticket >> 32) != generation || static_cast<int>(ticket & 0xFFFFFFFFu) >= parts) return;
      if (!next_.compare_exchange_weak(ticket, ticket + 1)) continue;
      job(context, static_cast<int>(ticket & 0xFFFFFFFFu));
      if (done_.fetch_add(1) + 1 == parts) done_.notify_one();
      ticket = next_.load();
    }
  }

  // Starts threads until want of them run (or none more can be had); the
  // count that runs.
  int Grow(int want) {
    while (static_cast<int>(threads_.size()) < want) {
      // Signals stay with the threads the program made: a pool thread takes
      // none of them.
      sigset_t all, old;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, &old);
      try {
        const int index = static_cast<int>(threads_.size());
        threads_.emplace_back([this, index, from = generation_] { Serve(index, from); });
      } catch (const std::system_error&) {
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        break;
      }
      pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    return want < static_cast<int>(threads_.size()) ? want : static_cast<int>(threads_.size());
  }

  // from: the last block before the thread was made, which is not its.
  void Serve(int index, uint64_t from) {
    uint64_t seen = from;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return generation_ != seen; });
      seen = generation_;
      // Only as many helpers as the block asked for.
      if (index >= wanted_) continue;
      const PartJob job = job_;
      void* const context = context_;
      const int parts = parts_;
      lock.unlock();
      Take(seen, parts, job, context);
      lock.lock();
    }
  }

  const pid_t owner_ = ::getpid();
  std::mutex runner_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::vector<std::thread> threads_;
  // Under mutex_: the block being worked on.
  uint64_t generation_ = 0;
  PartJob job_ = nullptr;
  void* context_ = nullptr;
  int parts_ = 0;
  int wanted_ = 0;
  std::atomic<uint64_t> next_{0};
  std::atomic<int> done_{0};
};

Pool& ThePool() {
  static Pool* const pool = new Pool;
  return *pool;
}

}  // namespace

int WorkThreads() {
  static const int threads = [] {
    cpu_set_t set;
    int n = 1;
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
    return n < 1 ? 1 : n > kMaxWorkThreads ? kMaxWorkThreads : n;
  }();
  return threads;
}

void RunParts(int parts, int threads, PartJob job, void* context) {
  if (parts <= 0) return;
  if (threads > kMaxWorkThreads) threads = kMaxWorkThreads;
  if (threads > parts) threads = parts;
  if (threads <= 1 || !ThePool().Here()) {
    for (int part = 0; part < parts; ++part) job(context, part);
    return;
  }
  ThePool().Run(parts, threads, job, context);
}
