// Message table.
#include "front/messages.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "base/sample.h"
#include "formats/dvsm.h"

namespace {
struct Row {
  int16_t code;
  MsgIcon icon;
  const char* german;
  const char* english;
};
// MessageFor takes the first row with the code, so a second row for the same code would never
// show.
constexpr Row kRows[] = {
    {RC_UNKNOWN_TYPE, MsgIcon::Error, "Dieser Filetyp wird nicht unterst\u00fctzt!", "Unsupported file type!"},
    {RC_UNSUPPORTED, MsgIcon::Error, "Diese Formatvariante wird nicht unterst\u00fctzt!", "Unsupported file format!"},
    {RC_NO_IMPORT, MsgIcon::Error, "Import-File konnte nicht ge\u00f6ffnet werden!", "Unable to open import file!"},
    {RC_NO_EXPORT, MsgIcon::Error, "Export-File konnte nicht ge\u00f6ffnet werden!", "Unable to open export file!!"},
    {RC_WRITE_FAILED, MsgIcon::Warning, "Export-File konnte nicht komplett geschrieben werden!",
     "Unable to finish export file!"},
    {RC_NO_MEMORY, MsgIcon::Error, "Kein Speicher mehr frei!", "Not enough memory!"},
    {RC_NO_FILE, MsgIcon::Error, "Noch kein Import-File gew\u00e4hlt!", "No import file selected!"},
    {RC_WRONG_FREQ, MsgIcon::Warning, "Falsche Frequenzangabe!", "Wrong frequency!"},
    {RC_NO_THREAD, MsgIcon::Error, "Subprozess kann nicht gestartet werden!", "Unable to start sub-process!"},
    {RC_NO_HELP, MsgIcon::Error, "Keine Hilfe", "No help available"},
};
}  // namespace

// The texts are string literals: the returned pointer stays valid and the caller frees nothing.
MessageEntry MessageFor(int16_t code, Lang lang) {
  for (const Row& row : kRows)
    if (row.code == code) return {lang == Lang::German ? row.german : row.english, row.icon};
  return {lang == Lang::German ? "Unbekannter Fehler!" : "Unknown error!", MsgIcon::Error};
}

