// Message table.
#include "front/messages.h"

#include "base/sample.h"

namespace {
struct Row {
  int16_t code;
  MsgIcon icon;
  const char* german;
  const char* english;
};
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

MessageEntry MessageFor(int16_t code, Lang lang) {
  for (const Row& row : kRows)
    if (row.code == code) return {lang == Lang::German ? row.german : row.english, row.icon};
  return {lang == Lang::German ? "Unbekannter Fehler!" : "Unknown error!", MsgIcon::Error};
}
