// Band-limited rate conversion through libsoxr. The library is opened on the
// first conversion that asks for it, so that the many short conversions
// without it do not pay for loading it.
#include "dsp/hqrate.h"

#include <dlfcn.h>
#include <soxr.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {
struct SoxrApi {
  decltype(&soxr_create) create = nullptr;
  decltype(&soxr_process) process = nullptr;
  decltype(&soxr_delete) destroy = nullptr;
  decltype(&soxr_io_spec) ioSpec = nullptr;
  decltype(&soxr_quality_spec) qualitySpec = nullptr;
};
SoxrApi Api;
bool Loaded = false;

HqRecipe Recipe = HQ_HIGH;

soxr_t Rs = nullptr;
bool Active = false;
bool Flushed = false;
int32_t BufBytes = 0;     // the buffer's capacity, ReadSize at InitHqRate; 0 before it
int32_t BufFrames = 0;    // the same in frames
int32_t BlockFrames = 0;  // frames of every full output block
int32_t NewRate = 0, OldRate = 0;
int64_t InFrames = 0;   // taken in so far
int64_t OutFrames = 0;  // handed on so far
// Converted frames not yet handed on: fewer than a block after every call,
// except where the library delivered a burst.
std::unique_ptr<int16_t[]> Carry;
int32_t CarryFrames = 0;

template <typename Fn>
bool Bind(void* lib, const char* name, Fn* fn) {
  *fn = reinterpret_cast<Fn>(dlsym(lib, name));
  return *fn != nullptr;
}

void Release() {
  if (Rs) Api.destroy(Rs);
  Rs = nullptr;
  Carry.reset();
  CarryFrames = 0;
  Active = false;
}

// Converted frames from the library into block after the carry's place,
// at most the buffer's room; flushing asks for the end of the stream.
int32_t Pull(int16_t* block, int32_t at, bool flush) {
  static const int16_t kNoInput[2] = {0, 0};
  size_t got = 0;
  Api.process(Rs, flush ? nullptr : kNoInput, 0, nullptr, block + 2 * at, static_cast<size_t>(BufFrames - at), &got);
  return static_cast<int32_t>(got);
}

// Puts the carry in front of the frames pulled behind it and hands on the
// first `emit` frames of the total; the rest becomes the carry.
int32_t Emit(int16_t* block, int32_t total, int32_t emit) {
  if (CarryFrames > 0) std::memcpy(block, Carry.get(), static_cast<size_t>(CarryFrames) * 4);
  CarryFrames = total - emit;
  if (CarryFrames > 0) std::memcpy(Carry.get(), block + 2 * emit, static_cast<size_t>(CarryFrames) * 4);
  OutFrames += emit;
  return emit * 4;
}
}  // namespace

const char* LoadHqRate() {
  if (Loaded) return nullptr;
  void* lib = dlopen("libsoxr.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return "libsoxr.so.0 cannot be loaded (install libsoxr0)";
  SoxrApi api;
  if (!Bind(lib, "soxr_create", &api.create) || !Bind(lib, "soxr_process", &api.process) ||
      !Bind(lib, "soxr_delete", &api.destroy) || !Bind(lib, "soxr_io_spec", &api.ioSpec) ||
      !Bind(lib, "soxr_quality_spec", &api.qualitySpec)) {
    dlclose(lib);
    return "libsoxr.so.0 lacks the functions it should have";
  }
  Api = api;
  Loaded = true;
  return nullptr;
}

void SetHqRecipe(HqRecipe recipe) { Recipe = recipe; }

void InitHqRate(int32_t newFreq, SampleSpec* spec) {
  Release();
  BufBytes = spec->ReadSize;
  BufFrames = BufBytes / 4;
  InFrames = OutFrames = 0;
  Flushed = false;
  if (spec->Freq <= 0 || newFreq <= 0 || BufFrames < 64 || LoadHqRate() != nullptr) return;

  // Input blocks that give a little less than an output block each, so that
  // the carry never outgrows a block and a burst still fits the buffer.
  const double ratio = static_cast<double>(newFreq) / spec->Freq;
  int32_t block = BufFrames / 4;
  double fits = std::floor((block - 2) / ratio);
  const int32_t readFrames = fits < 1 ? 1 : fits > BufFrames ? BufFrames : static_cast<int32_t>(fits);
  if (readFrames * ratio + 2 > block) block = static_cast<int32_t>(std::ceil(readFrames * ratio)) + 2;
  if (block > BufFrames) return;

  const soxr_io_spec_t io = Api.ioSpec(SOXR_INT16_I, SOXR_INT16_I);
  soxr_io_spec_t plain = io;
  // Rounded, not dithered: dither is the export's own choice.
  plain.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t quality = Api.qualitySpec(Recipe == HQ_VERY_HIGH ? SOXR_VHQ : SOXR_HQ, 0);
  soxr_error_t error = nullptr;
  Rs = Api.create(spec->Freq, newFreq, 2, &error, &plain, &quality, nullptr);
  if (!Rs || error) {
    Release();
    return;
  }
  Carry = std::make_unique<int16_t[]>(static_cast<size_t>(BufFrames) * 2);
  BlockFrames = block;
  NewRate = newFreq;
  OldRate = spec->Freq;
  spec->ReadSize = readFrames * 4;
  spec->OutBlock = block * 4;
  Active = true;
}

int32_t HqRateConv(int16_t* block, int32_t count) {
  if (!Active) return count / 4 * 4;
  const int32_t n = count / 4;
  if (n <= 0) return 0;
  // All of the input goes in before any output lands on it.
  size_t none = 0;
  Api.process(Rs, block, static_cast<size_t>(n), nullptr, block, 0, &none);
  InFrames += n;
  const int32_t total = CarryFrames + Pull(block, CarryFrames, false);
  return Emit(block, total, total >= BlockFrames ? BlockFrames : 0);
}

int32_t HqRateDrain(int16_t* block) {
  if (!Active) return 0;
  const int64_t expected = (InFrames * NewRate * 2 + OldRate) / (2 * static_cast<int64_t>(OldRate));
  const int64_t left = expected - OutFrames;
  if (left <= 0) return 0;
  const int32_t want = left < BlockFrames ? static_cast<int32_t>(left) : BlockFrames;
  int32_t total = CarryFrames;
  while (total < want && !Flushed) {
    const int32_t got = Pull(block, total, true);
    Flushed = got == 0;
    total += got;
  }
  // The library's end can fall a frame short of the rounded length.
  if (total < want) {
    std::memset(block + 2 * total, 0, static_cast<size_t>(want - total) * 4);
    total = want;
  }
  return Emit(block, total, want);
}

void FinishHqRate(SampleSpec* spec) {
  if (BufBytes != 0) spec->ReadSize = BufBytes;
  Release();
}
