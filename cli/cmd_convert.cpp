// sampleconv convert: one import into one export, through a temporary file.
#include <cstdio>
#include <string>

#include "base/refusal.h"
#include "cli/args.h"
#include "cli/cli.h"
#include "cli/progress.h"
#include "cli/writebehind.h"
#include "engine/engine.h"
#include "front/fmtnames.h"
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

struct Request {
  std::string in, out;
  int16_t typ = -1;
  std::string format;
  Pieces pieces;
  std::string raw;
  bool yes = false;
  bool sync = false;
  bool quiet = false;
  bool norm = false;
  bool fade = false;
  int32_t fadeIn = 0, fadeOut = 0;
  std::string rate;  // empty: keep the import's rate
  int32_t lowpass = 0;
};

// A whole number of digits only, within lo..hi; -1 otherwise.
int32_t Bounded(const std::string& text, int32_t lo, int32_t hi) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  const int32_t v = std::stoi(text);
  return v >= lo && v <= hi ? v : -1;
}

Request Parse(const std::vector<std::string>& args) {
  Request r;
  std::vector<std::string> files;
  ArgReader ar(args);
  while (ar.Next()) {
    if (ar.Is("-t", "--type")) {
      std::string v = ar.Value();
      r.typ = ParseType(v);
      if (r.typ < 0) throw UsageError{"unknown type '" + v + "' (see 'sampleconv types')"};
    } else if (ar.Is("-f", "--format")) {
      r.format = ar.Value();
    } else if (ar.Is("-b", "--bits")) {
      std::string v = ar.Value();
      if (v != "8" && v != "16") throw UsageError{"-b wants 8 or 16"};
      r.pieces.bits = std::stoi(v);
    } else if (ar.Is("-c", "--channels")) {
      std::string v = ar.Value();
      if (v != "1" && v != "2") throw UsageError{"-c wants 1 or 2"};
      r.pieces.channels = std::stoi(v);
    } else if (ar.Is("-e", "--encoding")) {
      std::string v = ar.Value();
      if (v == "signed" || v == "signed-integer")
        r.pieces.enc = Enc::Signed;
      else if (v == "unsigned" || v == "unsigned-integer")
        r.pieces.enc = Enc::Unsigned;
      else if (v == "mu-law" || v == "mulaw" || v == "u-law")
        r.pieces.enc = Enc::MuLaw;
      else if (v == "deltapack" || v == "delta")
        r.pieces.enc = Enc::Delta;
      else
        throw UsageError{"-e wants signed, unsigned, mu-law or deltapack"};
    } else if (ar.Is("-B", "--big-endian")) {
      r.pieces.order = 'B';
    } else if (ar.Is("-L", "--little-endian")) {
      r.pieces.order = 'L';
    } else if (ar.Is(nullptr, "--raw")) {
      r.raw = ar.Value();
    } else if (ar.Is("-n", "--normalize")) {
      r.norm = true;
    } else if (ar.Is(nullptr, "--fade")) {
      std::string v = ar.Value();
      const size_t colon = v.find(':');
      r.fadeIn = colon == std::string::npos ? -1 : Bounded(v.substr(0, colon), 0, 9999);
      r.fadeOut = colon == std::string::npos ? -1 : Bounded(v.substr(colon + 1), 0, 9999);
      if (r.fadeIn < 0 || r.fadeOut < 0) throw UsageError{"--fade wants IN:OUT in milliseconds, 0 to 9999 each"};
      r.fade = true;
    } else if (ar.Is("-r", "--rate")) {
      r.rate = ar.Value();
      if (r.rate.empty()) throw UsageError{Message(RC_WRONG_FREQ)};
    } else if (ar.Is(nullptr, "--lowpass")) {
      r.lowpass = Bounded(ar.Value(), 100, 99999);
      if (r.lowpass < 0) throw UsageError{"--lowpass wants a cut-off of 100 to 99999 Hz"};
    } else if (ar.Is("-y", "--yes")) {
      r.yes = true;
    } else if (ar.Is(nullptr, "--sync")) {
      r.sync = true;
    } else if (ar.Is("-q", "--quiet")) {
      r.quiet = true;
    } else if (ar.IsOption()) {
      throw UsageError{"convert: unknown option " + ar.Current()};
    } else {
      files.push_back(ar.Current());
    }
  }
  if (files.size() != 2) throw UsageError{"convert wants IN and OUT"};
  r.in = files[0];
  r.out = files[1];
  if (r.typ < 0) r.typ = TypeFromExtension(r.out);
  if (r.typ < 0)
    throw UsageError{"no export type: give -t TYPE or an OUT extension such as .wav, .aif, .snd"};
  if (!r.format.empty() && r.pieces.any()) throw UsageError{"give either -f or the pieces -b/-c/-e/-B/-L, not both"};
  return r;
}

