// The analysis pass: frame count and peaks, and the set-up of fade and
// normalisation for the export that follows.
#include "dsp/fade.h"
#include "dsp/peak.h"
#include "engine/engine.h"
#include "engine/streams.h"

int16_t Scan(const char* path, SampleSpec* spec, const ModParams* modpar, ProgressFn progress) {
  InFileH = std::fopen(path, "rb");
  if (!InFileH) return RC_NO_IMPORT;
  const ToStdFn toStd = spec->Typ >= 0 && spec->Typ < TYP_COUNT ? CnvFuncs[spec->Typ].ToStd : nullptr;
  if (!toStd) {
    std::fclose(InFileH);
    InFileH = nullptr;
    return RC_NO_IMPORT;
  }

  if (spec->Frames == 0) {
    spec->Remain = -1;
    std::clearerr(InFileH);
    fseeko(InFileH, spec->DataPos, SEEK_SET);
    for (;;) {
      const int32_t n = toStd(InFileH, spec, spec->Buf, spec->ReadSize);
      if (n == 0) break;
      if (progress && progress(n) != 0) return RC_SCAN_CANCELLED;
      spec->Frames += n / 4;
      FindMinMax(spec->Buf, n, spec);
    }
  }

  if (modpar->Fade) InitFade(modpar->FadeIn, modpar->FadeOut, spec);

  if (modpar->Norm && (modpar->LowPass != 0 || modpar->Fade)) {
    if (progress) progress(-1);
    InitNorm(0, 0);
    spec->Remain = -1;
    std::clearerr(InFileH);
    fseeko(InFileH, spec->DataPos, SEEK_SET);
    for (;;) {
      const int32_t n = toStd(InFileH, spec, spec->Buf, spec->ReadSize);
      if (n == 0) break;
      if (progress && progress(n) != 0) return RC_SCAN_CANCELLED;
      if (modpar->Fade) Fade(spec->Buf, n);
      ScanForNorm(spec->Buf, n);
    }
  } else if (modpar->Norm) {
    InitNorm(spec->Min, spec->Max);
  }

  std::fclose(InFileH);
  InFileH = nullptr;
  return 0;
}
