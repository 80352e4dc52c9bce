// Shared pieces of the command-line converter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/sample.h"

namespace cli {

// Exit statuses, as SoX users expect them.
constexpr int EXIT_OK = 0;
constexpr int EXIT_USAGE = 1;
constexpr int EXIT_FAILED = 2;

// Thrown by argument parsing; main prints it with the usage hint and exits 1.
struct UsageError {
  std::string message;
};

// The English message of a result code.
const char* Message(int16_t code);
// The message of a failed identification or pass with the system's reason
// behind it: "Unable to open import file! (Permission denied)", "Unsupported
// file format! (WAVE: 24 bits per sample)". A pass that
// ran out of memory gives "Not enough memory!".
std::string Explained(int16_t code);
// Prints "sampleconv: <file>: <message>" on stderr.
void Fail(const std::string& file, const std::string& message);
// Warns on stderr when the file holds less sample data than its header
// states (a file cut short); what is there is still read.
void WarnIfCut(const std::string& path, const SampleSpec& spec);

// The list codes a type offers for export, in list order.
std::vector<int16_t> OfferedCodes(int16_t typ);
bool Offers(int16_t typ, int16_t listCode);
// Short name without its leading blank ("MonoSign16Int").
std::string ShortName(int16_t listCode);
std::string LongName(int16_t listCode);

// A type name of the table (case-insensitive) or index 0..8; -1 if none.
int16_t ParseType(const std::string& text);
// The type an export file name's extension stands for; -1 if none.
int16_t TypeFromExtension(const std::string& path);
// A list code number or a short name, resolved against the codes of candidates
// (8-bit names stand for two codes); -1 if none.
int16_t ParseFormat(const std::string& text, const std::vector<int16_t>& candidates);

// The format definition rules for a Raw import: "FORMAT:RATE". Throws
// UsageError for a format the Raw list does not offer or a rate of 0 or less.
void ApplyRawFormat(const std::string& arg, SampleSpec* spec);

// Identifies path into spec, applies --raw when the import is Raw and gives
// it the work buffer. Returns the result code (RC_NO_MEMORY without a buffer).
int16_t Identify(const std::string& path, const std::string& raw, SampleSpec* spec);

// Entry points of the commands.
int CmdInfo(const std::vector<std::string>& args);
int CmdConvert(const std::vector<std::string>& args);
int CmdTypes(const std::vector<std::string>& args);

}  // namespace cli
