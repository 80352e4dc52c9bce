// The analysis pass: frame count and peaks, and the set-up of fade and
// normalisation for the export that follows.
#include <cerrno>

#include "base/instream.h"
#include "base/modstate.h"
#include "dsp/fade.h"
#include "dsp/peak.h"
#include "engine/engine.h"

namespace {
// One run over the import's data from DataPos, each block as read handed to
// take(count) after the progress call. Returns 0, RC_SCAN_CANCELLED when
// progress cancelled the run, or RC_NO_IMPORT after a failed read, which is
// not the end of the data (the stream stays open for CleanUp).
template <typename Take>
int16_t EachBlock(ToStdFn toStd, SampleSpec* spec, Progress progress, Take take) {
  spec->Remain = -1;
  std::clearerr(InFileH);
  const auto failed = [] {
    const int seek = ImportFaultErrno();
    PassIoErrno = seek ? seek : errno ? errno : EIO;
    return RC_NO_IMPORT;
  };
  errno = 0;
  if (SeekImport(InFileH, spec->DataPos, SEEK_SET) != 0) return failed();
  const int32_t full = FullBlock(*spec);
  const int32_t block = spec->ReadSize < full ? spec->ReadSize : full;
  for (;;) {
    errno = 0;
    const int32_t n = toStd(InFileH, spec, spec->Buf, block);
    if (ImportFailed(InFileH)) return failed();
    if (n == 0) return 0;
    if (progress.fn && progress.fn(progress.ctx, n) != 0) return RC_SCAN_CANCELLED;
    take(n);
  }
}
}  // namespace

int16_t Scan(const char* path, SampleSpec* spec, const ModParams* modpar, Progress progress, OpenImportHook openIn) {
  PassIoErrno = 0;
  ClearImportFault();
  errno = 0;
  InFileH = openIn.fn ? openIn.fn(openIn.ctx, path) : std::fopen(path, "rb");
  if (!InFileH) {
    PassIoErrno = errno ? errno : EIO;
    return RC_NO_IMPORT;
  }
  const ToStdFn toStd = spec->Typ >= 0 && spec->Typ < TYP_COUNT ? CnvFuncs[spec->Typ]->ToStd : nullptr;
  if (!toStd) {
    std::fclose(InFileH);
    InFileH = nullptr;
    return RC_NO_IMPORT;
  }

  // Cancelled and failed runs leave the stream open for CleanUp; a count
  // that a read error cut short is forgotten.
  if (spec->Frames == 0) {
    const int16_t rc = EachBlock(toStd, spec, progress, [&](int32_t n) {
      spec->Frames += n / 4;
      FindMinMax(spec->Buf, n, spec);
    });
    if (rc != 0) {
      if (rc == RC_NO_IMPORT) spec->Frames = 0;
      return rc;
    }
  }

  if (modpar->Fade) InitFade(modpar->FadeIn, modpar->FadeOut, spec);

  if (modpar->Norm && (modpar->LowPass != LOWPASS_OFF || modpar->Fade)) {
    // The peak after the fade; the filter is not applied here, it only asks
    // for this run.
    if (progress.fn) progress.fn(progress.ctx, -1);
    InitNorm(0, 0);
    const int16_t rc = EachBlock(toStd, spec, progress, [&](int32_t n) {
      if (modpar->Fade) Fade(spec->Buf, n);
      ScanForNorm(spec->Buf, n);
    });
    if (rc != 0) return rc;
  } else if (modpar->Norm) {
    InitNorm(spec->Min, spec->Max);
  }

  std::fclose(InFileH);
  InFileH = nullptr;
  return 0;
}
