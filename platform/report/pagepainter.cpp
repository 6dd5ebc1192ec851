#include "platform/report/pagepainter.h"

#include "platform/report/document.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QSet>
#include <QtGui/QFontDatabase>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtGui/QRawFont>

namespace zr::report {

bool textLayerTrue(const QString &family) {
  static QHash<QString, bool> cache;
  const auto it = cache.constFind(family);
  if (it != cache.constEnd())
    return *it;
  // The glyphs of the radicals, strokes and CJK symbols (U+2E80 to U+33FF), all below the
  // ideographs; an ideograph drawn with one of them reads back as that look-alike.
  static const auto range = [](char32_t from, char32_t to) {
    QString s;
    for (char32_t c = from; c < to; ++c)
      s += QString::fromUcs4(&c, 1);
    return s;
  };
  static const QString lookAlikes = range(0x2E80, 0x3400), ideographs = range(0x3400, 0xA000);
  const QRawFont raw = QRawFont::fromFont(QFont(family));
  QSet<quint32> low;
  for (quint32 g : raw.glyphIndexesForString(lookAlikes))
    if (g)
      low.insert(g);
  bool ok = raw.isValid();
  for (quint32 g : raw.glyphIndexesForString(ideographs))
    if (g && low.contains(g)) {
      ok = false;
      break;
    }
  cache.insert(family, ok);
  return ok;
}

QString resolveFontFamily(const QString &face) {
  static QHash<QString, QString> cache;
  const auto it = cache.constFind(face);
  if (it != cache.constEnd())
    return *it;
  // Ming (Song) faces for the Song and Ming styles, Hei faces for the Hei styles; the face itself
  // when installed and true. Faces whose PDF text would hold look-alikes come last (Noto CJK draws 一 and
  // the radical ⼀ with one glyph, and the PDF writer names the glyph by the radical).
  QString family = face;
  const QStringList installed = QFontDatabase::families();
  if (!installed.contains(face) || !textLayerTrue(face)) {
    const bool sans = face.contains(u"黑") || face.contains(u"雅黑") || face.contains(u"幼圆");
    const bool traditional = face.contains(u"明") || face.contains(u"標楷");
    QStringList wanted;
    if (!sans)
      wanted << (traditional ? QStringList{u"AR PL UMing TW"_qs, u"AR PL UMing CN"_qs}
                             : QStringList{u"AR PL UMing CN"_qs, u"AR PL UMing TW"_qs});
    wanted << u"WenQuanYi Zen Hei"_qs << u"WenQuanYi Micro Hei"_qs << u"Droid Sans Fallback"_qs;
    wanted << (sans ? QStringList{u"Noto Sans CJK SC"_qs, u"Noto Serif CJK SC"_qs}
                    : QStringList{u"Noto Serif CJK SC"_qs, u"Noto Sans CJK SC"_qs});
    QString fallback;
    for (const QString &w : std::as_const(wanted))
      if (installed.contains(w)) {
        if (fallback.isEmpty())
          fallback = w;
        if (textLayerTrue(w)) {
          family = w;
          break;
        }
      }
    if (family == face && !fallback.isEmpty())
      family = fallback;
  }
  cache.insert(face, family);
  return family;
}

void paintPage(QPainter &painter, const Page &page, double k) {
  painter.save();
  QPen pen(Qt::black);
  pen.setWidthF(std::max(1.0, 0.2 * k)); // 0.2 mm rules, at least one device dot
  painter.setPen(pen);
  QList<QLineF> lines;
  lines.reserve(page.lines.size());
  for (const QLineF &l : page.lines)
    lines.append(QLineF(l.p1() * k, l.p2() * k));
  painter.drawLines(lines);

  const double dpi = painter.device()->logicalDpiY();
  QFont font;
  QString lastFace;
  double lastSize = -1;
  bool lastBold = false;
  const double pad = 0.8 * k; // text stays clear of the rules
  for (const TextBox &t : page.texts) {
    if (t.font != lastFace || t.size != lastSize || t.bold != lastBold) {
      font = QFont(resolveFontFamily(t.font));
      // Points are 1/72 inch; the device's own dpi would scale them again, so undo it.
      font.setPointSizeF(std::max(0.1, t.size * 25.4 / 72.0 * k * 72.0 / dpi));
      font.setBold(t.bold);
      painter.setFont(font);
      lastFace = t.font;
      lastSize = t.size;
      lastBold = t.bold;
    }
    const QRectF r(t.rect.x() * k + pad, t.rect.y() * k, t.rect.width() * k - 2 * pad, t.rect.height() * k);
    painter.drawText(r, t.flags, t.text);
  }
  painter.restore();
}

bool writePdf(const Document &doc, const QString &path, QString *error) {
  return writePdf(QList<const Document *>{&doc}, path, error);
}

// The file is written under a unique temporary name beside the target and renamed over it only
// when every page was painted and flushed: a failure leaves any earlier file as it was.
bool writePdf(const QList<const Document *> &docs, const QString &path, QString *error) {
  auto fail = [&](const QString &why) {
    if (error)
      *error = u"不能写入文件: " % path % (why.isEmpty() ? QString() : QString(u" (" % why % u')'));
    return false;
  };
  if (docs.isEmpty())
    return fail(QStringLiteral("没有报表页"));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return fail(file.errorString());
  bool painted = false;
  {
    QPdfWriter writer(&file);
    writer.setResolution(600);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QStringLiteral("卓睿典藏库房管理系统"));
    auto sizeFor = [](const Document *doc) {
      return QPageSize(QSizeF(doc->pageWidth(), doc->pageHeight()), QPageSize::Millimeter);
    };
    const auto firstWithPages =
        std::find_if(docs.begin(), docs.end(), [](const Document *d) { return d->pageCount() > 0; });
    writer.setPageSize(sizeFor(firstWithPages == docs.end() ? docs[0] : *firstWithPages));
    QPainter painter;
    if (painter.begin(&writer)) {
      const double k = writer.resolution() / 25.4;
      bool first = true;
      for (const Document *doc : docs)
        for (int i = 0; i < doc->pageCount(); ++i) {
          // Each report keeps its own sheet: a size set before newPage() applies to the new page.
          if (!first) {
            writer.setPageSize(sizeFor(doc));
            writer.newPage();
          }
          first = false;
          paintPage(painter, doc->page(i), k);
        }
      painted = painter.end();
    }
  }
  if (!painted) {
    file.cancelWriting();
    return fail(QString());
  }
  if (!file.commit())
    return fail(file.errorString());
  return true;
}

} // namespace zr::report
