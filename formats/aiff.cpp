// AIFF handler: big-endian FORM files of form type "AIFF" (or "AIFC" without
// compression); the AIFF-Cubase variant aligns its sample data to 512 bytes.
#include "formats/aiff.h"

#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include "codecs/stdstream.h"
#include "base/cpu.h"
#include "base/readfill.h"
#include "base/bytes.h"
#include "base/refusal.h"
#include "formats/fromstd.h"

namespace {
constexpr int kHeadSize = AiffHeader::Size;
constexpr int kAlign = 512;
constexpr uint32_t kCubaseOffset = kAlign - kHeadSize;

uint8_t Header[kHeadSize];
const uint8_t Zeros[kAlign] = {};
// Bytes in the SSND chunk behind its offset and blockSize fields.
uint32_t ByteCount = 0;

// The chunk search reads the file in blocks of this size and keeps the last
// seven bytes of a block, so that an id straddling two blocks is still found.
constexpr size_t kScanBlock = 1 << 17;
uint8_t ScanBuf[kScanBlock + 7];

// Positions i at which buf[i], buf[i + 1] are id[0], id[1], for i in
// [at, at + 32), as bits of a mask; reads buf[at .. at + 32].
#ifdef __SSE2__
inline uint32_t PairMaskSse2(const uint8_t* buf, size_t at, __m128i c0, __m128i c1) {
  const auto* v = reinterpret_cast<const __m128i*>(buf + at);
  const auto* w = reinterpret_cast<const __m128i*>(buf + at + 1);
  const __m128i lo = _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(v), c0), _mm_cmpeq_epi8(_mm_loadu_si128(w), c1));
  const __m128i hi =
      _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(v + 1), c0), _mm_cmpeq_epi8(_mm_loadu_si128(w + 1), c1));
  return static_cast<uint32_t>(_mm_movemask_epi8(lo)) | static_cast<uint32_t>(_mm_movemask_epi8(hi)) << 16;
}

__attribute__((target("avx2"))) inline uint64_t PairMaskAvx2(const uint8_t* buf, size_t at, __m256i c0,
                                                             __m256i c1) {
  const auto* v = reinterpret_cast<const __m256i*>(buf + at);
  const auto* w = reinterpret_cast<const __m256i*>(buf + at + 1);
  const __m256i lo =
      _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(v), c0), _mm256_cmpeq_epi8(_mm256_loadu_si256(w), c1));
  const __m256i hi = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(v + 1), c0),
                                      _mm256_cmpeq_epi8(_mm256_loadu_si256(w + 1), c1));
  return static_cast<uint32_t>(_mm256_movemask_epi8(lo)) | static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hi))) << 32;
}

// The first position of mask's bits (relative to at) where the other two id
// bytes follow too, or null.
template <typename Mask>
const uint8_t* Confirm(const uint8_t* buf, size_t at, Mask mask, const char* id) {
  while (mask != 0) {
    const uint8_t* p = buf + at + static_cast<unsigned>(__builtin_ctzll(mask));
    if (p[2] == static_cast<uint8_t>(id[2]) && p[3] == static_cast<uint8_t>(id[3])) return p;
    mask &= mask - 1;
  }
  return nullptr;
}

__attribute__((target("avx2"))) const uint8_t* FindIdAvx2(const uint8_t* buf, size_t last, const char* id,
                                                          size_t* next) {
  const __m256i c0 = _mm256_set1_epi8(id[0]);
  const __m256i c1 = _mm256_set1_epi8(id[1]);
  size_t i = 0;
  // Positions i .. i + 63 read bytes up to i + 64, which is at most last + 1.
  for (; i + 64 <= last + 1; i += 64)
    if (const uint8_t* p = Confirm(buf, i, PairMaskAvx2(buf, i, c0, c1), id)) return p;
  *next = i;
  return nullptr;
}
#endif

int ScanLoop = SCAN_LOOP_AUTO;

int BestScanLoop() {
#ifdef __SSE2__
  return HaveAvx2() ? SCAN_LOOP_AVX2 : SCAN_LOOP_SSE2;
#else
  return SCAN_LOOP_PLAIN;
#endif
}

