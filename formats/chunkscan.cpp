// The AIFF chunk search: a walk along the chunk list, and behind it the
// first place of a four-byte id anywhere in the file, chunk-aligned or not.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <exception>
#include <thread>

#include "base/bytes.h"
#include "base/instream.h"
#include "base/loops.h"
#include "formats/aiff.h"
#include "formats/chunkscan_find.h"

namespace {
// The file is read in blocks of this size; the last seven bytes of a block
// are kept in front of the next, so that an id straddling two blocks is
// still found. The blocks go to a 64-byte boundary, which the kernel's copy
// fills fastest (a third faster than seven bytes on).
constexpr size_t kScanBlock = 1 << 17;
constexpr size_t kCarry = 64;
alignas(64) uint8_t ScanBuf[kCarry + kScanBlock];
alignas(64) uint8_t HelperBuf[kCarry + kScanBlock];  // the second thread's, in a striped search

// memchr finds the candidates for the first byte faster than a plain loop
// of our own comparing the first two bytes.
const uint8_t* FindIdPlain(const uint8_t* buf, size_t last, const char* id) {
  const uint8_t* p = buf;
  const uint8_t* const end = buf + last + 1;  // one past the last start
  while (p < end) {
    p = static_cast<const uint8_t*>(std::memchr(p, id[0], static_cast<size_t>(end - p)));
    if (p == nullptr) return nullptr;
    if (std::memcmp(p, id, 4) == 0) return p;
    ++p;
  }
  return nullptr;
}

constexpr LoopChoice<FindIdFn> kFindId{FindIdPlain, SAMPLE_AVX2_VARIANT(FindIdAvx2)};
}  // namespace

namespace {
// The serial search: the file's blocks in order, through the stream.
uint32_t SearchSerially(const char* id, FILE* file, FindIdFn findId) {
  uint8_t* const area = ScanBuf + kCarry;
  int64_t base = 0;  // file offset of area - carry
  size_t carry = 0;  // bytes kept in front of area
  size_t got = 0;    // bytes read into area
  for (;;) {
    const size_t n = std::fread(area + got, 1, kScanBlock - got, file);
    if (n == 0) return 0;
    got += n;
    const uint8_t* const from = area - carry;
    const size_t have = carry + got;
    if (have < 8) continue;
    // Every position that still has a complete 8-byte header in the buffer:
    // the id may start at from[0 .. have - 8].
    const uint8_t* p = findId(from, have - 8, id);
    if (p) {
      const uint32_t size = GetBE32(p + 4);
      if (SeekImport(file, static_cast<int64_t>(base + (p - from) + 8), SEEK_SET) != 0) return 0;
      return size;
    }
    std::memmove(area - 7, from + have - 7, 7);
    base += static_cast<int64_t>(have - 7);
    carry = 7;
    got = 0;
  }
}

// The search of a regular file in stripes, the next one taken by whichever
// of two threads is free: the kernel's copy of one block and the search of
// another overlap, which halves the time of a search through a large file.
// A stripe is searched whole, so the first id of the file is the first one
// found in the lowest stripe; a stripe past a find or a failed read (which
// ends the file for the search, as in the serial one) is not begun.
class StripedSearch {
 public:
  StripedSearch(const char* id, int fd, int64_t size, FindIdFn findId)
      : id_(id), fd_(fd), size_(size), findId_(findId) {}

  // The offset of the id's header, or -1; *chunkSize its size.
  int64_t Run(uint32_t* chunkSize) {
    std::thread helper;
    try {
      helper = std::thread([this] { Work(HelperBuf + kCarry); });
    } catch (const std::exception&) {
      // No second thread (none to be had, or no memory for its start): this
      // one takes every stripe.
    }
    Work(ScanBuf + kCarry);
    if (helper.joinable()) helper.join();
    const int64_t at = found_.load();
    if (at >= end_.load()) return -1;
    *chunkSize = size_found_;
    return at;
  }

