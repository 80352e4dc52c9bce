// Start, the window registry, the message queue and loop, worker threads, the
// current directory and the edition's resources.
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <QFontMetrics>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ui/pm/internal.h"

namespace pm {
namespace {

std::unordered_map<HWND, std::unique_ptr<Win>> g_windows;
HWND g_nextHwnd = 2;  // 1 is the desktop
int g_depth = 0;
bool g_quit = false;
const ResourceSet* g_res = nullptr;

// Posted messages carry the id of the thread that posted them (0: main thread).
struct Posted {
  HWND hwnd;
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
  TID from;
};
std::mutex g_queueMutex;
std::deque<Posted> g_queue;

struct ThreadRec {
  std::atomic<bool> stopped{false};
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  std::vector<Posted> atEnd;  // posted as from the main thread once done
};
std::mutex g_threadMutex;
std::map<TID, std::shared_ptr<ThreadRec>> g_threads;
TID g_nextTid = 1;
thread_local TID t_tid = 0;
thread_local ThreadRec* t_rec = nullptr;
std::thread::id g_mainThread;

constexpr QEvent::Type kWake = static_cast<QEvent::Type>(QEvent::User + 71);

bool ThreadStopped(TID tid) {
  if (tid == 0) return false;
  std::lock_guard<std::mutex> lock(g_threadMutex);
  auto it = g_threads.find(tid);
  return it != g_threads.end() && it->second->stopped.load();
}

void DispatchOne();

// Each posted message wakes the toolkit's loop once; the wake dispatches the
// oldest message, so messages run after the current one, in order, in the
// main loop and in every nested loop alike.
class Waker : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != kWake) return QObject::event(e);
    DispatchOne();
    return true;
  }
};
Waker* g_waker = nullptr;

void DispatchOne() {
  Posted p;
  {
    std::lock_guard<std::mutex> lock(g_queueMutex);
    if (g_queue.empty()) return;
    p = g_queue.front();
    g_queue.pop_front();
  }
  if (ThreadStopped(p.from)) return;
  if (p.msg == WM_QUIT) {
    g_quit = true;
    return;
  }
  QMSG q{p.hwnd, p.msg, p.mp1, p.mp2};
  WinDispatchMsg(0, &q);
}

// Queues a message and wakes the loop; from: the posting worker, 0 for the
// main thread (never dropped as a stopped worker's).
void Enqueue(const Posted& p) {
  {
    std::lock_guard<std::mutex> lock(g_queueMutex);
    g_queue.push_back(p);
  }
  QCoreApplication::postEvent(g_waker, new QEvent(kWake));
}

std::shared_ptr<ThreadRec> FindThread(TID tid) {
  std::lock_guard<std::mutex> lock(g_threadMutex);
  auto it = g_threads.find(tid);
  return it == g_threads.end() ? nullptr : it->second;
}

int g_argc = 1;
char g_arg0[16] = "sample";
char* g_argv[] = {g_arg0, nullptr};

}  // namespace

bool IsMainThread() { return std::this_thread::get_id() == g_mainThread; }

Win* Find(HWND hwnd) {
  auto it = g_windows.find(hwnd);
  return it == g_windows.end() || it->second->destroyed ? nullptr : it->second.get();
}

Win* NewWin(Kind kind) {
  auto w = std::make_unique<Win>();
  w->hwnd = g_nextHwnd++;
  w->kind = kind;
  Win* raw = w.get();
  g_windows.emplace(raw->hwnd, std::move(w));
  return raw;
}

void Forget(HWND hwnd) { g_windows.erase(hwnd); }

std::vector<HWND> OwnedDialogs(HWND owner) {
  std::vector<HWND> out;
  for (const auto& [h, w] : g_windows)
    if (!w->destroyed && w->kind == Kind::Dialog && w->owner == owner) out.push_back(h);
  return out;
}

HWND HwndOf(const QWidget* w) {
  for (; w; w = w->parentWidget()) {
    const QVariant v = w->property("pmHwnd");
    if (v.isValid()) return static_cast<HWND>(v.toULongLong());
  }
  return 0;
}

Win* DialogOf(Win* w) {
  while (w && w->kind != Kind::Dialog) w = Find(w->parent);
  return w;
}

