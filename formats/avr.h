// AVR: a 128-byte big-endian "2BIT" header, then 8- or 16-bit samples.
#pragma once

#include "base/sample.h"
#include "formats/headfield.h"

namespace AvrHeader {
constexpr uint32_t Size = 128;    // the sample data follow at this offset
constexpr HeadField Magic{0, 4};  // "2BIT"
constexpr HeadField SampleName{4, 8};
constexpr HeadField StereoFlag{12, 2};  // Yes: stereo
constexpr HeadField Resolution{14, 2};  // bits per sample
constexpr HeadField SignFlag{16, 2};    // Yes: signed
constexpr HeadField LoopFlag{18, 2};
constexpr HeadField MidiNote{20, 2};       // NoMidiNote: none
constexpr HeadField Rate{22, 4};           // the low 24 bits (RateBits) in Hz
constexpr HeadField SizeInSamples{26, 4};  // both channels counted together
constexpr HeadField LoopBegin{30, 4};
constexpr HeadField LoopEnd{34, 4};
constexpr HeadField Reserved{38, 90};  // also the extended name and user data
constexpr uint16_t Yes = 0xFFFF;       // a set flag
constexpr uint16_t NoMidiNote = 0xFFFF;
constexpr uint32_t RateBits = 0xFFFFFF;
constexpr uint32_t RateTop = 0xFF000000;  // the top byte of the rate field as written

// What an export's header can describe: a sample count of 32 bits and a
// rate of 24.
constexpr int64_t MaxSamples = 0xFFFFFFFF;
constexpr int32_t MaxRate = RateBits;
}  // namespace AvrHeader

int16_t AvrTstHead(FILE* file, SampleSpec* spec);
int32_t AvrFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf);
int32_t AvrWrtHead(FILE* file, SampleSpec* inspec, SampleSpec* outspec);
int16_t AvrFinish(FILE* file, SampleSpec* outspec);
