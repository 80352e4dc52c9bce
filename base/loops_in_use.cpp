// The loop set of this process. Alone in its file, so that a test program
// can link a LoopsInUse of its own, one it may switch, in place of this one.
#include "base/loops.h"

LoopSet LoopsInUse() {
  static const LoopSet chosen = LoopsFromEnvironment();
  return chosen;
}
