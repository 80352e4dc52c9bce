// sampleconv info: what identification finds in each file.
#include <algorithm>
#include <cstdio>
#include <string>

#include "base/refusal.h"
#include "cli/args.h"
#include "cli/cli.h"
#include "cli/progress.h"
#include "engine/engine.h"
#include "front/fmtnames.h"
#include "front/safeout.h"
#include "front/sampleinfo.h"

namespace cli {

namespace {
std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

void PrintJson(const std::string& file, int16_t rc, const SampleSpec& spec, const SampleInfo& info) {
  const std::string reason = RefusalReason();
  std::printf("{\"file\": %s, \"result\": %d", JsonString(file).c_str(), rc);
  if (rc == RC_OK_IDENT) {
    int16_t list = SpecToList(spec.Fmt);
    std::printf(
        ", \"type\": %s, \"typ\": %d, \"fmt\": %u, \"format\": %s, \"format_short\": %s, "
        "\"rate\": %d, \"data_pos\": %lld, \"data_len\": %lld, \"data_available\": %lld, \"exp_fac\": %d, "
        "\"delta_block\": %d",
        JsonString(CnvFuncs[spec.Typ].Name).c_str(), spec.Typ, spec.Fmt,
        JsonString(LongName(list)).c_str(), JsonString(ShortName(list)).c_str(), spec.Freq,
        static_cast<long long>(spec.DataPos), static_cast<long long>(spec.DataLen),
        static_cast<long long>(std::max<int64_t>(DataAvailable(file.c_str(), spec), 0)), spec.ExpFac,
        spec.DeltaBlock);
    std::printf(", \"frames\": %lld, \"min\": %d, \"max\": %d, \"size_kb\": %lld, \"duration\": %s",
                static_cast<long long>(info.Frames), spec.Min, spec.Max, static_cast<long long>(info.SizeKB),
                info.HasDuration ? JsonString(info.Duration).c_str() : "null");
    if (info.Silent)
      std::printf(", \"peak_db\": null, \"peak_percent\": null");
    else
      std::printf(", \"peak_db\": %.1f, \"peak_percent\": %.1f", info.PeakDb, info.PeakPercent);
  } else {
    std::printf(", \"error\": %s", JsonString(Message(rc)).c_str());
    if (rc == RC_UNSUPPORTED && !reason.empty()) std::printf(", \"reason\": %s", JsonString(reason).c_str());
  }
  std::printf("}\n");
}

void PrintText(const std::string& file, const SampleSpec& spec, const SampleInfo& info, bool rawGiven) {
  int16_t list = SpecToList(spec.Fmt);
  std::printf("%s\n", file.c_str());
  std::printf("  Type:       %s\n", CnvFuncs[spec.Typ].Name);
  std::printf("  Format:     %s (%s, code %d)\n", LongName(list).c_str(), ShortName(list).c_str(), list);
  std::printf("  Rate:       %d Hz\n", spec.Freq);
  if (spec.DataLen > 0)
    std::printf("  Data:       %lld bytes at offset %lld\n", static_cast<long long>(spec.DataLen),
                static_cast<long long>(spec.DataPos));
  else
    std::printf("  Data:       from offset %lld to the end of the file\n",
                static_cast<long long>(spec.DataPos));
  std::printf("  Expansion:  %d\n", spec.ExpFac);
  if (spec.DeltaBlock) std::printf("  Delta block: %d samples\n", spec.DeltaBlock);
  std::printf("  Frames:     %lld\n", static_cast<long long>(info.Frames));
  std::printf("  Min/Max:    %d / %d\n", spec.Min, spec.Max);
  std::printf("  Length:     %lld KB\n", static_cast<long long>(info.SizeKB));
  std::printf("  Duration:   %s\n", info.Duration);
  std::printf("  Peak Level: %s\n", info.PeakText);
  if (spec.Typ == TYP_RAW && !rawGiven)
    std::printf("  (no header recognised: give --raw FORMAT:RATE to say how to read it)\n");
}
}  // namespace

int CmdInfo(const std::vector<std::string>& args) {
  bool json = false;
  std::string raw;
  std::vector<std::string> files;
  ArgReader ar(args);
  while (ar.Next()) {
    if (ar.Is(nullptr, "--json"))
      json = true;
    else if (ar.Is(nullptr, "--raw"))
      raw = ar.Value();
    else if (ar.IsOption())
      throw UsageError{"info: unknown option " + ar.Current()};
    else
      files.push_back(ar.Current());
  }
  if (files.empty()) throw UsageError{"info: no FILE given"};
  int status = EXIT_OK;
  InstallStopHandlers();
  for (size_t i = 0; i < files.size(); ++i) {
    SampleSpec spec{};
    int16_t rc = Identify(files[i], raw, &spec);
    SampleInfo info{};
    if (rc == RC_OK_IDENT) {
      WarnIfCut(files[i], spec);
      // The analysis the sample information shows: length and peaks.
      ModParams mod{};
      mod.Mode = MODE_INFO_SCAN;
      rc = Scan(files[i].c_str(), &spec, &mod, ProgressCallback, OpenImport);
      CleanUp(&spec, nullptr, rc);
      if (StopSignal) return 128 + StopSignal;
      if (rc == 0) {
        rc = RC_OK_IDENT;
        GetSampleInfo(spec, &info);
      }
    }
    if (json) {
      PrintJson(files[i], rc, spec, info);
    } else if (rc == RC_OK_IDENT) {
      if (i > 0) std::printf("\n");
      PrintText(files[i], spec, info, !raw.empty());
    } else {
      Fail(files[i], Explained(rc));
    }
    if (rc != RC_OK_IDENT) status = EXIT_FAILED;
  }
  return status;
}

}  // namespace cli