 private:
  void Work(uint8_t* area) {
    for (;;) {
      const int64_t start = next_.fetch_add(kChunkSearchStripe);
      if (start >= size_ || start >= found_.load() || start >= end_.load()) return;
      Stripe(area, start);
    }
  }

  // The ids that start in [start, start + stripe), with the seven bytes
  // behind the stripe that complete a header there; the blocks kept apart
  // as in the serial search.
  void Stripe(uint8_t* area, int64_t start) {
    const int64_t stop = std::min(start + kChunkSearchStripe + 7, size_);
    int64_t base = start;  // file offset of area - carry
    size_t carry = 0;
    for (int64_t pos = start; pos < stop;) {
      const auto want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kScanBlock), stop - pos));
      const size_t got = ReadAt(area, want, pos);
      const uint8_t* const from = area - carry;
      const size_t have = carry + got;
      if (have >= 8) {
        const uint8_t* p = findId_(from, have - 8, id_);
        if (p) {
          Found(base + (p - from), GetBE32(p + 4));
          return;
        }
      }
      if (got < want || have < 7) return;
      std::memmove(area - 7, from + have - 7, 7);
      base += static_cast<int64_t>(have - 7);
      carry = 7;
      pos += static_cast<int64_t>(got);
    }
  }

  // Fewer than want bytes where the file ends for the search (its end, or a
  // failed read).
  size_t ReadAt(uint8_t* into, size_t want, int64_t at) {
    size_t got = 0;
    while (got < want) {
      const ssize_t n = ::pread(fd_, into + got, want - got, static_cast<off_t>(at + static_cast<int64_t>(got)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // The search ends there, and the identification fails: the data
        // the file had when it began are not all read.
        NoteImportFault(n < 0 ? errno : EIO, n == 0);
        Lower(end_, at + static_cast<int64_t>(got));
        break;
      }
      got += static_cast<size_t>(n);
    }
    return got;
  }

  void Found(int64_t at, uint32_t chunkSize) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (at < found_.load()) {
      size_found_ = chunkSize;
      found_.store(at);
    }
  }

  static void Lower(std::atomic<int64_t>& value, int64_t to) {
    int64_t now = value.load();
    while (to < now && !value.compare_exchange_weak(now, to)) {
    }
  }

  const char* const id_;
  const int fd_;
  const int64_t size_;
  const FindIdFn findId_;
  std::atomic<int64_t> next_{0};
  std::atomic<int64_t> found_{INT64_MAX};
  std::atomic<int64_t> end_{INT64_MAX};
  std::mutex lock_;
  uint32_t size_found_ = 0;
};
}  // namespace

uint32_t SearchAifChunk(const char* id, FILE* file) {
  if (SeekImport(file, 0, SEEK_SET) != 0) return 0;
  const FindIdFn findId = kFindId.Get();
  const int fd = InStreamFd(file);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 2 * kChunkSearchStripe)
    return SearchSerially(id, file, findId);
  uint32_t size = 0;
  const int64_t at = StripedSearch(id, fd, st.st_size, findId).Run(&size);
  if (at < 0 || SeekImport(file, at + 8, SEEK_SET) != 0) return 0;
  return size;
}

uint32_t FindAifChunk(const char* id, FILE* file) {
  using namespace AiffHeader;
  if (SeekImport(file, 0, SEEK_END) != 0) return 0;
  const int64_t end = TellImport(file);
  int64_t pos = FormHead;
  while (end >= 0 && pos + ChunkHead <= end) {
    uint8_t head[ChunkHead];
    if (SeekImport(file, pos, SEEK_SET) != 0 || std::fread(head, 1, sizeof head, file) < sizeof head) break;
    const uint32_t size = GetBE32(head + ChunkSize.at);
    if (std::memcmp(head + ChunkId.at, id, ChunkId.size) == 0) return size;
    // An odd size is followed by a pad byte.
    const int64_t next = pos + ChunkHead + size + (size & 1);
    if (next > end) break;
    pos = next;
  }
  return SearchAifChunk(id, file);
}
