// A file dropped on the main dialog becomes the import.
#pragma once

#include "ui/pm/pm.h"

// The answer to DM_DRAGOVER: DOR_DROP with DO_COPY for a local file of the
// types "Plain Text", "Binary Data" or "Digital Audio"; otherwise a refusal.
MRESULT DragOver(PDRAGINFO info);
// DM_DROP: InPath becomes the first item's file and UM_IMPORT is posted.
void DoDragTransfer(PDRAGINFO info);
