// Containers of other kinds, by their signatures. Each test asks for more than
// a short magic where a headerless sample could begin with it by chance: an
// MPEG audio stream must show a chain of frame headers, an ID3 tag fields that
// only a tag has.
#include "formats/foreign.h"

#include <cstdint>
#include <cstring>

#include "base/bytes.h"
#include "base/instream.h"
#include "base/refusal.h"
#include "base/sample.h"

namespace {

constexpr size_t kLook = 16384;

bool Starts(const uint8_t* p, size_t n, size_t at, const char* magic, size_t len) {
  return at + len <= n && std::memcmp(p + at, magic, len) == 0;
}

// The bytes of the MPEG audio frame whose header is at p; 0 for a header no
// encoder writes (reserved fields, free format).
int32_t MpegFrameBytes(const uint8_t* p) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
  const int version = (p[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
  const int layer = (p[1] >> 1) & 3;    // 1: III, 2: II, 3: I, 0: reserved
  const int rateIndex = p[2] >> 4;
  const int freqIndex = (p[2] >> 2) & 3;
  if (version == 1 || layer == 0 || rateIndex == 0 || rateIndex == 15 || freqIndex == 3) return 0;
  static const int16_t kKbps[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  static const int32_t kHz[3] = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const int layerRow = 3 - layer;  // 0: I, 1: II, 2: III
  const int32_t bitrate = kKbps[mpeg1 ? 0 : 1][layerRow][rateIndex] * 1000;
  const int32_t freq = kHz[freqIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  const int32_t padding = (p[2] >> 1) & 1;
  if (layerRow == 0) return (12 * bitrate / freq + padding) * 4;
  return (layerRow == 2 && !mpeg1 ? 72 : 144) * bitrate / freq + padding;
}

// Four MPEG audio frames in a row from offset 0, of one version, layer and
// rate: random bytes pass the first header one time in a few thousand, the
// chain practically never.
bool MpegStream(const uint8_t* p, size_t n) {
  size_t at = 0;
  for (int frame = 0; frame < 4; ++frame) {
    if (at + 4 > n) return false;
    const int32_t bytes = MpegFrameBytes(p + at);
    if (bytes < 21) return false;
    if (frame > 0 && ((p[at + 1] ^ p[1]) & 0xFE || (p[at + 2] ^ p[2]) & 0x0C)) return false;
    at += static_cast<size_t>(bytes);
  }
  return true;
}

// An ID3v2 tag: version 2 to 4, no flags a version does not define, a
// syncsafe size. Its size, header and footer included; 0 for none.
int64_t Id3TagBytes(const uint8_t* p, size_t n) {
  if (!Starts(p, n, 0, "ID3", 3) || n < 10) return 0;
  if (p[3] < 2 || p[3] > 4 || p[4] == 0xFF) return 0;
  const uint8_t undefined = p[3] == 2 ? 0x3F : p[3] == 3 ? 0x1F : 0x0F;
  if (p[5] & undefined) return 0;
  for (int i = 6; i < 10; ++i)
    if (p[i] & 0x80) return 0;
  const int64_t size = int64_t{p[6]} << 21 | p[7] << 14 | p[8] << 7 | p[9];
  return 10 + size + (p[3] == 4 && (p[5] & 0x10) ? 10 : 0);
}

// The codec of an Ogg stream from its first packet.
const char* OggCodec(const uint8_t* p, size_t n) {
  if (n < 27) return "Ogg";
  const size_t body = 27 + size_t{p[26]};
  if (Starts(p, n, body, "\x01vorbis", 7)) return "Ogg Vorbis";
  if (Starts(p, n, body, "OpusHead", 8)) return "Ogg Opus";
  if (Starts(p, n, body, "\x7F" "FLAC", 5)) return "Ogg FLAC";
  if (Starts(p, n, body, "Speex   ", 8)) return "Ogg Speex";
  return "Ogg";
}

bool Compressed(const char* name) {
  Explain(RC_UNKNOWN_TYPE, "%s (compressed); no type here reads it", name);
  return true;
}

bool Container(const char* name) {
  Explain(RC_UNKNOWN_TYPE, "%s; no type here reads it", name);
  return true;
}

}  // namespace

bool ForeignContainer(FILE* file) {
  uint8_t head[kLook];
  const size_t n = std::fread(head, 1, sizeof head, file);
  if (Starts(head, n, 0, "fLaC", 4) && n > 4 && (head[4] & 0x7F) == 0) return Compressed("FLAC");
  if (Starts(head, n, 0, "OggS\0", 5) && n > 5 && (head[5] & 0xF8) == 0) return Compressed(OggCodec(head, n));
  if (Starts(head, n, 4, "ftyp", 4) && GetBE32(head) >= 8) return Compressed("MP4/M4A");
  if (Starts(head, n, 0, "caff\0\x01", 6)) return Container("CAF");
  static const uint8_t kRiffGuid[16] = {'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11,
                                        0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
  if (n >= 16 && std::memcmp(head, kRiffGuid, 16) == 0) return Container("Wave64");
  if (const int64_t tag = Id3TagBytes(head, n); tag > 0) {
    // Some tools put an ID3 tag in front of FLAC too.
    uint8_t behind[4] = {};
    if (SeekImport(file, tag, SEEK_SET) == 0 && std::fread(behind, 1, 4, file) == 4 &&
        std::memcmp(behind, "fLaC", 4) == 0)
      return Compressed("FLAC");
    return Compressed("MP3");
  }
  // Layers I and II are the MP3's elder siblings.
  if (MpegStream(head, n)) return Compressed(((head[1] >> 1) & 3) == 1 ? "MP3" : "MPEG audio");
  return false;
}