MRESULT CallProc(Win* dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (Hooks().record) Hooks().record(dlg->hwnd, msg, mp1, mp2);
  PFNWP proc = dlg->proc ? dlg->proc : WinDefDlgProc;
  if (msg == WM_COMMAND) {
    const USHORT id = SHORT1FROMMP(mp1);
    for (HWND c : dlg->children)
      if (Win* cw = Find(c); cw && cw->id == id) dlg->helpFrom = id;
  } else if (msg == DM_DROP) {
    dlg->helpFrom = 0;  // a drop starts afresh, from no control
  }
  return proc(dlg->hwnd, msg, mp1, mp2);
}

NestedLoop::NestedLoop() { ++g_depth; }
NestedLoop::~NestedLoop() { --g_depth; }

TestHooks& Hooks() {
  static TestHooks hooks;
  return hooks;
}

QString Mnemonic(const std::string& text) {
  QString out;
  const QString in = QString::fromUtf8(text.c_str());
  for (int i = 0; i < in.size(); ++i) {
    if (in[i] == '&')
      out += "&&";
    else if (in[i] == '~')
      out += '&';
    else
      out += in[i];
  }
  return out;
}

QString Plain(const std::string& text) { return QString::fromUtf8(text.c_str()).remove('~'); }

// One family per kind, by name, from the fonts that scripts/setup installs
// (fonts-dejavu-core): the dialogs are measured in units of their font, so a
// fallback chosen by whatever else a machine has would change every size.
const char* const kSansFamily = "DejaVu Sans";
const char* const kMonoFamily = "DejaVu Sans Mono";
const char* const kSerifFamily = "DejaVu Serif";

QFont FontFromName(const char* name) {
  QFont f;
  if (!name || !*name) return DialogFont();
  const char* dot = std::strchr(name, '.');
  const int size = dot ? std::atoi(name) : 10;
  const QString face = QString::fromUtf8(dot ? dot + 1 : name);
  if (face.contains("Mono", Qt::CaseInsensitive) || face.contains("Courier", Qt::CaseInsensitive) ||
      face.contains("VIO", Qt::CaseInsensitive)) {
    f.setFamilies({kMonoFamily});
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
  } else if (face.contains("Roman", Qt::CaseInsensitive) || face.contains("Times", Qt::CaseInsensitive) ||
             face.contains("Tms", Qt::CaseInsensitive)) {
    f.setFamilies({kSerifFamily});
    f.setStyleHint(QFont::Serif);
  } else {
    f.setFamilies({kSansFamily});
    f.setStyleHint(QFont::SansSerif);
  }
  f.setPointSize(size > 0 ? size : 10);
  return f;
}

QFont DialogFont() { return FontFromName("10.System Proportional"); }

QPixmap ImagePixmap(ULONG id, bool pointer) {
  const ImageResource& r = pointer ? ArtPointer500 : ArtBitmap301;
  QPixmap pm;
  if (r.id == id) pm.loadFromData(r.png, static_cast<uint>(r.size), "PNG");
  return pm;
}

QIcon ProgramIcon() { return QIcon(ImagePixmap(500, true)); }

}  // namespace pm

using namespace pm;

// ---- Resources ----
namespace {
QString g_acceptText;  // the running file dialog's OK button, or empty

// Our own catalogue, asked before the toolkit's. The toolkit relabels a file
// dialog's OK button "&Open" while its name field holds a folder; the front
// end's own text ("Load", "Laden") stays instead. In the German edition it
// also has what the toolkit's German catalogue lacks: the file dialog's type
// column.
class OwnCatalogue : public QTranslator {
 public:
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (!context || !source) return QString();
    if (!g_acceptText.isEmpty() && std::strcmp(context, "QFileDialog") == 0 && std::strcmp(source, "&Open") == 0)
      return g_acceptText;
    if (!german) return QString();
    static const struct {
      const char* context;
      const char* source;
      const char* german;
    } kGerman[] = {
        {"QAbstractFileIconProvider", "%1 File", "%1-Datei"},
        {"QAbstractFileIconProvider", "File", "Datei"},
    };
    for (const auto& t : kGerman)
      if (std::strcmp(context, t.context) == 0 && std::strcmp(source, t.source) == 0)
        return QString::fromUtf8(t.german);
    return QString();
  }
  bool german = false;
};

