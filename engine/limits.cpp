// What each export type's header can describe, checked before a pass.
#include <sys/stat.h>

#include <climits>

#include "base/refusal.h"
#include "engine/engine.h"
#include "formats/aiff.h"
#include "formats/avr.h"
#include "formats/fosm.h"
#include "formats/fromstd.h"
#include "formats/hsn.h"
#include "formats/snd.h"
#include "formats/wav.h"

namespace {
// "a WAVE header", "an HSN header": the article with the type's name.
constexpr const char* kHeaderNames[TYP_COUNT] = {"an AIFF", "an AIFF-Cubase", "an AVR", "a DVSM", "a FORTUNE",
                                                 "an HSN",  "an SND",         "a WAVE", "a Raw"};

bool ValidType(int16_t typ) { return typ >= 0 && typ < TYP_COUNT; }

// Frames a pass over the import delivers, as far as they are known before
// it: the analysis counted them, or PCM data of a known length. -1 unknown.
int64_t KnownFrames(const char* inpath, const SampleSpec& spec) {
  if (spec.Frames > 0) return spec.Frames;
  if ((spec.Fmt & FMT_DELTA) || spec.ExpFac <= 0) return -1;
  struct stat st;
  if (::stat(inpath, &st) != 0) return -1;
  int64_t bytes = static_cast<int64_t>(st.st_size) - spec.DataPos;
  if (bytes < 0) bytes = 0;
  // These two read no further than the length their header states.
  if ((spec.Typ == TYP_WAVE || spec.Typ == TYP_AIFF) && spec.DataLen < bytes) bytes = spec.DataLen;
  return bytes * spec.ExpFac / 4;
}
}  // namespace

int32_t LargestRate(int16_t typ) {
  switch (typ) {
    case TYP_AVR: return AvrHeader::MaxRate;
    case TYP_HSN: return HsnHeader::MaxRate;
    case TYP_WAVE: return WavHeader::MaxRate;
    default: return INT32_MAX;
  }
}

int64_t LargestData(const SampleSpec& in, const SampleSpec& out) {
  switch (out.Typ) {
    case TYP_AIFF: return AiffHeader::MaxData;
    case TYP_CUBASE: return AiffHeader::MaxData - AiffHeader::CubaseAlign;
    case TYP_AVR: return AvrHeader::MaxSamples * ((out.Fmt & FMT_16BIT) ? 2 : 1);
    case TYP_FORTUNE: return FosmHeader::MaxData / (in.ExpFac > 1 ? in.ExpFac : 1);
    case TYP_HSN: return HsnHeader::MaxData;
    case TYP_SND: return SndHeader::MaxData;
    case TYP_WAVE: return WavHeader::MaxData;
    default: return -1;
  }
}

int16_t CheckExport(const char* inpath, const SampleSpec* spec, const ModParams* modpar,
                    const SampleSpec* outspec) {
  ClearRefusal();
  const int16_t typ = outspec->Typ;
  if (!ValidType(typ) || !ValidType(spec->Typ)) return 0;
  if (outspec->Freq > LargestRate(typ))
    return Explain(RC_WRONG_FREQ, "%s header holds rates up to %d Hz, not %d Hz", kHeaderNames[typ],
                   LargestRate(typ), outspec->Freq);

  const int64_t limit = LargestData(*spec, *outspec);
  if (limit < 0) return 0;
  // A rate conversion's output length is only known once it ran; the
  // handler's Finish checks it then.
  if (modpar->FreqCnv && modpar->NewFreq != spec->Freq) return 0;
  const uint16_t fmt = outspec->Fmt;
  // Deltapack blocks (FORTUNE) have a length of their own.
  if ((fmt & FMT_DELTA) && typ == TYP_FORTUNE) return 0;
  const int64_t frames = KnownFrames(inpath, *spec);
  if (frames < 0) return 0;
  // Every type narrows µ-law and Deltapack codes to one byte a sample.
  const int64_t bytesPerSample = (fmt & FMT_16BIT) && !(fmt & (FMT_MULAW | FMT_DELTA)) ? 2 : 1;
  const int64_t bytes = frames * ((fmt & FMT_STEREO) ? 2 : 1) * bytesPerSample;
  if (bytes > limit) return TooMuchData(RC_WRITE_FAILED, kHeaderNames[typ]);
  return 0;
}
