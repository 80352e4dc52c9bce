// Writes the seed corpus of fuzz_convert into the folder given: small valid
// files of every type in every export format it offers, made by our own
// engine from synthesised WAVE files, and a few header variants that no
// export of ours writes (AIFC, the short HSN header, a DVSM clock chunk, the
// basic FORTUNE table, WAVE with extra chunks), among them every wide
// encoding the WAVE, SND and AIFF readers narrow (24/32-bit, floating point,
// G.711, extensible, RF64, AIFC compression types, six channels).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Keeps only the low 16 bits of v, so callers can pass a wider value. Like the writers after it,
// it appends at the end of b: the order of calls is the order of bytes in the file.
void Le16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Le32(Bytes& b, uint32_t v) {
  Le16(b, v & 0xFFFF);
  Le16(b, v >> 16);
}
// High byte first: 0x1234 becomes 12 34, where Le16 gives 34 12.
void Be16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void Be32(Bytes& b, uint32_t v) {
  Be16(b, v >> 16);
  Be16(b, v & 0xFFFF);
}
// Stops at the first NUL and writes neither terminator nor length. Text with NULs inside needs
// another way in, as Foreign has.
void Str(Bytes& b, const char* s) {
  while (*s) b.push_back(static_cast<uint8_t>(*s++));
}

Bytes Wave(int channels, int bits, uint32_t rate, int frames, bool extraChunk) {
  Bytes data;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      // Channel c runs at c + 1 times the base frequency, so swapped or merged channels show. The
      // peak of 20000 fits 16 bits; divided by 256 it is 78, so 8-bit samples stay within 50..206
      // around the midpoint 128.
      const double v = std::sin(i * 0.07 * (c + 1)) * 20000.0;
      // Every width but 16 is written as unsigned 8-bit, so bits has to be 8 or 16 for the header
      // below to match the data.
      if (bits == 16)
        Le16(data, static_cast<uint16_t>(static_cast<int16_t>(v)));
      else
        data.push_back(static_cast<uint8_t>(128 + static_cast<int>(v / 256.0)));
    }
  Bytes b;
  Str(b, "RIFF");
  // The 36 are "WAVE" (4), the whole fmt chunk (24) and the data chunk's header (8). 300 stereo
  // 16-bit frames are 1200 bytes of data, giving 1236; the LIST chunk adds its 8-byte header and 4
  // bytes of content.
  Le32(b, static_cast<uint32_t>(36 + data.size() + (extraChunk ? 12 : 0)));
  Str(b, "WAVE");
  // Placed ahead of fmt, so a reader has to step over a chunk by its size before it knows the
  // format.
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

// A tone of signed bytes: the cast by way of int turns -100 into 0x9C. Aifc takes the same bytes
// as 16-bit samples, where they are merely some valid data.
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
  // Form type (4), COMM header and body (8 + 38), SSND header with offset and block size (16),
  // then the samples.
  Be32(b, static_cast<uint32_t>(4 + 8 + 38 + 16 + s.size()));
  Str(b, "AIFCCOMM");
  Be32(b, 38);
  Be16(b, 1);
  // 32 frames of one 16-bit channel are the 64 bytes of s; change both together.
  Be32(b, 32);
  Be16(b, 16);
  const uint8_t rate[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};  // 44100
  b.insert(b.end(), rate, rate + 10);
  Str(b, "NONE");
  // A counted string: 0x0E is 14, the length of the text. Str stops at the NUL, so 15 bytes go
  // out, and the loop below adds the one that fills COMM to its 38 bytes (file offset 58).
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

// The wide encodings of the seeds: how one sample is stored.
enum class Kind { Int, Float, Alaw, Ulaw };
// For Kind::Int, bits must lie between 1 and 8 * bytes, since Encode shifts by the difference.
// Floats and G.711 leave it 0, and WideWave then states the full container size instead.
struct Enc {
  Kind kind;
  int bytes;          // stored bytes of a sample
  int bits;           // significant bits of an integer (below 8 * bytes: low bits zero)
  bool bigEndian;
  bool offset;        // 1-byte integers offset-binary
};

