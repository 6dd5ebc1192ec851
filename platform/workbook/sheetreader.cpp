#include "platform/workbook/sheetreader.h"
#include "platform/workbook/xlsworker.h"
#include "platform/workbook/xlsxreader.h"

#include <QtCore/QDate>
#include <QtCore/QFile>
#include <cmath>

namespace zr::workbook {
namespace {

[[noreturn]] void fail(const QString &what) {
  throw ReadError(what.toStdString());
}

} // namespace

QString openFailureMessage(const QString &path) {
  return u"Excel文件:" % path % u"\r\n" % u"该文件打开过程发生错误,数据不能导入";
}

std::unique_ptr<SheetReader> SheetReader::open(const QString &path, const ReadLimits &limits) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    fail(u"cannot open " % path % u": " % f.errorString());
  const QByteArray magic = f.read(8);
  f.close();
  if (magic.startsWith("PK"))
    return std::make_unique<XlsxReader>(path, limits);
  if (magic == QByteArray::fromHex("d0cf11e0a1b11ae1"))
    return openXlsInWorker(path, limits);
  fail(QStringLiteral("neither a .xlsx nor a .xls workbook"));
}

QString serialDateText(double serial, bool date1904) {
  if (!std::isfinite(serial) || serial < 0 || serial >= 2958466)
    return {};
  double days = std::floor(serial);
  qint64 secs = std::llround((serial - days) * 86400.0);
  if (secs >= 86400) {
    days += 1;
    secs -= 86400;
  }
  // The 1900 system counts from 1899-12-30, as OLE dates do.
  const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
  const QDate date = base.addDays(qint64(days));
  if (!date.isValid() || date.year() > 9999)
    return {};
  // Written digit by digit: the years here are 1899 to 9999, always four digits, and this runs
  // once per date cell of a large import.
  char16_t out[19];
  auto put = [&out](int at, int v, int width) {
    for (int i = width - 1; i >= 0; --i, v /= 10)
      out[at + i] = char16_t(u'0' + v % 10);
  };
  int y = 0, m = 0, d = 0;
  date.getDate(&y, &m, &d);
  put(0, y, 4);
  out[4] = u'-';
  put(5, m, 2);
  out[7] = u'-';
  put(8, d, 2);
  if (secs == 0)
    return QString(reinterpret_cast<const QChar *>(out), 10);
  out[10] = u' ';
  put(11, int(secs / 3600), 2);
  out[13] = u':';
  put(14, int(secs / 60 % 60), 2);
  out[16] = u':';
  put(17, int(secs % 60), 2);
  return QString(reinterpret_cast<const QChar *>(out), 19);
}

bool isBuiltinDateFormat(int id) {
  // 14-22 everywhere; 27-36 and 50-58 are the East Asian date formats; 45-47 times.
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

bool isDateFormatCode(QStringView code) {
  // Only the first section counts; quoted text, escaped characters, fills, padding and bracketed
  // colours or locales are not format letters, but [h], [m] and [s] elapsed times are.
  for (qsizetype i = 0; i < code.size(); ++i) {
    const char16_t c = code[i].unicode();
    switch (c) {
    case u';': return false;
    case u'"': {
      const qsizetype end = code.indexOf(u'"', i + 1);
      if (end < 0)
        return false;
      i = end;
      break;
    }
    case u'\\':
    case u'_':
    case u'*': ++i; break;
    case u'[': {
      const qsizetype end = code.indexOf(u']', i + 1);
      if (end < 0)
        return false;
      const QStringView inside = code.mid(i + 1, end - i - 1);
      // An elapsed time is one letter repeated ([h], [mm], [ss]); [Magenta] or [Red] is a colour.
      if (!inside.isEmpty()) {
        const char16_t first = inside[0].unicode() | 0x20;
        bool elapsed = first == u'h' || first == u'm' || first == u's';
        for (QChar ch : inside)
          elapsed = elapsed && (ch.unicode() | 0x20) == first;
        if (elapsed)
          return true;
      }
      i = end;
      break;
    }
    default:
      switch (c | 0x20) {
      case u'y':
      case u'm':
      case u'd':
      case u'h':
      case u's': return true;
      default: break;
      }
    }
  }
  return false;
}

int columnNumber(QStringView ref) {
  int col = 0;
  for (QChar ch : ref) {
    const char16_t c = ch.unicode() | 0x20;
    if (c < u'a' || c > u'z')
      break;
    col = col * 26 + (c - u'a' + 1);
    if (col > 16384)
      return 16385;
  }
  return col;
}

} // namespace zr::workbook
