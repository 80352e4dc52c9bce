// HSN: a big-endian "HSND" header of 48 or 90 bytes, then signed 8- or 16-bit samples.
#pragma once

#include "base/sample.h"
#include "formats/headfield.h"

namespace HsnHeader {
// Files whose magic text is exactly "HSND" have the short header, all others
// (ours write "HSND1.0") the long one; the sample data follow it.
constexpr uint32_t ShortSize = 48;
constexpr uint32_t LongSize = 90;
constexpr HeadField Magic{0, 8};        // zero-terminated text beginning "HSND"
constexpr HeadField DataLength{20, 4};  // in bytes
constexpr HeadField Rate{24, 2};        // in units of 10 Hz
constexpr HeadField StereoFlag{26, 2};  // 1: stereo
constexpr HeadField Bits{30, 2};        // bits per sample
// Five 16-bit values that every file carries and no reader looks at.
constexpr HeadField FixedValues{34, 10};
constexpr uint16_t Fixed[5] = {40, 20, 20, 10, 10};
static_assert(sizeof Fixed == FixedValues.size);
constexpr HeadField LongPart{48, 42};  // zero; only in the long header

// What an export's header can describe: a data length of 32 bits and a rate
// of 16 bits in units of 10 Hz (the units digit is dropped).
constexpr int64_t MaxData = 0xFFFFFFFF;
constexpr int32_t MaxRate = 0xFFFF * 10 + 9;
}  // namespace HsnHeader

int16_t HsnTstHead(FILE* file, SampleSpec* spec);
int32_t HsnFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf);
int32_t HsnWrtHead(FILE* file, SampleSpec* inspec, SampleSpec* outspec);
int16_t HsnFinish(FILE* file, SampleSpec* outspec);