// Emits the low bytes of v and drops the rest, which is why a sign-extended negative can be passed
// as it is. 0x123456 in 3 bytes gives 12 34 56 big-endian and 56 34 12 little-endian. bytes may be
// at most 8.
void Put(Bytes& b, uint64_t v, int bytes, bool bigEndian) {
  for (int i = 0; i < bytes; ++i) {
    const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
    b.push_back(static_cast<uint8_t>(v >> shift));
  }
}

// frames x channels samples: a tone per channel that runs into full scale at
// both ends, floats beyond +-1.0 and one NaN, every G.711 code in turn.
Bytes Encode(const Enc& e, int channels, int frames) {
  Bytes b;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const double v = std::sin(i * 0.21 * (c + 1)) * 1.15;
      switch (e.kind) {
        case Kind::Int: {
          // Full scale is 2^(bits-1), 8388608 for 24 bits. A double holds every 32-bit integer
          // exactly, so rounding and clamping lose nothing.
          const double top = std::ldexp(1.0, e.bits - 1);
          double q = std::floor(v * top + 0.5);
          // Two's complement reaches one step less upwards than downwards: at 24 bits a v of 1.1
          // rounds to 9227469 and is cut to 8388607, while the lower limit is -8388608.
          if (q > top - 1) q = top - 1;
          if (q < -top) q = -top;
          // Moves the significant bits to the top of the container: 20 bits in 3 bytes shift by 4,
          // so the maximum 0x7FFFF is stored as 0x7FFFF0. The cast to unsigned comes first so that
          // negative values shift as plain bits.
          uint64_t word = static_cast<uint64_t>(static_cast<int64_t>(q)) << (8 * e.bytes - e.bits);
          // Flipping the top bit turns two's complement into offset binary: -128 becomes 0x00, 0
          // becomes 0x80 and 127 becomes 0xFF.
          if (e.offset) word ^= uint64_t{1} << (8 * e.bytes - 1);
          Put(b, word, e.bytes, e.bigEndian);
          break;
        }
        case Kind::Float: {
          // The NaN sits in the fourth frame of the first channel, so a file needs more than three
          // frames to contain it.
          const double f = i == 3 && c == 0 ? std::nan("") : v;
          if (e.bytes == 4) {
            const float g = static_cast<float>(f);
            // The bit pattern goes through an integer so that Put decides the byte order, not the
            // machine this runs on.
            uint32_t w;
            std::memcpy(&w, &g, 4);
            Put(b, w, 4, e.bigEndian);
          } else {
            uint64_t w;
            std::memcpy(&w, &f, 8);
            Put(b, w, 8, e.bigEndian);
          }
          break;
        }
        default:
          // 37 is odd, so a channel repeats no code within 256 frames; kFrames of them give 41
          // different codes. The second channel starts at 101.
          b.push_back(static_cast<uint8_t>(i * 37 + c * 101));
      }
    }
  return b;
}

constexpr Enc kInt24Le{Kind::Int, 3, 24, false, false};
constexpr Enc kInt32Le{Kind::Int, 4, 32, false, false};
constexpr Enc kInt24Be{Kind::Int, 3, 24, true, false};
constexpr Enc kInt32Be{Kind::Int, 4, 32, true, false};
constexpr Enc kInt16Le{Kind::Int, 2, 16, false, false};
constexpr Enc kInt16Be{Kind::Int, 2, 16, true, false};
constexpr Enc kFloatLe{Kind::Float, 4, 0, false, false};
constexpr Enc kDoubleLe{Kind::Float, 8, 0, false, false};
constexpr Enc kFloatBe{Kind::Float, 4, 0, true, false};
constexpr Enc kDoubleBe{Kind::Float, 8, 0, true, false};
// Serves mu-law as well: Encode writes bare code bytes for both, and only the header says which
// law applies.
constexpr Enc kG711{Kind::Alaw, 1, 0, false, false};

// Both the data and the frame counts in the fact, ds64 and COMM chunks come from this constant, so
// they agree.
constexpr int kFrames = 41;

// The GUID of a WAVE_FORMAT_EXTENSIBLE sub-format: its tag, then the fixed tail.
void SubFormat(Bytes& b, uint32_t tag) {
  // The two tag bytes and the 14 of the tail make up the 16-byte GUID.
  Le16(b, tag);
  const uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  b.insert(b.end(), tail, tail + 14);
}

