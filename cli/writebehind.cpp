// Export stream with its writes on a thread of their own.
#include "cli/writebehind.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <exception>
#include <new>
#include <thread>
#include <vector>

#include "base/threads.h"

namespace cli {

namespace {

constexpr size_t kChunk = 128 * 1024;  // one engine block, give or take
constexpr int kChunks = 8;             // bounds what waits for the disk
constexpr int64_t kHintBytes = 1 << 20;

struct Job {
  int64_t offset;
  size_t length;
  char* data;
};

// An export of one chunk (a short sample, with the header rewritten at the
// end) is written in line: the thread and the other chunks would cost more
// than they save. The thread starts with the second full chunk.
class WriteBehindStream {
 public:
  WriteBehindStream(int fd, bool hints) : fd_(fd), hints_(hints) {
    // Only what was filled is ever written: the chunks need no zeroing, and
    // their pages are touched as far as an export fills them.
    chunks_[0] = std::make_unique_for_overwrite<char[]>(kChunk);
    fill_ = chunks_[0].get();
  }

  ssize_t Write(const char* buf, size_t size) {
    if (int e = error_.load()) return Fail(e);
    const int64_t filled = fillOffset_ + static_cast<int64_t>(fillLength_);
    if (pos_ >= fillOffset_ && pos_ + static_cast<int64_t>(size) <= filled) {
      // Back into what still waits to be written (a short export's header
      // rewritten at its end): patched there, so the file gets one write.
      std::memcpy(fill_ + (pos_ - fillOffset_), buf, size);
      pos_ += static_cast<int64_t>(size);
      return static_cast<ssize_t>(size);
    }
    if (fillLength_ > 0 && pos_ != filled) {
      if (!Submit(false)) return Fail(error_.load());
    }
    if (fillLength_ == 0) fillOffset_ = pos_;
    size_t left = size;
    while (left > 0) {
      const size_t n = std::min(left, kChunk - fillLength_);
      std::memcpy(fill_ + fillLength_, buf, n);
      fillLength_ += n;
      buf += n;
      left -= n;
      pos_ += static_cast<int64_t>(n);
      end_ = std::max(end_, pos_);
      if (fillLength_ == kChunk) {
        if (!Submit(true)) return Fail(error_.load());
        fillOffset_ = pos_;
      }
    }
    return static_cast<ssize_t>(size);
  }

  int Seek(off64_t* offset, int whence) {
    int64_t base;
    switch (whence) {
      case SEEK_SET:
        base = 0;
        break;
      case SEEK_CUR:
        base = pos_;
        break;
      case SEEK_END:
        base = end_;
        break;
      default:
        errno = EINVAL;
        return -1;
    }
    if (base + *offset < 0) {
      errno = EINVAL;
      return -1;
    }
    pos_ = base + *offset;
    *offset = pos_;
    return 0;
  }

  // Waits until every queued write is done; answers the first error, if any.
  int Finish() {
    if (fillLength_ > 0) Submit(false);
    if (threaded_) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
      }
      work_.notify_one();
      writer_.join();
    }
    if (::close(fd_) != 0 && error_.load() == 0) error_ = errno;
    return error_.load();
  }

 private:
  static ssize_t Fail(int e) {
    errno = e ? e : EIO;
    return 0;  // stdio takes 0 as the failed write
  }

  char* TakeFree() {
    char* chunk = free_.back();
    free_.pop_back();
    return chunk;
  }

  // Writes the filled chunk here and now. A write past the file size limit
  // raises SIGXFSZ in the thread that writes: blocked for the write, as on
  // the writer thread, it stays a failed write, whatever its disposition.
  bool WriteInLine() {
    if (error_.load() == 0) {
      sigset_t xfsz, old;
      sigemptyset(&xfsz);
      sigaddset(&xfsz, SIGXFSZ);
      pthread_sigmask(SIG_BLOCK, &xfsz, &old);
      const int e = WriteAll(Job{fillOffset_, fillLength_, fill_});
      if (e == EFBIG) {
        const timespec now{0, 0};
        sigtimedwait(&xfsz, nullptr, &now);
      }
      pthread_sigmask(SIG_SETMASK, &old, nullptr);
      if (e) error_ = e;
    }
    fillLength_ = 0;
    return error_.load() == 0;
  }