// What the toolkit says itself (message box buttons, the file dialog, its
// own messages) in the edition's language, from the toolkit's catalogue.
void UseToolkitLanguage() {
  static QTranslator* german = nullptr;
  static OwnCatalogue* own = nullptr;
  if (!QCoreApplication::instance()) return;
  const bool wanted = PmResources().german != 0;
  QCoreApplication::setApplicationName(wanted ? "sample-de" : "sample");
  QGuiApplication::setDesktopFileName(wanted ? SAMPLE_APP_ID "_de" : SAMPLE_APP_ID);
  if (own && wanted == own->german) return;
  if (german) {
    QCoreApplication::removeTranslator(german);
    delete german;
    german = nullptr;
  }
  if (wanted) {
    auto t = std::make_unique<QTranslator>();
    if (t->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      german = t.release();
      QCoreApplication::installTranslator(german);
    }
  }
  // The last one installed is asked first.
  if (own)
    QCoreApplication::removeTranslator(own);
  else
    own = new OwnCatalogue;
  own->german = wanted;
  QCoreApplication::installTranslator(own);
}
}  // namespace

namespace pm {
FileDlgAcceptText::FileDlgAcceptText(const char* text) { g_acceptText = QString::fromUtf8(text ? text : ""); }
FileDlgAcceptText::~FileDlgAcceptText() { g_acceptText.clear(); }
}  // namespace pm

const ResourceSet& PmResources() { return g_res ? *g_res : EditionResources(); }
void PmUseResources(const ResourceSet& res) {
  g_res = &res;
  UseToolkitLanguage();
}

const DlgTemplate* PmFindDialog(ULONG id) {
  const ResourceSet& r = PmResources();
  for (int i = 0; i < r.dialogCount; ++i)
    if (r.dialogs[i].id == id) return &r.dialogs[i];
  return nullptr;
}

PCSZ PmString(ULONG id) {
  const ResourceSet& r = PmResources();
  for (int i = 0; i < r.stringCount; ++i)
    if (r.strings[i].id == id) return r.strings[i].text;
  return "";
}

LONG WinLoadString(HAB, HMODULE, ULONG id, LONG bufSize, char* buf) {
  if (bufSize <= 0 || !buf) return 0;
  const char* s = PmString(id);
  const size_t n = std::min(std::strlen(s), static_cast<size_t>(bufSize - 1));
  std::memcpy(buf, s, n);
  buf[n] = '\0';
  return static_cast<LONG>(n);
}

BOOL PmGermanEdition() { return PmResources().german; }

std::string PmResolvedFontFamily(PCSZ presentationName) {
  return QFontInfo(presentationName ? FontFromName(presentationName) : DialogFont()).family().toStdString();
}

// ---- Start and loop ----
HAB WinInitialize(ULONG) {
  if (!QApplication::instance()) {
    g_mainThread = std::this_thread::get_id();
    // The window class, which docks and task bars match against the
    // edition's desktop entry (StartupWMClass), is the program's name.
    const char* const name = PmResources().german ? "sample-de" : "sample";
    std::snprintf(g_arg0, sizeof g_arg0, "%s", name);
    new QApplication(g_argc, g_argv);
    QApplication::setFont(DialogFont());
    QApplication::setWindowIcon(ProgramIcon());
    UseToolkitLanguage();
  } else if (g_mainThread == std::thread::id()) {
    g_mainThread = std::this_thread::get_id();
  }
  if (!g_waker) g_waker = new Waker;
  g_quit = false;
  return 1;
}

BOOL WinTerminate(HAB) {
  QApplication::processEvents();
  return TRUE;
}

HMQ WinCreateMsgQueue(HAB, LONG) { return 1; }
BOOL WinDestroyMsgQueue(HMQ) { return TRUE; }

BOOL WinGetMsg(HAB, QMSG* qmsg, HWND, ULONG, ULONG) {
  // Messages are dispatched as they arrive (see Waker); this waits for WM_QUIT.
  while (!g_quit) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  g_quit = false;
  if (qmsg) *qmsg = QMSG{0, WM_QUIT, 0, 0};
  return FALSE;
}

