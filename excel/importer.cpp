#include "excel/importer.h"

#include "catalogue/archivetypes.h"
#include "catalogue/fieldlayout.h"
#include "catalogue/numbering.h"
#include "db/counter.h"
#include "db/errortext.h"
#include "db/schema.h"
#include "db/sqltext.h"
#include "platform/os/gbk.h"
#include "platform/sql/database.h"
#include "platform/sql/values.h"
#include "platform/workbook/sheetreader.h"
#include "records/itemrules.h"

#include <QtCore/QDateTime>
#include <QtCore/QSet>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace zr::excel {
namespace {

constexpr int kHeadingWidth = 30; // EXCEL_FIELD_NAME
constexpr int kBlankRowsEnd = 100;

// Record keys: a prefix, a 12-digit time stamp and a base-36 counter, 16 characters in all. When
// the counter runs out a later stamp that no stored key uses takes over, so any number of rows
// gets keys that are unique and fit.
class KeyMaker {
public:
  KeyMaker(sql::Database &db, QString table, QString column, QString prefix, int counterWidth)
      : m_db(db), m_table(std::move(table)), m_column(std::move(column)), m_prefix(std::move(prefix)),
        m_width(counterWidth) {
    m_max = 1;
    for (int i = 0; i < m_width; ++i)
      m_max *= 36;
  }
  QString next() {
    if (m_stamp.isEmpty() || m_counter >= m_max)
      newStamp();
    QString c = QString::number(m_counter++, 36).toUpper();
    return m_prefix + m_stamp + QString(m_width - c.size(), u'0') + c;
  }

private:
  void newStamp() {
    QDateTime t = m_last.isValid() ? m_last.addSecs(1) : QDateTime::currentDateTime();
    if (m_last.isValid() && QDateTime::currentDateTime() > t)
      t = QDateTime::currentDateTime();
    for (;;) {
      const QString stamp = t.toString(u"yyMMddhhmmss"_qs);
      sql::Query q(m_db, u"SELECT COUNT(*) FROM "_qs + m_table + u" WHERE "_qs + m_column + u" LIKE " +
                             zr::db::quote(QString(m_prefix + stamp + u"%")));
      if (q.next() && q.value(0).toLongLong() == 0) {
        m_stamp = stamp;
        m_last = t;
        m_counter = 0;
        return;
      }
      t = t.addSecs(1);
    }
  }
  sql::Database &m_db;
  QString m_table, m_column, m_prefix, m_stamp;
  int m_width;
  qint64 m_max = 0, m_counter = 0;
  QDateTime m_last;
};

QString engineMessage(const std::exception &e) {
  if (auto *ee = dynamic_cast<const sql::EngineError *>(&e))
    return zr::db::messageFor(*ee);
  if (auto *ce = dynamic_cast<const sql::ConversionError *>(&e))
    return zr::db::messageFor(*ce);
  return QString::fromUtf8(e.what());
}

bool blank(const QStringList &fields) {
  for (const QString &f : fields)
    if (!f.trimmed().isEmpty())
      return false;
  return true;
}

struct RowPlan {
  QList<int> sheetColumn; // per mapped column, its worksheet column; -1 when the sheet lacks it
  QStringList columns;
};

RowPlan plan(const QStringList &headings, const Mapping &m) {
  RowPlan p;
  QSet<QString> seen;
  for (const MappingPair &pair : m) {
    if (seen.contains(pair.column.toUpper()))
      continue;
    seen.insert(pair.column.toUpper());
    int at = -1;
    for (int i = 0; i < headings.size(); ++i)
      if (headings[i].trimmed() == pair.heading.trimmed()) {
        at = i;
        break;
      }
    if (at < 0)
      continue;
    p.sheetColumn << at;
    p.columns << pair.column;
  }
  return p;
}

// The row loop shared by both imports: blank rows, batches with a savepoint per row, failures
// named by their sheet row, and the stop callback.
Outcome
runRows(sql::Database &db, workbook::SheetReader &sheet, const Options &o,
        const std::function<void()> &beforeFirstBatch,
        const std::function<std::optional<QString>(const QStringList &, qint64, Outcome &)> &writeRow) {
  Outcome out;
  qint64 sheetRow = 1; // the heading row
  qint64 read = 0;
  int blanks = 0;
  QStringList fields;
  std::optional<sql::Transaction> batch;
  int inBatch = 0;
  bool first = true;
  auto finish = [&] {
    if (batch) {
      batch->commit();
      batch.reset();
    }
    out.unread = qMax<qint64>(0, sheet.rowCount() - read);
  };
  try {
    for (;;) {
      if (o.progress && !o.progress(read)) {
        out.stopped = true;
        break;
      }
      bool more = false;
      try {
        more = sheet.next(fields);
      } catch (const workbook::ReadError &e) {
        out.error = u"第"_qs + QString::number(sheetRow + 1) + u"行读取时发生错误,导入停止: "_qs +
                    QString::fromUtf8(e.what());
        break;
      }
      if (!more)
        break;
      ++sheetRow;
      ++read;
      if (blank(fields)) {
        // Only an unbroken run of blank rows ends the sheet.
        if (++blanks >= kBlankRowsEnd)
          break;
        continue;
      }
      blanks = 0;
      if (!batch) {
        batch.emplace(db);
        if (first) {
          beforeFirstBatch();
          first = false;
        }
      }
      std::optional<QString> failure;
      try {
        sql::Transaction row(db);
        failure = writeRow(fields, sheetRow, out);
        if (!failure)
          row.commit();
      } catch (const std::runtime_error &e) {
        failure = engineMessage(e);
      }
      if (failure) {
        ++out.failed;
        out.failures << RowFailure{sheetRow, *failure};
      } else {
        ++out.imported;
      }
      if (++inBatch >= o.batchRows) {
        batch->commit();
        batch.reset();
        inBatch = 0;
      }
    }
    if (first && !out.stopped && out.error.isEmpty()) {
      sql::Transaction tx(db);
      beforeFirstBatch();
      tx.commit();
    }
    finish();
  } catch (const std::runtime_error &e) {
    // The batch could not be written: its rows are not in the database.
    batch.reset();
    out.error = engineMessage(e);
    out.unread = qMax<qint64>(0, sheet.rowCount() - read);
  }
  return out;
}

// The top-level category of the volume whose key is given (empty when there is none).
QString volumeTop(sql::Database &db, const QString &volumeKey) {
  sql::Query q(db, u"SELECT ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = :K"_qs);
  q.bind(u":K"_qs, volumeKey);
  return q.next() ? zr::catalogue::TopArchiveTypeId(q.value(0).toString()) : QString();
}

// What the mapped columns take from a row's texts, checked as the editors check them before the
// engine sees them: a date as people type it, a number, a text within its column's width. A
// refusal names the column by its caption in the layout.
class ColumnValues {
public:
  ColumnValues(sql::Database &db, zr::catalogue::LayoutLevel level, const QString &top,
               const QStringList &columns) {
    // a category without rows of its own is shown with the default ones, and so named here
    zr::catalogue::Layout layout = zr::catalogue::ReadLayout(db, level, top);
    if (layout.isEmpty())
      layout.fields = zr::catalogue::DefaultLayout(level);
    const sql::TableDef *table = zr::db::archiveTable(zr::catalogue::RecordTable(level));
    for (const QString &c : columns) {
      const sql::ColumnDef *def = table ? table->column(c) : nullptr;
      m_columns << Column{def ? *def : sql::ColumnDef::text(c, 0), layout.caption(c, c)};
    }
  }
  // The row's values in the order of the columns; the refusal when one cannot be stored.
  std::optional<QString> read(const QStringList &fields, const QList<int> &at, QVariantList &out) const {
    out.clear();
    for (int i = 0; i < m_columns.size(); ++i) {
      const Column &c = m_columns[i];
      const QString text = fields.value(at[i]);
      if (text.trimmed().isEmpty()) {
        out << QVariant();
        continue;
      }
      switch (c.def.kind) {
      case sql::ColumnKind::Date: {
        const auto iso = zr::sql::readDate(text);
        if (!iso)
          return c.caption + u"是错误的数据: " + text.trimmed();
        out << *iso;
        break;
      }
      case sql::ColumnKind::Float:
      case sql::ColumnKind::Integer: {
        const auto n =
            zr::sql::parseNumberText(QString(text).remove(u','), c.def.kind == sql::ColumnKind::Integer);
        if (!n)
          return c.caption + u"是错误的数据: " + text.trimmed();
        out << *n;
        break;
      }
      case sql::ColumnKind::Text: {
        const QString v = zr::sql::rtrimBlanks(text);
        const int bytes = zr::gbk::byteLength(v);
        if (c.def.width > 0 && bytes > c.def.width)
          return c.caption + u": 最多" + QString::number(c.def.width) + u"字节, 此行有" +
                 QString::number(bytes) + u"字节";
        out << v;
        break;
      }
      default: out << text; break;
      }
    }
    return std::nullopt;
  }

private:
  struct Column {
    sql::ColumnDef def;
    QString caption;
  };
  QList<Column> m_columns;
};

QString insertSql(const QString &table, const QStringList &fixed, const QStringList &columns) {
  const QStringList all = fixed + columns;
  QStringList params;
  for (int i = 0; i < all.size(); ++i)
    params << u":P"_qs + QString::number(i);
  return u"INSERT INTO "_qs + table + u'(' + all.join(u',') + u") VALUES(" + params.join(u',') + u')';
}

// The sheet read a stretch ahead, so that the rows to come can be looked at before the row at
// hand is written. Rows, their order and a read error reach the caller exactly as from the sheet:
// an error met ahead is raised when the rows before it have been taken.
class LookaheadSheet final : public workbook::SheetReader {
public:
  LookaheadSheet(workbook::SheetReader &sheet, int ahead) : m_sheet(sheet), m_ahead(ahead) {
    m_headings = sheet.headings();
    m_rowCount = sheet.rowCount();
  }
  bool next(QStringList &fields) override {
    if (m_rows.isEmpty())
      readAhead();
    if (m_rows.isEmpty()) {
      if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
      return false;
    }
    fields = m_rows.takeFirst();
    return true;
  }
  // The rows after the one last given, as far as they were read.
  const QList<QStringList> &ahead() const { return m_rows; }

private:
  void readAhead() {
    QStringList fields;
    while (!m_done && m_rows.size() < m_ahead) {
      try {
        if (!m_sheet.next(fields)) {
          m_done = true;
          break;
        }
      } catch (const workbook::ReadError &) {
        m_error = std::current_exception();
        m_done = true;
        break;
      }
      m_rows << fields;
    }
  }

