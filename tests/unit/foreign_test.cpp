// Containers that no row reads are named, not taken for Raw data; bytes that
// only resemble their signatures are still Raw.
#include <gtest/gtest.h>

#include <random>

#include "base/refusal.h"
#include "engine/engine.h"
#include "tests/support/testutil.h"

namespace foreign_test {

namespace {

using testutil::Bytes;

Bytes Noise(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& v : b) v = static_cast<uint8_t>(gen());
  return b;
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Str(const char* s, size_t n) { return Bytes(s, s + n); }

// count frames of the MPEG audio header h, each frame bytes long (the header
// and zeros).
Bytes Frames(const Bytes& h, size_t bytes, int count) {
  Bytes out;
  for (int i = 0; i < count; ++i) {
    Bytes f(bytes, 0);
    std::copy(h.begin(), h.end(), f.begin());
    out = Cat(out, f);
  }
  return out;
}

// The first Ogg page of a stream whose first packet begins with packet.
Bytes OggPage(const Bytes& packet, uint8_t version = 0) {
  Bytes p = Str("OggS", 4);
  p.push_back(version);
  p.push_back(0x02);  // the first page of the stream
  p.resize(26, 0);
  p.push_back(1);  // one segment
  p.push_back(static_cast<uint8_t>(packet.size()));
  return Cat(p, packet);
}

// An ID3v2 tag header of the given version, flags and syncsafe size bytes.
Bytes Id3(uint8_t version, uint8_t flags, Bytes size) {
  Bytes t = Str("ID3", 3);
  t.push_back(version);
  t.push_back(0);
  t.push_back(flags);
  t = Cat(t, size);
  return Cat(t, Bytes(size[3], 0));
}

const Bytes kMp3 = {0xFF, 0xFB, 0x90, 0x00};     // MPEG-1 layer III, 128 kbit/s, 44100 Hz: 417 bytes
const Bytes kMp3Lsf = {0xFF, 0xF3, 0x80, 0x00};  // MPEG-2 layer III, 64 kbit/s, 22050 Hz: 208 bytes
const Bytes kMp2 = {0xFF, 0xFD, 0x94, 0x00};     // MPEG-1 layer II, 160 kbit/s, 48000 Hz: 480 bytes
const Bytes kGuid = {'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};

struct Case {
  const char* name;
  Bytes file;
  const char* reason;  // "" : taken as Raw
};

const Case kCases[] = {
    {"flac", Cat(Str("fLaC\0\0\0\x22", 8), Noise(300, 1)), "FLAC (compressed); no type here reads it"},
    {"flac, STREAMINFO the last block", Cat(Str("fLaC\x80\0\0\x22", 8), Noise(300, 2)),
     "FLAC (compressed); no type here reads it"},
    {"flac behind an ID3 tag", Cat(Id3(3, 0, {0, 0, 0, 4}), Cat(Str("fLaC\0", 5), Noise(300, 3))),
     "FLAC (compressed); no type here reads it"},
    {"ogg vorbis", OggPage(Cat(Str("\x01vorbis", 7), Bytes(23, 0))), "Ogg Vorbis (compressed); no type here reads it"},
    {"ogg opus", OggPage(Cat(Str("OpusHead", 8), Bytes(11, 0))), "Ogg Opus (compressed); no type here reads it"},
    {"ogg of another codec", OggPage(Str("fishead\0", 8)), "Ogg (compressed); no type here reads it"},
    {"mp3 behind an ID3v2.4 tag", Cat(Id3(4, 0, {0, 0, 0, 10}), Frames(kMp3, 417, 2)),
     "MP3 (compressed); no type here reads it"},
    {"mp3 behind an ID3v2.3 tag with flags", Cat(Id3(3, 0xC0, {0, 0, 1, 0}), Noise(200, 4)),
     "MP3 (compressed); no type here reads it"},
    {"mp3 frames", Frames(kMp3, 417, 5), "MP3 (compressed); no type here reads it"},
    {"mp3 frames of MPEG-2", Frames(kMp3Lsf, 208, 4), "MP3 (compressed); no type here reads it"},
    {"mp2 frames", Frames(kMp2, 480, 4), "MPEG audio (compressed); no type here reads it"},
    {"mp4", Cat(Str("\0\0\0\x20" "ftypM4A \0\0\x02\0", 16), Noise(100, 5)),
     "MP4/M4A (compressed); no type here reads it"},
    {"caf", Cat(Str("caff\0\x01\0\0desc", 12), Noise(100, 6)), "CAF; no type here reads it"},
    {"wave64", Cat(kGuid, Noise(100, 7)), "Wave64; no type here reads it"},
    // Near misses: headerless data that begins like them.
    {"noise behind a frame sync", Cat(kMp3, Noise(20000, 8)), ""},
    {"three frames, then noise", Cat(Frames(kMp3, 417, 3), Noise(2000, 9)), ""},
    {"frames of changing layers", Cat(Frames(kMp3, 417, 2), Frames(kMp2, 480, 2)), ""},
    {"frame sync of a reserved version", Frames(Bytes{0xFF, 0xEB, 0x90, 0x00}, 417, 5), ""},
    {"frames of free format", Frames(Bytes{0xFF, 0xFB, 0x00, 0x00}, 417, 5), ""},
    {"ID3 of version 5", Cat(Id3(5, 0, {0, 0, 0, 4}), Noise(100, 10)), ""},
    {"ID3 with a size byte above 0x7F", Cat(Id3(3, 0, {0, 0, 0x80, 4}), Noise(100, 11)), ""},
    {"ID3v2.3 with an undefined flag", Cat(Id3(3, 0x01, {0, 0, 0, 4}), Noise(100, 12)), ""},
    {"fLaC of another first block", Cat(Str("fLaC\x04\0\0\x22", 8), Noise(300, 13)), ""},
    {"OggS of version 1", OggPage(Str("\x01vorbis", 7), 1), ""},
    {"caff of version 2", Cat(Str("caff\0\x02\0\0", 8), Noise(100, 14)), ""},
    {"ftyp behind a size below 8", Cat(Str("\0\0\0\x04" "ftypM4A ", 12), Noise(100, 15)), ""},
    {"the Wave64 GUID cut short", Bytes(kGuid.begin(), kGuid.begin() + 15), ""},
    {"empty", {}, ""},
};

TEST(Foreign, ContainersAreNamedAndLookAlikesStayRaw) {
  testutil::TempDir dir;
  const std::string path = dir.file("in");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testutil::WriteFile(path, c.file);
    SampleSpec spec;
    const int16_t rc = GetInfo(path.c_str(), &spec);
    EXPECT_STREQ(RefusalReason(), c.reason);
    if (*c.reason) {
      EXPECT_EQ(rc, RC_UNKNOWN_TYPE);
      EXPECT_EQ(spec.Typ, 0);
    } else {
      EXPECT_EQ(rc, RC_OK_IDENT);
      EXPECT_EQ(spec.Typ, TYP_RAW);
    }
  }
}

}  // namespace

}  // namespace foreign_test
