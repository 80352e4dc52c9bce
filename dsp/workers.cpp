// The threads behind RunParts.
#include "dsp/workers.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

class Pool {
 public:
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    work_.notify_all();
    for (auto& t : threads_) t.join();
  }

  void Run(int parts, PartJob job, void* context) {
    // Only one block at a time is split: the engine runs one pass at a time,
    // and a second caller would only wait here.
    std::lock_guard<std::mutex> one(runner_);
    const int helpers = Grow(parts - 1);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = job;
      context_ = context;
      parts_ = helpers + 1;
      pending_ = helpers;
      ++generation_;
    }
    if (helpers > 0) work_.notify_all();
    job(context, 0);
    // Parts that found no thread run here.
    for (int part = helpers + 1; part < parts; ++part) job(context, part);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
  }

 private:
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
        const int part = static_cast<int>(threads_.size()) + 1;
        threads_.emplace_back([this, part, from = generation_] { Serve(part, from); });
      } catch (const std::system_error&) {
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        break;
      }
      pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    return want < static_cast<int>(threads_.size()) ? want : static_cast<int>(threads_.size());
  }

  // from: the last generation before the thread was made, which is not its.
  void Serve(int part, uint64_t from) {
    uint64_t seen = from;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      if (part >= parts_) continue;
      const PartJob job = job_;
      void* const context = context_;
      lock.unlock();
      job(context, part);
      lock.lock();
      if (--pending_ == 0) done_.notify_one();
    }
  }

  std::mutex runner_;
  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::vector<std::thread> threads_;
  uint64_t generation_ = 0;
  PartJob job_ = nullptr;
  void* context_ = nullptr;
  int parts_ = 0;
  int pending_ = 0;
  bool stop_ = false;
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

}  // namespace

int WorkParts() {
  static const int parts = [] {
    cpu_set_t set;
    int n = 1;
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
    return n < 1 ? 1 : n > kMaxWorkParts ? kMaxWorkParts : n;
  }();
  return parts;
}

void RunParts(int parts, PartJob job, void* context) {
  if (parts <= 1) {
    job(context, 0);
    return;
  }
  ThePool().Run(parts > kMaxWorkParts ? kMaxWorkParts : parts, job, context);
}