namespace {
// English reasons and their German; "{}" stands for a piece (a number, a
// name, a nested reason) that is carried over, itself in German where it
// is one of these. The first pattern that matches the whole reason wins.
struct ReasonRow {
  const char* english;
  const char* german;
};
// Order matters where two patterns fit one text: a reason ending in "(compressed); no type here
// reads it" also fits the plain "{}; no type here reads it", which would carry "(compressed)" over
// in English, so the longer pattern stands first. A German text must use its pieces in the English
// order, because ReasonIn fills them in by position. A pattern also needs literal text besides its
// "{}", so that a nested piece is shorter than the whole and the recursion ends.
constexpr ReasonRow kReasons[] = {
    {"RIFF: form type '{}', not WAVE", "RIFF: Formtyp '{}', nicht WAVE"},
    {"{}: no fmt chunk, or an empty one", "{}: kein oder ein leerer fmt-Chunk"},
    {"{}: format tag {} is not PCM", "{}: Formatkennung {} ist nicht PCM"},
    {"{}: {} chunk that cannot be skipped", "{}: {}-Chunk, der sich nicht \u00fcberspringen l\u00e4sst"},
    {"{}: no ds64 chunk, or a short one", "{}: kein oder ein zu kurzer ds64-Chunk"},
    {"{}: extensible fmt chunk of {} bytes", "{}: Extensible-fmt-Chunk von {} Bytes"},
    {"{}: extensible sub-format {}", "{}: Extensible-Subformat {}"},
    {"{}: {} valid bits in {}-bit samples", "{}: {} g\u00fcltige Bits in {}-Bit-Samples"},
    {"{}: {} of {} bits", "{}: {} mit {} Bits"},
    {"{}: block align {}, not {} bytes per frame", "{}: Blockausrichtung {}, nicht {} Bytes pro Frame"},
    {"{}: no data chunk, or an empty one", "{}: kein oder ein leerer data-Chunk"},
    {"{}: no COMM chunk", "{}: kein COMM-Chunk"},
    {"{}: no SSND chunk, or an empty one", "{}: kein oder ein leerer SSND-Chunk"},
    {"{}: no SSND chunk", "{}: kein SSND-Chunk"},
    {"{}: compression '{}'", "{}: Kompression '{}'"},
    {"{}: compression '{}' ({})", "{}: Kompression '{}' ({})"},
    {"{}: {} channels", "{}: {} Kan\u00e4le"},
    {"{}: {} bits per sample", "{}: {} Bits pro Sample"},
    {"{}: sample rate above {} Hz", "{}: Frequenz \u00fcber {} Hz"},
    {"{}: infinite or undefined sample rate", "{}: unendliche oder undefinierte Frequenz"},
    {"{}: negative sample rate", "{}: negative Frequenz"},
    {"{}: encoding {}", "{}: Kodierung {}"},
    {"{}: no version", "{}: keine Version"},
    {"{}: version {}", "{}: Version {}"},
    {"{} (compressed); no type here reads it", "{} (komprimiert); keiner der Typen hier liest es"},
    {"{}; no type here reads it", "{}; keiner der Typen hier liest es"},
    {"{}: Deltapack block length {}", "{}: Deltapack-Blockl\u00e4nge {}"},
    {"{}: rate code {}", "{}: Frequenzcode {}"},
    {"{}: sample mode {}", "{}: Samplemodus {}"},
    {"{}: packing {}", "{}: Packverfahren {}"},
    {"an {} header holds rates up to {} Hz, not {} Hz", "der {}-Header fasst Frequenzen bis {} Hz, nicht {} Hz"},
    {"a {} header holds rates up to {} Hz, not {} Hz", "der {}-Header fasst Frequenzen bis {} Hz, nicht {} Hz"},
    {"the sample data exceed the 4 GiB that an {} header can describe",
     "die Sampledaten \u00fcberschreiten die 4 GiB, die der {}-Header beschreiben kann"},
    {"the sample data exceed the 4 GiB that a {} header can describe",
     "die Sampledaten \u00fcberschreiten die 4 GiB, die der {}-Header beschreiben kann"},
    {"is a directory", "ist ein Verzeichnis"},
    {"is a FIFO, not a regular file", "ist ein FIFO, keine regul\u00e4re Datei"},
    {"is a character device, not a regular file", "ist ein zeichenorientiertes Ger\u00e4t, keine regul\u00e4re Datei"},
    {"is a block device, not a regular file", "ist ein blockorientiertes Ger\u00e4t, keine regul\u00e4re Datei"},
    {"is a socket, not a regular file", "ist ein Socket, keine regul\u00e4re Datei"},
    {"is not a regular file", "ist keine regul\u00e4re Datei"},
    {"the import became shorter while it was read", "das Import-File wurde beim Lesen k\u00fcrzer"},
    {"cannot follow the link: {}", "Verweis kann nicht verfolgt werden: {}"},
    {"cannot create a file in {}: {}", "in {} kann keine Datei angelegt werden: {}"},
    {"{}; the export itself is in place", "{}; das Export-File selbst ist vollst\u00e4ndig"},
    {"could not sync the folder: {}", "Verzeichnis konnte nicht gesichert werden: {}"},
    {"could not remove the complete copy {}: {}", "vollst\u00e4ndige Kopie {} konnte nicht entfernt werden: {}"},
    // The system's words (strerror) that the dialog program meets most.
    {"No such file or directory", "Datei oder Verzeichnis nicht gefunden"},
    {"Permission denied", "Keine Berechtigung"},
    {"No space left on device", "Kein Platz mehr auf dem Ger\u00e4t"},
    {"Input/output error", "Ein-/Ausgabefehler"},
    {"Read-only file system", "Dateisystem nur lesbar"},
    {"Is a directory", "Ist ein Verzeichnis"},
    {"Too many levels of symbolic links", "Zu viele Ebenen von symbolischen Verweisen"},
    {"File name too long", "Dateiname zu lang"},
    {"Disk quota exceeded", "Plattenkontingent \u00fcberschritten"},
};

// Matches text against a pattern whose "{}" take any non-empty piece; the
// pieces go to *pieces in order.
bool Match(const std::string& pattern, const std::string& text, size_t p, size_t t, std::vector<std::string>* pieces) {
  // When the pattern is used up the text must be too, so a pattern never matches a mere beginning.
  if (p == pattern.size()) return t == text.size();
  // Outside a "{}" the characters must agree one by one, at one nested call each; a lone brace
  // counts as such a character.
  if (pattern.compare(p, 2, "{}") != 0)
    return t < text.size() && pattern[p] == text[t] && Match(pattern, text, p + 1, t + 1, pieces);
  // Tries the shortest piece first and lengthens it until the rest fits. For "{}: {} channels" and
  // "AIFF: 6 channels" the first piece grows from "A" to "AIFF", where ": " follows, and the
  // second takes "6". Starting at t + 1 rules out an empty piece; at the end of the text the loop
  // does not run and the match fails.
  for (size_t end = t + 1; end <= text.size(); ++end) {
    pieces->push_back(text.substr(t, end - t));
    if (Match(pattern, text, p + 2, end, pieces)) return true;
    // A failed try takes its piece back, so a call that returns false leaves the list as it found
    // it.
    pieces->pop_back();
  }
  return false;
}
}  // namespace

