// Message table.
#include "front/messages.h"

namespace {
// Maps a result code to a message text and icon by a linear search through one constant table that
// holds both languages side by side. The texts are string literals, so a returned entry stays
// valid for the whole run and nobody frees it.
struct Row {
  int16_t code;
  MsgIcon icon;
  const char* german;
  const char* english;
};
// The first row with a matching code wins, so codes must stay unique. Gaps are allowed: code 1,
// for example, has no row and gets the unknown-error text.
constexpr Row kRows[] = {
    {0, MsgIcon::Error, "Dieser Filetyp wird nicht unterst\u00fctzt!", "Unsupported file type!"},
    {2, MsgIcon::Error, "Diese Formatvariante wird nicht unterst\u00fctzt!", "Unsupported file format!"},
    {3, MsgIcon::Error, "Import-File konnte nicht ge\u00f6ffnet werden!", "Unable to open import file!"},
    {4, MsgIcon::Error, "Export-File konnte nicht ge\u00f6ffnet werden!", "Unable to open export file!!"},
    {5, MsgIcon::Warning, "Export-File konnte nicht komplett geschrieben werden!", "Unable to finish export file!"},
    {6, MsgIcon::Error, "Kein Speicher mehr frei!", "Not enough memory!"},
    {7, MsgIcon::Error, "Noch kein Import-File gew\u00e4hlt!", "No import file selected!"},
    {8, MsgIcon::Warning, "Falsche Frequenzangabe!", "Wrong frequency!"},
    {9, MsgIcon::Error, "Subprozess kann nicht gestartet werden!", "Unable to start sub-process!"},
    {16, MsgIcon::Error, "Keine Hilfe", "No help available"},
};
}  // namespace

MessageEntry MessageFor(int16_t code, Lang lang) {
  for (const Row& row : kRows)
    if (row.code == code) return {lang == Lang::German ? row.german : row.english, row.icon};
  return {lang == Lang::German ? "Unbekannter Fehler!" : "Unknown error!", MsgIcon::Error};
}
