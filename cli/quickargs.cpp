// The plain form of a conversion read without setting up the full parser,
// whose option objects cost a short conversion more than its own work. It
// takes only what it can vouch for and leaves the rest to the full parser, so
// that help, every message and every exit status stay the parser's.
#include <cstring>
#include <string>
#include <vector>

#include "cli/args.h"

namespace cli {

namespace {

// One option of convert: a value it takes (value) or a flag it sets (flag).
struct QuickOption {
  const char* shortName;  // "-t", or nullptr
  const char* longName;   // "--type"
  std::string* (*value)(CommandLine& l);
  bool* (*flag)(CommandLine& l);
};

constexpr QuickOption kOptions[] = {
    {"-t", "--type", [](CommandLine& l) { return &l.conv.type; }, nullptr},
    {"-f", "--format", [](CommandLine& l) { return &l.conv.format; }, nullptr},
    {"-b", "--bits", [](CommandLine& l) { return &l.conv.bits; }, nullptr},
    {"-c", "--channels", [](CommandLine& l) { return &l.conv.channels; }, nullptr},
    {"-e", "--encoding", [](CommandLine& l) { return &l.conv.encoding; }, nullptr},
    {"-B", "--big-endian", nullptr, [](CommandLine& l) { return &l.conv.big; }},
    {"-L", "--little-endian", nullptr, [](CommandLine& l) { return &l.conv.little; }},
    {nullptr, "--raw", [](CommandLine& l) { return &l.conv.import.raw; }, nullptr},
    {nullptr, "--force-raw", nullptr, [](CommandLine& l) { return &l.conv.import.forceRaw; }},
    {nullptr, "--in-rate", [](CommandLine& l) { return &l.convInRate; }, nullptr},
    {"-n", "--normalize", nullptr, [](CommandLine& l) { return &l.conv.norm; }},
    {nullptr, "--fade", [](CommandLine& l) { return &l.conv.fade; }, nullptr},
    {"-r", "--rate", [](CommandLine& l) { return &l.conv.rate; }, nullptr},
    {nullptr, "--lowpass", [](CommandLine& l) { return &l.conv.lowpass; }, nullptr},
    {nullptr, "--no-lowpass", nullptr, [](CommandLine& l) { return &l.conv.noLowpass; }},
    {nullptr, "--quality", [](CommandLine& l) { return &l.conv.quality; }, nullptr},
    {nullptr, "--dither", nullptr, [](CommandLine& l) { return &l.conv.dither; }},
    {"-y", "--yes", nullptr, [](CommandLine& l) { return &l.conv.yes; }},
    {nullptr, "--sync", nullptr, [](CommandLine& l) { return &l.conv.sync; }},
    {"-q", "--quiet", nullptr, [](CommandLine& l) { return &l.quiet; }},
    {"-v", "--verbose", nullptr, [](CommandLine& l) { return &l.conv.verbose; }},
    {"-j", "--jobs", [](CommandLine& l) { return &l.jobs; }, nullptr},
    {nullptr, "--keep-going", nullptr, [](CommandLine& l) { return &l.conv.keepGoing; }},
    {nullptr, "--shard", [](CommandLine& l) { return &l.conv.shard; }, nullptr},
};
constexpr size_t kCount = sizeof kOptions / sizeof kOptions[0];

const QuickOption* Find(const std::string& word) {
  for (const QuickOption& o : kOptions)
    if (word == o.longName || (o.shortName && word == o.shortName)) return &o;
  return nullptr;
}

// A word the parser would read as a subcommand's name in some state, or as
// something other than itself.
bool Plain(const std::string& word) {
  return !word.empty() && word[0] != '-' && word != "info" && word != "convert" && word != "types";
}

}  // namespace

bool QuickParseConvert(const std::vector<std::string>& args, CommandLine* line) {
  if (args.empty() || args[0] != "convert") return false;
  CommandLine l;
  bool seen[kCount] = {};
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    // Standard input or output: the parser takes a lone dash as a file too.
    if (Plain(word) || word == "-") {
      l.conv.files.push_back(word);
      continue;
    }
    const QuickOption* o = Find(word);
    if (!o) return false;
    const size_t at = static_cast<size_t>(o - kOptions);
    if (seen[at]) return false;
    seen[at] = true;
    if (o->flag) {
      *o->flag(l) = true;
      continue;
    }
    // A value as the parser would take it and the empty check pass.
    if (i + 1 == args.size() || !Plain(args[i + 1])) return false;
    *o->value(l) = args[++i];
  }
  if (l.conv.files.empty()) return false;
  l.command = Command::Convert;
  l.where = "sampleconv convert";
  *line = std::move(l);
  return true;
}

}  // namespace cli