  workbook::SheetReader &m_sheet;
  const int m_ahead;
  QList<QStringList> m_rows;
  bool m_done = false;
  std::exception_ptr m_error;
};

// Which archive numbers the archive already holds in a scope, asked for a stretch of rows at once:
// on a server one exchange per stretch instead of one per row. The archive does not change while
// rows are staged, so an answer holds for the whole import.
class TakenNumbers {
public:
  static constexpr int kAtOnce = 128;
  TakenNumbers(sql::Database &db, const QString &scope) {
    QStringList marks;
    for (int i = 0; i < kAtOnce; ++i)
      marks << u":A"_qs + QString::number(i);
    m_sql = u"SELECT ARCHIVE_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID IN ("_qs + marks.join(u',') +
            u')' + scope;
    m_db = &db;
  }
  // Whether id is taken; the numbers `along` gives are asked in the same statement when id must be.
  bool taken(const QString &id, const std::function<QStringList()> &along) {
    if (!m_asked.contains(id)) {
      m_asked.clear(); // the rows before are done: what is kept stays a stretch long
      m_taken.clear();
      QStringList ids{id};
      for (const QString &a : along())
        if (ids.size() < kAtOnce && !a.isEmpty() && !ids.contains(a))
          ids << a;
      sql::Query q(*m_db, m_sql);
      for (int i = 0; i < kAtOnce; ++i)
        q.bind(u":A"_qs + QString::number(i), ids.value(i, id));
      while (q.next())
        m_taken.insert(q.value(0).toString());
      for (const QString &a : std::as_const(ids))
        m_asked.insert(a);
    }
    return m_taken.contains(id);
  }

private:
  sql::Database *m_db = nullptr;
  QString m_sql;
  QSet<QString> m_asked, m_taken;
};

} // namespace

