// A small reader of command-line arguments: options with values given as
// "-x V", "--long V" or "--long=V", and positional arguments in between.
#pragma once

#include <string>
#include <vector>

#include "cli/cli.h"

namespace cli {

class ArgReader {
 public:
  explicit ArgReader(const std::vector<std::string>& args) : args_(args) {}
  // Advances to the next argument; false at the end.
  bool Next();
  // The current argument is the option (short "-x" or long "--long").
  bool Is(const char* shortName, const char* longName);
  // The value of the current option; UsageError if it has none.
  std::string Value();
  bool IsOption() const;
  const std::string& Current() const { return current_; }

 private:
  const std::vector<std::string>& args_;
  size_t pos_ = 0;
  std::string current_;
  std::string inlineValue_;
  bool hasInline_ = false;
  bool endOfOptions_ = false;
};

}  // namespace cli
