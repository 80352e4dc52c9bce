// A drag source for the end-to-end tests: a small window that starts an XDND
// drag of the files it was given as soon as a mouse button goes down on it,
// as a file manager does. It reports on its standard output, one line each:
//   ready       the window is shown and waits for the button
//   action A    the target under the pointer now answers A (copy, move,
//               link or ignore): "action copy" means the target will take it
//   done A      the drag ended with A: "done copy" if the target took the
//               drop, "done ignore" if not
// and stays up after the drop, since the target may still fetch the dropped
// data from it; it ends when it is killed, or after two minutes.
//   dragsource FILE...
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace {
const char* ActionName(Qt::DropAction action) {
  switch (action) {
    case Qt::CopyAction:
      return "copy";
    case Qt::MoveAction:
      return "move";
    case Qt::LinkAction:
      return "link";
    default:
      return "ignore";
  }
}

void Report(const char* what, Qt::DropAction action) {
  std::printf("%s %s\n", what, ActionName(action));
  std::fflush(stdout);
}

class Source : public QLabel {
 public:
  explicit Source(QList<QUrl> urls) : QLabel("drag me"), urls_(std::move(urls)) {
    setWindowTitle("dragsource");
    setAlignment(Qt::AlignCenter);
    resize(160, 80);
  }

 protected:
  void showEvent(QShowEvent*) override {
    std::printf("ready\n");
    std::fflush(stdout);
  }

  void mousePressEvent(QMouseEvent*) override {
    if (dragging_) return;
    dragging_ = true;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setUrls(urls_);
    drag->setMimeData(mime);
    QObject::connect(drag, &QDrag::actionChanged, [](Qt::DropAction a) { Report("action", a); });
    Report("done", drag->exec(Qt::CopyAction));
    dragging_ = false;
  }

 private:
  QList<QUrl> urls_;
  bool dragging_ = false;
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QList<QUrl> urls;
  for (int i = 1; i < argc; ++i) urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
  if (urls.isEmpty()) return 2;
  Source source(urls);
  source.move(0, 0);
  source.show();
  QTimer::singleShot(120000, &app, &QApplication::quit);
  return app.exec();
}