QString mappingTable(Target t) {
  return t == Target::Volumes ? u"ZR_INTO_ARCHIVE_FIELD_TABLE"_qs : u"ZR_INTO_ARCHIVE_DETAIL_FIELD_TABLE"_qs;
}

QString mappingKey(Target t, const QString &category) {
  // layouts belong to the top-level category, and so do the pairs that feed them
  Q_UNUSED(t);
  return category.left(3);
}

Mapping loadMapping(sql::Database &db, Target t, const QString &key) {
  Mapping m;
  sql::Query q(db, u"SELECT EXCEL_FIELD_NAME, TABLE_FIELD_NAME FROM "_qs + mappingTable(t) +
                       u" WHERE ARCHIVE_TYPE_ID = :K ORDER BY FIELD_ORDER");
  q.bind(u":K"_qs, key);
  while (q.next())
    m << MappingPair{q.value(0).toString(), q.value(1).toString()};
  return m;
}

QString checkPair(const Mapping &m, const MappingPair &pair) {
  if (zr::gbk::byteLength(pair.heading) > kHeadingWidth)
    return u"EXCEL字段名称太长(最多"_qs + QString::number(kHeadingWidth) + u"个字节): " + pair.heading;
  for (const MappingPair &p : m) {
    if (p.heading == pair.heading)
      return u"已有此项EXCEL导入字段"_qs;
    if (p.column.compare(pair.column, Qt::CaseInsensitive) == 0)
      return u"已有此项档案导入字段"_qs;
  }
  return {};
}

