// Drag information from dropped URLs.
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>
#include <cstring>
#include <memory>

#include "ui/pm/internal.h"

// Turns the URLs of a toolkit drag into the drag structures a dialog procedure reads. NewDragInfo
// makes one item per URL, with its strings held here, and DlgWidget frees it all with FreeDragInfo
// once DM_DRAGOVER or DM_DROP has returned, so item and string pointers last only for that
// message. The Drg functions are the procedure's side: DrgFreeDraginfo merely marks the data as
// given back, after which DrgAccessDraginfo and DrgQueryDragitemPtr refuse it.
struct PmDragData {
  std::vector<DRAGITEM> items;
  std::vector<std::unique_ptr<std::string>> strings;
  bool freed = false;
};

namespace pm {
namespace {
// Each string has its own heap object: short text lies inside the std::string itself, so strings
// held by value would move when the vector grows and leave earlier HSTRs dangling.
HSTR Keep(PmDragData* d, const std::string& s) {
  d->strings.push_back(std::make_unique<std::string>(s));
  return d->strings.back()->c_str();
}

std::string TypeOf(const QMimeType& mime) {
  const QString name = mime.name();
  if (name.startsWith("audio/")) return "Digital Audio";
  if (name.startsWith("text/")) return "Plain Text";
  if (name == "application/octet-stream") return "Binary Data";
  return mime.comment().toStdString();
}

// A local file's type. Any regular file may hold sample data whatever its
// name says (the toolkit calls *.RAW a camera picture): the guess from the
// name only tells audio and text from the rest, and the import step decides
// by the content. Nothing here reads the file, which could be a FIFO.
std::string LocalTypeOf(const QFileInfo& fi, const QMimeDatabase& db) {
  if (fi.isDir()) return "Folder";
  if (!fi.isFile()) return "Special File";
  const std::string guess = TypeOf(db.mimeTypeForFile(fi, QMimeDatabase::MatchExtension));
  return guess == "Digital Audio" || guess == "Plain Text" ? guess : "Binary Data";
}
}  // namespace

PDRAGINFO NewDragInfo(const QMimeData* mime, QPoint pos) {
  auto* info = new DRAGINFO{};
  info->data = new PmDragData;
  info->cbDraginfo = sizeof(DRAGINFO);
  info->usOperation = DO_DEFAULT;
  info->xDrop = static_cast<SHORT>(pos.x());
  info->yDrop = static_cast<SHORT>(pos.y());
  if (mime && mime->hasUrls()) {
    const QMimeDatabase db;
    for (const QUrl& url : mime->urls()) {
      DRAGITEM item{};
      item.fsSupportedOps = DO_COPY;
      if (url.isLocalFile()) {
        const QFileInfo fi(url.toLocalFile());
        std::string dir = fi.absolutePath().toStdString();
        // A container name ends in a slash: /tmp/a.wav gives "/tmp/" and "a.wav", and the root
        // stays "/".
        if (dir.empty() || dir.back() != '/') dir += '/';
        item.hstrContainerName = Keep(info->data, dir);
        item.hstrSourceName = Keep(info->data, fi.fileName().toStdString());
        item.hstrType = Keep(info->data, LocalTypeOf(fi, db));
        item.hstrRMF = Keep(info->data, "<DRM_OS2FILE,DRF_TEXT>");
      } else {
        // Container and RMF stay null from item{}, so DrgVerifyRMF returns FALSE for a URL that
        // isn't a local file.
        item.hstrSourceName = Keep(info->data, url.fileName().toStdString());
        item.hstrType = Keep(info->data, TypeOf(db.mimeTypeForUrl(url)));
      }
      info->data->items.push_back(item);
    }
  }
  info->cditem = static_cast<USHORT>(info->data->items.size());
  return info;
}

void FreeDragInfo(PDRAGINFO info) {
  if (!info) return;
  delete info->data;
  delete info;
}

}  // namespace pm

BOOL DrgAccessDraginfo(PDRAGINFO info) { return info && info->data && !info->data->freed ? TRUE : FALSE; }

PDRAGITEM DrgQueryDragitemPtr(PDRAGINFO info, ULONG index) {
  if (!DrgAccessDraginfo(info) || index >= info->data->items.size()) return nullptr;
  return &info->data->items[index];
}

ULONG DrgQueryStrName(HSTR hstr, ULONG size, char* buf) {
  if (!buf || size == 0) return 0;
  buf[0] = '\0';
  if (!hstr) return 0;
  // One byte is kept for the terminator: with size 4, "abcdef" is cut to "abc" and 3 is returned.
  const size_t n = std::min(std::strlen(hstr), static_cast<size_t>(size - 1));
  std::memcpy(buf, hstr, n);
  buf[n] = '\0';
  return static_cast<ULONG>(n);
}

BOOL DrgVerifyRMF(PDRAGITEM item, PCSZ mechanism, PCSZ format) {
  if (!item || !item->hstrRMF) return FALSE;
  const std::string rmf = item->hstrRMF;
  // Looks for the whole pair, brackets included, so a matching mechanism with another format is
  // refused.
  const std::string want = std::string("<") + (mechanism ? mechanism : "") + "," + (format ? format : "") + ">";
  return rmf.find(want) != std::string::npos ? TRUE : FALSE;
}

BOOL DrgFreeDraginfo(PDRAGINFO info) {
  if (!DrgAccessDraginfo(info)) return FALSE;
  info->data->freed = true;
  return TRUE;
}
