// sampleconv types: the file types and the formats each offers for export.
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "cli/info.h"
#include "engine/engine.h"

namespace cli {

namespace {
// Pads to width characters, not bytes: the names hold a µ of two bytes.
std::string Pad(const std::string& s, size_t width) {
  size_t chars = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++chars;
  return chars >= width ? s : s + std::string(width - chars, ' ');
}
}  // namespace

int CmdTypes(bool available) {
  for (int16_t t = 0; t < TYP_COUNT; ++t) {
    const CnvFunc& row = *CnvFuncs[t];
    if (available) {
      // Machine-readable: the types that can be written, with their extension.
      if (row.FromStd) std::printf("%s %s\n", row.Name, row.Ext);
      continue;
    }
    std::printf("%d  %-12s .%-4s %s%s\n", t, row.Name, row.Ext, row.TstHead ? "import, " : "",
                row.FromStd ? "export" : "export not available");
    if (!row.FromStd) continue;
    for (int16_t code : OfferedCodes(t))
      std::printf("      %2d  %s %s\n", code, Pad(ShortName(code), 15).c_str(), LongName(code).c_str());
  }
  return EXIT_OK;
}

}  // namespace cli
