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
};
int CmdInfo(const InfoOptions& o);

int CmdTypes(bool available);

}  // namespace cli
