// Draws the program's icon (pointer 500) and picture (bitmap 301) and writes
// them as PNG files and as a source file that embeds them, and the icon for
// the desktop's icon theme.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>

namespace {
// A waveform over a rounded dark tile: the icon, designed on a 32 px grid.
// The raster sizes and the SVG are drawn from the same shapes, so that the
// theme's icons and the window's icon never drift apart.
const QRectF kTile(1.5, 3.5, 29, 25);
constexpr double kTileRadius = 4;
const QColor kTileLine(20, 40, 70), kTileFill(40, 90, 150), kWaveColour(250, 210, 60);
constexpr double kWaveWidth = 2.2;

QPolygonF WavePoints() {
  QPolygonF points;
  for (int x = 0; x <= 24; ++x) {
    const double t = x / 24.0;
    points << QPointF(4 + x, 16 - 9 * std::sin(t * 2 * M_PI * 2) * std::exp(-2.2 * t));
  }
  return points;
}

QImage DrawIcon(int size = 32) {
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 32.0, size / 32.0);
  p.setPen(QPen(kTileLine, 1));
  p.setBrush(kTileFill);
  p.drawRoundedRect(kTile, kTileRadius, kTileRadius);
  QPainterPath wave;
  wave.addPolygon(WavePoints());
  p.setPen(QPen(kWaveColour, kWaveWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(wave);
  return img;
}

QString IconSvg() {
  QString wave;
  for (const QPointF& pt : WavePoints())
    wave += QString(wave.isEmpty() ? "M%1,%2" : " L%1,%2").arg(pt.x(), 0, 'f', 3).arg(pt.y(), 0, 'f', 3);
  return QString(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\">\n"
             "  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" ry=\"%5\" fill=\"%6\" "
             "stroke=\"%7\" stroke-width=\"1\"/>\n"
             "  <path d=\"%8\" fill=\"none\" stroke=\"%9\" stroke-width=\"%10\" stroke-linecap=\"round\" "
             "stroke-linejoin=\"round\"/>\n"
             "</svg>\n")
      .arg(kTile.x())
      .arg(kTile.y())
      .arg(kTile.width())
      .arg(kTile.height())
      .arg(kTileRadius)
      .arg(kTileFill.name(), kTileLine.name(), wave, kWaveColour.name())
      .arg(kWaveWidth);
}

// Two waveforms, one turned into the other by an arrow: the picture.
QImage DrawPicture() {
  QImage img(34, 30, QImage::Format_ARGB32);
  img.fill(QColor(202, 202, 202));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(60, 60, 60), 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(0.5, 0.5, 33, 29));
  QPainterPath a, b;
  for (int x = 0; x <= 11; ++x) {
    const double ya = 10 - 5 * std::sin(x / 11.0 * 2 * M_PI * 1.5);
    const double yb = 20 - 5 * std::sin(x / 11.0 * 2 * M_PI * 3);
    if (x == 0) {
      a.moveTo(2 + x, ya);
      b.moveTo(20 + x, yb);
    } else {
      a.lineTo(2 + x, ya);
      b.lineTo(20 + x, yb);
    }
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(200, 40, 40), 1.6));
  p.drawPath(a);
  p.setPen(QPen(QColor(30, 120, 40), 1.6));
  p.drawPath(b);
  p.setPen(QPen(QColor(40, 60, 160), 1.4));
  p.drawLine(QPointF(13, 15), QPointF(20, 15));
  p.setBrush(QColor(40, 60, 160));
  p.drawPolygon(QPolygonF({QPointF(21, 15), QPointF(18, 12.5), QPointF(18, 17.5)}));
  return img;
}

QByteArray Png(const QImage& img) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes;
}

void Embed(FILE* out, const char* name, unsigned id, const QByteArray& png) {
  std::fprintf(out, "static const unsigned char k%s[] = {", name);
  for (int i = 0; i < png.size(); ++i)
    std::fprintf(out, "%s%u,", i % 20 ? "" : "\n", static_cast<unsigned char>(png[i]));
  std::fprintf(out, "\n};\nconst ImageResource Art%s = {%u, k%s, sizeof k%s};\n", name, id, name, name);
}
}  // namespace

// makeart <out.cpp> <icon.png> <picture.png> [<theme dir> <icon name>]
// With a theme folder, the icon also goes into its hicolor sizes and as SVG
// into "scalable", laid out as they are installed.
int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) return 2;
  const QImage icon = DrawIcon();
  const QImage picture = DrawPicture();
  if (!icon.save(argv[2], "PNG") || !picture.save(argv[3], "PNG")) return 1;
  if (argc == 6) {
    const QString theme = QString::fromLocal8Bit(argv[4]), name = QString::fromLocal8Bit(argv[5]);
    for (int size : {16, 32, 48, 64, 128, 256}) {
      const QString dir = QString("%1/%2x%2/apps").arg(theme).arg(size);
      if (!QDir().mkpath(dir) || !DrawIcon(size).save(dir + "/" + name + ".png", "PNG")) return 1;
    }
    QFile svg(theme + "/scalable/apps/" + name + ".svg");
    if (!QDir().mkpath(theme + "/scalable/apps") || !svg.open(QIODevice::WriteOnly) ||
        svg.write(IconSvg().toUtf8()) < 0)
      return 1;
  }
  FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  std::fprintf(out, "// Generated by makeart: the program's icon and picture.\n#include \"ui/pm/template.h\"\n");
  Embed(out, "Pointer500", 500, Png(icon));
  Embed(out, "Bitmap301", 301, Png(picture));
  return std::fclose(out) == 0 ? 0 : 1;
}
