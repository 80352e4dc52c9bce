// Deltapack blocks in DVSM and FORTUNE files.
#include "formats/deltablock.h"

#include "base/instream.h"
#include "codecs/delta.h"
#include "codecs/stdstream.h"

int32_t DeltaSamplesPerBlock(uint32_t blockLen, bool stereo) {
  if (blockLen > 0x7FFFFFFFu) return 0;
  if (stereo) {
    if (blockLen <= 4 || (blockLen & 1)) return 0;
    return static_cast<int32_t>(blockLen - 2);
  }
  if (blockLen <= 2) return 0;
  return static_cast<int32_t>(blockLen - 1);
}

uint32_t DeltaBlockLen(int32_t outBlock, bool stereo) {
  const uint32_t frames = static_cast<uint32_t>(outBlock / 4);
  return stereo ? 2 * frames + 2 : frames + 1;
}

namespace {
// In the arithmetic below, block is the samples per packed block, at the
// position inside the block where a read begins (0: at a start frame), in
// samples of the stored layout. A code byte gives one sample, a start frame
// one frame only, so start frames make the file bytes and the standard bytes
// of a stretch differ.

// File bytes that hold the asked standard bytes: one per sample, plus the
// extra bytes of the start frames inside the stretch.
int64_t ReadLength(int64_t asked, int64_t at, int64_t block, bool stereo) {
  if (stereo) {
    const int64_t samples = asked / 2;
    return samples + (at != 0 ? ((samples + at - 2) / block) * 2 : ((samples - 2) / block) * 2 + 2);
  }
  const int64_t samples = asked / 4;
  return samples + (at != 0 ? (samples + at - 1) / block : (samples - 1) / block + 1);
}

// The extra bytes of the start frames among got file bytes read from at.
int64_t StartBytes(int64_t got, int64_t at, int64_t block, bool stereo) {
  if (stereo) return at != 0 ? ((got + at) / (block + 2)) * 2 : ((got - 2) / (block + 2)) * 2 + 2;
  return at != 0 ? (got + at) / (block + 1) : (got - 1) / (block + 1) + 1;
}

// Bytes at the end of got file bytes read from at that do not complete a
// frame: a start frame cut short, or a stereo frame without its right code.
int64_t PartialFrame(int64_t got, int64_t at, int64_t block, bool stereo) {
  const int64_t blockBytes = stereo ? block + 2 : block + 1;
  const int64_t startBytes = stereo ? 4 : 2;
  const int64_t intoBlock = at != 0 ? at + startBytes / 2 : 0;
  const int64_t end = (intoBlock + got) % blockBytes;
  if (end > 0 && end < startBytes) return end;
  if (stereo && end >= startBytes && ((end - startBytes) & 1)) return 1;
  return 0;
}
}  // namespace

int32_t DeltaToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size) {
  if (spec->Remain == -1) {
    InCurPos = 0;
    spec->Remain = 0;
  }
  const bool stereo = (spec->Fmt & FMT_STEREO) != 0;
  const int64_t block = spec->DeltaBlock;
  const int64_t asked = size & ~int32_t{3};
  // Identification refuses such block lengths; this keeps any other caller
  // from dividing by them.
  if (asked < 4 || (stereo ? (block < 4 || (block & 1)) : block < 2)) {
    InCurPos = 0;
    return 0;
  }
  if (InCurPos < 0 || InCurPos >= block || (stereo && (InCurPos & 1))) InCurPos = 0;
  const int64_t at = InCurPos;

  // The packed bytes go to the end of the stretch, so that decoding expands
  // them toward its start in place.
  const int64_t toRead = ReadLength(asked, at, block, stereo);
  uint8_t* base = reinterpret_cast<uint8_t*>(buf);
  uint8_t* src = base + (asked - toRead);
  int64_t got = static_cast<int64_t>(std::fread(src, 1, static_cast<size_t>(toRead), file));

  // Data that end inside a frame end before it; the bytes are given back to
  // the stream, so a full read, which always ends on a frame, never loses any.
  const int64_t partial = PartialFrame(got, at, block, stereo);
  if (partial > 0) {
    got -= partial;
    if (SeekImport(file, -partial, SEEK_CUR) != 0) return 0;
  }
  if (got <= 0) {
    InCurPos = 0;
    return 0;
  }

  const int64_t starts = StartBytes(got, at, block, stereo);
  if (stereo)
    ConvD_Std(src, base, static_cast<int32_t>(got), &InCurPos, static_cast<int32_t>(block));
  else
    ConvDM_Std(src, base, static_cast<int32_t>(got), &InCurPos, static_cast<int32_t>(block));
  return static_cast<int32_t>((got - starts) * (stereo ? 2 : 4));
}

int32_t DeltaFromStd(FILE* file, const SampleSpec* spec, int32_t count, int16_t* buf) {
  // A block of no whole frame has no start frame to write (the rate
  // conversion can deliver an empty last block).
  const int32_t n = count & ~int32_t{3};
  if (n <= 0) return 0;
  uint8_t* p = reinterpret_cast<uint8_t*>(buf);
  int32_t out;
  if (spec->Fmt & FMT_STEREO) {
    ConvStd_D(p, n);
    out = n / 2 + 2;
  } else {
    ConvStd_DM(p, n);
    out = n / 4 + 1;
  }
  size_t written = std::fwrite(p, 1, static_cast<size_t>(out), file);
  return written == static_cast<size_t>(out) ? out : -1;
}

int32_t DeltaOrPlainToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size) {
  if (!(spec->Fmt & FMT_DELTA)) return AllToStd(file, spec, buf, size);
  return DeltaToStd(file, spec, buf, size);
}
