// The engine's two open streams of a running pass, shared by Scan, Convert and
// CleanUp so that CleanUp can close what a failed or stopped pass left open.
// Internal to engine/.
#pragma once

#include <cstdio>

extern FILE* InFileH;
extern FILE* OutFileH;
