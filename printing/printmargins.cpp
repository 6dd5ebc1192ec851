/*
 * Checks, loads and saves per-report page margins: checkMargins vets the four typed boxes,
 * marginsFit vets stored numbers, and loadMargins and saveMargins read and write the
 * SYS_PRINT_TABLE row keyed by PRINT_NAME.
 */
#include "printing/printmargins.h"

#include "db/queries.h"
#include "db/sqltext.h"
#include "platform/os/numbertext.h"
#include "platform/report/reporttemplate.h"
#include "platform/sql/errors.h"

namespace zr::printing {

namespace {

std::optional<double> wholeNumber(const QString &text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok ? std::optional<double>(v) : std::nullopt;
}

QString n(double v) {
  return zr::os::shortestNumber(v);
}

} // namespace

std::optional<MarginRefusal> checkMargins(const QString &top, const QString &bottom, const QString &left,
                                          const QString &right, double pageWidth, double pageHeight) {
  // Text that does not parse counts as 0. An empty or non-numeric bottom or right box is therefore
  // refused with the not-greater-than-zero message, since only top and left have an empty-box
  // message.
  const double t = wholeNumber(top).value_or(0), b = wholeNumber(bottom).value_or(0);
  const double l = wholeNumber(left).value_or(0), r = wholeNumber(right).value_or(0);
  if (top.trimmed().isEmpty())
    return MarginRefusal{QStringLiteral("必须输入上边距"), 0};
  if (t <= 0)
    return MarginRefusal{QStringLiteral("上边距不能小于等于零"), 0};
  if (b <= 0)
    return MarginRefusal{QStringLiteral("下边距不能小于等于零"), 1};
  if (left.trimmed().isEmpty())
    return MarginRefusal{QStringLiteral("必须输入左边距"), 2};
  if (l <= 0)
    return MarginRefusal{QStringLiteral("左边距不能小于等于零"), 2};
  if (r <= 0)
    return MarginRefusal{QStringLiteral("右边距不能小于等于零"), 3};
  zr::report::PageSetup page;
  page.width = pageWidth;
  page.height = pageHeight;
  page.top = t;
  page.bottom = b;
  page.left = l;
  page.right = r;
  // Positive margins can still leave no printable area, and then the page setup's own message is
  // shown. The focus goes to bottom when top plus bottom reach the page height, otherwise to
  // right: top 150 and bottom 150 on a 297 page focus the bottom box.
  if (const QString why = page.roomRefusal(); !why.isEmpty())
    return MarginRefusal{why, t + b >= pageHeight ? 1 : 3};
  return std::nullopt;
}

bool marginsFit(const Margins &m, double pageWidth, double pageHeight) {
  // Zero margins pass here although checkMargins refuses them; each pair's sum must be strictly
  // below the page size.
  return m.top >= 0 && m.bottom >= 0 && m.left >= 0 && m.right >= 0 && m.top + m.bottom < pageHeight &&
         m.left + m.right < pageWidth;
}

std::optional<Margins> loadMargins(const QString &database, const QString &reportName) {
  const QVariant row = zr::db::QueryRow(
      database,
      u"SELECT TOP_MARGIN,BUTTOM_MARGIN,LEFT_MARGIN,RIGHT_MARGIN FROM SYS_PRINT_TABLE WHERE PRINT_NAME = " %
          zr::db::quote(reportName));
  if (!row.isValid())
    return std::nullopt;
  const QVariantList v = row.toList();
  if (v.size() < 4)
    return std::nullopt;
  // Values are read by position, in the order the SELECT names the columns.
  return Margins{v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble()};
}

bool saveMargins(const QString &database, const QString &reportName, const Margins &m) {
  const QString name = zr::db::quote(reportName);
  try {
    // One row per report name: whether a row exists decides between UPDATE and INSERT.
    const bool exists =
        zr::db::QueryRow(database, u"SELECT * FROM SYS_PRINT_TABLE WHERE PRINT_NAME = " % name).isValid();
    if (exists)
      return zr::db::ExecSql(database, u"UPDATE SYS_PRINT_TABLE SET TOP_MARGIN = " % n(m.top) % u"," %
                                           u"BUTTOM_MARGIN = " % n(m.bottom) % u",LEFT_MARGIN = " %
                                           n(m.left) % u"," % u"RIGHT_MARGIN = " % n(m.right) %
                                           u" WHERE PRINT_NAME = " % name);
    return zr::db::ExecSql(database,
                           u"INSERT INTO SYS_PRINT_TABLE(PRINT_NAME,TOP_MARGIN,BUTTOM_MARGIN,LEFT_MARGIN,"
                           u"RIGHT_MARGIN) VALUES(" %
                               name % u"," % n(m.top) % u"," % n(m.bottom) % u"," % n(m.left) % u"," %
                               n(m.right) % u")");
  } catch (const std::exception &) {
    // A std::exception from the lookup or either statement becomes false.
    return false;
  }
}

} // namespace zr::printing
