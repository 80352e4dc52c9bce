// The export's import read one block ahead on a thread of its own.
#include "engine/readahead.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "base/futex.h"
#include "base/instream.h"
#include "base/threads.h"
#include "codecs/wide.h"
#include "dsp/workers.h"

namespace {
ReadAhead Use = ReadAhead::AsTheCpusAllow;

// How long each side looks for the other's count before it sleeps: about
// two blocks' reading, which is what the caller waits for where the reading
// is the slower side. A sleeper costs the waker a system call and itself a
// wake of tens of microseconds on a virtual machine, about a block's work
// on each side: sleeping at once made B9b take twice as long, and 50 us did
// best of 20, 50 and 100 (the pause instruction in the look made no
// difference). Where the caller is the slower side (a rate conversion), the
// reader waits longer than any look: after one such wait it looks only
// briefly, which still catches the next block asked for at once.
constexpr std::chrono::microseconds kCallerLook{50};
constexpr std::chrono::microseconds kReaderLook{50};
constexpr std::chrono::microseconds kReaderShortLook{5};

// The thread that reads: started with the first pass of more than one block
// and kept for the life of the process, asleep between blocks. A read is
// asked for and awaited through two counters; whoever waits sleeps on a
// futex, and the other side wakes it only where it sleeps.
class Reader {
 public:
  // False in a child forked from the process that made the reader: the
  // thread stayed behind.
  bool Here() const { return ::getpid() == owner_; }

  bool Start() {
    if (running_) return true;
    try {
      StartSignalFreeThread([this] { Serve(); }).detach();
    } catch (...) {
      return false;
    }
    running_ = true;
    return true;
  }

  // The request is written before the count that publishes it.
  void Ask(ToStdFn toStd, FILE* file, SampleSpec* spec, int16_t* buf, int32_t size) {
    toStd_ = toStd;
    file_ = file;
    spec_ = spec;
    buf_ = buf;
    size_ = size;
    asked_.store(asked_.load(std::memory_order_relaxed) + 1);
    if (readerSleeps_.load()) FutexWakeUp(asked_, 1);
  }

  // The count of the read asked for last, once it is done, and its errno.
  int32_t Await(int* err) {
    const uint32_t want = asked_.load(std::memory_order_relaxed);
    FutexAwait(done_, want, kCallerLook, callerSleeps_);
    *err = err_;
    return got_;
  }

 private:
  [[noreturn]] void Serve() {
    SplitReadsOnThisThread();
    bool kept = true;  // whether the last wait ended within the look
    for (uint32_t seen = 0;;) {
      kept = FutexAwaitChange(asked_, seen, kept ? kReaderLook : kReaderShortLook, readerSleeps_);
      seen = asked_.load();
      // A reader may look at spec->Buf as at the buffer it fills.
      spec_->Buf = buf_;
      errno = 0;
      got_ = toStd_(file_, spec_, buf_, size_);
      err_ = errno;
      done_.store(seen);
      if (callerSleeps_.load()) FutexWakeUp(done_, 1);
    }
  }

  const pid_t owner_ = ::getpid();
  bool running_ = false;
  // The request, the caller's until asked_ counts it, then the reader's.
  ToStdFn toStd_ = nullptr;
  FILE* file_ = nullptr;
  SampleSpec* spec_ = nullptr;
  int16_t* buf_ = nullptr;
  int32_t size_ = 0;
  // The result, the reader's until done_ counts it.
  int32_t got_ = 0;
  int err_ = 0;
  // Sequentially consistent, so that a sleeper's flag and the other side's
  // count are never both missed.
  std::atomic<uint32_t> asked_{0};
  std::atomic<uint32_t> done_{0};
  std::atomic<bool> readerSleeps_{false};
  std::atomic<bool> callerSleeps_{false};
};

// Never destroyed: its thread sleeps on it until the process ends.
Reader* TheReader() {
  static Reader* reader = new Reader;
  if (!reader->Here()) reader = new Reader;
  return reader;
}

// The second work buffer, bytes behind its head room; made on the first
// pass that reads ahead and kept. nullptr where no memory can be had.
int16_t* SecondBuffer(int32_t bytes) {
  static uint8_t* block = nullptr;
  static int32_t held = 0;
  if (held < bytes) {
    std::free(block);
    block = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(bytes) + BUF_HEADROOM));
    held = block ? bytes : 0;
  }
  return block ? reinterpret_cast<int16_t*>(block + BUF_HEADROOM) : nullptr;
}
}  // namespace

void UseReadAhead(ReadAhead use) { Use = use; }

// The reading, the steps and the export's writing each want a processor of
// their own, and the waits look out for a moment before they sleep: on two
// CPUs (or a batch's share of them) the reader only takes turns with the
// other two and B9b took twice as long; on three it gained 4 % for 40 % more
// CPU time, on four 16 %.
constexpr int kReadAheadCpus = 4;

// A copy of 24-bit stereo into 16-bit stereo (B9a) took 5 to 10 % longer
// read ahead, and so did one of 16-bit stereo; with 8-bit or mono exports,
// or a step, it gained 8 to 25 %.
bool ReadAheadFits(const SampleSpec& spec, bool copies) {
  if (Use == ReadAhead::Never || WideReadDithers(spec.Wide)) return false;
  return Use == ReadAhead::Always || (!copies && WorkThreads() >= kReadAheadCpus);
}

BlockReads::BlockReads(ToStdFn toStd, FILE* file, SampleSpec* spec, bool copies)
    : toStd_(toStd), file_(file), spec_(spec), home_(spec->Buf), copies_(copies) {}

int32_t BlockReads::Next(int16_t** buf) {
  if (pending_) {
    int err = 0;
    const int32_t n = static_cast<Reader*>(reader_)->Await(&err);
    pending_ = false;
    errno = err;
    *buf = inFlight_;
    return n;
  }
  spec_->Buf = home_;
  *buf = home_;
  return toStd_(file_, spec_, home_, spec_->ReadSize);
}

void BlockReads::Ahead(const int16_t* buf, int32_t n) {
  if (!ahead_ || n != spec_->ReadSize) return;
  if (!reader_) {
    if (!ReadAheadFits(*spec_, copies_)) {
      ahead_ = false;
      return;
    }
    second_ = SecondBuffer(spec_->BufSize);
    Reader* const reader = TheReader();
    if (!second_ || !reader->Start()) {
      ahead_ = false;
      return;
    }
    reader_ = reader;
  }
  Reader* const reader = static_cast<Reader*>(reader_);
  inFlight_ = buf == home_ ? second_ : home_;
  reader->Ask(toStd_, file_, spec_, inFlight_, spec_->ReadSize);
  pending_ = true;
}

void BlockReads::Finish() {
  if (pending_) {
    int err = 0;
    static_cast<Reader*>(reader_)->Await(&err);
    pending_ = false;
  }
  spec_->Buf = home_;
}