// Translates from the outside in, calling itself for the pieces. "cannot follow the link:
// Permission denied" matches the link pattern with the piece "Permission denied", which has a row
// of its own, and becomes "Verweis kann nicht verfolgt werden: Keine Berechtigung".
std::string ReasonIn(const std::string& reason, Lang lang) {
  if (lang != Lang::German || reason.empty()) return reason;
  for (const ReasonRow& row : kReasons) {
    std::vector<std::string> pieces;
    if (!Match(row.english, reason, 0, 0, &pieces)) continue;
    std::string out;
    size_t piece = 0;
    for (const char* g = row.german; *g; ++g) {
      // Only the row's German text is searched for "{}", so braces inside a piece, say in a file
      // name, are copied as they are. The step below skips the closing brace.
      if (g[0] == '{' && g[1] == '}' && piece < pieces.size()) {
        out += ReasonIn(pieces[piece++], lang);
        ++g;
      } else {
        out += *g;
      }
    }
    return out;
  }
  // Numbers, names and paths among the pieces normally end up here, as does a system message
  // without a row.
  return reason;
}

int32_t StampedRate(int16_t typ, int32_t freq) {
  // Converts the rate to its DVSM code and back, which gives the rate that the code stands for in
  // the table.
  if (typ == TYP_DVSM) return DvsRates[DvsRateCode(freq)];
  // Integer division cuts the last digit off instead of rounding: 11025 becomes 11020, 11029 too,
  // and a rate below 10 becomes 0.
  if (typ == TYP_HSN) return freq / 10 * 10;
  return freq;
}

namespace {
// How far the stamped rate is off, "11.5%" or "0.45%": finer below 1%.
std::string PercentOff(int32_t freq, int32_t stamped) {
  // The distance from 100 percent without its sign, so callers add the direction themselves. 10000
  // Hz stamped as 11150 Hz gives 11.5. The rate is the divisor and must not be 0.
  const double off = std::fabs(100.0 * stamped / freq - 100.0);
  char text[32];
  // The limit is 0.95 rather than 1 because values just above it already round to "1.0%" with one
  // decimal.
  std::snprintf(text, sizeof text, off < 0.95 ? "%.2f%%" : "%.1f%%", off);
  return text;
}
}  // namespace

// Equal rates would read "0.00% slow" here; StampWarning returns before it comes to that.
std::string PitchChange(int32_t freq, int32_t stamped) {
  return PercentOff(freq, stamped) + (stamped > freq ? " fast" : " slow");
}

// For HSN at 11025 Hz the stamped rate is 11020 Hz, and the text says that the sound plays 0.05%
// slow.
std::string StampWarning(int16_t typ, int32_t freq, Lang lang) {
  const int32_t stamped = StampedRate(typ, freq);
  // Must come before PercentOff, which divides by freq.
  if (freq <= 0 || stamped == freq) return "";
  const std::string pitch = PercentOff(freq, stamped);
  const bool fast = stamped > freq;
  char text[256];
  // StampedRate changes the rate for DVSM and HSN alone, so a type other than DVSM that gets this
  // far is HSN. A third such type would need its own opening sentence in both languages.
  if (lang == Lang::German)
    std::snprintf(text, sizeof text, "%s\nDer Klang mit %ld Hz wird als %ld Hz gespeichert und spielt %s zu %s!",
                  typ == TYP_DVSM ? "DVSM kennt nur acht Frequenzen." : "HSN kennt Frequenzen nur in 10-Hz-Schritten.",
                  static_cast<long>(freq), static_cast<long>(stamped), pitch.c_str(), fast ? "schnell" : "langsam");
  else
    std::snprintf(text, sizeof text, "%s\nThe %ld Hz sound is stamped %ld Hz and plays %s %s!",
                  typ == TYP_DVSM ? "DVSM holds eight rates only." : "HSN holds rates in steps of 10 Hz only.",
                  static_cast<long>(freq), static_cast<long>(stamped), pitch.c_str(), fast ? "fast" : "slow");
  return text;
}
