// The modification steps of an export, in their fixed order.
#include "engine/modsteps.h"

#include "codecs/dither.h"
#include "dsp/fade.h"
#include "dsp/freqconv.h"
#include "dsp/lowpass.h"
#include "dsp/peak.h"

namespace {
constexpr RateStep kInterpolation{InitFreq, FreqConv, nullptr, FinishFreq};
// The pointer is kept, not the struct copied, so a chosen step must outlive its use. Changing it
// between PrepareModSteps and EndModSteps would hand Finish a conversion that another step's Init
// set up.
const RateStep* Rate = &kInterpolation;
}  // namespace

void UseRateStep(const RateStep* step) { Rate = step ? step : &kInterpolation; }

void PrepareModSteps(SampleSpec* spec, const ModParams* modpar) {
  RestartDither();
  if (modpar->FreqCnv) Rate->Init(modpar->NewFreq, spec);
  if (modpar->Fade) InitFade(modpar->FadeIn, modpar->FadeOut, spec);
  // This filter sees samples still at the import's rate; the one after the conversion is set up
  // for NewFreq.
  if (modpar->LowPass == LOWPASS_BEFORE) InitTP(modpar->LowPassFreq, spec->Freq);
  if (modpar->LowPass == LOWPASS_AFTER) InitTP(modpar->LowPassFreq, modpar->NewFreq);
}

bool ModStepsRunBeside(const SampleSpec* spec, const ModParams* modpar) {
  // The block length the filter will meet: ReadSize ahead of the conversion, OutBlock behind it.
  if (modpar->LowPass == LOWPASS_BEFORE) return TPFilterRunsBeside(spec->ReadSize);
  if (modpar->LowPass == LOWPASS_AFTER) return TPFilterRunsBeside(spec->OutBlock);
  return false;
}

bool ModStepsTakeRuns(const ModParams* modpar) { return modpar->LowPass == LOWPASS_BEFORE && !modpar->FreqCnv; }

int32_t StepsBeforeFilter(const ModParams* modpar, int16_t* buf, int32_t n) {
  if (modpar->Fade) Fade(buf, n);
  // With the filter last, normalisation and conversion must be done here; otherwise
  // StepsAfterFilter does them.
  if (modpar->LowPass == LOWPASS_AFTER) {
    if (modpar->Norm) Norm(buf, n);
    if (modpar->FreqCnv) n = Rate->Conv(buf, n);
  }
  return n;
}

void StartFilterStep(const ModParams* modpar, int16_t* buf, int32_t n) {
  if (modpar->LowPass != LOWPASS_OFF) TPFilterStartBeside(buf, n);
}

void EndFilterStep() { TPFilterEnd(); }

int32_t StepsAfterFilter(const ModParams* modpar, int16_t* buf, int32_t n) {
  // Both steps already ran in StepsBeforeFilter; a second run would scale and convert the block
  // twice.
  if (modpar->LowPass == LOWPASS_AFTER) return n;
  if (modpar->Norm) Norm(buf, n);
  if (modpar->FreqCnv) n = Rate->Conv(buf, n);
  return n;
}

int32_t ApplyModSteps(const ModParams* modpar, int16_t* buf, int32_t n) {
  if (modpar->Fade) Fade(buf, n);
  if (modpar->LowPass == LOWPASS_BEFORE) TPFilter(buf, n);
  if (modpar->Norm) Norm(buf, n);
  // The count changes here, so the filter below must get the new n.
  if (modpar->FreqCnv) n = Rate->Conv(buf, n);
  if (modpar->LowPass == LOWPASS_AFTER) TPFilter(buf, n);
  return n;
}

int32_t DrainModSteps(SampleSpec* spec, const ModParams* modpar) {
  if (!modpar->FreqCnv || !Rate->Drain) return 0;
  const int32_t n = Rate->Drain(spec->Buf);
  // Drained samples were faded and normalised before they entered the conversion, so only this
  // filter is left.
  if (n > 0 && modpar->LowPass == LOWPASS_AFTER) TPFilter(spec->Buf, n);
  return n;
}

// Only a pass that converted the rate restores ReadSize: the conversion keeps
// the size of the last pass that prepared one.
void EndModSteps(SampleSpec* spec, const ModParams* modpar) {
  // Called whatever the settings, since a failed pass may leave a started stretch unfinished.
  TPFilterEnd();
  if (modpar->FreqCnv) Rate->Finish(spec);
}
