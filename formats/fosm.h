// FORTUNE: a 100-byte big-endian header, then 8- or 16-bit PCM, µ-law or
// Deltapack data to the end of the file.
#pragma once

#include "base/sample.h"
#include "formats/headfield.h"

namespace FosmHeader {
constexpr uint32_t Size = 100;
constexpr HeadField Signature{0, 15};        // "Fortune V01.00" and a zero byte
constexpr HeadField ExtraHeadLength{62, 4};  // the sample data begin at Size + this
constexpr HeadField RateCode{72, 2};         // written only: the nearest DVSM rate code
constexpr HeadField Format{74, 1};           // see the tables of the reader
constexpr HeadField Flags{75, 1};            // bit 0: the extended format table
constexpr HeadField StdLength{76, 4};        // DataLength times the import's ExpFac
constexpr HeadField BlockLength{80, 4};      // bytes per packed block; 1 without Deltapack
constexpr HeadField Rate{84, 4};             // in Hz
constexpr HeadField DataLength{88, 4};       // in bytes
// The written format byte is a set of these bits.
constexpr uint8_t FormatMono = 1;
constexpr uint8_t FormatDelta = 2;
constexpr uint8_t FormatMulaw = 4;
constexpr uint8_t FlagExtended = 1;

// What an export's header can describe: the data length and the standard
// length (the data length times the import's ExpFac) of 32 bits each. Any
// rate fits.
constexpr int64_t MaxData = 0xFFFFFFFF;
}  // namespace FosmHeader

int16_t FosmTstHead(FILE* file, SampleSpec* spec);
int32_t FosmFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf);
int32_t FosmWrtHead(FILE* file, SampleSpec* inspec, SampleSpec* outspec);
int16_t FosmFinish(FILE* file, SampleSpec* outspec);
