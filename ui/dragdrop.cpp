// Drag and drop of file objects on the main dialog. Only the first item counts;
// the file is read by the import step itself, nothing is asked of the source.
#include "ui/dragdrop.h"

#include <cstring>
#include <string>

#include "ui/ids.h"
#include "ui/maindlg.h"
#include "ui/messages.h"
#include "ui/statdlg.h"

namespace {
constexpr const char* FILE_MECHANISM = "DRM_OS2FILE";
constexpr const char* FILE_FORMAT = "DRF_TEXT";

// The text of a drag string, or "" when it is missing or too long to be held
// whole: a name cut short would name another file.
std::string DragName(HSTR hstr) {
  char buf[CCHMAXPATH + 1];
  const ULONG n = DrgQueryStrName(hstr, sizeof buf, buf);
  if (n >= sizeof buf - 1) return {};
  return std::string(buf, n);
}

bool OfferedType(HSTR hstr) {
  char type[256];
  DrgQueryStrName(hstr, sizeof type, type);
  return std::strstr(type, "Plain Text") || std::strstr(type, "Binary Data") || std::strstr(type, "Digital Audio");
}

// A local file: both names, and the file rendering.
bool IsFileItem(PDRAGITEM item) {
  return item && !DragName(item->hstrSourceName).empty() && !DragName(item->hstrContainerName).empty() &&
         DrgVerifyRMF(item, FILE_MECHANISM, FILE_FORMAT);
}
}  // namespace

MRESULT DragOver(PDRAGINFO info) {
  // Not now (an import waits while an abandoned pass's worker is out), but
  // maybe later: the same drag may be dropped once it is back.
  if (WorkerOut()) return MRFROM2SHORT(DOR_NODROP, 0);
  if (!DrgAccessDraginfo(info)) return MRFROM2SHORT(DOR_NODROPOP, 0);
  const PDRAGITEM item = DrgQueryDragitemPtr(info, 0);
  USHORT answer = DOR_DROP;
  if (!IsFileItem(item) || !OfferedType(item->hstrType)) answer = DOR_NEVERDROP;
  DrgFreeDraginfo(info);
  return answer == DOR_DROP ? MRFROM2SHORT(DOR_DROP, DO_COPY) : MRFROM2SHORT(DOR_NEVERDROP, 0);
}

void DoDragTransfer(PDRAGINFO info) {
  if (!DrgAccessDraginfo(info)) return;
  // The layer delivers a drop only after an accepted drag-over; the item is
  // checked again all the same, so nothing but a local file can be imported.
  const PDRAGITEM item = DrgQueryDragitemPtr(info, 0);
  if (IsFileItem(item)) {
    InPath = DragName(item->hstrContainerName) + DragName(item->hstrSourceName);
    WinPostMsg(hwndDlg, UM_IMPORT, 0, 0);
  }
  DrgFreeDraginfo(info);
}
