/*
 * Converts cell values to the form a column stores. Text loses trailing spaces, tabs and
 * ideographic spaces, and all-blank text becomes NULL. Dates become yyyy-MM-dd, and numbers are
 * checked for format and range. parseDate accepts year-first with dash or slash, or month/day/year
 * with slash. readDate also takes run-together digits, the 年月日 form and the dotted form, and
 * rewrites them into dashes for parseDate. normaliseForColumn is the write path and throws
 * ConversionError when a date or number column gets text that is not one.
 */
#include "platform/sql/values.h"

#include "platform/sql/errors.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <cmath>

namespace zr::sql {
namespace {

bool allDigits(QStringView s) {
  // An empty part fails, so "2024--07" is not a date.
  if (s.isEmpty())
    return false;
  for (QChar c : s)
    if (c < u'0' || c > u'9')
      return false;
  return true;
}

QString invalidDate(QStringView t) {
  return u'\'' % t.toString() % u"' is not a valid date";
}

} // namespace

QString valueText(const QVariant &v) {
  if (!v.isValid() || v.isNull())
    return {};
  if (v.typeId() == QMetaType::Double)
    return shortestNumber(v.toDouble());
  return v.toString();
}

QString rtrimBlanks(QStringView t) {
  qsizetype n = t.size();
  while (n > 0 && (t[n - 1] == u' ' || t[n - 1] == u'\t' || t[n - 1] == u'\u3000'))
    --n;
  return t.left(n).toString();
}

bool looksLikeDialectDate(QStringView t) {
  // Only month/day/year qualifies, e.g. "6/7/2024" yes, "2024/6/7" no.
  const auto parts = t.trimmed().split(u'/');
  return parts.size() == 3 && parts[0].size() <= 2 && parts[1].size() <= 2 && parts[2].size() == 4 &&
         allDigits(parts[0]) && allDigits(parts[1]) && allDigits(parts[2]);
}

std::optional<QString> parseDate(QStringView text) {
  QStringView t = text.trimmed();
  // A time of day after the date is dropped: the column holds dates only.
  if (const qsizetype sp = t.indexOf(u' '); sp > 0)
    t = t.left(sp);
  int y = 0, m = 0, d = 0;
  // A single dash anywhere picks '-', so mixed "2024-06/07" splits into two parts and fails.
  const QChar sep = t.contains(u'-') ? u'-' : u'/';
  const auto parts = t.split(sep);
  if (parts.size() != 3 || !allDigits(parts[0]) || !allDigits(parts[1]) || !allDigits(parts[2]))
    return std::nullopt;
  if (parts[0].size() == 4 && parts[1].size() <= 2 && parts[2].size() <= 2) {
    y = parts[0].toInt();
    m = parts[1].toInt();
    d = parts[2].toInt();
  } else if (sep == u'/' && parts[2].size() == 4 && parts[0].size() <= 2 && parts[1].size() <= 2) {
    m = parts[0].toInt();
    d = parts[1].toInt();
    y = parts[2].toInt();
  } else {
    return std::nullopt;
  }
  const QDate date(y, m, d);
  // Out-of-range parts such as month 13 or 30 February make the QDate invalid.
  if (!date.isValid() || y < 1)
    return std::nullopt;
  return date.toString(u"yyyy-MM-dd");
}

std::optional<QString> readDate(QStringView text) {
  if (auto iso = parseDate(text))
    return iso;
  QString t = text.trimmed().toString();
  if (const qsizetype sp = t.indexOf(u' '); sp > 0)
    t.truncate(sp);
  // An invalid eight-digit run like 20241399 returns nullopt without trying the other forms.
  if (t.size() == 8 && allDigits(t)) {
    // 20240607: year, month and day run together
    const QDate d(t.left(4).toInt(), t.mid(4, 2).toInt(), t.mid(6, 2).toInt());
    return d.isValid() ? std::optional<QString>(d.toString(u"yyyy-MM-dd")) : std::nullopt;
  }
  if (t.contains(u'年')) {
    // 2024年5月6日 (the closing 日 may be left off)
    if (t.endsWith(u'日'))
      t.chop(1);
    t.replace(u'年', u'-').replace(u'月', u'-');
  } else if (t.count(u'.') == 2) {
    t.replace(u'.', u'-');
  } else {
    return std::nullopt;
  }
  const auto parts = QStringView(t).split(u'-');
  // A four-digit year must lead. For example "2024.6.7" becomes "2024-6-7", which parseDate turns
  // into "2024-06-07", while "6.7.2024" stops here.
  if (parts.size() != 3 || parts[0].size() != 4)
    return std::nullopt;
  return parseDate(t);
}

std::optional<QString> parseNumberText(QStringView text, bool integer) {
  const QString t = text.trimmed().toString();
  bool ok = false;
  if (integer) {
    const qlonglong v = t.toLongLong(&ok);
    // The value must fit 32 bits: "3000000000" parses as a long long but is refused.
    if (!ok || v < INT32_MIN || v > INT32_MAX)
      return std::nullopt;
    return QString::number(v);
  }
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v))
    return std::nullopt;
  return shortestNumber(v);
}

QVariant normaliseForColumn(const ColumnDef &c, const QVariant &v) {
  if (!v.isValid() || v.isNull())
    return {};
  switch (c.kind) {
  case ColumnKind::Text: {
    if (v.typeId() == QMetaType::QByteArray)
      return v;
    const QString s = v.toString();
    qsizetype n = s.size();
    // Trims the same three blanks as rtrimBlanks.
    while (n > 0 && (s[n - 1] == u' ' || s[n - 1] == u'\t' || s[n - 1] == u'\u3000'))
      --n;
    if (n == 0)
      return {};
    if (n == s.size())
      return v; // nothing to trim: no copy
    return s.left(n);
  }
  case ColumnKind::Date: {
    if (v.typeId() == QMetaType::QDate)
      return v.toDate().isValid() ? QVariant(v.toDate().toString(u"yyyy-MM-dd")) : QVariant();
    if (v.typeId() == QMetaType::QDateTime)
      return QVariant(v.toDateTime().date().toString(u"yyyy-MM-dd"));
    const QString s = v.toString();
    if (s.trimmed().isEmpty())
      return {};
    if (auto iso = parseDate(s))
      return *iso;
    throw ConversionError(invalidDate(s));
  }
  case ColumnKind::Float:
  case ColumnKind::Integer: {
    const bool isInt = c.kind == ColumnKind::Integer;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    // Any integer type goes to a float column as a double.
    case QMetaType::ULongLong: return isInt ? QVariant(v.toLongLong()) : QVariant(v.toDouble());
    case QMetaType::Double:
    case QMetaType::Float:
      if (isInt) {
        const double d = v.toDouble();
        // Only whole values pass: 2.0 is stored as 2, while 2.5 throws.
        if (d != std::floor(d))
          throw ConversionError(u'\'' % QString::number(d) % u"' is not a valid integer value");
        return QVariant(qlonglong(d));
      }
      return v.toDouble();
    default: break;
    }
    const QString s = v.toString();
    if (s.trimmed().isEmpty())
      return {};
    // Text is trimmed and range-checked here, so " 12 " stores 12 and "3000000000" throws for an
    // integer column.
    if (auto n = parseNumberText(s, isInt))
      return isInt ? QVariant(n->toLongLong()) : QVariant(n->toDouble());
    throw ConversionError(
        u'\'' % s % (isInt ? u"' is not a valid integer value" : u"' is not a valid floating point value"));
  }
  case ColumnKind::Blob: return v;
  }
  return v;
}

} // namespace zr::sql
