// What each export type's header can describe, checked before a pass, and
// how much sample data an import really holds.
#include <sys/stat.h>

#include <climits>

#include "base/instream.h"
#include "base/refusal.h"
#include "dsp/freqconv.h"
#include "engine/engine.h"
#include "formats/fromstd.h"

namespace {
bool ValidType(int16_t typ) { return typ >= 0 && typ < TYP_COUNT; }

// Frames a pass over the import delivers at least, as far as they are known
// before it: the analysis counted them, or PCM data of a known length. -1
// unknown (Deltapack blocks).
int64_t KnownFrames(const char* inpath, const SampleSpec& spec, OpenImportHook openIn) {
  if (spec.Frames > 0) return spec.Frames;
  if ((spec.Fmt & FMT_DELTA) || spec.ExpFac <= 0) return -1;
  const int64_t bytes = DataAvailable(inpath, spec, openIn);
  return bytes < 0 ? -1 : StdBytesOf(spec, bytes) / 4;
}

// Frames a rate conversion gives at least for frames in: each full block
// gives exactly OutBlock bytes; the last, shorter one is not counted. A
// conversion the steps cannot express passes every frame unchanged.
int64_t ConvertedFrames(int64_t frames, const SampleSpec& spec, int32_t newFreq) {
  SampleSpec probe = spec;
  if (probe.BufSize <= 0) probe.BufSize = BUF_SIZE;
  probe.ReadSize = probe.OutBlock = FullBlock(probe);
  InitFreq(newFreq, &probe);
  const int64_t blockIn = probe.ReadSize / 4, blockOut = probe.OutBlock / 4;
  FinishFreq(&probe);
  if (blockIn <= 0 || blockIn == blockOut) return frames;
  return frames / blockIn * blockOut;
}
}  // namespace

int64_t DataAvailable(const char* path, const SampleSpec& spec, OpenImportHook openIn) {
  struct stat st;
  if (openIn.fn) {
    FILE* file = openIn.fn(openIn.ctx, path);
    if (!file) return -1;
    const int fd = InStreamFd(file);
    const bool known = fd >= 0 && ::fstat(fd, &st) == 0;
    std::fclose(file);
    if (!known) return -1;
  } else if (::stat(path, &st) != 0) {
    return -1;
  }
  int64_t bytes = static_cast<int64_t>(st.st_size) - spec.DataPos;
  if (bytes < 0) bytes = 0;
  if (ValidType(spec.Typ) && CnvFuncs[spec.Typ]->StopsAtDataLen && spec.DataLen < bytes) bytes = spec.DataLen;
  return bytes;
}

int32_t LargestRate(const SampleSpec& out) {
  const MaxRateFn largest = ValidType(out.Typ) ? CnvFuncs[out.Typ]->MaxRate : nullptr;
  return largest ? largest(out) : INT32_MAX;
}

int64_t LargestData(const SampleSpec& in, const SampleSpec& out) {
  const MaxDataFn largest = ValidType(out.Typ) ? CnvFuncs[out.Typ]->MaxData : nullptr;
  return largest ? largest(in, out) : -1;
}

int16_t CheckExport(const char* inpath, const SampleSpec* spec, const ModParams* modpar, const SampleSpec* outspec,
                    OpenImportHook openIn) {
  ClearRefusal();
  const int16_t typ = outspec->Typ;
  if (!ValidType(typ) || !ValidType(spec->Typ)) return 0;
  const int32_t largest = LargestRate(*outspec);
  if (outspec->Freq > largest)
    return Explain(RC_WRONG_FREQ, "%s header holds rates up to %d Hz, not %d Hz", CnvFuncs[typ]->Header, largest,
                   outspec->Freq);

  const int64_t limit = LargestData(*spec, *outspec);
  if (limit < 0) return 0;
  const uint16_t fmt = outspec->Fmt;
  int64_t frames = KnownFrames(inpath, *spec, openIn);
  if (frames < 0) return 0;
  if (modpar->FreqCnv) frames = ConvertedFrames(frames, *spec, modpar->NewFreq);
  const int64_t bytes = frames * ((fmt & FMT_STEREO) ? 2 : 1) * BytesPerSample(fmt);
  if (bytes > limit) return TooMuchData(RC_WRITE_FAILED, CnvFuncs[typ]->Header);
  return 0;
}
