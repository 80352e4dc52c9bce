// DVSM: a 16-byte big-endian header, optional chunks, then plain PCM or
// Deltapack data to the end of the file.
#pragma once

#include "base/sample.h"
#include "formats/headfield.h"

namespace DvsHeader {
constexpr uint32_t Size = 16;
constexpr HeadField Magic{0, 4};         // "DVSM"
constexpr HeadField Terminator{4, 1};    // 0, ending the magic as a string
constexpr HeadField HeadLength{6, 2};    // file offset of the first sample byte
constexpr HeadField Rate{8, 2};          // above MaxRateCode in Hz, else a rate code
constexpr HeadField Packing{10, 1};      // Plain or Deltapack
constexpr HeadField SampleMode{11, 1};   // one of the four modes below
constexpr HeadField BlockLength{12, 4};  // bytes per packed block; 1 for plain PCM
constexpr uint16_t MaxRateCode = 256;
constexpr uint8_t Plain = 0;
constexpr uint8_t Deltapack = 2;
constexpr uint8_t Stereo8 = 0;
constexpr uint8_t Stereo16 = 1;
constexpr uint8_t Mono8 = 2;
constexpr uint8_t Mono16 = 3;

// The chunks between the header and HeadLength: a head, then Length - 6 bytes.
constexpr HeadField ChunkId{0, 4};
constexpr HeadField ChunkLength{4, 2};  // of the whole chunk, its head included
constexpr uint32_t ChunkHead = 6;
// The data of the clock chunk "CLCK".
constexpr HeadField Clock{0, 2};  // little-endian; odd values select a master clock
}  // namespace DvsHeader

int16_t DvsTstHead(FILE* file, SampleSpec* spec);
int32_t DvsFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf);
int32_t DvsWrtHead(FILE* file, SampleSpec* inspec, SampleSpec* outspec);

// The eight rate codes (also written by FORTUNE) and their prescale values,
// which turn a clock chunk's master clock into the rate.
extern const int32_t DvsRates[8];
extern const int32_t DvsPrescale[8];
// The code with the smallest relative deviation from freq, the lower one on a tie.
uint16_t DvsRateCode(int32_t freq);
