/*
 * Runs one statement against the data directory and prints its rows as tab-separated text, with a
 * header made from the statement's column names.
 */
#include "db/errortext.h"
#include "platform/os/settingsstore.h"
#include "platform/sql/database.h"
#include "platform/sql/values.h"
#include "tools/zradmin/commands.h"

namespace zr::admin {
namespace {

// One field as the tool prints it: tabs and line breaks inside a value would break the layout,
// so they are written as \t and \n.
QString field(const QVariant &v) {
  // An invalid or NULL value prints as an empty field. Doubles, 64-bit integers and byte arrays
  // get their own forms before the text conversion below.
  if (!v.isValid() || v.isNull())
    return {};
  switch (v.typeId()) {
  case QMetaType::Double: return zr::sql::shortestNumber(v.toDouble());
  case QMetaType::LongLong: return QString::number(v.toLongLong());
  case QMetaType::QByteArray: return u"<blob " % QString::number(v.toByteArray().size()) % u" bytes>";
  default: break;
  }
  QString s = v.toString();
  // Backslash is doubled first, so the backslashes inserted for tabs and line breaks are not
  // doubled again. A real tab becomes \t, while a backslash followed by t becomes \\t.
  s.replace(u'\\', QStringLiteral("\\\\"))
      .replace(u'\t', QStringLiteral("\\t"))
      .replace(u'\n', QStringLiteral("\\n"))
      .replace(u'\r', QStringLiteral("\\r"));
  return s;
}

} // namespace

int cmdSql(const QStringList &args, QTextStream &out, QTextStream &err) {
  QStringList rest = args;
  const QString dir = takeDataOption(rest);
  // --data is only recognised in front of the statement, and exactly one statement argument must
  // remain.
  if (rest.size() != 1) {
    err << "usage: zradmin sql [--data DIR] STATEMENT\n";
    return 2;
  }
  try {
    zr::sql::Database db;
    openData(db, dir);
    zr::sql::Query q(db, rest.first());
    const int n = q.columnCount();
    bool header = false;
    // The header is printed with the first row, so a statement that yields no rows prints nothing.
    while (q.next()) {
      if (!header) {
        QStringList names;
        for (int i = 0; i < n; ++i)
          names << q.columnName(i);
        out << names.join(u'\t') << '\n';
        header = true;
      }
      QStringList row;
      for (int i = 0; i < n; ++i)
        row << field(q.value(i));
      out << row.join(u'\t') << '\n';
    }
    return 0;
  } catch (const zr::sql::EngineError &e) {
    err << zr::db::messageFor(e) << '\n';
  } catch (const zr::sql::ConversionError &e) {
    err << zr::db::messageFor(e) << '\n';
  }
  return 1;
}

} // namespace zr::admin
