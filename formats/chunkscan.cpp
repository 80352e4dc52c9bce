// The AIFF chunk search: a walk along the chunk list, and behind it the
// first place of a four-byte id anywhere in the file, chunk-aligned or not.
#include <sys/types.h>

#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "base/loops.h"
#include "formats/aiff.h"
#include "formats/chunkscan_find.h"

namespace {
// The file is read in blocks of this size; the last seven bytes of a block
// are kept in front of the next, so that an id straddling two blocks is
// still found. The blocks start on a 64-byte boundary, which the kernel's
// copy into user memory fills fastest.
constexpr size_t kScanBlock = 1 << 17;
constexpr size_t kCarry = 64;
alignas(64) uint8_t ScanBuf[kCarry + kScanBlock];

// memchr, the C library's vector search, finds the candidates for the first
// byte; memcmp tells whether the id starts there.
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

// The file's blocks in order, through the stream.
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
      if (fseeko(file, static_cast<off_t>(base + (p - from) + 8), SEEK_SET) != 0) return 0;
      return size;
    }
    std::memmove(area - 7, from + have - 7, 7);
    base += static_cast<int64_t>(have - 7);
    carry = 7;
    got = 0;
  }
}
}  // namespace

uint32_t SearchAifChunk(const char* id, FILE* file) {
  if (fseeko(file, 0, SEEK_SET) != 0) return 0;
  return SearchSerially(id, file, kFindId.Get());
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
