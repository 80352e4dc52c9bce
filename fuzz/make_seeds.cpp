// Writes the seed corpus of fuzz_convert into the folder given: small valid
// files of every type in every export format it offers, made by our own
// engine from synthesised WAVE files, and a few header variants that no
// export of ours writes (AIFC, the short HSN header, a DVSM clock chunk, the
// basic FORTUNE table, WAVE with extra chunks).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Le16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Le32(Bytes& b, uint32_t v) {
  Le16(b, v & 0xFFFF);
  Le16(b, v >> 16);
}
void Be16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void Be32(Bytes& b, uint32_t v) {
  Be16(b, v >> 16);
  Be16(b, v & 0xFFFF);
}
void Str(Bytes& b, const char* s) {
  while (*s) b.push_back(static_cast<uint8_t>(*s++));
}

Bytes Wave(int channels, int bits, uint32_t rate, int frames, bool extraChunk) {
  Bytes data;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const double v = std::sin(i * 0.07 * (c + 1)) * 20000.0;
      if (bits == 16)
        Le16(data, static_cast<uint16_t>(static_cast<int16_t>(v)));
      else
        data.push_back(static_cast<uint8_t>(128 + static_cast<int>(v / 256.0)));
    }
  Bytes b;
  Str(b, "RIFF");
  Le32(b, static_cast<uint32_t>(36 + data.size() + (extraChunk ? 12 : 0)));
  Str(b, "WAVE");
  if (extraChunk) {
    Str(b, "LIST");
    Le32(b, 4);
    Str(b, "INFO");
  }
  Str(b, "fmt ");
  Le32(b, 16);
  Le16(b, 1);
  Le16(b, static_cast<uint32_t>(channels));
  Le32(b, rate);
  Le32(b, rate * static_cast<uint32_t>(channels * bits / 8));
  Le16(b, static_cast<uint32_t>(channels * bits / 8));
  Le16(b, static_cast<uint32_t>(bits));
  Str(b, "data");
  Le32(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes Samples(size_t n) {
  Bytes b;
  for (size_t i = 0; i < n; ++i)
    b.push_back(static_cast<uint8_t>(static_cast<int>(std::sin(static_cast<double>(i) * 0.3) * 100)));
  return b;
}

Bytes Aifc() {
  Bytes s = Samples(64);
  Bytes b;
  Str(b, "FORM");
  Be32(b, static_cast<uint32_t>(4 + 8 + 38 + 16 + s.size()));
  Str(b, "AIFCCOMM");
  Be32(b, 38);
  Be16(b, 1);
  Be32(b, 32);
  Be16(b, 16);
  const uint8_t rate[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};  // 44100
  b.insert(b.end(), rate, rate + 10);
  Str(b, "NONE");
  Str(b, "\x0enot compressed\x00");
  b.resize(b.size() - 0);
  while (b.size() < 12 + 8 + 38) b.push_back(0);
  Str(b, "SSND");
  Be32(b, static_cast<uint32_t>(8 + s.size()));
  Be32(b, 0);
  Be32(b, 0);
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

Bytes ShortHsn() {
  Bytes b;
  Str(b, "HSND");
  b.resize(48, 0);
  b[24] = 0x04;  // 1102 * 10 Hz
  b[25] = 0x4E;
  b[27] = 1;  // stereo
  b[31] = 8;
  Bytes s = Samples(80);
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

Bytes DvsmClock() {
  Bytes b;
  Str(b, "DVSM");
  b.push_back(0);
  b.push_back(0);
  Be16(b, 16 + 8 + 8);  // header with a foreign chunk and a clock chunk
  Be16(b, 3);           // rate code
  b.push_back(0);       // not packed
  b.push_back(2);       // 8-bit mono
  Be32(b, 1);
  Str(b, "ABCD");
  Be16(b, 8);
  Be16(b, 0);
  Str(b, "CLCK");
  Be16(b, 8);
  Le16(b, 1);
  Bytes s = Samples(100);
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

Bytes BasicFortune() {
  Bytes b(100, 0);
  const char* magic = "Fortune V01.00";
  for (int i = 0; magic[i]; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(magic[i]);
  b[74] = 0;  // 8-bit stereo
  b[75] = 0;
  b[84] = 0;
  b[85] = 0;
  b[86] = 0x56;
  b[87] = 0x22;  // 22050
  Bytes s = Samples(120);
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

// The starts of containers that no type reads, so that the fuzzer works on
// telling them from headerless data: each signature, then samples.
Bytes Foreign(const char* head, size_t length) {
  Bytes b(head, head + length);
  Bytes s = Samples(200);
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

// Four MPEG-1 layer III frames of 417 bytes.
Bytes MpegFrames() {
  Bytes b;
  for (int i = 0; i < 4; ++i) {
    Bytes f(417, 0x55);
    f[0] = 0xFF;
    f[1] = 0xFB;
    f[2] = 0x90;
    f[3] = 0x00;
    b.insert(b.end(), f.begin(), f.end());
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  struct Source {
    const char* name;
    Bytes bytes;
  };
  const Source sources[] = {
      {"wav16s", Wave(2, 16, 44100, 300, false)},
      {"wav8m", Wave(1, 8, 8000, 301, true)},
  };
  const Source extras[] = {
      {"aifc", Aifc()},      {"hsn48", ShortHsn()}, {"dvsm-clock", DvsmClock()}, {"fortune-basic", BasicFortune()},
      {"raw", Samples(333)},
      {"flac", Foreign("fLaC\0\0\0\x22", 8)},
      {"id3", Foreign("ID3\x04\0\0\0\0\0\x08", 10)},
      {"mpeg", MpegFrames()},
      {"ogg", Foreign("OggS\0\x02\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x01\x1e\x01vorbis", 35)},
      {"mp4", Foreign("\0\0\0\x18" "ftypM4A ", 12)},
      {"caf", Foreign("caff\0\x01\0\0", 8)},
      {"w64", Foreign("riff\x2e\x91\xcf\x11\xa5\xd6\x28\xdb\x04\xc1\0\0", 16)},
  };
  int written = 0;
  for (const Source& s : extras)
    if (fuzz::WriteAll(dir + "/" + s.name, s.bytes.data(), s.bytes.size())) ++written;
  for (const Source& s : sources) {
    const std::string in = dir + "/" + s.name + ".wav";
    if (!fuzz::WriteAll(in, s.bytes.data(), s.bytes.size())) return 1;
    ++written;
    for (int16_t typ = 0; typ < TYP_COUNT; ++typ) {
      for (int code : fuzz::ListCodes(typ)) {
        SampleSpec spec;
        if (GetInfo(in.c_str(), &spec) != RC_OK_IDENT) return 1;
        fuzz::Attach(&spec);
        ModParams none{};
        SampleSpec outspec{};
        outspec.Typ = typ;
        outspec.Fmt = fuzz::FormatOfListCode(code);
        outspec.Freq = spec.Freq;
        const std::string out =
            dir + "/" + s.name + "-" + CnvFuncs[typ]->Ext + "-" + std::to_string(typ) + "-" + std::to_string(code);
        const int16_t rc = Convert(in.c_str(), &spec, &none, out.c_str(), &outspec, nullptr);
        CleanUp(&spec, rc);
        if (rc != 0) {
          std::remove(out.c_str());
          return 1;
        }
        ++written;
      }
    }
  }
  std::printf("%d seed files in %s\n", written, dir.c_str());
  return 0;
}