MRESULT WinDispatchMsg(HAB, const QMSG* q) {
  if (!q) return 0;
  return WinSendMsg(q->hwnd, q->msg, q->mp1, q->mp2);
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (t_rec && t_rec->stopped.load()) return FALSE;
  if (IsMainThread() && msg != WM_QUIT && !Find(hwnd)) return FALSE;
  if (!g_waker) return FALSE;
  Enqueue(Posted{hwnd, msg, mp1, mp2, t_tid});
  return TRUE;
}

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (!IsMainThread()) {
    // A worker has no queue of its own: it can only post.
    WinPostMsg(hwnd, msg, mp1, mp2);
    return 0;
  }
  Win* w = Find(hwnd);
  if (!w) return 0;
  switch (w->kind) {
    case Kind::Dialog:
      return CallProc(w, msg, mp1, mp2);
    case Kind::Control:
      return ControlMsg(w, msg, mp1, mp2);
    case Kind::Menu:
      return MenuMsg(w, msg, mp1, mp2);
    case Kind::Help:
      return HelpMsg(w, msg, mp1, mp2);
  }
  return 0;
}

MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinSendMsg(WinWindowFromID(hwndDlg, id), msg, mp1, mp2);
}

// ---- Threads ----
TID PmBeginThread(void (*fn)(void*), ULONG, void* arg) {
  if (!fn) return -1;
  auto rec = std::make_shared<ThreadRec>();
  TID tid;
  {
    std::lock_guard<std::mutex> lock(g_threadMutex);
    tid = g_nextTid++;
    g_threads[tid] = rec;
  }
  try {
    std::thread([fn, arg, rec, tid] {
      t_tid = tid;
      t_rec = rec.get();
      fn(arg);
      std::vector<Posted> atEnd;
      {
        std::lock_guard<std::mutex> lock(rec->mutex);
        rec->done = true;
        atEnd.swap(rec->atEnd);
        rec->cv.notify_all();
      }
      for (const Posted& p : atEnd) Enqueue(p);
    }).detach();
  } catch (...) {
    std::lock_guard<std::mutex> lock(g_threadMutex);
    g_threads.erase(tid);
    return -1;
  }
  return tid;
}

APIRET DosKillThread(TID tid) {
  const std::shared_ptr<ThreadRec> rec = FindThread(tid);
  if (!rec) return ERROR_INVALID_THREADID;
  rec->stopped = true;
  // A worker that asks PmThreadStopped once per block leaves well within the
  // moment; one that is blocked in a system call may never come back, and
  // the main thread must not wait for it.
  std::unique_lock<std::mutex> lock(rec->mutex);
  return rec->cv.wait_for(lock, std::chrono::milliseconds(PM_STOP_WAIT_MS), [&] { return rec->done; }) ? NO_ERROR
                                                                                                       : ERROR_BUSY;
}

APIRET DosWaitThread(TID* tid, ULONG option) {
  const std::shared_ptr<ThreadRec> rec = tid ? FindThread(*tid) : nullptr;
  if (!rec) return ERROR_INVALID_THREADID;
  std::unique_lock<std::mutex> lock(rec->mutex);
  if (option == DCWW_NOWAIT) return rec->done ? NO_ERROR : ERROR_THREAD_NOT_TERMINATED;
  rec->cv.wait(lock, [&] { return rec->done; });
  return NO_ERROR;
}

BOOL PmPostAtThreadEnd(TID tid, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const std::shared_ptr<ThreadRec> rec = FindThread(tid);
  if (!rec || !g_waker) return FALSE;
  {
    std::lock_guard<std::mutex> lock(rec->mutex);
    if (!rec->done) {
      rec->atEnd.push_back(Posted{hwnd, msg, mp1, mp2, 0});
      return TRUE;
    }
  }
  Enqueue(Posted{hwnd, msg, mp1, mp2, 0});
  return TRUE;
}

BOOL PmThreadStopped() { return t_rec && t_rec->stopped.load() ? TRUE : FALSE; }

// ---- Base services ----
APIRET DosQueryCurrentDisk(ULONG* disk, ULONG* logical) {
  if (disk) *disk = 1;
  if (logical) *logical = 1;
  return NO_ERROR;
}

std::string PmCurrentDir() {
  std::vector<char> buf(256);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return "/";
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

APIRET DosQueryCurrentDir(ULONG, char* buf, ULONG* size) {
  const std::string dir = PmCurrentDir();
  if (!size) return ERROR_BUFFER_OVERFLOW;
  if (!buf || *size < dir.size() + 1) {
    *size = static_cast<ULONG>(dir.size() + 1);
    return ERROR_BUFFER_OVERFLOW;
  }
  std::memcpy(buf, dir.c_str(), dir.size() + 1);
  return NO_ERROR;
}