QString saveMapping(sql::Database &db, Target t, const QString &key, const Mapping &m) {
  if (m.isEmpty())
    return u"没有设置要导入的字段"_qs;
  Mapping checked;
  for (const MappingPair &p : m) {
    const QString why = checkPair(checked, p);
    if (!why.isEmpty())
      return why;
    checked << p;
  }
  try {
    sql::Transaction tx(db);
    sql::Query del(db, u"DELETE FROM "_qs + mappingTable(t) + u" WHERE ARCHIVE_TYPE_ID = :K");
    del.bind(u":K"_qs, key);
    del.exec();
    sql::Query ins(
        db, u"INSERT INTO "_qs + mappingTable(t) +
                u"(ARCHIVE_TYPE_ID,TABLE_FIELD_NAME,EXCEL_FIELD_NAME,FIELD_ORDER) VALUES(:K,:T,:E,:O)");
    for (int i = 0; i < m.size(); ++i) {
      ins.bind(u":K"_qs, key);
      ins.bind(u":T"_qs, m[i].column);
      ins.bind(u":E"_qs, m[i].heading);
      ins.bind(u":O"_qs, i);
      ins.exec();
      ins.reset();
    }
    tx.commit();
  } catch (const std::runtime_error &e) {
    return u"旧的要导入的字段设置删除过程发生错误\n"_qs + engineMessage(e);
  }
  return {};
}

QString volumeConfirmation(const QString &categoryName) {
  return u"档案类别: "_qs + categoryName + u"\n\r" +
         u"导入新的EXCEL文件中的资料时档案临时中转库该类别下的档案记录将被删除,是否开始导入";
}

QString Outcome::summary() const {
  return u"导入"_qs + QString::number(imported) + u"条,失败" + QString::number(failed) + u"条,未读" +
         QString::number(unread) + u"行";
}

Outcome importVolumes(sql::Database &db, workbook::SheetReader &sheet, const QString &category,
                      const Mapping &m, const Options &o) {
  const RowPlan p = plan(sheet.headings(), m);
  QStringList fixed{u"ARCHIVE_RECORD_ID"_qs, u"ARCHIVE_TYPE_ID"_qs, u"CREATE_NAME"_qs, u"CREATE_DATE"_qs};
  const int archiveIdAt = int(p.columns.indexOf(u"ARCHIVE_ID"_qs));
  if (archiveIdAt < 0)
    fixed << u"ARCHIVE_ID"_qs;
  const int first = int(fixed.size()) + 1; // the first mapped column's parameter
  const QString sql = insertSql(u"ZR_TARCHIVE_MASTER_TABLE"_qs, fixed, p.columns);
  KeyMaker keys(db, u"ZR_TARCHIVE_MASTER_TABLE"_qs, u"ARCHIVE_RECORD_ID"_qs, QString(), 4);
  const ColumnValues values(db, zr::catalogue::LayoutLevel::Volume, zr::catalogue::TopArchiveTypeId(category),
                            p.columns);
  // The archive numbers a staged record may not share, as the archive's numbering counts them;
  // the staging window checks the staged rows among themselves when they are verified.
  QString scope;
  if (o.numberingMode == 1)
    scope = u" AND ARCHIVE_TYPE_ID LIKE "_qs + zr::db::quote(QString(category.left(3) + u"%"));
  else if (o.numberingMode == 2)
    scope = u" AND ARCHIVE_TYPE_ID = "_qs + zr::db::quote(category);
  TakenNumbers inArchive(db, scope);
  LookaheadSheet rows(sheet, TakenNumbers::kAtOnce);
  // the archive numbers of the rows read ahead, as the row at hand reads its own
  auto numbersAhead = [&] {
    QStringList ids;
    QVariantList vals;
    for (const QStringList &f : rows.ahead())
      if (!values.read(f, p.sheetColumn, vals))
        ids << vals[archiveIdAt].toString().trimmed();
    return ids;
  };
  auto clearStaging = [&] {
    sql::Query del(db, u"DELETE FROM ZR_TARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = :C"_qs);
    del.bind(u":C"_qs, category);
    del.exec();
  };
  const QString year =
      (o.workingDate.isEmpty() ? QDate::currentDate().toString(Qt::ISODate) : o.workingDate).left(4);
  return runRows(db, rows, o, clearStaging,
                 [&](const QStringList &fields, qint64 row, Outcome &out) -> std::optional<QString> {
                   QVariantList vals;
                   if (auto why = values.read(fields, p.sheetColumn, vals))
                     return why;
                   QString id = archiveIdAt < 0 ? QString() : vals[archiveIdAt].toString().trimmed();
                   if (id.isEmpty() && o.autoArchiveNumbering) {
                     // the next number of the category's scope, past the archive's and those staged
                     const auto next = zr::catalogue::NextArchiveNumber(db, o.numberingMode, category, year);
                     if (!next)
                       return u"数据插入错误"_qs;
                     id = *next;
                   } else if (!id.isEmpty() && inArchive.taken(id, numbersAhead)) {
                     const QString msg = u"档案编号重复: "_qs + id;
                     if (o.numberingMode != 3)
                       return msg;
                     out.notices << RowFailure{row, msg};
                   }
                   sql::Query ins(db, sql);
                   ins.bindIndex(1, keys.next());
                   ins.bindIndex(2, category);
                   ins.bindIndex(3, o.userName);
                   ins.bindIndex(4, o.workingDate.isEmpty() ? QVariant() : QVariant(o.workingDate));
                   for (int i = 0; i < p.columns.size(); ++i)
                     ins.bindIndex(first + i, vals[i]);
                   ins.bindIndex(archiveIdAt < 0 ? 5 : first + archiveIdAt,
                                 id.isEmpty() ? QVariant() : QVariant(id));
                   ins.exec();
                   return std::nullopt;
                 });
}

