// The program of this edition uses its own resources.
#include "ui/pm/template.h"

const ResourceSet& EditionResources() { return ResGerman; }
