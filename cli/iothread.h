// The thread behind the write-behind export stream.
#pragma once

#include <thread>
#include <utility>

#include "base/threads.h"

namespace cli {

// Starts body on a new thread with every signal blocked, so that an
// oversized write (SIGXFSZ) comes back as an error instead of ending the
// process. Throws std::system_error when no thread can be had.
template <typename Body>
std::thread StartIoThread(Body&& body) {
  return StartSignalFreeThread(std::forward<Body>(body));
}

}  // namespace cli