Outcome importItems(sql::Database &db, workbook::SheetReader &sheet, const QString &volumeKey,
                    const Mapping &m, const Options &o) {
  const RowPlan p = plan(sheet.headings(), m);
  // the item list's own rules: its numbers, its counter and its checks
  zr::records::ItemRowRules rules(db, volumeKey);
  QStringList fixed{u"DETAIL_RECORD_ID"_qs, u"ARCHIVE_RECORD_ID"_qs, u"CREATE_NAME"_qs, u"CREATE_DATE"_qs};
  const int numberAt = int(p.columns.indexOf(u"DETAIL_ARCHIVE_ID"_qs));
  if (numberAt < 0)
    fixed << u"DETAIL_ARCHIVE_ID"_qs;
  const int first = int(fixed.size()) + 1; // the first mapped column's parameter
  const QString sql = insertSql(u"ZR_ARCHIVE_DETAIL_TABLE"_qs, fixed, p.columns);
  KeyMaker keys(db, u"ZR_ARCHIVE_DETAIL_TABLE"_qs, u"DETAIL_RECORD_ID"_qs, u"C"_qs, 3);
  const ColumnValues values(db, zr::catalogue::LayoutLevel::Item, volumeTop(db, volumeKey), p.columns);
  return runRows(
      db, sheet, o, [] {},
      [&](const QStringList &fields, qint64, Outcome &) -> std::optional<QString> {
        QVariantList row;
        if (auto why = values.read(fields, p.sheetColumn, row))
          return why;
        // counted after the rows before it are written, so each row gets the next number
        const QString number = rules.number(numberAt < 0 ? QString() : row[numberAt].toString());
        if (number.isEmpty() && rules.autoNumbering())
          return u"数据插入错误"_qs;
        const QString key = keys.next();
        const QString refused = rules.refusal(number, key);
        if (!refused.isEmpty())
          return refused;
        sql::Query ins(db, sql);
        ins.bindIndex(1, key);
        ins.bindIndex(2, volumeKey);
        ins.bindIndex(3, o.userName);
        ins.bindIndex(4, o.workingDate.isEmpty() ? QVariant() : QVariant(o.workingDate));
        for (int i = 0; i < p.columns.size(); ++i)
          ins.bindIndex(first + i, row[i]);
        ins.bindIndex(numberAt < 0 ? 5 : first + numberAt, number.isEmpty() ? QVariant() : QVariant(number));
        ins.exec();
        return std::nullopt;
      });
}

} // namespace zr::excel
