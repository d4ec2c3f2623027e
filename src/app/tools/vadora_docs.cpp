// Build-time helper: renders the user documents and the program icon into the files an
// installation ships, with Qt's own renderers (no display needed).
//
//   vadora-docs pdf GUIDE.md OUT.pdf      a Markdown document as an A4 PDF
//   vadora-docs png ICON.svg OUT.png N    the icon as an N x N PNG

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgRenderer>
#include <QTextDocument>
#include <cstdio>

namespace {

int fail(const QString& message) {
  std::fprintf(stderr, "vadora-docs: %s\n", message.toUtf8().constData());
  return 1;
}

int pdf(const QString& in, const QString& out) {
  QFile file(in);
  if (!file.open(QIODevice::ReadOnly)) return fail(in + ": " + file.errorString());
  const QString text = QString::fromUtf8(file.readAll());
  QTextDocument doc;
  doc.setDefaultFont(QFont("DejaVu Sans", 10));
  doc.setMarkdown(text);
  // The first heading is the document's title (shown by PDF readers).
  const QString title = text.section('\n', 0, 0).remove(QLatin1Char('#')).trimmed();
  QPdfWriter writer(out);
  writer.setTitle(title);
  writer.setCreator("Vadora");
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                   QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
  doc.print(&writer);
  return QFile::exists(out) ? 0 : fail(out + ": cannot be written");
}

int png(const QString& in, const QString& out, int size) {
  QSvgRenderer svg(in);
  if (!svg.isValid()) return fail(in + ": not an SVG image");
  if (size < 8 || size > 1024) return fail("the size must be 8 to 1024 pixels");
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  svg.render(&painter);
  painter.end();
  return image.save(out, "PNG") ? 0 : fail(out + ": cannot be written");
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = QGuiApplication::arguments().mid(1);
  if (args.size() == 3 && args[0] == "pdf") return pdf(args[1], args[2]);
  if (args.size() == 4 && args[0] == "png") return png(args[1], args[2], args[3].toInt());
  return fail("usage: vadora-docs pdf GUIDE.md OUT.pdf | png ICON.svg OUT.png SIZE");
}