  // The writer thread and the chunks it writes from, once a second full
  // chunk shows the export to be longer than one; false where no thread or
  // memory can be had, and the stream goes on writing in line.
  bool StartThread() {
    try {
      for (size_t i = 1; i < chunks_.size(); ++i) chunks_[i] = std::make_unique_for_overwrite<char[]>(kChunk);
      writer_ = StartSignalFreeThread([this] { Run(); });
    } catch (const std::exception&) {
      for (size_t i = 1; i < chunks_.size(); ++i) chunks_[i].reset();
      return false;
    }
    for (size_t i = 1; i < chunks_.size(); ++i) free_.push_back(chunks_[i].get());
    threaded_ = true;
    return true;
  }

  // Hands the filled chunk (full: all kChunk bytes) to the writer and takes
  // an empty one, waiting while all are queued. False once a write has
  // failed.
  bool Submit(bool full) {
    if (!threaded_) {
      if (!full || !wroteFull_ || !StartThread()) {
        wroteFull_ = wroteFull_ || full;
        return WriteInLine();
      }
    }
    std::unique_lock<std::mutex> lock(mutex_);
    queue_.push_back(Job{fillOffset_, fillLength_, fill_});
    fillLength_ = 0;
    work_.notify_one();
    space_.wait(lock, [this] { return !free_.empty(); });
    fill_ = TakeFree();
    return error_.load() == 0;
  }

  void Run() {
    int64_t sinceHint = 0;
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [this] { return !queue_.empty() || closing_; });
        if (queue_.empty()) return;
        job = queue_.front();
        queue_.pop_front();
      }
      // After a failure the rest is dropped; the chunks still come back.
      if (error_.load() == 0) {
        if (int e = WriteAll(job)) {
          error_ = e;
        } else if (hints_ && (sinceHint += static_cast<int64_t>(job.length)) >= kHintBytes) {
          sinceHint = 0;
#ifdef SYNC_FILE_RANGE_WRITE
          ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
        }
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(job.data);
      }
      space_.notify_one();
    }
  }

  int WriteAll(const Job& job) {
    size_t done = 0;
    while (done < job.length) {
      ssize_t n = ::pwrite(fd_, job.data + done, job.length - done, static_cast<off_t>(job.offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno ? errno : EIO;
      }
      if (n == 0) return EIO;
      done += static_cast<size_t>(n);
    }
    return 0;
  }

  const int fd_;
  const bool hints_;  // start the write-out as the file grows
  std::array<std::unique_ptr<char[]>, kChunks> chunks_;
  std::vector<char*> free_;
  std::deque<Job> queue_;
  std::mutex mutex_;
  std::condition_variable work_, space_;
  bool closing_ = false;
  std::atomic<int> error_{0};
  std::thread writer_;
  bool threaded_ = false;   // the writer runs; only the stream's side changes it
  bool wroteFull_ = false;  // a full chunk was written in line

  // The stream's side: only the thread that writes the stream touches these.
  char* fill_ = nullptr;
  int64_t fillOffset_ = 0;
  size_t fillLength_ = 0;
  int64_t pos_ = 0;
  int64_t end_ = 0;
};

ssize_t CookieWrite(void* cookie, const char* buf, size_t size) {
  return static_cast<WriteBehindStream*>(cookie)->Write(buf, size);
}

int CookieSeek(void* cookie, off64_t* offset, int whence) {
  return static_cast<WriteBehindStream*>(cookie)->Seek(offset, whence);
}

int CookieClose(void* cookie) {
  auto* stream = static_cast<WriteBehindStream*>(cookie);
  const int e = stream->Finish();
  delete stream;
  if (e == 0) return 0;
  errno = e;
  return -1;
}

}  // namespace

FILE* OpenWriteBehind(const char* path, bool syncs) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  return WriteBehindOn(fd, syncs);
}

FILE* WriteBehindOn(int fd, bool syncs) {
  std::unique_ptr<WriteBehindStream> stream;
  try {
    stream = std::make_unique<WriteBehindStream>(fd, syncs);
  } catch (const std::bad_alloc&) {
    // No memory for the chunk: the plain stream does the same work.
    FILE* plain = fdopen(fd, "wb");
    if (!plain) ::close(fd);
    return plain;
  }
  cookie_io_functions_t io{};
  io.write = CookieWrite;
  io.seek = CookieSeek;
  io.close = CookieClose;
  FILE* file = fopencookie(stream.get(), "wb", io);
  if (!file) {
    const int e = errno;
    stream->Finish();
    errno = e;
    return nullptr;
  }
  stream.release();
  // The stream gathers the writes itself; a stdio buffer would only copy them
  // once more.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

}  // namespace cli
