// The ui tests run on the main thread of a toolkit started once per process.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/pm/pm_test.h"

const ResourceSet& EditionResources() { return ResEnglish; }

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  PmTestInit(ResEnglish);
  return RUN_ALL_TESTS();
}
