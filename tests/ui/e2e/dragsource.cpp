// A drag source for the end-to-end tests: a small window that starts an XDND
// drag of the files it was given as soon as a mouse button goes down on it,
// as a file manager does. When the drag ends it prints "copy" if the target
// took the drop and "ignore" if not, and stays up: the target fetches the
// dropped data from it only after the drop, so it ends when it is killed (or
// after a minute).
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
class Source : public QLabel {
 public:
  explicit Source(QList<QUrl> urls) : QLabel("drag me"), urls_(std::move(urls)) {
    setWindowTitle("dragsource");
    setAlignment(Qt::AlignCenter);
    resize(160, 80);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setUrls(urls_);
    drag->setMimeData(mime);
    const Qt::DropAction action = drag->exec(Qt::CopyAction);
    std::printf("%s\n", action == Qt::CopyAction ? "copy" : "ignore");
    std::fflush(stdout);
  }

 private:
  QList<QUrl> urls_;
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
  QTimer::singleShot(60000, &app, &QApplication::quit);
  return app.exec();
}
