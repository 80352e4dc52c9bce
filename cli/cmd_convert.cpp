// sampleconv convert: one import into one export, through a file that gets
// its name only after the conversion succeeded.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/modstate.h"
#include "cli/cli.h"
#include "cli/convert.h"
#include "cli/numbers.h"
#include "cli/pipes.h"
#include "cli/progress.h"
#include "cli/writebehind.h"
#include "codecs/dither.h"
#include "dsp/hqrate.h"
#include "engine/engine.h"
#include "engine/modsteps.h"
#include "formats/dvsm.h"
#include "front/fmtnames.h"
#include "front/messages.h"
#include "front/modopts.h"
#include "front/safeout.h"

namespace cli {

namespace {

constexpr const char* kExists = "exists; give -y to replace it";

enum class Enc { None, Signed, Unsigned, MuLaw, Delta };

struct Pieces {
  int bits = 0;      // 8 or 16, 0 not given
  int channels = 0;  // 1 or 2, 0 not given
  Enc enc = Enc::None;
  char order = 0;  // 'B' Motorola, 'L' Intel, 0 not given
  bool any() const { return bits || channels || enc != Enc::None || order; }
};

// The options with every number and name checked; what needs the import
// waits for it.
struct Checked {
  int16_t typ = -1;  // -1: from OUT's extension
  Pieces pieces;
  bool fade = false;
  int32_t fadeIn = 0, fadeOut = 0;
  int32_t rate = 0;     // 0: keep the import's
  int32_t lowpass = 0;  // 0: none given
  int quality = 0;      // 0: the interpolation; 1 high, 2 very high
};

Checked Check(const ConvertOptions& o) {
  Checked c;
  if (!o.type.empty()) {
    c.typ = ParseType(o.type);
    if (c.typ < 0) throw UsageError{"unknown type '" + o.type + "' (see 'sampleconv types')"};
  }
  if (!o.bits.empty()) {
    if (o.bits != "8" && o.bits != "16") throw UsageError{"-b wants 8 or 16, not '" + o.bits + "'"};
    c.pieces.bits = o.bits == "8" ? 8 : 16;
  }
  if (!o.channels.empty()) {
    if (o.channels != "1" && o.channels != "2") throw UsageError{"-c wants 1 or 2, not '" + o.channels + "'"};
    c.pieces.channels = o.channels == "1" ? 1 : 2;
  }
  if (!o.encoding.empty()) {
    const std::string& v = o.encoding;
    if (v == "signed" || v == "signed-integer")
      c.pieces.enc = Enc::Signed;
    else if (v == "unsigned" || v == "unsigned-integer")
      c.pieces.enc = Enc::Unsigned;
    else if (v == "mu-law" || v == "mulaw" || v == "u-law")
      c.pieces.enc = Enc::MuLaw;
    else if (v == "deltapack" || v == "delta")
      c.pieces.enc = Enc::Delta;
    else
      throw UsageError{"-e wants signed, unsigned, mu-law or deltapack"};
  }
  if (o.big && o.little) throw UsageError{"give -B or -L, not both"};
  if (o.big) c.pieces.order = 'B';
  if (o.little) c.pieces.order = 'L';
  // -c may stand beside -f: it also says what an import of many channels is
  // mixed down to, which -f cannot say.
  Pieces others = c.pieces;
  others.channels = 0;
  if (!o.format.empty() && others.any()) throw UsageError{"give either -f or the pieces -b/-c/-e/-B/-L, not both"};
  if (!o.fade.empty()) {
    const size_t colon = o.fade.find(':');
    if (colon == std::string::npos) throw UsageError{"--fade wants IN:OUT in milliseconds, 0 to 9999 each"};
    c.fadeIn = static_cast<int32_t>(ParseWhole(o.fade.substr(0, colon), "--fade IN", 0, 9999));
    c.fadeOut = static_cast<int32_t>(ParseWhole(o.fade.substr(colon + 1), "--fade OUT", 0, 9999));
    c.fade = true;
  }
  if (!o.rate.empty()) c.rate = ParseRate(o.rate, "-r");
  if (!o.lowpass.empty()) c.lowpass = static_cast<int32_t>(ParseWhole(o.lowpass, "--lowpass", 100, 99999, true));
  if (o.noLowpass && c.lowpass) throw UsageError{"give --lowpass or --no-lowpass, not both"};
  if (!o.quality.empty()) {
    if (o.quality != "high" && o.quality != "very-high")
      throw UsageError{"--quality wants high or very-high, not '" + o.quality + "'"};
    if (o.rate.empty()) throw UsageError{"--quality says how -r converts; give -r HZ too"};
    c.quality = o.quality == "high" ? 1 : 2;
  }
  return c;
}

// The export's stream: the write-behind one over the descriptor of the
// prepared output so, which its commit syncs where it replaces a file or is
// asked to.
FILE* OpenPrepared(void* so, const char* path) {
  const auto* out = static_cast<const SafeOutput*>(so);
  const int fd = DupExport(out, path);
  return fd < 0 ? nullptr : WriteBehindOn(fd, out->existed || out->durable);
}

// A dry run writes everything to the null device.
FILE* OpenNull(void* /*ctx*/, const char* /*path*/) {
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  return fd < 0 ? nullptr : WriteBehindOn(fd, false);
}

int16_t PcmCode(int bits, int channels, bool isSigned, bool big) {
  int code = (bits == 16 ? FMT_16BIT : 0) | (channels == 2 ? FMT_STEREO : 0) | (isSigned ? FMT_SIGNED : 0) |
             ((bits == 8 || big) ? FMT_MOTOROLA : 0);
  return static_cast<int16_t>(code);
}

// The list code for the pieces, each piece not given taken from the import.
// Where the import's signedness or byte order would give a format the type
// does not offer, the other one is taken, since the user did not ask for it.
int16_t FromPieces(const Pieces& p, uint16_t importFmt, int16_t typ) {
  Enc importEnc = (importFmt & FMT_MULAW)    ? Enc::MuLaw
                  : (importFmt & FMT_DELTA)  ? Enc::Delta
                  : (importFmt & FMT_SIGNED) ? Enc::Signed
                                             : Enc::Unsigned;
  const int importBits = (importFmt & FMT_MULAW) ? 8 : (importFmt & (FMT_16BIT | FMT_DELTA)) ? 16 : 8;
  const int channels = p.channels ? p.channels : ((importFmt & FMT_STEREO) ? 2 : 1);
  Enc enc = p.enc;
  if (enc == Enc::None)
    enc = (p.bits && (importEnc == Enc::MuLaw || importEnc == Enc::Delta)) ? Enc::Signed : importEnc;
  if (enc == Enc::MuLaw) {
    if (p.bits == 16) throw UsageError{"mu-law is an 8-bit encoding"};
    return channels == 2 ? LIST_STEREO_MULAW : LIST_MONO_MULAW;
  }
  if (enc == Enc::Delta) {
    if (p.bits == 8) throw UsageError{"deltapack is a 16-bit encoding"};
    return channels == 2 ? LIST_STEREO_DELTA : LIST_MONO_DELTA;
  }
  const int bits = p.bits ? p.bits : importBits;
  const bool importBig = (importFmt & FMT_MOTOROLA) && (importFmt & FMT_16BIT);
  std::vector<bool> signs = {enc == Enc::Signed};
  if (p.enc == Enc::None) signs.push_back(enc != Enc::Signed);
  std::vector<bool> orders = {p.order ? p.order == 'B' : importBig};
  if (!p.order) orders.push_back(!orders[0]);
  for (bool s : signs)
    for (bool big : orders) {
      int16_t code = PcmCode(bits, channels, s, big);
      if (Offers(typ, code)) return code;
    }
  return PcmCode(bits, channels, signs[0], orders[0]);
}

// The export's format code for the options and the import.
uint16_t ExportFormat(const ConvertOptions& o, const Checked& c, const SampleSpec& spec, int16_t typ) {
  const char* name = CnvFuncs[typ]->Name;
  int16_t code = -1;
  if (!o.format.empty() || c.pieces.any()) {
    code = !o.format.empty() ? ParseFormat(o.format, OfferedCodes(typ)) : FromPieces(c.pieces, spec.Fmt, typ);
    if (code < 0) throw UsageError{"unknown format '" + o.format + "'; " + name + " offers:" + OfferList(typ)};
    if (!Offers(typ, code))
      throw UsageError{"format " + ShortName(code) + " is not offered by " + std::string(name) +
                       "; it offers:" + OfferList(typ)};
  } else if ((spec.Fmt & (FMT_MULAW | FMT_DELTA)) && !Offers(typ, SpecToList(spec.Fmt))) {
    // Kept as near as the type allows: µ-law and Deltapack carry more than
    // 8 bits of resolution, which 8-bit PCM would throw away.
    Pieces sixteen;
    sixteen.bits = 16;
    code = FromPieces(sixteen, spec.Fmt, typ);
    if (!Offers(typ, code)) return spec.Fmt;
  } else {
    // Keep the import's format; the export handler turns it into the nearest
    // one its type holds.
    return spec.Fmt;
  }
  char longName[40], shortName[20];
  const uint16_t fmt = FormatText(code, longName, shortName);
  if (c.pieces.channels != 0 && ((fmt & FMT_STEREO) ? 2 : 1) != c.pieces.channels)
    throw UsageError{"-f " + ShortName(code) + " and -c " + std::to_string(c.pieces.channels) +
                     " ask for different channels"};
  return fmt;
}

// File bytes per frame of a format code.
int BytesPerFrame(uint16_t fmt) {
  const int channels = (fmt & FMT_STEREO) ? 2 : 1;
  if (fmt & (FMT_MULAW | FMT_DELTA)) return channels;
  return channels * ((fmt & FMT_16BIT) ? 2 : 1);
}

std::string Size(double bytes) {
  char text[32];
  if (bytes >= 1e9)
    std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
  else if (bytes >= 1e6)
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  else
    std::snprintf(text, sizeof text, "%.0f KB", bytes / 1e3);
  return text;
}

// The surprises the options hold for this import, each said once.
void WarnOfSurprises(const Checked& c, const SampleSpec& spec, const ModParams& mod, const SampleSpec& outspec,
                     const std::string& inPath, const std::string& inShown, const std::string& outShown) {
  if (c.rate && c.lowpass && !c.quality)
    Warn(outShown, "--lowpass " + std::to_string(c.lowpass) +
                       " is not used with -r: the cut-off follows from the rates, " + std::to_string(mod.LowPassFreq) +
                       " Hz (give --no-lowpass for none)");
  if (c.rate && mod.NewFreq != c.rate)
    Warn(outShown, "-r " + std::to_string(c.rate) + " is below a thousandth of the import's " +
                       std::to_string(spec.Freq) + " Hz; the export takes " + std::to_string(mod.NewFreq) + " Hz");
  // The rate the export's header holds: DVSM has eight, HSN counts in 10 Hz.
  const int32_t stamped = StampedRate(outspec.Typ, outspec.Freq);
  if (outspec.Freq <= 0) {
    Warn(outShown, "the import's rate is 0 Hz; the export is stamped " + std::to_string(stamped) +
                       " Hz (give --in-rate HZ with its true rate)");
  } else if (stamped != outspec.Freq) {
    const std::string pitch = PitchChange(outspec.Freq, stamped);
    const std::string holds =
        outspec.Typ == TYP_DVSM ? "DVSM holds eight rates only" : "HSN holds rates in steps of 10 Hz only";
    Warn(outShown, holds + ": the " + std::to_string(outspec.Freq) + " Hz sound is stamped " + std::to_string(stamped) +
                       " Hz and plays " + pitch + "; give -r " + std::to_string(stamped) + " to keep the pitch");
  }
  struct stat st;
  if (::stat(inPath.c_str(), &st) == 0 && st.st_size > 0 && spec.Freq > 0) {
    const double frames = static_cast<double>(PassBytes(inPath.c_str(), spec)) / 4.0;
    const double outBytes = frames * outspec.Freq / spec.Freq * BytesPerFrame(outspec.Fmt);
    const double ratio = outBytes / static_cast<double>(st.st_size);
    if (ratio > 100.0) {
      char times[32];
      std::snprintf(times, sizeof times, "%.0f", ratio);
      Warn(outShown, "the export will be about " + Size(outBytes) + ", " + times + " times the size of " + inShown);
    }
  }
}

bool EndsWithSlash(const std::string& s) { return !s.empty() && s.back() == '/'; }

bool IsDirectory(const std::string& s) {
  struct stat st;
  return ::stat(s.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A step's answer when the next step follows; any other is the exit code.
constexpr int kGoOn = -1;

// One conversion, from the checked options to the export under its name.
// The prepared output discards itself on every way out that does not commit.
struct Job {
  Job(const ConvertOptions& options, const std::string& given) : o(options), c(Check(options)), out(given) {}
  const ConvertOptions& o;
  Checked c;
  std::string out;  // OUT as given
  bool toStdout = false;
  bool dryRun = false;
  std::string inShown, outShown;
  std::string inPath;  // the import, or the spooled copy of standard input
  int16_t typ = -1;
  SampleSpec spec{};
  SampleSpec outspec{};
  ModParams mod{};
  bool rateKept = false;  // -r at the import's own rate: nothing converted
  bool analyse = false;
  ImportRoute route;  // every open of the import, which it holds
  SafeOutput so;
  std::string target;  // the name the export pass writes
  bool barShown = false;
  Outcome* outcome = nullptr;
};
using Step = int (*)(Job& j);

// The export's type, from -t or OUT's extension; refuses what cannot work
// before any file is touched.
void ChooseType(Job& j) {
  const bool none = j.toStdout || j.dryRun;
  j.typ = j.c.typ >= 0 ? j.c.typ : none ? int16_t{-1} : TypeFromExtension(j.out);
  if (j.typ < 0)
    throw UsageError{none ? "no export type: give -t TYPE"
                          : "no export type: give -t TYPE or an OUT extension such as .wav, .aif, .snd"};
  const CnvFunc& row = *CnvFuncs[j.typ];
  if (!row.FromStd) throw UsageError{std::string("export type ") + row.Name + " is not available"};
  if (j.toStdout && ::isatty(STDOUT_FILENO))
    throw UsageError{"standard output is a terminal: redirect it, or name OUT"};
}

// Standard input becomes a spooled file, which the passes can read again.
int SpoolInput(Job& j, const std::string& in) {
  j.inPath = in;
  if (!IsStdio(in)) return kGoOn;
  std::string why;
  j.inPath = SpoolStdin(&why);
  if (!j.inPath.empty()) return kGoOn;
  Fail(j.inShown, Message(RC_NO_IMPORT) + std::string(" (") + why + ")");
  return EXIT_FAILED;
}

int IdentifyImport(Job& j) {
  // -c also says what an import of more than two channels is mixed down to.
  ImportMixdown = static_cast<uint8_t>(j.c.pieces.channels);
  const int16_t rc = Identify(j.inPath, j.inShown, j.o.import, &j.spec, &j.route);
  if (rc != RC_OK_IDENT) {
    Fail(j.inShown, Explained(rc, j.route));
    if (rc == RC_UNKNOWN_TYPE) {
      // Standard input and output stay the pipe's ends.
      const std::string in = j.inPath == j.inShown ? j.inShown : "-";
      const std::string out = j.toStdout ? "-t " + std::string(CnvFuncs[j.typ]->Name) + " -" : ShellWord(j.out);
      std::fprintf(stderr, "sampleconv: decode it first: %s\n", DecodeFirstHint(in, "convert - " + out).c_str());
    }
    if (rc == RC_UNSUPPORTED && RefusedForItsChannels()) std::fprintf(stderr, "sampleconv: %s\n", kMixdownHint);
    return EXIT_FAILED;
  }
  if (j.spec.Typ == TYP_RAW && j.o.import.raw.empty()) {
    Fail(
        j.inShown,
        "no header recognised; say how to read it with --raw FORMAT:RATE (see 'sampleconv types' for the Raw formats)");
    return EXIT_FAILED;
  }
  return kGoOn;
}

// The band-limited conversion brings its own anti-aliasing in place of the
// derived filter; a cut-off given still filters, after the conversion.
int ChooseRateStep(Job& j) {
  static constexpr RateStep kBandLimited{InitHqRate, HqRateConv, HqRateDrain, FinishHqRate};
  // 8-bit samples that no step changes reach an 8-bit export exactly:
  // dither would only add noise where no bits are dropped.
  const bool eightBitsKept = !(j.spec.Fmt & (FMT_16BIT | FMT_MULAW | FMT_DELTA)) && j.spec.Wide.Kind == WIDE_NONE &&
                             !j.mod.Norm && !j.mod.Fade && !j.mod.FreqCnv && j.mod.LowPass == LOWPASS_OFF &&
                             !((j.spec.Fmt & FMT_STEREO) && !(j.outspec.Fmt & FMT_STEREO));
  SetDither(j.o.dither && !eightBitsKept);
  UseRateStep(nullptr);
  if (!j.c.quality || !j.mod.FreqCnv) return kGoOn;
  if (const char* missing = LoadHqRate()) {
    Fail(j.outShown, std::string("--quality needs libsoxr: ") + missing);
    return EXIT_FAILED;
  }
  SetHqRecipe(j.c.quality == 2 ? HQ_VERY_HIGH : HQ_HIGH);
  UseRateStep(&kBandLimited);
  j.mod.LowPass = j.c.lowpass ? LOWPASS_AFTER : LOWPASS_OFF;
  j.mod.LowPassFreq = j.c.lowpass;
  return kGoOn;
}

// The export's description and modification options, refused where its
// header cannot describe it, and the surprises they hold said.
int PlanExport(Job& j) {
  // -r at the import's own rate asks for nothing to change, as in SoX and
  // FFmpeg: neither the conversion nor its low-pass filter runs (the dialog
  // program filters there too).
  j.rateKept = j.c.rate && j.c.rate == j.spec.Freq;
  if (j.rateKept) j.c.rate = 0;

  j.outspec.Typ = j.typ;
  j.outspec.Freq = j.spec.Freq;
  j.outspec.Fmt = ExportFormat(j.o, j.c, j.spec, j.typ);

  // The dialog program's option rules: a rate conversion comes with its
  // low-pass filter unless it is turned off; with no memory between runs,
  // the last analysed options are none.
  const std::string rateText = j.c.rate ? std::to_string(j.c.rate) : "";
  ModRequest req;
  req.Norm = j.o.norm;
  req.Fade = j.c.fade;
  req.FadeIn = j.c.fadeIn;
  req.FadeOut = j.c.fadeOut;
  req.FreqCnv = j.c.rate > 0;
  req.NewFreqText = rateText.c_str();
  req.LowPass = !j.o.noLowpass && (j.c.lowpass > 0 || j.c.rate > 0);
  req.LowPassFreq = j.c.lowpass;
  if (MakeModParams(req, j.spec, &j.mod, &j.outspec.Freq) != 0) {
    std::string why = Message(RC_WRONG_FREQ);
    if (j.spec.Freq <= 0)
      why += " (the import's rate is 0; give --in-rate HZ)";
    else if (j.c.rate)
      why += " (-r " + std::to_string(j.c.rate) + " is 16384 or more times the import's " +
             std::to_string(j.spec.Freq) + " Hz)";
    throw UsageError{why};
  }
  if (const int rc = ChooseRateStep(j); rc != kGoOn) return rc;
  const ModParams none{};
  j.analyse = NeedsAnalysis(j.mod, j.spec, none);
  // What the export header cannot describe is refused before anything runs.
  if (const int16_t fits = CheckExport(j.inPath.c_str(), &j.spec, &j.mod, &j.outspec, {OpenImport, &j.route});
      fits != 0) {
    if (fits == RC_WRONG_FREQ) throw UsageError{Explained(fits, j.route)};
    Fail(j.outShown, Explained(fits, j.route));
    return EXIT_FAILED;
  }
  WarnOfDataLength(j.inPath, j.inShown, j.spec, &j.route);
  WarnOfSurprises(j.c, j.spec, j.mod, j.outspec, j.inPath, j.inShown, j.outShown);
  return kGoOn;
}

// The export's own file beside its target; a dry run needs none.
int PrepareExport(Job& j) {
  j.target = j.out;
  if (j.dryRun) return kGoOn;
  // Standard output gets the export from a nameless file made the same way
  // as every other export, in the spool folder.
  if (j.toStdout) j.target = SpoolDir() + "/.sampleconv-stdout-" + std::to_string(::getpid());
  const std::string err = PrepareOutput(j.inPath, j.target, j.o.yes || j.toStdout, j.o.sync, &j.so,
                                        TempNaming::Hidden, j.o.outSeenAbsent);
  if (!err.empty()) {
    Fail(j.outShown, Message(RC_NO_EXPORT) + std::string(" (") + err + ")");
    return EXIT_FAILED;
  }
  if (!j.so.temp.empty() && j.o.tempNamed) j.o.tempNamed(j.o.tempCtx, j.so.temp, j.so.fd);
  if (j.so.existed && !j.o.yes && !j.toStdout) {
    *j.outcome = Outcome::Skipped;
    Fail(j.outShown, kExists);
    return EXIT_USAGE;
  }
  j.target = j.so.target;
  return kGoOn;
}

// The analysis where the options need one, then the export pass, under one
// progress bar.
int RunPasses(Job& j) {
  InstallStopHandlers();
  // The bar covers every pass over the import: counting, the measurement
  // after the fade or for the filter, the export.
  int passes = 1;
  if (j.analyse) passes += 1 + ((j.mod.Norm && (j.mod.Fade || j.mod.LowPass)) ? 1 : 0);
  ProgressBegin(PassBytes(j.inPath.c_str(), j.spec) * passes, j.barShown && !Quiet, j.inShown);
  if (j.analyse) {
    ProgressPass("analysing");
    j.mod.Mode = MODE_EXPORT_SCAN;
    const int16_t rc = Scan(j.inPath.c_str(), &j.spec, &j.mod, ProgressCallback, {OpenImport, &j.route});
    CleanUp(&j.spec, rc);
    if (rc != 0) {
      ProgressEnd();
      if (StopSignal) return 128 + StopSignal;
      Fail(j.inShown, Explained(rc, j.route));
      return EXIT_FAILED;
    }
  }
  ProgressPass("converting");
  j.mod.Mode = MODE_EXPORT;
  const OpenExportHook opener = j.dryRun ? OpenExportHook{OpenNull} : OpenExportHook{OpenPrepared, &j.so};
  const int16_t rc = Convert(j.inPath.c_str(), &j.spec, &j.mod, j.target.c_str(), &j.outspec, ProgressCallback, opener,
                             {OpenImport, &j.route});
  ProgressEnd();
  CleanUp(&j.spec, rc);
  if (StopSignal) return 128 + StopSignal;
  if (rc != 0) {
    Fail(rc == RC_NO_IMPORT ? j.inShown : j.outShown, Explained(rc, j.route));
    return EXIT_FAILED;
  }
  return kGoOn;
}

// Standard output gets the finished export's bytes.
int StreamExport(Job& j) {
  // The export's descriptor is for writing only: read it through its own
  // entry, or its temporary name where it has one.
  const std::string self = j.so.temp.empty() ? "/proc/self/fd/" + std::to_string(j.so.fd) : j.so.temp;
  const int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
  const std::string why = fd < 0 ? std::string(std::strerror(errno)) : StreamOut(fd);
  if (fd >= 0) ::close(fd);
  if (why.empty()) return kGoOn;
  Fail(j.outShown, Message(RC_WRITE_FAILED) + std::string(" (") + why + ")");
  return EXIT_FAILED;
}

// The finished export takes its target's name; standard output gets its
// bytes; a dry run has nothing to deliver.
int DeliverExport(Job& j) {
  if (j.toStdout) return StreamExport(j);
  if (j.dryRun) return kGoOn;
  std::string err;
  switch (CommitOutput(&j.so, &err)) {
    case Commit::Done:
      return kGoOn;
    case Commit::Exists:
      // Another program made OUT while this one converted: it is not ours to replace.
      *j.outcome = Outcome::Skipped;
      Fail(j.outShown, kExists);
      return EXIT_USAGE;
    case Commit::Failed:
      if (!j.so.kept.empty() && j.so.targetDamaged)
        err += "; " + j.out + " was only partly rewritten, the complete export is kept as " + j.so.kept;
      else if (!j.so.kept.empty())
        err += "; the complete export was kept as " + j.so.kept;
      break;
    case Commit::DoneWithError:
      break;
  }
  Fail(j.outShown, Message(RC_WRITE_FAILED) + std::string(" (") + err + ")");
  return EXIT_FAILED;
}

void ReportDone(const Job& j, std::chrono::steady_clock::time_point started) {
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::fprintf(stderr, "sampleconv: %s: %s, %s, %d Hz%s, %lld frames, %.2f s\n",
               j.dryRun ? (j.outShown + " (dry run)").c_str() : j.outShown.c_str(), CnvFuncs[j.typ]->Name,
               ShortName(SpecToList(j.outspec.Fmt)).c_str(), j.outspec.Freq,
               j.rateKept ? " (the import's rate: not converted)" : "", static_cast<long long>(WrittenFrames()), secs);
}

}  // namespace

int ConvertOne(const ConvertOptions& o, const std::string& in, const std::string& out, bool barShown,
               Outcome* outcome) {
  *outcome = Outcome::Failed;
  const auto started = std::chrono::steady_clock::now();
  Job j(o, out);

  j.barShown = barShown;
  j.outcome = outcome;
  j.toStdout = IsStdoutName(out);
  j.dryRun = !j.toStdout && !o.outSeenAbsent && IsNullDevice(out);
  j.inShown = IsStdio(in) ? "stdin" : in;
  j.outShown = j.toStdout ? "stdout" : out;
  ChooseType(j);
  if (const int rc = SpoolInput(j, in); rc != kGoOn) return rc;
  // Identification, analysis and export all read the file opened first.
  HoldImport(&j.route, j.inPath);
  static constexpr Step kSteps[] = {IdentifyImport, PlanExport, PrepareExport, RunPasses, DeliverExport};
  for (const Step step : kSteps)
    if (const int rc = step(j); rc != kGoOn) return rc;
  *outcome = Outcome::Converted;
  if (o.verbose) ReportDone(j, started);
  return EXIT_OK;
}

int CmdConvert(const ConvertOptions& o) {
  Check(o);  // every option before any file
  if (o.files.size() < 2) throw UsageError{"convert wants IN and OUT, or IN... DIR/"};
  const std::string& last = o.files.back();
  // A folder named with its slash, or after several imports, takes a batch;
  // IN FOLDER alone is an export onto a folder, which is refused.
  if (EndsWithSlash(last) || (o.files.size() > 2 && IsDirectory(last))) return ConvertBatch(o);
  if (o.files.size() != 2) throw UsageError{"convert wants IN and OUT, or IN... DIR/ (" + last + " is not a folder)"};
  if (!o.shard.empty()) throw UsageError{"--shard is for batches: IN... DIR/"};
  Outcome outcome;
  return ConvertOne(o, o.files[0], o.files[1], true, &outcome);
}

}  // namespace cli
