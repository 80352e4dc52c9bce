/*
 * Checks that the row of CnvFuncs at index TYP_COUNT has an empty name.
 */
#include <gtest/gtest.h>
#include "engine/engine.h"
TEST(Smoke, TableHasTenRows) { EXPECT_STREQ(CnvFuncs[TYP_COUNT].Name, ""); }
