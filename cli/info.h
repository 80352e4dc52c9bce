// sampleconv info and types: their options.
#pragma once

#include <string>
#include <vector>

#include "cli/cli.h"

namespace cli {

struct InfoOptions {
  std::vector<std::string> files;
  bool json = false;
  ImportOptions import;
  std::string channels;  // -c: what an import of more than two channels is mixed down to, "1" or "2"
};
int CmdInfo(const InfoOptions& o);

int CmdTypes(bool available);

}  // namespace cli