// The export's stream: the write-behind one over the prepared descriptor.
FILE* OpenPrepared(const char* path) {
  const int fd = DupExport(path);
  return fd < 0 ? nullptr : WriteBehindOn(fd);
}

std::string OfferList(int16_t typ) {
  std::string list;
  for (int16_t c : OfferedCodes(typ)) list += "\n  " + std::to_string(c) + "  " + ShortName(c);
  return list;
}

int16_t PcmCode(int bits, int channels, bool isSigned, bool big) {
  int code = (bits == 16 ? FMT_16BIT : 0) | (channels == 2 ? FMT_STEREO : 0) |
             (isSigned ? FMT_SIGNED : 0) | ((bits == 8 || big) ? FMT_MOTOROLA : 0);
  return static_cast<int16_t>(code);
}

// The list code for the pieces, each piece not given taken from the import.
// Where the import's signedness or byte order would give a format the type
// does not offer, the other one is taken, since the user did not ask for it.
int16_t FromPieces(const Pieces& p, uint16_t importFmt, int16_t typ) {
  Enc importEnc = (importFmt & FMT_MULAW)   ? Enc::MuLaw
                  : (importFmt & FMT_DELTA) ? Enc::Delta
                  : (importFmt & FMT_SIGNED) ? Enc::Signed
                                             : Enc::Unsigned;
  const int importBits = (importFmt & FMT_MULAW) ? 8 : (importFmt & (FMT_16BIT | FMT_DELTA)) ? 16 : 8;
  const int channels = p.channels ? p.channels : ((importFmt & FMT_STEREO) ? 2 : 1);
  Enc enc = p.enc;
  if (enc == Enc::None) enc = (p.bits && (importEnc == Enc::MuLaw || importEnc == Enc::Delta)) ? Enc::Signed : importEnc;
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

}  // namespace

