// sampleconv info: what identification finds in each file and what an
// analysis measures, as text or as one JSON object per line.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "base/refusal.h"
#include "cli/cli.h"
#include "cli/info.h"
#include "cli/pipes.h"
#include "cli/progress.h"
#include "engine/engine.h"
#include "front/fmtnames.h"
#include "front/safeout.h"
#include "front/sampleinfo.h"

namespace cli {

namespace {

using Json = nlohmann::ordered_json;

// 20 x log10 of the peak against full scale: the level in dBFS.
double PeakDbfs(const SampleInfo& info) { return 20.0 * std::log10(info.Peak / 32768.0); }

// v with the given decimals, rounded as printf rounds the texts that show it.
double Round(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return std::strtod(text, nullptr);
}

// The list code info shows: the one the file's own type offers where an
// 8-bit format has two (the byte order means nothing for one byte).
int16_t ShownCode(const SampleSpec& spec) {
  const int16_t list = SpecToList(spec.Fmt);
  const auto twin = static_cast<int16_t>(list ^ FMT_MOTOROLA);
  if (list <= 15 && !(list & FMT_16BIT) && CnvFuncs[spec.Typ]->FromStd && !Offers(spec.Typ, list) &&
      Offers(spec.Typ, twin))
    return twin;
  return list;
}

Json Describe(const std::string& file, const std::string& path, int16_t rc, ImportRoute& route, const SampleSpec& spec,
              const SampleInfo& info, bool forced) {
  Json j;
  j["file"] = file;
  j["result"] = rc;
  if (rc != RC_OK_IDENT) {
    j["error"] = Message(rc);
    const std::string reason = FailureReason(rc, route);
    if (!reason.empty()) j["reason"] = reason;
    return j;
  }
  const int16_t list = SpecToList(spec.Fmt);
  const FormatWords w = DescribeFormat(spec.Fmt);
  j["type"] = CnvFuncs[spec.Typ]->Name;
  j["typ"] = spec.Typ;
  j["fmt"] = spec.Fmt;
  j["format"] = LongName(list);
  j["format_short"] = ShortName(list);
  j["format_code"] = ShownCode(spec);  // what -f takes
  // Raw because no header was recognised, not because --force-raw said so.
  j["guessed"] = spec.Typ == TYP_RAW && !forced;
  j["channels"] = w.channels;
  j["bits"] = w.bits;
  j["encoding"] = w.encoding;
  j["signed"] = w.isSigned;
  j["byte_order"] = w.byteOrder ? Json(w.byteOrder) : Json(nullptr);
  j["rate"] = spec.Freq;
  j["data_pos"] = spec.DataPos;
  j["data_len"] = spec.DataLen;
  // What the file holds of the data its header states, for scripts that
  // check for a file cut short.
  j["data_available"] = std::max<int64_t>(DataAvailable(path.c_str(), spec, {OpenImport, &route}), 0);
  j["data_bytes"] = FileBytesOf(spec, info.Frames * 4);
  j["exp_fac"] = spec.ExpFac;
  j["delta_block"] = spec.DeltaBlock;
  j["frames"] = info.Frames;
  j["min"] = spec.Min;
  j["max"] = spec.Max;
  j["size_kb"] = info.SizeKB;
  j["duration"] = info.HasDuration ? Json(info.Duration) : Json(nullptr);
  j["duration_s"] = info.HasDuration ? Json(static_cast<double>(info.Frames) / spec.Freq) : Json(nullptr);
  if (info.Silent) {
    j["peak_dbfs"] = nullptr;
    j["peak_10log10_db"] = nullptr;
    j["peak_percent"] = nullptr;
  } else {
    j["peak_dbfs"] = Round(PeakDbfs(info), 2);
    j["peak_10log10_db"] = Round(info.PeakDb, 1);
    j["peak_percent"] = Round(info.PeakPercent, 1);
  }
  return j;
}

void PrintText(const std::string& file, const SampleSpec& spec, const SampleInfo& info) {
  const int16_t list = SpecToList(spec.Fmt);
  const FormatWords w = DescribeFormat(spec.Fmt);
  std::printf("%s\n", file.c_str());
  std::printf("  Type:       %s%s\n", CnvFuncs[spec.Typ]->Name,
              spec.Typ == TYP_RAW ? " (no header recognised; read as --raw says)" : "");
  std::printf("  Format:     %s (%s, -f %d)\n", LongName(list).c_str(), ShortName(list).c_str(), ShownCode(spec));
  std::printf("  Encoding:   %d channel%s, %d-bit %s%s%s%s\n", w.channels, w.channels == 1 ? "" : "s", w.bits,
              w.encoding == std::string("pcm") ? (w.isSigned ? "signed " : "unsigned ") : "", w.encoding,
              w.byteOrder ? ", " : "",
              w.byteOrder ? (w.byteOrder == std::string("big") ? "big-endian" : "little-endian") : "");
  std::printf("  Rate:       %d Hz\n", spec.Freq);
  if (spec.DataLen > 0)
    std::printf("  Data:       %lld bytes at offset %lld\n", static_cast<long long>(spec.DataLen),
                static_cast<long long>(spec.DataPos));
  else
    std::printf("  Data:       from offset %lld to the end of the file\n", static_cast<long long>(spec.DataPos));
  std::printf("  Expansion:  %d\n", spec.ExpFac);
  if (spec.DeltaBlock) std::printf("  Delta block: %d samples\n", spec.DeltaBlock);
  std::printf("  Frames:     %lld\n", static_cast<long long>(info.Frames));
  std::printf("  Min/Max:    %d / %d\n", spec.Min, spec.Max);
  std::printf("  Length:     %lld KB\n", static_cast<long long>(info.SizeKB));
  std::printf("  Duration:   %s\n", info.Duration);
  if (info.Silent)
    std::printf("  Peak Level: %s\n", info.PeakText);
  else
    std::printf("  Peak Level: %s, %.1f dBFS\n", info.PeakText, PeakDbfs(info));
}
}  // namespace

int CmdInfo(const InfoOptions& o) {
  if (o.files.empty()) throw UsageError{"info: no FILE given"};
  int status = EXIT_OK;
  InstallStopHandlers();
  bool stdinTaken = false;
  for (size_t i = 0; i < o.files.size(); ++i) {
    const std::string& name = o.files[i];
    const std::string shown = IsStdio(name) ? "stdin" : name;
    std::string path = name;
    int16_t rc = RC_OK_IDENT;
    SampleSpec spec{};
    SampleInfo info{};
    std::string spoolWhy;
    if (IsStdio(name)) {
      if (stdinTaken) throw UsageError{"info: standard input can be named once"};
      stdinTaken = true;
      path = SpoolStdin(&spoolWhy);
      if (path.empty()) rc = RC_NO_IMPORT;
    }
    // The analysis reads the file that was identified.
    ImportRoute route;
    HoldImport(&route, path);
    if (rc == RC_OK_IDENT) rc = Identify(path, shown, o.import, &spec, &route);
    if (rc == RC_OK_IDENT) {
      WarnOfDataLength(path, shown, spec, &route);
      // The analysis the sample information shows: length and peaks.
      ModParams mod{};
      mod.Mode = MODE_INFO_SCAN;
      rc = Scan(path.c_str(), &spec, &mod, ProgressCallback, {OpenImport, &route});
      CleanUp(&spec, rc);
      if (StopSignal) return 128 + StopSignal;
      if (rc == 0) {
        rc = RC_OK_IDENT;
        GetSampleInfo(spec, &info);
      }
    }
    if (o.json) {
      Json j = Describe(shown, path, rc, route, spec, info, o.import.forceRaw);
      if (!spoolWhy.empty()) j["reason"] = spoolWhy;
      // Names that are not UTF-8 get U+FFFD where their bytes do not decode,
      // so that every line stays JSON.
      std::printf("%s\n", j.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    } else if (rc == RC_OK_IDENT) {
      if (i > 0) std::printf("\n");
      PrintText(shown, spec, info);
    } else {
      Fail(shown, spoolWhy.empty() ? Explained(rc, route) : Message(rc) + std::string(" (") + spoolWhy + ")");
    }
    if (rc != RC_OK_IDENT) status = EXIT_FAILED;
  }
  return status;
}

}  // namespace cli
