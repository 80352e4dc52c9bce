// Resources shared by both editions.
#pragma once

#include "ui/pm/template.h"

// Help table IDH_TABLE, ended by an entry with window 0.
extern const HelpTableEntry SharedHelpTable[];