// The first occurrence of the four bytes id in buf that starts at or before
// buf[last], or null. The vector loops look for the first two bytes at 32 or
// 64 positions at once and confirm the other two; a chunk of noise holds the
// pair only once in 65536 positions on average.
const uint8_t* FindId(const uint8_t* buf, size_t last, const char* id) {
  if (ScanLoop == SCAN_LOOP_AUTO) ScanLoop = BestScanLoop();
  size_t i = 0;
#ifdef __SSE2__
  if (ScanLoop == SCAN_LOOP_AVX2) {
    if (const uint8_t* p = FindIdAvx2(buf, last, id, &i)) return p;
  }
  if (ScanLoop != SCAN_LOOP_PLAIN) {
    const __m128i c0 = _mm_set1_epi8(id[0]);
    const __m128i c1 = _mm_set1_epi8(id[1]);
    for (; i + 32 <= last + 1; i += 32)
      if (const uint8_t* p = Confirm(buf, i, PairMaskSse2(buf, i, c0, c1), id)) return p;
  }
#endif
  for (; i <= last; ++i)
    if (std::memcmp(buf + i, id, 4) == 0) return buf + i;
  return nullptr;
}
}  // namespace

bool ChunkScanUseLoop(int loop) {
  if (loop == SCAN_LOOP_AUTO || loop == SCAN_LOOP_PLAIN) {
    ScanLoop = loop;
    return true;
  }
#ifdef __SSE2__
  if (loop == SCAN_LOOP_SSE2 || (loop == SCAN_LOOP_AVX2 && HaveAvx2())) {
    ScanLoop = loop;
    return true;
  }
#endif
  return false;
}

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

long double IEEE10Byte(const uint8_t* ten) {
  const long double sign = (ten[0] & 0x80) ? -1.0L : 1.0L;
  const int e = ((ten[0] & 0x7F) << 8 | ten[1]) - 0x3FFE;
  double m = 0.0;
  for (int k = 9; k >= 2; --k) m += std::ldexp(static_cast<double>(ten[k]), -8 * (k - 1));
  return static_cast<long double>(std::pow(2.0, e)) * m * sign;
}

void IEEE8Byte(uint8_t* ten, double value) {
  // Zero has no normalised form; the extended zero is ten zero bytes. Values
  // that are not finite would never normalise and get the same.
  if (value == 0.0 || !std::isfinite(value)) {
    std::memset(ten, 0, 10);
    return;
  }
  bool negative = value < 0;
  double v = negative ? -value : value;
  int n = 0;
  while (v >= 1.0) {
    v /= 2.0;
    ++n;
  }
  while (v < 0.5) {
    v *= 2.0;
    --n;
  }
  const int exponent = n + 0x3FFE;
  ten[0] = static_cast<uint8_t>(exponent / 256);
  ten[1] = static_cast<uint8_t>(exponent % 256);
  for (int bit = 0; bit < 64 && v != 0.0; ++bit) {
    v *= 2.0;
    if (v >= 1.0) {
      ten[2 + bit / 8] = static_cast<uint8_t>(ten[2 + bit / 8] | 0x80 >> (bit % 8));
      v -= 1.0;
    }
  }
  if (negative) ten[0] |= 0x80;
}

using namespace AiffHeader;

int16_t AiffTstHead(FILE* file, SampleSpec* spec) {
  *spec = SampleSpec{};
  uint8_t head[FormHead];
  if (std::fread(head, 1, sizeof head, file) < sizeof head) return 0;
  const bool aifc = FieldIs(head, FormType, "AIFC");
  if (!aifc && !FieldIs(head, FormType, "AIFF")) return 0;

  if (SearchAifChunk("COMM", file) == 0) return Refuse("no COMM chunk");
  uint8_t comm[AifcCommRead];
  ReadZeroFilled(comm, aifc ? AifcCommRead : CommSize, file);
  if (aifc && !FieldIs(comm, CompressionType, "NONE")) return Refuse("compressed AIFC");

  spec->Typ = TYP_AIFF;
  spec->ExpFac = 1;
  const uint16_t channels = GetBE16(comm, NumChannels);
  if (channels == 1) {
    spec->Fmt = 0;
    spec->ExpFac = static_cast<int16_t>(spec->ExpFac * 2);
  } else if (channels == 2) {
    spec->Fmt = FMT_STEREO;
  } else {
    return Refuse("%u channels", unsigned{channels});
  }
  const long double rate = IEEE10Byte(comm + SampleRate.at);
  if (!std::isfinite(rate)) return Refuse("infinite or undefined sample rate");
  if (rate < 0) return Refuse("negative sample rate");
  if (!(rate < 2147483648.0L)) return Refuse("sample rate above 2147483647 Hz");
  spec->Freq = static_cast<int32_t>(rate);
  if (GetBE16(comm, SampleSize) == 16) {
    spec->Fmt |= FMT_16BIT | FMT_SIGNED | FMT_MOTOROLA;
  } else {
    // 12, 24 or 32 bits as well: read as 8-bit signed samples.
    spec->Fmt |= FMT_SIGNED;
    spec->ExpFac = static_cast<int16_t>(spec->ExpFac * 2);
  }

  const uint32_t ssnd = SearchAifChunk("SSND", file);
  if (ssnd == 0) return Refuse("no SSND chunk, or an empty one");
  const int64_t fields = ftello(file);
  uint8_t ob[SsndFields];
  ReadZeroFilled(ob, sizeof ob, file);
  const uint32_t offset = GetBE32(ob, Offset);
  spec->DataPos = fields + SsndFields + offset;
  // A chunk too small for its own offset holds no sound data.
  const uint64_t need = uint64_t{SsndFields} + offset;
  spec->DataLen = ssnd >= need ? static_cast<int64_t>(ssnd - need) : 0;
  return RC_OK_IDENT;
}