int CmdConvert(const std::vector<std::string>& args) {
  Request r = Parse(args);
  const CnvFunc& row = CnvFuncs[r.typ];
  if (!row.FromStd) throw UsageError{std::string("export type ") + row.Name + " is not available"};

  SampleSpec spec{};
  int16_t rc = Identify(r.in, r.raw, &spec);
  if (rc != RC_OK_IDENT) {
    Fail(r.in, Explained(rc));
    return EXIT_FAILED;
  }
  if (spec.Typ == TYP_RAW && r.raw.empty()) {
    Fail(r.in, "no header recognised; say how to read it with --raw FORMAT:RATE (see 'sampleconv types' for the Raw formats)");
    return EXIT_FAILED;
  }

  SampleSpec outspec{};
  outspec.Typ = r.typ;
  outspec.Freq = spec.Freq;
  if (!r.format.empty() || r.pieces.any()) {
    int16_t code = !r.format.empty() ? ParseFormat(r.format, OfferedCodes(r.typ))
                                     : FromPieces(r.pieces, spec.Fmt, r.typ);
    if (code < 0) throw UsageError{"unknown format '" + r.format + "'; " + row.Name + " offers:" + OfferList(r.typ)};
    if (!Offers(r.typ, code))
      throw UsageError{"format " + ShortName(code) + " is not offered by " + row.Name + "; it offers:" +
                       OfferList(r.typ)};
    char longName[40], shortName[20];
    outspec.Fmt = FormatText(code, longName, shortName);
  } else {
    // Keep the import's format; the export handler turns it into the nearest
    // one its type holds.
    outspec.Fmt = spec.Fmt;
  }

  // The dialog program's option rules; with no memory between runs, the last
  // analysed options are none.
  ModRequest req;
  req.Norm = r.norm;
  req.Fade = r.fade;
  req.FadeIn = r.fadeIn;
  req.FadeOut = r.fadeOut;
  req.FreqCnv = !r.rate.empty();
  req.NewFreqText = r.rate.c_str();
  req.LowPass = r.lowpass > 0;
  req.LowPassFreq = r.lowpass;
  ModParams mod{};
  if (MakeModParams(req, spec, &mod, &outspec.Freq) != 0) throw UsageError{Message(RC_WRONG_FREQ)};
  const ModParams none{};
  const bool analyse = NeedsAnalysis(mod, spec, none);
  // What the export header cannot describe is refused before anything runs.
  if (const int16_t fits = CheckExport(r.in.c_str(), &spec, &mod, &outspec); fits != 0) {
    if (fits == RC_WRONG_FREQ) throw UsageError{Explained(fits)};
    Fail(r.out, Explained(fits));
    return EXIT_FAILED;
  }
  WarnIfCut(r.in, spec);

  SafeOutput so;
  std::string err = PrepareOutput(r.in, r.out, r.yes, r.sync, &so);
  if (so.existed && !r.yes && err.empty()) {
    DiscardOutput(&so);
    Fail(r.out, kExists);
    return EXIT_USAGE;
  }
  if (!err.empty()) {
    Fail(r.out, Message(RC_NO_EXPORT) + std::string(" (") + err + ")");
    return EXIT_FAILED;
  }

  InstallStopHandlers();
  // The bar covers every pass over the import: counting, the measurement
  // after the fade or for the filter, the export.
  int passes = 1;
  if (analyse) passes += 1 + ((mod.Norm && (mod.Fade || mod.LowPass)) ? 1 : 0);
  ProgressBegin(PassBytes(r.in.c_str(), spec) * passes, !r.quiet);
  if (analyse) {
    mod.Mode = MODE_EXPORT_SCAN;
    rc = Scan(r.in.c_str(), &spec, &mod, ProgressCallback, OpenImport);
    CleanUp(&spec, nullptr, rc);
    if (rc != 0) {
      ProgressEnd();
      DiscardOutput(&so);
      if (StopSignal) return 128 + StopSignal;
      Fail(r.in, Explained(rc));
      return EXIT_FAILED;
    }
  }
  mod.Mode = MODE_EXPORT;
  rc = Convert(r.in.c_str(), &spec, &mod, so.target.c_str(), &outspec, ProgressCallback, OpenPrepared, OpenImport);
  ProgressEnd();
  // The export has no name yet: nothing for CleanUp to remove.
  CleanUp(&spec, nullptr, rc);
  if (rc != 0) {
    DiscardOutput(&so);
    if (StopSignal) return 128 + StopSignal;
    Fail(rc == RC_NO_IMPORT ? r.in : r.out, Explained(rc));
    return EXIT_FAILED;
  }
  if (StopSignal) {
    DiscardOutput(&so);
    return 128 + StopSignal;
  }
  switch (CommitOutput(&so, &err)) {
    case Commit::Done:
      break;
    case Commit::Exists:
      // Another program made OUT while this one converted: it is not ours to replace.
      DiscardOutput(&so);
      Fail(r.out, kExists);
      return EXIT_USAGE;
    case Commit::Failed:
      if (!so.kept.empty() && so.targetDamaged)
        err += "; " + r.out + " was only partly rewritten, the complete export is kept as " + so.kept;
      else if (!so.kept.empty())
        err += "; the complete export was kept as " + so.kept;
      Fail(r.out, Message(RC_WRITE_FAILED) + std::string(" (") + err + ")");
      return EXIT_FAILED;
  }
  return EXIT_OK;
}

}  // namespace cli
