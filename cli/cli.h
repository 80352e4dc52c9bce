// Shared pieces of the command-line converter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/sample.h"

struct ImportRoute;

namespace cli {

// Exit statuses, as SoX users expect them; a signal gives 128 + its number.
constexpr int EXIT_OK = 0;
constexpr int EXIT_USAGE = 1;
constexpr int EXIT_FAILED = 2;

// Thrown by argument checks; main prints it with the usage hint and exits 1.
struct UsageError {
  std::string message;
};

// -q: no progress bar, no warnings.
extern bool Quiet;

// The English message of a result code.
const char* Message(int16_t code);
// The message of a failed identification or pass with the system's reason
// behind it: "Unable to open import file! (Permission denied)", "Unsupported
// file format! (WAVE: 24 bits per sample)"; route: the imports' route the
// pass opened its import on. A pass that ran out of memory gives "Not enough
// memory!".
std::string Explained(int16_t code, const ImportRoute& route);
// Prints "sampleconv: <file>: <message>" on stderr.
void Fail(const std::string& file, const std::string& message);
// Prints "sampleconv: warning: <file>: <message>" on stderr, unless -q.
void Warn(const std::string& file, const std::string& message);
// Warns when the file at path (shown as shown) holds other than the sample
// data its header states, also with -q: less (a file cut short), of which
// what is there is read, or, for the types that read to the end of the file
// (SND, AVR, HSN, FORTUNE), more, all of which is read as sound.
void WarnOfDataLength(const std::string& path, const std::string& shown, const SampleSpec& spec, ImportRoute* route);

// The list codes a type offers for export, in list order.
std::vector<int16_t> OfferedCodes(int16_t typ);
bool Offers(int16_t typ, int16_t listCode);
// Short name without its leading blank ("MonoSign16Int").
std::string ShortName(int16_t listCode);
std::string LongName(int16_t listCode);
// "  12  MonoSign8" lines of the codes a type offers.
std::string OfferList(int16_t typ);

// A type name of the table or one of its extensions (case-insensitive:
// "wave", "wav", "aif", "au"), or an index 0..8; -1 if none.
int16_t ParseType(const std::string& text);
// The type an export file name's extension stands for; -1 if none.
int16_t TypeFromExtension(const std::string& path);
// A list code number or a short name, resolved against the codes of candidates
// (8-bit names and codes stand for two codes, one per byte order, which the
// data does not have); -1 if none.
int16_t ParseFormat(const std::string& text, const std::vector<int16_t>& candidates);

// How an import is read: what its header says, or what the user says of it.
struct ImportOptions {
  std::string raw;        // --raw FORMAT:RATE
  bool forceRaw = false;  // --force-raw: read a file with a header as Raw
  int32_t inRate = 0;     // --in-rate: the rate the header should have said
};

// Checks the --raw text ("FORMAT:RATE") and returns its format code and rate.
// Throws UsageError for a format the Raw list does not offer or a bad rate.
void ParseRawFormat(const std::string& arg, uint16_t* fmt, int32_t* rate);

// Identifies path into spec, applies the import options and gives it the
// work buffer, opening it on route. shown names the file in messages. Returns
// the result code (RC_NO_MEMORY without a buffer); throws UsageError for
// --raw on a file with a header, or in a container no type reads, without
// --force-raw.
int16_t Identify(const std::string& path, const std::string& shown, const ImportOptions& opts, SampleSpec* spec,
                 ImportRoute* route);

// For a file identification found to be a container no type reads
// (RC_UNKNOWN_TYPE): the command that decodes it with FFmpeg into a pipe for
// `sampleconv TAIL` ("convert - out.avr", "info -").
std::string DecodeFirstHint(const std::string& in, const std::string& tail);
// The last identification refused an import for having more than two
// channels, which -c 1 or -c 2 would mix down.
bool RefusedForItsChannels();
constexpr const char* kMixdownHint = "give -c 1 or -c 2 to mix its channels down";
// A name as the shell takes it back: quoted where it needs to be.
std::string ShellWord(const std::string& word);

// Words for a format code, as scripts want them.
struct FormatWords {
  int channels;
  int bits;              // 8 or 16 (µ-law 8, Deltapack 16 as it decodes); a wide import's own
  const char* encoding;  // "pcm", "mu-law", "deltapack"; a wide import's "float", "a-law", "mu-law-g711"
  bool isSigned;
  const char* byteOrder;  // "little", "big", or nullptr for one byte per sample
  int bytes = 0;          // bytes of a sample of a wide import; 0 for the others
  int mixTo = 0;          // the channels a wide import is mixed down to; 0: none
};
FormatWords DescribeFormat(uint16_t fmt);
// The words of what the import's file holds: DescribeFormat of its Fmt, or
// its own encoding where the file holds one that Fmt cannot describe.
FormatWords DescribeImport(const SampleSpec& spec);

}  // namespace cli
