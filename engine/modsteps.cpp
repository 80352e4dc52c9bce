// The modification steps of an export, in their fixed order.
#include "engine/modsteps.h"

#include "dsp/fade.h"
#include "dsp/freqconv.h"
#include "dsp/lowpass.h"
#include "dsp/peak.h"

void PrepareModSteps(SampleSpec* spec, const ModParams* modpar) {
  if (modpar->FreqCnv) InitFreq(modpar->NewFreq, spec);
  if (modpar->Fade) InitFade(modpar->FadeIn, modpar->FadeOut, spec);
  if (modpar->LowPass == LOWPASS_BEFORE) InitTP(modpar->LowPassFreq, spec->Freq);
  if (modpar->LowPass == LOWPASS_AFTER) InitTP(modpar->LowPassFreq, modpar->NewFreq);
}

int32_t ApplyModSteps(SampleSpec* spec, const ModParams* modpar, int32_t n) {
  int16_t* buf = spec->Buf;
  if (modpar->Fade) Fade(buf, n);
  if (modpar->LowPass == LOWPASS_BEFORE) TPFilter(buf, n);
  if (modpar->Norm) Norm(buf, n);
  if (modpar->FreqCnv) n = FreqConv(buf, n);
  if (modpar->LowPass == LOWPASS_AFTER) TPFilter(buf, n);
  return n;
}

// Only a pass that converted the rate restores ReadSize: the conversion keeps
// the size of the last pass that prepared one.
void EndModSteps(SampleSpec* spec, const ModParams* modpar) {
  if (modpar->FreqCnv) FinishFreq(spec);
}
