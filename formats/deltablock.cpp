// Deltapack blocks in DVSM and FORTUNE files.
#include "formats/deltablock.h"

#include "codecs/delta.h"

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

int32_t DeltaToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size) {
  if (spec->Remain == -1) {
    InCurPos = 0;
    spec->Remain = 0;
  }
  const bool stereo = (spec->Fmt & FMT_STEREO) != 0;
  const int64_t B = spec->DeltaBlock;
  const int64_t S = size & ~int32_t{3};
  // Identification refuses such block lengths; this keeps any other caller
  // from dividing by them.
  if (S < 4 || (stereo ? (B < 4 || (B & 1)) : B < 2)) {
    InCurPos = 0;
    return 0;
  }
  if (InCurPos < 0 || InCurPos >= B || (stereo && (InCurPos & 1))) InCurPos = 0;
  const int64_t p = InCurPos;

  // File bytes for S standard bytes: a code byte gives one sample, a start
  // frame one frame only, so every start frame in the stretch adds bytes.
  int64_t len;
  if (stereo)
    len = S / 2 + (p != 0 ? ((S / 2 + p - 2) / B) * 2 : ((S / 2 - 2) / B) * 2 + 2);
  else
    len = S / 4 + (p != 0 ? (S / 4 + p - 1) / B : (S / 4 - 1) / B + 1);

  uint8_t* base = reinterpret_cast<uint8_t*>(buf);
  uint8_t* src = base + (S - len);
  int64_t n = static_cast<int64_t>(std::fread(src, 1, static_cast<size_t>(len), file));

  // Data that end inside a frame (a start frame, or the right code byte of a
  // stereo frame missing) end before it; the bytes are given back to the
  // stream, so a full read, which always ends on a frame, never loses any.
  const int64_t blockBytes = stereo ? B + 2 : B + 1;
  const int64_t startBytes = stereo ? 4 : 2;
  const int64_t offset = p != 0 ? p + startBytes / 2 : 0;
  const int64_t end = (offset + n) % blockBytes;
  int64_t partial = 0;
  if (end > 0 && end < startBytes)
    partial = end;
  else if (stereo && end >= startBytes && ((end - startBytes) & 1))
    partial = 1;
  if (partial > 0) {
    n -= partial;
    fseeko(file, static_cast<off_t>(-partial), SEEK_CUR);
  }
  if (n <= 0) {
    InCurPos = 0;
    return 0;
  }

  int64_t t;
  if (stereo)
    t = p != 0 ? ((n + p) / (B + 2)) * 2 : ((n - 2) / (B + 2)) * 2 + 2;
  else
    t = p != 0 ? (n + p) / (B + 1) : (n - 1) / (B + 1) + 1;

  if (stereo)
    ConvD_Std(src, base, static_cast<int32_t>(n), &InCurPos, static_cast<int32_t>(B));
  else
    ConvDM_Std(src, base, static_cast<int32_t>(n), &InCurPos, static_cast<int32_t>(B));
  return static_cast<int32_t>((n - t) * (stereo ? 2 : 4));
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
