/*
 * Walks the arguments with one index that Next and Value both advance. Next loads an argument, Is
 * compares it, and Value returns its inline text or consumes the argument after it.
 */
#include "cli/args.h"

namespace cli {

bool ArgReader::Next() {
  if (pos_ >= args_.size()) return false;
  current_ = args_[pos_++];
  hasInline_ = false;
  if (!endOfOptions_ && current_ == "--") {
    endOfOptions_ = true;
    // The "--" itself is never reported; the call moves on to the argument behind it, or returns
    // false at the end.
    return Next();
  }
  // "--rate=8000" becomes "--rate" with the value "8000"; "-r=8000" stays whole.
  if (!endOfOptions_ && current_.rfind("--", 0) == 0) {
    size_t eq = current_.find('=');
    if (eq != std::string::npos) {
      inlineValue_ = current_.substr(eq + 1);
      hasInline_ = true;
      current_ = current_.substr(0, eq);
    }
  }
  return true;
}

bool ArgReader::IsOption() const {
  // A lone "-" counts as positional.
  return !endOfOptions_ && current_.size() > 1 && current_[0] == '-';
}

bool ArgReader::Is(const char* shortName, const char* longName) {
  if (!IsOption()) return false;
  return (shortName && current_ == shortName) || (longName && current_ == longName);
}

std::string ArgReader::Value() {
  if (hasInline_) return inlineValue_;
  if (pos_ >= args_.size()) throw UsageError{current_ + " needs a value"};
  return args_[pos_++];
}

}  // namespace cli
