// The AIFF chunk search: a walk along the chunk list, and behind it the
// first place of a four-byte id anywhere in the file, chunk-aligned or not.
#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "formats/aiff.h"

namespace {
// The file is read in blocks of this size; the last seven bytes of a block
// are kept, so that an id straddling two blocks is still found.
constexpr size_t kScanBlock = 1 << 17;
uint8_t ScanBuf[kScanBlock + 7];

// The first occurrence of the four bytes id in buf that starts at or before
// buf[last], or null. memchr finds the candidates for the first byte faster
// than a loop of our own comparing the first two bytes with AVX2.
const uint8_t* FindId(const uint8_t* buf, size_t last, const char* id) {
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
}  // namespace

uint32_t SearchAifChunk(const char* id, FILE* file) {
  if (fseeko(file, 0, SEEK_SET) != 0) return 0;
  int64_t base = 0;  // file offset of ScanBuf[0]
  size_t have = 0;
  for (;;) {
    size_t got = std::fread(ScanBuf + have, 1, kScanBlock, file);
    if (got == 0) return 0;
    have += got;
    if (have < 8) continue;
    // Every position that still has a complete 8-byte header in the buffer:
    // the id may start at ScanBuf[0 .. have - 8].
    const uint8_t* p = FindId(ScanBuf, have - 8, id);
    if (p) {
      const uint32_t size = GetBE32(p + 4);
      if (fseeko(file, static_cast<off_t>(base + (p - ScanBuf) + 8), SEEK_SET) != 0) return 0;
      return size;
    }
    std::memmove(ScanBuf, ScanBuf + have - 7, 7);
    base += static_cast<int64_t>(have - 7);
    have = 7;
  }
}

uint32_t FindAifChunk(const char* id, FILE* file) {
  using namespace AiffHeader;
  if (fseeko(file, 0, SEEK_END) != 0) return SearchAifChunk(id, file);
  const int64_t end = ftello(file);
  int64_t pos = FormHead;
  while (end >= 0 && pos + ChunkHead <= end) {
    uint8_t head[ChunkHead];
    if (fseeko(file, static_cast<off_t>(pos), SEEK_SET) != 0 || std::fread(head, 1, sizeof head, file) < sizeof head)
      break;
    const uint32_t size = GetBE32(head + ChunkSize.at);
    if (std::memcmp(head + ChunkId.at, id, ChunkId.size) == 0) return size;
    // An odd size is followed by a pad byte.
    const int64_t next = pos + ChunkHead + size + (size & 1);
    if (next > end) break;
    pos = next;
  }
  return SearchAifChunk(id, file);
}
