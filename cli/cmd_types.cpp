// sampleconv types: the file types and the formats each offers for export.
#include <cstdio>

#include "cli/args.h"
#include "cli/cli.h"

namespace cli {

int CmdTypes(const std::vector<std::string>& args) {
  bool available = false;
  ArgReader ar(args);
  while (ar.Next()) {
    if (ar.Is(nullptr, "--available"))
      available = true;
    else
      throw UsageError{"types: unknown argument " + ar.Current()};
  }
  for (int16_t t = 0; t < TYP_COUNT; ++t) {
    const CnvFunc& row = CnvFuncs[t];
    if (available) {
      // Machine-readable: the types that can be written, with their extension.
      if (row.FromStd) std::printf("%s %s\n", row.Name, row.Ext);
      continue;
    }
    std::printf("%d  %-12s .%-4s %s%s\n", t, row.Name, row.Ext, row.TstHead ? "import, " : "",
                row.FromStd ? "export" : "export not available");
    if (!row.FromStd) continue;
    for (int16_t code : OfferedCodes(t))
      std::printf("      %2d  %-15s %s\n", code, ShortName(code).c_str(), LongName(code).c_str());
  }
  return EXIT_OK;
}

}  // namespace cli
