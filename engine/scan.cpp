// The analysis pass: frame count and peaks, and the set-up of fade and
// normalisation for the export that follows.
#include "base/modstate.h"
#include "dsp/fade.h"
#include "dsp/peak.h"
#include "engine/engine.h"

namespace {
// One run over the import's data from DataPos, each block as read handed to
// take(count) after the progress call. False when progress cancelled the run.
template <typename Take>
bool EachBlock(ToStdFn toStd, SampleSpec* spec, ProgressFn progress, Take take) {
  spec->Remain = -1;
  std::clearerr(InFileH);
  fseeko(InFileH, spec->DataPos, SEEK_SET);
  for (;;) {
    const int32_t n = toStd(InFileH, spec, spec->Buf, spec->ReadSize);
    if (n == 0) return true;
    if (progress && progress(n) != 0) return false;
    take(n);
  }
}
}  // namespace

int16_t Scan(const char* path, SampleSpec* spec, const ModParams* modpar, ProgressFn progress) {
  InFileH = std::fopen(path, "rb");
  if (!InFileH) return RC_NO_IMPORT;
  const ToStdFn toStd = spec->Typ >= 0 && spec->Typ < TYP_COUNT ? CnvFuncs[spec->Typ].ToStd : nullptr;
  if (!toStd) {
    std::fclose(InFileH);
    InFileH = nullptr;
    return RC_NO_IMPORT;
  }

  // Cancelled runs leave the stream open for CleanUp.
  if (spec->Frames == 0 && !EachBlock(toStd, spec, progress, [&](int32_t n) {
        spec->Frames += n / 4;
        FindMinMax(spec->Buf, n, spec);
      }))
    return RC_SCAN_CANCELLED;

  if (modpar->Fade) InitFade(modpar->FadeIn, modpar->FadeOut, spec);

  if (modpar->Norm && (modpar->LowPass != 0 || modpar->Fade)) {
    // The peak after the fade; the filter is not applied here, it only asks
    // for this run.
    if (progress) progress(-1);
    InitNorm(0, 0);
    if (!EachBlock(toStd, spec, progress, [&](int32_t n) {
          if (modpar->Fade) Fade(spec->Buf, n);
          ScanForNorm(spec->Buf, n);
        }))
      return RC_SCAN_CANCELLED;
  } else if (modpar->Norm) {
    InitNorm(spec->Min, spec->Max);
  }

  std::fclose(InFileH);
  InFileH = nullptr;
  return 0;
}