// The seed table fills this with designated initialisers, which must follow the order of
// declaration. subTag is read only when tag is 0xFFFE.
struct WaveForm {
  uint32_t tag;         // 1 PCM, 3 float, 6 A-law, 7 mu-law, 0xFFFE extensible
  uint32_t subTag = 0;  // of an extensible one
  int channels = 1;
  Enc enc = kInt24Le;
  bool rf64 = false;
};

// A WAVE (or RF64 with its ds64 chunk) of kFrames frames; a non-PCM tag gets
// the 18-byte fmt chunk and a fact chunk, as the common writers give them.
Bytes WideWave(const WaveForm& w) {
  const Bytes data = Encode(w.enc, w.channels, kFrames);
  const uint32_t frame = static_cast<uint32_t>(w.channels * w.enc.bytes);
  Bytes fmt;
  Le16(fmt, w.tag);
  Le16(fmt, static_cast<uint32_t>(w.channels));
  Le32(fmt, 48000);
  Le32(fmt, 48000 * frame);
  Le16(fmt, frame);
  Le16(fmt, static_cast<uint32_t>(8 * w.enc.bytes));
  if (w.tag == 0xFFFE) {
    // The extension's 22 bytes: valid bits (2), channel mask (4) and GUID (16). The fmt chunk
    // grows to 40 bytes.
    Le16(fmt, 22);
    // Valid bits may be fewer than the container's stated above: 20 here against 24 there for the
    // 20-in-24 seed.
    Le16(fmt, static_cast<uint32_t>(w.enc.bits ? w.enc.bits : 8 * w.enc.bytes));
    // Speaker mask: front centre for mono, front left and right for stereo, otherwise the lowest
    // bits, one per channel (six give 0x3F). The number of bits set has to equal the channel
    // count.
    Le32(fmt, w.channels == 1 ? 0x4 : w.channels == 2 ? 0x3 : (1u << w.channels) - 1);
    SubFormat(fmt, w.subTag);
  } else if (w.tag != 1) {
    Le16(fmt, 0);
  }
  Bytes body;
  if (w.rf64) {
    Str(body, "ds64");
    Le32(body, 28);
    // The size that the 32-bit RIFF field would hold, counted chunk by chunk. For 16-bit stereo: 4
    // + 36 for ds64 + 8 + 16 for fmt + 8 + 164 of data = 236. A chunk added to the RF64 form must
    // be added here too; fact is left out of it below.
    const uint64_t riff = 4 + 8 + 28 + 8 + fmt.size() + 8 + data.size();
    Le32(body, static_cast<uint32_t>(riff));
    Le32(body, 0);
    Le32(body, static_cast<uint32_t>(data.size()));
    Le32(body, 0);
    Le32(body, kFrames);
    Le32(body, 0);
    Le32(body, 0);  // no table
  }
  Str(body, "fmt ");
  Le32(body, static_cast<uint32_t>(fmt.size()));
  body.insert(body.end(), fmt.begin(), fmt.end());
  if (w.tag != 1 && !w.rf64) {
    Str(body, "fact");
    Le32(body, 4);
    Le32(body, kFrames);
  }
  Str(body, "data");
  // All ones in an RF64 file means that the real size stands in ds64.
  Le32(body, w.rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(data.size()));
  body.insert(body.end(), data.begin(), data.end());
  Bytes b;
  Str(b, w.rf64 ? "RF64" : "RIFF");
  Le32(b, w.rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(4 + body.size()));
  Str(b, "WAVE");
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// An SND file of kFrames frames in one of its encodings (4 24-bit, 5 32-bit,
// 6 float, 7 double, 27 A-law), with an annotation.
Bytes WideSnd(uint32_t encoding, const Enc& enc, int channels) {
  const Bytes data = Encode(enc, channels, kFrames);
  Bytes b;
  Str(b, ".snd");
  // Offset of the data: six 4-byte header fields, then 8 bytes of annotation ("seed" and four zero
  // bytes). A reader that assumes a 24-byte header would take the annotation for samples.
  Be32(b, 32);
  Be32(b, static_cast<uint32_t>(data.size()));
  // Nothing compares this number with enc; the caller has to pair them, as in 3 with kInt16Be for
  // the six-channel seed.
  Be32(b, encoding);
  Be32(b, 22050);
  Be32(b, static_cast<uint32_t>(channels));
  Str(b, "seed");
  Be32(b, 0);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// The 80-bit extended of a whole rate, as COMM holds it.
void Extended(Bytes& b, uint32_t rate) {
  // Shifts the leading one up to bit 31 and counts the exponent down with it. 44100 takes 16
  // shifts: mantissa 0xAC440000, exponent 15, stored as 16398 (0x400E), the same bytes Aifc spells
  // out. A rate of 0 has no leading one, so the loop would not end.
  int exp = 31;
  while (!(rate & 0x80000000u)) {
    rate <<= 1;
    --exp;
  }
  Be16(b, static_cast<uint32_t>(16383 + exp));
  Be32(b, rate);
  // The lower half of the 64-bit mantissa; a 32-bit whole number fits entirely in the upper half.
  Be32(b, 0);
}

// The table fills this by position, so keep the field order. sampleSize is independent of enc: the
// G.711 seeds state 16 or 8 there, though each sample is one byte.
struct AiffForm {
  const char* compression;  // nullptr: an AIFF; else an AIFC of this type
  int sampleSize;           // COMM's field
  int channels;
  Enc enc;
  bool sizesZero = false;   // FORM and SSND sizes of 0, as a writer to a pipe leaves them
};

Bytes WideAiff(const AiffForm& a) {
  const Bytes data = Encode(a.enc, a.channels, kFrames);
  Bytes comm;
  Be16(comm, static_cast<uint32_t>(a.channels));
  Be32(comm, kFrames);
  Be16(comm, static_cast<uint32_t>(a.sampleSize));
  Extended(comm, 44100);
  if (a.compression) {
    Str(comm, a.compression);
    // A count of zero and a pad byte, which keeps COMM even at 24 bytes.
    comm.push_back(0);  // empty name
    comm.push_back(0);
  }
  Bytes b;
  Str(b, "FORM");
  // Form type, the FVER chunk of an AIFC (12), COMM with its header, SSND's header with offset and
  // block size (16), data. For A-law stereo: 4 + 12 + 8 + 24 + 16 + 82 = 146.
  const size_t form = 4 + (a.compression ? 12 : 0) + 8 + comm.size() + 16 + data.size();
  Be32(b, a.sizesZero ? 0 : static_cast<uint32_t>(form));
  Str(b, a.compression ? "AIFC" : "AIFF");
  if (a.compression) {
    Str(b, "FVER");
    Be32(b, 4);
    Be32(b, 0xA2805140u);
  }
  Str(b, "COMM");
  Be32(b, static_cast<uint32_t>(comm.size()));
  b.insert(b.end(), comm.begin(), comm.end());
  Str(b, "SSND");
  // With sizesZero neither FORM nor SSND tells a length, but COMM still gives the frame count.
  Be32(b, a.sizesZero ? 0 : static_cast<uint32_t>(8 + data.size()));
  Be32(b, 0);
  Be32(b, 0);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes ShortHsn() {
  Bytes b;
  Str(b, "HSND");
  // Keeps the signature and zeroes the rest of a 48-byte header, so the fields can be set by
  // offset and the samples start at 48.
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
  // The foreign chunk's length of 8 includes its own tag and length field, and a reader must skip
  // by it to reach CLCK. Both chunks count in the header length of 32 above.
  Str(b, "ABCD");
  Be16(b, 8);
  Be16(b, 0);
  Str(b, "CLCK");
  Be16(b, 8);
  // Low byte first, unlike the other two-byte fields of this header.
  Le16(b, 1);
  Bytes s = Samples(100);
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

Bytes BasicFortune() {
  Bytes b(100, 0);
  const char* magic = "Fortune V01.00";
  // Overwrites the start of the 100 zero bytes; Str would append behind them and shift the
  // samples.
  for (int i = 0; magic[i]; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(magic[i]);
  b[74] = 0;  // 8-bit stereo
  b[75] = 0;
  // Offsets 84 to 87 hold the rate high byte first: 00 00 56 22 is 0x5622, or 22050.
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
  // The length is passed because signatures contain NULs; it must not exceed the literal's own
  // size.
  Bytes b(head, head + length);
  Bytes s = Samples(200);
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

// Four MPEG-1 layer III frames of 417 bytes.
Bytes MpegFrames() {
  Bytes b;
  for (int i = 0; i < 4; ++i) {
    // The header set below says 128 kbit/s at 44100 Hz without padding: 144 * 128000 / 44100 is
    // 417 rounded down, so each next header stands where the previous one predicts it. The filler
    // 0x55 cannot pass for the sync byte 0xFF.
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
  // These two also go through the engine into every type and format; the extras are only written
  // as they are.
  const Source sources[] = {
      {"wav16s", Wave(2, 16, 44100, 300, false)},
      {"wav8m", Wave(1, 8, 8000, 301, true)},
  };
  // Some literals are split in two because a hex escape takes in every hex digit that follows:
  // unsplit, the f of "ftyp" would join \x18.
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
      {"wav-pcm24-m", WideWave({.tag = 1, .channels = 1, .enc = kInt24Le})},
      {"wav-pcm24-s", WideWave({.tag = 1, .channels = 2, .enc = kInt24Le})},
      {"wav-pcm32-m", WideWave({.tag = 1, .channels = 1, .enc = kInt32Le})},
      {"wav-pcm32-s", WideWave({.tag = 1, .channels = 2, .enc = kInt32Le})},
      {"wav-float-m", WideWave({.tag = 3, .channels = 1, .enc = kFloatLe})},
      {"wav-float-s", WideWave({.tag = 3, .channels = 2, .enc = kFloatLe})},
      {"wav-double-m", WideWave({.tag = 3, .channels = 1, .enc = kDoubleLe})},
      {"wav-double-s", WideWave({.tag = 3, .channels = 2, .enc = kDoubleLe})},
      {"wav-alaw-m", WideWave({.tag = 6, .channels = 1, .enc = kG711})},
      {"wav-alaw-s", WideWave({.tag = 6, .channels = 2, .enc = kG711})},
      {"wav-ulaw-m", WideWave({.tag = 7, .channels = 1, .enc = kG711})},
      {"wav-ulaw-s", WideWave({.tag = 7, .channels = 2, .enc = kG711})},
      {"wav-ext-pcm8-m", WideWave({.tag = 0xFFFE, .subTag = 1, .channels = 1, .enc = {Kind::Int, 1, 8, false, true}})},
      {"wav-ext-pcm16-s", WideWave({.tag = 0xFFFE, .subTag = 1, .channels = 2, .enc = kInt16Le})},
      {"wav-ext-pcm24-m", WideWave({.tag = 0xFFFE, .subTag = 1, .channels = 1, .enc = kInt24Le})},
      {"wav-ext-pcm24-s", WideWave({.tag = 0xFFFE, .subTag = 1, .channels = 2, .enc = kInt24Le})},
      {"wav-ext-pcm32-s", WideWave({.tag = 0xFFFE, .subTag = 1, .channels = 2, .enc = kInt32Le})},
      {"wav-ext-20in24-s", WideWave({.tag = 0xFFFE, .subTag = 1, .channels = 2, .enc = {Kind::Int, 3, 20, false, false}})},
      {"wav-ext-24in32-m", WideWave({.tag = 0xFFFE, .subTag = 1, .channels = 1, .enc = {Kind::Int, 4, 24, false, false}})},
      {"wav-ext-float-s", WideWave({.tag = 0xFFFE, .subTag = 3, .channels = 2, .enc = kFloatLe})},
      {"wav-ext-double-m", WideWave({.tag = 0xFFFE, .subTag = 3, .channels = 1, .enc = kDoubleLe})},
      {"wav-rf64-16-s", WideWave({.tag = 1, .channels = 2, .enc = kInt16Le, .rf64 = true})},
      {"wav-rf64-24-m", WideWave({.tag = 1, .channels = 1, .enc = kInt24Le, .rf64 = true})},
      {"wav-6ch-16", WideWave({.tag = 1, .channels = 6, .enc = kInt16Le})},
      {"wav-ext-6ch-24", WideWave({.tag = 0xFFFE, .subTag = 1, .channels = 6, .enc = kInt24Le})},
      {"wav-ext-4ch-float", WideWave({.tag = 0xFFFE, .subTag = 3, .channels = 4, .enc = kFloatLe})},
      {"snd-24-m", WideSnd(4, kInt24Be, 1)},
      {"snd-24-s", WideSnd(4, kInt24Be, 2)},
      {"snd-32-m", WideSnd(5, kInt32Be, 1)},
      {"snd-32-s", WideSnd(5, kInt32Be, 2)},
      {"snd-float-m", WideSnd(6, kFloatBe, 1)},
      {"snd-float-s", WideSnd(6, kFloatBe, 2)},
      {"snd-double-m", WideSnd(7, kDoubleBe, 1)},
      {"snd-double-s", WideSnd(7, kDoubleBe, 2)},
      {"snd-alaw-m", WideSnd(27, kG711, 1)},
      {"snd-alaw-s", WideSnd(27, kG711, 2)},
      {"snd-6ch-16", WideSnd(3, kInt16Be, 6)},
      {"aiff-24-m", WideAiff({nullptr, 24, 1, kInt24Be})},
      {"aiff-24-s", WideAiff({nullptr, 24, 2, kInt24Be})},
      {"aiff-20-s", WideAiff({nullptr, 20, 2, {Kind::Int, 3, 20, true, false}})},
      {"aiff-32-m", WideAiff({nullptr, 32, 1, kInt32Be})},
      {"aiff-6ch-16", WideAiff({nullptr, 16, 6, kInt16Be})},
      {"aiff-sizes0", WideAiff({nullptr, 16, 2, kInt16Be, true})},
      {"aifc-none-24-s", WideAiff({"NONE", 24, 2, kInt24Be})},
      {"aifc-twos-16-m", WideAiff({"twos", 16, 1, kInt16Be})},
      {"aifc-sowt-16-m", WideAiff({"sowt", 16, 1, kInt16Le})},
      {"aifc-sowt-16-s", WideAiff({"sowt", 16, 2, kInt16Le})},
      {"aifc-sowt-24-s", WideAiff({"sowt", 24, 2, kInt24Le})},
      {"aifc-sowt-32-m", WideAiff({"sowt", 32, 1, kInt32Le})},
      {"aifc-in24-s", WideAiff({"in24", 24, 2, kInt24Be})},
      {"aifc-in32-m", WideAiff({"in32", 32, 1, kInt32Be})},
      {"aifc-23ni-s", WideAiff({"23ni", 24, 2, kInt24Le})},
      {"aifc-fl32-s", WideAiff({"fl32", 32, 2, kFloatBe})},
      {"aifc-FL32-m", WideAiff({"FL32", 32, 1, kFloatBe})},
      {"aifc-fl64-m", WideAiff({"fl64", 64, 1, kDoubleBe})},
      {"aifc-FL64-s", WideAiff({"FL64", 64, 2, kDoubleBe})},
      {"aifc-alaw-s", WideAiff({"alaw", 16, 2, kG711})},
      {"aifc-ALAW-m", WideAiff({"ALAW", 8, 1, kG711})},
      {"aifc-ulaw-m", WideAiff({"ulaw", 16, 1, kG711})},
      {"aifc-ULAW-s", WideAiff({"ULAW", 8, 2, kG711})},
      {"aifc-sowt-sizes0", WideAiff({"sowt", 16, 2, kInt16Le, true})},
      {"aifc-6ch-fl32", WideAiff({"fl32", 32, 6, kFloatBe})},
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
        // Identified afresh for each export, so none starts from a description that the previous
        // Convert or CleanUp has touched. Attach has to follow, as a new description needs its
        // buffer again.
        if (GetInfo(in.c_str(), &spec) != RC_OK_IDENT) return 1;
        fuzz::Attach(&spec);
        ModParams none{};
        SampleSpec outspec{};
        outspec.Typ = typ;
        // The list codes for µ-law and Deltapack are not format codes themselves and need this
        // translation; PCM codes pass through unchanged.
        outspec.Fmt = fuzz::FormatOfListCode(code);
        outspec.Freq = spec.Freq;
        // Type and list code in the name keep exports apart even where two types share an
        // extension.
        const std::string out =
            dir + "/" + s.name + "-" + CnvFuncs[typ]->Ext + "-" + std::to_string(typ) + "-" + std::to_string(code);
        const int16_t rc = Convert(in.c_str(), &spec, &none, out.c_str(), &outspec, nullptr);
        // Runs before rc is looked at, so a failed conversion is cleaned up as well.
        CleanUp(&spec, rc);
        if (rc != 0) {
          // Leaves no partial export behind in the corpus before giving up.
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
