// Threads that take no signals.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

// Starts body on a new thread with every signal blocked: signals stay with
// the threads the program made, whose handlers decide about stopping, and an
// oversized write (SIGXFSZ) on the new thread comes back as an error instead
// of ending the process. Throws std::system_error when no thread can be had.
template <typename Body>
std::thread StartSignalFreeThread(Body&& body) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  try {
    std::thread t(std::forward<Body>(body));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return t;
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    throw;
  }
}
