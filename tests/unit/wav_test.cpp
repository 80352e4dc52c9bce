// WAVE identification, reading and export headers.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/wav.h"
#include "tests/support/testutil.h"

using namespace testutil;

namespace {

Bytes Chunk(const char* id, const Bytes& body) {
  Bytes b;
  AppendStr(b, id);
  AppendLE32(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0) {
  Bytes b;
  AppendLE16(b, tag);
  AppendLE16(b, channels);
  AppendLE32(b, rate);
  AppendLE32(b, rate * channels * (bits / 8u));
  AppendLE16(b, static_cast<uint16_t>(channels * (bits / 8u)));
  AppendLE16(b, bits);
  b.resize(b.size() + extra, 0);
  return b;
}

Bytes Riff(const char* form, const std::vector<Bytes>& chunks) {
  Bytes body;
  AppendStr(body, form);
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b;
  AppendStr(b, "RIFF");
  AppendLE32(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

struct IdentCase {
  const char* what;
  Bytes file;
  int16_t result;
  uint16_t fmt;
  int16_t expFac;
  int64_t dataPos;
  int64_t dataLen;
};

TEST(Wave, Identification) {
  const Bytes data(8, 0x11);
  const IdentCase cases[] = {
      {"8-bit mono", Riff("WAVE", {Chunk("fmt ", FmtBody(1, 1, 8000, 8)), Chunk("data", data)}), 1, 0, 4, 44, 8},
      {"8-bit stereo", Riff("WAVE", {Chunk("fmt ", FmtBody(1, 2, 8000, 8)), Chunk("data", data)}), 1, 2, 2, 44, 8},
      {"16-bit mono", Riff("WAVE", {Chunk("fmt ", FmtBody(1, 1, 22050, 16)), Chunk("data", data)}), 1, 5, 2, 44, 8},
      {"16-bit stereo", Riff("WAVE", {Chunk("fmt ", FmtBody(1, 2, 44100, 16)), Chunk("data", data)}), 1, 7, 1, 44, 8},
      {"24-bit is described as 16-bit", Riff("WAVE", {Chunk("fmt ", FmtBody(1, 2, 44100, 24)), Chunk("data", data)}), 1, 7, 1, 44, 8},
      {"18-byte fmt chunk", Riff("WAVE", {Chunk("fmt ", FmtBody(1, 2, 44100, 16, 2)), Chunk("data", data)}), 1, 7, 1, 46, 8},
      {"chunks before and between", Riff("WAVE", {Chunk("LIST", Bytes(5, 1)), Chunk("fmt ", FmtBody(1, 1, 8000, 16)),
                                                   Chunk("fact", Bytes(4, 0)), Chunk("data", data)}), 1, 5, 2, 44 + 13 + 12, 8},
      {"another form type", Riff("AVI ", {Chunk("fmt ", FmtBody(1, 2, 44100, 16)), Chunk("data", data)}), 2, 0, 0, 0, 0},
      {"no fmt chunk", Riff("WAVE", {Chunk("data", data)}), 2, 0, 0, 0, 0},
      {"no data chunk", Riff("WAVE", {Chunk("fmt ", FmtBody(1, 2, 44100, 16))}), 2, 0, 0, 0, 0},
      {"non-PCM tag", Riff("WAVE", {Chunk("fmt ", FmtBody(3, 2, 44100, 32)), Chunk("data", data)}), 2, 0, 0, 0, 0},
      {"three channels", Riff("WAVE", {Chunk("fmt ", FmtBody(1, 3, 44100, 16)), Chunk("data", data)}), 2, 0, 0, 0, 0},
      {"rate beyond 2^31 - 1", Riff("WAVE", {Chunk("fmt ", FmtBody(1, 2, 0x80000000u, 16)), Chunk("data", data)}), 2, 0, 0, 0, 0},
      {"rate 2^31 - 1", Riff("WAVE", {Chunk("fmt ", FmtBody(1, 2, 0x7FFFFFFFu, 16)), Chunk("data", data)}), 1, 7, 1, 44, 8},
      {"RIFF cut after its size", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A'}, 2, 0, 0, 0, 0},
      {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, 0, 0, 0, 0, 0},
      {"shorter than a RIFF head", {'R', 'I', 'F', 'F'}, 0, 0, 0, 0, 0},
  };
  TempDir dir;
  for (const IdentCase& c : cases) {
    SCOPED_TRACE(c.what);
    SampleSpec spec{};
    int16_t rc = ProbeHead(WavTstHead, dir.file("t.wav"), c.file, &spec);
    EXPECT_EQ(rc, c.result);
    if (rc != 1) continue;
    EXPECT_EQ(spec.Typ, TYP_WAVE);
    EXPECT_EQ(spec.Fmt, c.fmt);
    EXPECT_EQ(spec.ExpFac, c.expFac);
    EXPECT_EQ(spec.DataPos, c.dataPos);
    EXPECT_EQ(spec.DataLen, c.dataLen);
    EXPECT_EQ(spec.Frames, 0);
    EXPECT_EQ(spec.DeltaBlock, 0);
  }
}

TEST(Wave, OtherFormTypeStopsIdentificationWithoutTryingRaw) {
  TempDir dir;
  WriteFile(dir.file("t.wav"), Riff("RMID", {Chunk("data", Bytes(4, 0))}));
  SampleSpec spec{};
  EXPECT_EQ(GetInfo(dir.file("t.wav").c_str(), &spec), RC_UNSUPPORTED);
}

// The standard stream that a whole pass over the file delivers.
std::vector<int16_t> ReadAll(const std::string& path, SampleSpec* specOut = nullptr) {
  SampleSpec spec{};
  EXPECT_EQ(GetInfo(path.c_str(), &spec), RC_OK_IDENT);
  WorkBuffer wb;
  wb.Attach(&spec);
  FILE* f = std::fopen(path.c_str(), "rb");
  fseeko(f, spec.DataPos, SEEK_SET);
  spec.Remain = -1;
  std::vector<int16_t> out;
  for (int32_t n; (n = CnvFuncs[spec.Typ].ToStd(f, &spec, spec.Buf, spec.ReadSize)) > 0;)
    out.insert(out.end(), spec.Buf, spec.Buf + n / 2);
  EXPECT_EQ(spec.Remain, -1);
  std::fclose(f);
  if (specOut) *specOut = spec;
  return out;
}

TEST(Wave, ReadingStopsAtTheDataChunk) {
  TempDir dir;
  std::vector<int16_t> samples(50);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 100);
  WriteFile(dir.file("t.wav"), Riff("WAVE", {Chunk("fmt ", FmtBody(1, 2, 44100, 16)), Chunk("data", Pcm16LE(samples)),
                                             Chunk("LIST", Bytes(400, 0x55))}));
  EXPECT_EQ(ReadAll(dir.file("t.wav")), samples);
}

TEST(Wave, DataChunkLargerThanTheFileEndsAtTheEnd) {
  // 0xFFFFFFFF is what recorders leave in the size field while recording.
  TempDir dir;
  std::vector<int16_t> samples(2000, 7);
  Bytes file = MakeWav(2, 16, 44100, Pcm16LE(samples));
  for (int i = 40; i < 44; ++i) file[static_cast<size_t>(i)] = 0xFF;
  WriteFile(dir.file("t.wav"), file);
  SampleSpec spec{};
  EXPECT_EQ(ReadAll(dir.file("t.wav"), &spec), samples);
  EXPECT_EQ(spec.DataLen, 0xFFFFFFFFll);
}

struct ExportCase {
  int16_t listCode;
  uint16_t channels, bits, blockAlign;
  uint32_t bytesPerSecond;
  size_t dataBytes;  // for 100 frames
};

TEST(Wave, ExportHeadersAndLengths) {
  const ExportCase cases[] = {
      {5, 1, 16, 2, 2 * 22050, 200},
      {7, 2, 16, 4, 4 * 22050, 400},
      {8, 1, 8, 1, 22050, 100},
      {10, 2, 8, 2, 2 * 22050, 200},
  };
  TempDir dir;
  std::vector<int16_t> frames(200);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<int16_t>(i * 300 - 30000);
  WriteFile(dir.file("in.wav"), MakeWav(2, 16, 22050, Pcm16LE(frames)));
  for (const ExportCase& c : cases) {
    SCOPED_TRACE(c.listCode);
    ASSERT_EQ(ConvertFile(dir.file("in.wav"), dir.file("out.wav"), TYP_WAVE, static_cast<uint16_t>(c.listCode)), 0);
    Bytes out = ReadFile(dir.file("out.wav"));
    ASSERT_EQ(out.size(), 44 + c.dataBytes);
    Bytes head(out.begin(), out.begin() + 44);
    Bytes want;
    AppendStr(want, "RIFF");
    AppendLE32(want, static_cast<uint32_t>(out.size() - 8));
    AppendStr(want, "WAVEfmt ");
    AppendLE32(want, 16);
    AppendLE16(want, 1);
    AppendLE16(want, c.channels);
    AppendLE32(want, 22050);
    AppendLE32(want, c.bytesPerSecond);
    AppendLE16(want, c.blockAlign);
    AppendLE16(want, c.bits);
    AppendStr(want, "data");
    AppendLE32(want, static_cast<uint32_t>(c.dataBytes));
    EXPECT_EQ(head, want);
  }
}

TEST(Wave, KeptFormatsBecomeWhatWaveHolds) {
  // Kept 8-bit signed becomes offset-binary; 16-bit Motorola or unsigned
  // becomes signed Intel; µ-law becomes 8-bit offset-binary.
  struct Case {
    uint16_t kept, written;
  };
  const Case cases[] = {{FMT_SIGNED, 0}, {FMT_SIGNED | FMT_STEREO | FMT_MOTOROLA, 2}, {FMT_16BIT | FMT_MOTOROLA, 5},
                        {FMT_16BIT | FMT_STEREO, 7}, {0x24, 0}, {0x16, 2}};
  TempDir dir;
  WriteFile(dir.file("in.wav"), MakeWav(2, 16, 8000, Pcm16LE({256, -256, 0x1234, 0x1234})));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    SampleSpec spec{};
    ASSERT_EQ(GetInfo(dir.file("in.wav").c_str(), &spec), 1);
    WorkBuffer wb;
    wb.Attach(&spec);
    SampleSpec outspec{};
    outspec.Typ = TYP_WAVE;
    outspec.Fmt = c.kept;
    outspec.Freq = 8000;
    ModParams none{};
    ASSERT_EQ(Convert(dir.file("in.wav").c_str(), &spec, &none, dir.file("out.wav").c_str(), &outspec, nullptr), 0);
    EXPECT_EQ(outspec.Fmt, c.written | ((c.written & FMT_16BIT) ? FMT_SIGNED : 0));
  }
  // 8-bit signed kept: offset-binary bytes in the file.
  SampleSpec spec{};
  GetInfo(dir.file("in.wav").c_str(), &spec);
  ASSERT_EQ(ConvertFile(dir.file("in.wav"), dir.file("o8.wav"), TYP_WAVE, FMT_SIGNED | FMT_STEREO), 0);
  Bytes out = ReadFile(dir.file("o8.wav"));
  ASSERT_EQ(out.size(), 48u);
  EXPECT_EQ(Bytes(out.begin() + 44, out.end()), (Bytes{0x81, 0x7F, 0x92, 0x92}));
}

}  // namespace

namespace {

// A minimal 16-bit stereo AIFF at 44100 Hz with the given sound bytes and a
// chunk behind them.
Bytes AiffWithTrailer(const Bytes& sound, const Bytes& trailer) {
  Bytes comm;
  AppendBE16(comm, 2);
  AppendBE32(comm, static_cast<uint32_t>(sound.size() / 4));
  AppendBE16(comm, 16);
  for (uint8_t b : std::initializer_list<uint8_t>{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}) comm.push_back(b);
  Bytes body;
  AppendStr(body, "AIFFCOMM");
  AppendBE32(body, static_cast<uint32_t>(comm.size()));
  body.insert(body.end(), comm.begin(), comm.end());
  AppendStr(body, "SSND");
  AppendBE32(body, static_cast<uint32_t>(8 + sound.size()));
  AppendBE32(body, 0);
  AppendBE32(body, 0);
  body.insert(body.end(), sound.begin(), sound.end());
  body.insert(body.end(), trailer.begin(), trailer.end());
  Bytes b;
  AppendStr(b, "FORM");
  AppendBE32(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// The first block a pass delivers, up to the end of its last frame, read
// into a work buffer filled with 0xAA beforehand.
Bytes FirstBlock(const std::string& path) {
  SampleSpec spec{};
  EXPECT_EQ(GetInfo(path.c_str(), &spec), 1);
  WorkBuffer wb;
  wb.Attach(&spec);
  std::memset(wb.buf(), 0xAA, BUF_SIZE);
  FILE* f = std::fopen(path.c_str(), "rb");
  fseeko(f, spec.DataPos, SEEK_SET);
  spec.Remain = -1;
  int32_t n = CnvFuncs[spec.Typ].ToStd(f, &spec, spec.Buf, spec.ReadSize);
  std::fclose(f);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(spec.Buf);
  return Bytes(bytes, bytes + ((n + 3) & ~3));
}

TEST(LengthLimitedReaders, TheEndOfTheDataReadsLikeTheEndOfTheFile) {
  // Data that end inside a frame, followed by more bytes: the frame is
  // completed as at the end of a file, never with the bytes behind the data.
  const Bytes trailer(24, 0xAA);
  TempDir dir;
  for (size_t len : {size_t{1}, size_t{3}, size_t{5}, size_t{6}, size_t{7}, size_t{8}}) {
    SCOPED_TRACE(len);
    Bytes sound;
    for (size_t i = 0; i < len; ++i) sound.push_back(static_cast<uint8_t>(0x11 * (i + 1)));
    Bytes wav = Riff("WAVE", {Chunk("fmt ", FmtBody(1, 2, 44100, 16)), Chunk("data", sound)});
    WriteFile(dir.file("cut.wav"), wav);
    wav.insert(wav.end(), trailer.begin(), trailer.end());
    WriteFile(dir.file("t.wav"), wav);
    WriteFile(dir.file("t.aif"), AiffWithTrailer(sound, trailer));
    WriteFile(dir.file("cut.aif"), AiffWithTrailer(sound, {}));
    for (const char* name : {"t.wav", "t.aif"}) {
      SCOPED_TRACE(name);
      Bytes got = FirstBlock(dir.file(name));
      EXPECT_EQ(got.size(), (len + 3) & ~size_t{3});
      EXPECT_EQ(got, FirstBlock(dir.file(std::string("cut") + (name + 1))));
      for (size_t i = 0; i < got.size(); ++i) EXPECT_NE(got[i], 0xAA) << "byte " << i;
    }
  }
}

}  // namespace
