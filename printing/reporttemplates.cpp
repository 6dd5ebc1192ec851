/*
 * Stores report templates. SYS_PRINT_NAME_TABLE catalogues each template by PRINT_INDEX and
 * PRINT_ID, with its name and type. The body lives either in the place's table, keyed by PRINT_ID
 * in column PRINT_TABLE, or in a file named by the PRINT_ID in the place's folder. Saving writes
 * the body before the catalogue row: a table body is committed with the row, and a file is
 * restored or removed if the row fails. Deleting removes the file only after the rows, and only
 * when no row still names it.
 */
#include "printing/reporttemplates.h"

#include "db/sqltext.h"
#include "platform/sql/database.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QStringBuilder>

namespace zr::printing {

namespace {

const QString kCatalogue = QStringLiteral("SYS_PRINT_NAME_TABLE");

// The template table is a name the calling window chose, never typed: still, only a plain
// identifier goes into a statement.
QString tableName(const TemplatePlace &place) {
  static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  if (!ident.match(place.Table).hasMatch())
    throw TemplateStoreError(QStringLiteral("没有保存模板文件的路经或数据表,不能保存报表模板文件"));
  return place.Table;
}

TemplateRow rowOf(zr::sql::Query &q) {
  return {q.value(u"PRINT_INDEX"_qs).toString(), q.value(u"PRINT_ID"_qs).toString(),
          q.value(u"PRINT_NAME"_qs).toString(), q.value(u"PRINT_TYPE"_qs).toString()};
}

bool bodyRowExists(zr::sql::Database &db, const QString &table, const QString &id) {
  // Decides between UPDATE and INSERT, and lets NewTemplateId skip ids already present in the body
  // table.
  zr::sql::Query q(db, u"SELECT PRINT_ID FROM " % table % u" WHERE PRINT_ID = " % zr::db::quote(id));
  return q.next();
}

void writeBodyRow(zr::sql::Database &db, const QString &table, const QString &id, const QByteArray &body) {
  const bool exists = bodyRowExists(db, table, id);
  const QString sql = exists
                          ? QString(u"UPDATE " % table % u" SET PRINT_TABLE = :BODY WHERE PRINT_ID = :ID")
                          : QString(u"INSERT INTO " % table % u"(PRINT_ID, PRINT_TABLE) VALUES(:ID, :BODY)");
  zr::sql::Query q(db, sql);
  q.bind(u"ID"_qs, id);
  q.bind(u"BODY"_qs, body);
  q.exec();
}

void writeBodyFile(const QString &path, const QByteArray &body) {
  QSaveFile f(path);
  // QSaveFile replaces the target only on commit, so a failed or short write leaves any previous
  // file as it was.
  if (!f.open(QIODevice::WriteOnly) || f.write(body) != body.size() || !f.commit())
    throw TemplateStoreError(QStringLiteral("报表模板保存过程发生错误"));
}

} // namespace

QString tooManyTemplatesMessage() {
  return u"不能超过" % QString::number(kMaxTemplatesPerKind) % u"个报表";
}

QString longReportQuestion(int pages) {
  return u"报表共有" % QString::number(pages) % u"页,是否继续打印?";
}

QList<TemplateRow> TemplateRows(zr::sql::Database &db, const QString &printIndex, const QString &printType) {
  QString sql = u"SELECT  *  FROM  SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX = " % zr::db::quote(printIndex);
  if (!printType.isEmpty())
    sql += u" AND PRINT_TYPE = " % zr::db::quote(printType);
  // The key after the type, so that the order (and so the eight shown) never varies.
  sql += u" ORDER BY PRINT_TYPE, PRINT_ID";
  zr::sql::Query q(db, sql);
  QList<TemplateRow> out;
  while (q.next())
    out << rowOf(q);
  return out;
}

TemplateRow FindTemplate(zr::sql::Database &db, const QString &printIndex, const QString &printId) {
  zr::sql::Query q(db, u"SELECT  *  FROM  SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX = " %
                           zr::db::quote(printIndex) % u" AND PRINT_ID = " % zr::db::quote(printId));
  return q.next() ? rowOf(q) : TemplateRow{};
}

int TemplateCount(zr::sql::Database &db, const QString &printIndex) {
  zr::sql::Query q(db, u"SELECT COUNT(PRINT_ID) FROM SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX = " %
                           zr::db::quote(printIndex));
  return q.next() ? q.value(0).toInt() : 0;
}

QString TemplateFilePath(const TemplatePlace &place, const QString &printId) {
  return QDir(place.Folder).filePath(printId);
}

QByteArray LoadTemplateBody(zr::sql::Database &db, const TemplatePlace &place, const QString &printId) {
  if (place.isTable()) {
    zr::sql::Query q(db,
                     u"SELECT * FROM " % tableName(place) % u" WHERE PRINT_ID = " % zr::db::quote(printId));
    // A missing row and a null body both count as not found. The null test looks at the second
    // column when there is one, while the body is read by the name PRINT_TABLE.
    if (!q.next() || q.isNull(q.columnCount() > 1 ? 1 : 0))
      throw TemplateStoreError(QStringLiteral("数据库里没有找到报表模版文件"));
    return q.value(u"PRINT_TABLE"_qs).toByteArray();
  }
  const QString path = TemplateFilePath(place, printId);
  QFile f(path);
  // An empty id, a path that is not a regular file and a file that cannot be opened all give the
  // same not-found error, showing the native path.
  if (printId.isEmpty() || !QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
    throw TemplateStoreError(u"报表模版文件:" % QDir::toNativeSeparators(path) % u"\r\n" %
                             u"没有找到报表模版文件");
  return f.readAll();
}

QString NewTemplateId(zr::sql::Database &db, const TemplatePlace &place) {
  QDateTime t = QDateTime::currentDateTime();
  for (;;) {
    // Ids are BX plus the current time to the second, and a taken id moves on one second and tries
    // again. The catalogue lookup has no PRINT_INDEX filter, so a new id is unique across all
    // kinds.
    const QString id = u"BX" % t.toString(u"yyMMddhhmmss"_qs);
    zr::sql::Query q(db, u"SELECT PRINT_ID FROM SYS_PRINT_NAME_TABLE WHERE PRINT_ID = " % zr::db::quote(id));
    const bool taken = q.next() || (place.isTable() ? bodyRowExists(db, tableName(place), id)
                                                    : QFileInfo::exists(TemplateFilePath(place, id)));
    if (!taken)
      return id;
    t = t.addSecs(1);
  }
}

void SaveTemplate(zr::sql::Database &db, const TemplatePlace &place, const TemplateRow &row,
                  const QByteArray &body) {
  if (place.isEmpty())
    throw TemplateStoreError(QStringLiteral("没有保存模板文件的路经或数据表,不能保存报表模板文件"));
  if (row.PrintId.isEmpty())
    throw TemplateStoreError(QStringLiteral("没有报表模板记录编号,报表模板不能保存"));
  // For a file body the old content is read first, so it can be put back if the catalogue row
  // fails; an unreadable file leaves previous empty.
  const QString path = place.isTable() ? QString() : TemplateFilePath(place, row.PrintId);
  const bool fileExisted = !place.isTable() && QFileInfo::exists(path);
  QByteArray previous;
  if (fileExisted) {
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
      previous = f.readAll();
  }
  // Opened before the body row, so the body row and the catalogue row are committed together by
  // the single commit at the end.
  zr::sql::Transaction tx(db);
  try {
    if (place.isTable())
      writeBodyRow(db, tableName(place), row.PrintId, body);
  } catch (const TemplateStoreError &) {
    throw;
  } catch (const std::exception &) {
    throw TemplateStoreError(QStringLiteral("报表模板保存过程发生错误"));
  }
  if (!place.isTable())
    writeBodyFile(path, body);
  try {
    // FindTemplate gives an empty row when the catalogue has none, and that chooses INSERT over
    // UPDATE.
    const bool exists = !FindTemplate(db, row.PrintIndex, row.PrintId).isNull();
    zr::sql::Query q(
        db, exists ? u"UPDATE SYS_PRINT_NAME_TABLE SET PRINT_NAME = :NAME, PRINT_TYPE = :TYPE "
                     u"WHERE PRINT_INDEX = :IDX AND PRINT_ID = :ID"_qs
                   : u"INSERT INTO SYS_PRINT_NAME_TABLE(PRINT_INDEX, PRINT_ID, PRINT_NAME, PRINT_TYPE) "
                     u"VALUES(:IDX, :ID, :NAME, :TYPE)"_qs);
    q.bind(u"IDX"_qs, row.PrintIndex);
    q.bind(u"ID"_qs, row.PrintId);
    q.bind(u"NAME"_qs, row.PrintName);
    q.bind(u"TYPE"_qs, row.PrintType);
    q.exec();
    tx.commit();
  } catch (const std::exception &) {
    // The row did not reach the database: the body goes back to what it was.
    if (!place.isTable()) {
      if (fileExisted) {
        try {
          writeBodyFile(path, previous);
        } catch (const TemplateStoreError &) {
        }
      } else {
        QFile::remove(path);
      }
    }
    throw TemplateStoreError(QStringLiteral("报表模板标题保存过程发生错误"));
  }
}

void SaveTemplateBody(zr::sql::Database &db, const TemplatePlace &place, const QString &printId,
                      const QByteArray &body) {
  if (printId.isEmpty())
    throw TemplateStoreError(QStringLiteral("没有报表模板记录编号,报表模板不能保存"));
  if (place.isEmpty())
    throw TemplateStoreError(QStringLiteral("没有保存模板文件的路经或数据表,不能保存报表模板文件"));
  // A file body needs no transaction: writeBodyFile's commit replaces the file in one step.
  if (!place.isTable())
    return writeBodyFile(TemplateFilePath(place, printId), body);
  try {
    zr::sql::Transaction tx(db);
    writeBodyRow(db, tableName(place), printId, body);
    tx.commit();
  } catch (const TemplateStoreError &) {
    throw;
  } catch (const std::exception &) {
    throw TemplateStoreError(QStringLiteral("报表模板保存过程发生错误"));
  }
}

void DeleteTemplate(zr::sql::Database &db, const TemplatePlace &place, const TemplateRow &row) {
  try {
    zr::sql::Transaction tx(db);
    if (place.isTable())
      db.exec(u"DELETE FROM " % tableName(place) % u" WHERE PRINT_ID = " % zr::db::quote(row.PrintId));
    db.exec(u"DELETE FROM SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX = " % zr::db::quote(row.PrintIndex) %
            u" AND PRINT_ID = " % zr::db::quote(row.PrintId));
    tx.commit();
  } catch (const TemplateStoreError &) {
    throw;
  } catch (const std::exception &) {
    throw TemplateStoreError(QStringLiteral("报表模板删除过程发生错误"));
  }
  // Runs only after the commit, so a failed database delete never removes the file.
  if (!place.isTable() && !place.Folder.isEmpty() && !row.PrintId.isEmpty()) {
    // Another kind's row may name the same body (seeded templates share nothing, but a copied
    // catalogue might): keep a file some row still names.
    zr::sql::Query q(db, u"SELECT PRINT_ID FROM SYS_PRINT_NAME_TABLE WHERE PRINT_ID = " %
                             zr::db::quote(row.PrintId));
    if (!q.next())
      QFile::remove(TemplateFilePath(place, row.PrintId));
  }
}

} // namespace zr::printing
