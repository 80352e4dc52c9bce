// An arbitrary file through identification and, when it is recognised,
// through the analysis and an export into every file type, each with one of
// the export formats its list offers and one of the option sets (rotating
// with the input), as the front ends drive the engine.
//
// Beyond the sanitizers it checks what must hold for any input:
// - identification of an openable file gives 1 or 2;
// - analysis and export of a recognised file succeed on a working disk;
// - the export pass delivers exactly the frames that the analysis counted;
// - an export (but Raw) is identified again as its own type;
// - a rate conversion by a factor of two or more changes the frame count;
// - the same export made twice gives the same bytes.
#include <cstring>

#include "base/modstate.h"
#include "base/refusal.h"
#include "fuzz/harness.h"

namespace {

int64_t Delivered = 0;
int16_t CountFrames(void* /*ctx*/, int32_t n) {
  if (n > 0) Delivered += n / 4;
  return 0;
}

std::vector<uint8_t> Slurp(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
  std::fclose(f);
  return out;
}

[[noreturn]] void Fail(const char* what, int code) {
  std::fprintf(stderr, "fuzz_convert: %s (%d)\n", what, code);
  std::abort();
}

int16_t Export(const std::string& in, SampleSpec* spec, const ModParams& m, const std::string& out, int16_t typ,
               uint16_t fmt) {
  SampleSpec outspec{};
  outspec.Typ = typ;
  outspec.Fmt = fmt;
  outspec.Freq = m.FreqCnv ? m.NewFreq : spec->Freq;
  Delivered = 0;
  int16_t rc = Convert(in.c_str(), spec, &m, out.c_str(), &outspec, CountFrames);
  CleanUp(spec, rc);
  return rc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in = fuzz::TempDir() + "/in";
  const std::string out = fuzz::TempDir() + "/out";
  const std::string again = fuzz::TempDir() + "/again";
  if (!fuzz::WriteAll(in, data, size)) Fail("cannot write the input", 0);
  const uint32_t h = fuzz::Hash(data, size);
  // Imports of many channels refused, mixed to mono or to stereo.
  ImportMixdown = static_cast<uint8_t>((h >> 13) % 3);

  SampleSpec spec;
  const int16_t ident = GetInfo(in.c_str(), &spec);
  // Code 0 only for a container that no type reads, which is named.
  const bool foreign = ident == RC_UNKNOWN_TYPE && *RefusalReason();
  if (ident != RC_OK_IDENT && ident != RC_UNSUPPORTED && !foreign) Fail("identification", ident);
  if (ident != RC_OK_IDENT) return 0;
  if (spec.Typ == TYP_RAW) {
    const std::vector<int> raw = fuzz::ListCodes(TYP_RAW);
    static const int32_t kRates[4] = {8195, 44100, 1, 2000000};
    fuzz::SetRawFormat(&spec, fuzz::FormatOfListCode(raw[h % raw.size()]), kRates[(h >> 5) % 4]);
  }
  fuzz::Attach(&spec);

  // The analysis after the import counts the frames.
  ModParams none = fuzz::Options(0, spec.Freq);
  none.Mode = MODE_INFO_SCAN;
  Delivered = 0;
  int16_t rc = Scan(in.c_str(), &spec, &none, CountFrames);
  if (rc != 0) Fail("analysis", rc);
  if (Delivered != spec.Frames) Fail("analysis counted other frames than it was given", 0);
  const int64_t frames = spec.Frames;

  const int16_t twice = static_cast<int16_t>(h % TYP_COUNT);
  for (int16_t typ = 0; typ < TYP_COUNT; ++typ) {
    const std::vector<int> codes = fuzz::ListCodes(typ);
    const uint32_t pick = (h >> 8) + static_cast<uint32_t>(typ);
    // One choice in a few keeps the import's format, as the dialog allows.
    const uint16_t fmt =
        pick % (codes.size() + 1) == codes.size() ? spec.Fmt : fuzz::FormatOfListCode(codes[pick % codes.size()]);
    const ModParams m =
        fuzz::Options(static_cast<int>((h / 7 + static_cast<uint32_t>(typ)) % fuzz::kOptionSets), spec.Freq);
    if (m.Norm || m.Fade) {
      ModParams before = m;
      before.Mode = MODE_EXPORT_SCAN;
      rc = Scan(in.c_str(), &spec, &before, fuzz::NoProgress);
      if (rc != 0) Fail("analysis before an export", rc);
    }
    rc = Export(in, &spec, m, out, typ, fmt);
    // A rate that the export type's header cannot hold is refused before the pass.
    SampleSpec asked{};
    asked.Typ = typ;
    asked.Fmt = fmt;
    asked.Freq = m.FreqCnv ? m.NewFreq : spec.Freq;
    if (rc == RC_WRONG_FREQ && asked.Freq > LargestRate(asked)) continue;
    if (rc != 0) Fail("export", rc);
    if (Delivered != frames) Fail("export read other frames than the analysis counted", typ);
    // A wide file frame larger than a standard one reads blocks of fewer frames.
    if (spec.ReadSize != FullBlock(spec)) Fail("read size not restored after the export", typ);
    // A rate lowered to half or less gives fewer frames, one raised to
    // twice or more gives more.
    const bool lowered = m.FreqCnv && m.NewFreq > 0 && 2LL * m.NewFreq <= spec.Freq;
    const bool raised = m.FreqCnv && spec.Freq > 0 && m.NewFreq >= 2LL * spec.Freq;
    const int64_t written = WrittenFrames();
    if ((lowered || raised) && frames >= 16 && (lowered ? written >= frames : written <= frames))
      Fail("a rate conversion kept the frame count", typ);

    SampleSpec back;
    // Raw data may look like anything.
    const int16_t readBack = typ == TYP_RAW ? RC_OK_IDENT : GetInfo(out.c_str(), &back);
    if (typ == TYP_RAW) back.Typ = TYP_RAW;
    const int16_t expected = typ == TYP_CUBASE ? TYP_AIFF : typ;
    if (readBack != RC_OK_IDENT || back.Typ != expected) {
      // A rate no file of that type can state (negative, past the field)
      // may make our own export unreadable, and a WAVE file whose data
      // chunk is empty is refused like one without it; anything else is a
      // fault.
      const bool oddRate = m.FreqCnv ? m.NewFreq <= 0 : (spec.Freq <= 0);
      const bool emptyWave = typ == TYP_WAVE && Slurp(out).size() == 44;
      if (!oddRate && !emptyWave) Fail("export not identified as its own type", typ);
    }

    if (typ == twice) {
      if (m.Norm || m.Fade) {
        ModParams before = m;
        before.Mode = MODE_EXPORT_SCAN;
        if (Scan(in.c_str(), &spec, &before, fuzz::NoProgress) != 0) Fail("second analysis", typ);
      }
      rc = Export(in, &spec, m, again, typ, fmt);
      if (rc != 0) Fail("second export", rc);
      if (Slurp(out) != Slurp(again)) Fail("the same export twice gave different bytes", typ);
    }
  }
  return 0;
}
