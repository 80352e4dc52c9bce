// SND: a 28-byte big-endian ".snd" header, then µ-law, linear, floating-point
// or A-law samples.
#pragma once

#include "base/sample.h"
#include "formats/headfield.h"

namespace SndHeader {
constexpr uint32_t Size = 28;
constexpr HeadField Magic{0, 4};        // ".snd"
constexpr HeadField DataOffset{4, 4};   // file offset of the first sample byte
constexpr HeadField DataSize{8, 4};     // in bytes
constexpr HeadField Encoding{12, 4};    // one of the three below
constexpr HeadField SampleRate{16, 4};  // in Hz
constexpr HeadField Channels{20, 4};
constexpr HeadField Information{24, 4};  // text
constexpr uint32_t Mulaw = 1;
constexpr uint32_t Linear8 = 2;
constexpr uint32_t Linear16 = 3;
// Read as wide encodings (big-endian).
constexpr uint32_t Linear24 = 4;
constexpr uint32_t Linear32 = 5;
constexpr uint32_t Float32 = 6;
constexpr uint32_t Float64 = 7;
constexpr uint32_t Alaw = 27;

// What an export's header can describe: a data size of 32 bits (all ones is
// also read as "to the end of the file"). Any rate fits.
constexpr int64_t MaxData = 0xFFFFFFFF;
}  // namespace SndHeader

int16_t SndTstHead(FILE* file, SampleSpec* spec);
int32_t SndFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf);
int32_t SndWrtHead(FILE* file, SampleSpec* inspec, SampleSpec* outspec);
int16_t SndFinish(FILE* file, SampleSpec* outspec);