int32_t AiffToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size) {
  return LengthLimitedToStd(file, spec, buf, size);
}

int32_t AiffFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf) {
  return CountingFromStd(file, spec, count, buf, {FMT_DELTA | FMT_MULAW, FMT_SIGNED, FMT_MOTOROLA}, &ByteCount);
}

int32_t AiffWrtHead(FILE* file, SampleSpec*, SampleSpec* outspec) {
  const uint16_t fmt = outspec->Fmt;
  uint8_t* const comm = Header + CommChunk;
  uint8_t* const ssnd = Header + SsndChunk;
  std::memset(Header, 0, sizeof Header);
  PutText(Header, FormId, "FORM");
  PutBE32(Header, FormSize, Size);
  PutText(Header, FormType, "AIFF");
  PutText(comm, ChunkId, "COMM");
  PutBE32(comm, ChunkSize, CommSize);
  PutBE16(Header + CommData, NumChannels, (fmt & FMT_STEREO) ? 2 : 1);
  PutBE16(Header + CommData, SampleSize, (fmt & FMT_16BIT) ? 16 : 8);
  IEEE8Byte(Header + CommData + SampleRate.at, static_cast<double>(outspec->Freq));
  PutText(ssnd, ChunkId, "SSND");
  PutBE32(ssnd, ChunkSize, SsndFields);
  ByteCount = 0;
  int32_t items = static_cast<int32_t>(std::fwrite(Header, sizeof Header, 1, file));
  if (outspec->Typ != TYP_CUBASE) return items;

  // The header in the file keeps offset and blockSize 0 until AiffFinish.
  const int64_t pos = ftello(file);
  const uint32_t align =
      pos >= 0 && pos <= kAlign ? static_cast<uint32_t>(kAlign - pos) : kCubaseOffset;
  PutBE32(Header + SsndData, Offset, align);
  PutBE32(Header + SsndData, BlockSize, kAlign);
  ByteCount = align;
  if (align == 0) return items;
  return static_cast<int32_t>(std::fwrite(Zeros, align, 1, file));
}

int16_t AiffFinish(FILE* file, SampleSpec* outspec) {
  // The chunk sizes count the bytes behind their own heads.
  PutBE32(Header, FormSize, ByteCount + (Size - ChunkHead));
  PutBE32(Header + SsndChunk, ChunkSize, ByteCount + SsndFields);
  const uint32_t offset = GetBE32(Header + SsndData, Offset);
  uint32_t frames = ByteCount >= offset ? ByteCount - offset : 0;
  if (outspec->Fmt & FMT_16BIT) frames /= 2;
  if (outspec->Fmt & FMT_STEREO) frames /= 2;
  PutBE32(Header + CommData, NumSampleFrames, frames);
  if (outspec->Typ == TYP_CUBASE) {
    // Pad the file to a multiple of 512 bytes, outside every chunk.
    const int64_t end = ftello(file);
    if (end >= 0) {
      const auto tail = static_cast<size_t>((kAlign - end % kAlign) % kAlign);
      if (tail > 0) std::fwrite(Zeros, 1, tail, file);
    }
  }
  ByteCount = 0;
  if (fseeko(file, 0, SEEK_SET) != 0) return 0;
  return static_cast<int16_t>(std::fwrite(Header, sizeof Header, 1, file));
}
