// Sleeping until a 32-bit atomic word changes, in the kernel: no turns at the
// processor while another thread has the work.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

// Returns once word is no longer seen (at once where it is not), or
// spuriously: the caller looks again. errno is kept.
inline void FutexSleep(std::atomic<uint32_t>& word, uint32_t seen) {
  const int e = errno;
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
  errno = e;
}
// Wakes up to count threads asleep on word; errno is kept.
inline void FutexWakeUp(std::atomic<uint32_t>& word, int count) {
  const int e = errno;
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
  errno = e;
}

// Looks for word to change from seen for a moment (look): the step from one
// block to the next takes a few microseconds when both sides keep up, and a
// short look saves the sleep and the wake, each about as long as a block's
// work. Anything longer is slept through. Whether it changed.
inline bool FutexGlance(const std::atomic<uint32_t>& word, uint32_t seen, std::chrono::microseconds look) {
  const auto until = std::chrono::steady_clock::now() + look;
  do {
    for (int i = 0; i < 16; ++i) {
      if (word.load(std::memory_order_acquire) != seen) return true;
    }
  } while (std::chrono::steady_clock::now() < until);
  return word.load(std::memory_order_acquire) != seen;
}

// Waits until word holds want, looking for a moment (look) before each
// sleep. sleeping is set while it sleeps, so that the other side calls
// FutexWakeUp only then.
inline void FutexAwait(std::atomic<uint32_t>& word, uint32_t want, std::chrono::microseconds look,
                       std::atomic<bool>& sleeping) {
  for (uint32_t d = word.load(); d != want; d = word.load()) {
    if (FutexGlance(word, d, look)) continue;
    sleeping.store(true);
    if (word.load() != want) FutexSleep(word, d);
    sleeping.store(false);
  }
}

// Waits until word is no longer seen, in the same way. Whether the wait
// ended within a look (false: it changed while this thread slept).
inline bool FutexAwaitChange(std::atomic<uint32_t>& word, uint32_t seen, std::chrono::microseconds look,
                             std::atomic<bool>& sleeping) {
  bool glanced = true;
  while (word.load() == seen) {
    if (FutexGlance(word, seen, look)) return true;
    glanced = false;
    sleeping.store(true);
    if (word.load() == seen) FutexSleep(word, seen);
    sleeping.store(false);
  }
  return glanced;
}
