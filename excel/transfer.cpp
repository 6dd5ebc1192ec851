#include "excel/transfer.h"

#include "catalogue/archivetypes.h"
#include "catalogue/fieldlayout.h"
#include "db/errortext.h"
#include "db/sqltext.h"
#include "platform/sql/database.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <map>
#include <memory>
#include <optional>

namespace zr::excel {
namespace {

const QString kStaging = u"ZR_TARCHIVE_MASTER_TABLE"_qs;
const QString kArchive = u"ZR_ARCHIVE_MASTER_TABLE"_qs;

QString engineMessage(const std::exception &e) {
  if (auto *ee = dynamic_cast<const sql::EngineError *>(&e))
    return zr::db::messageFor(*ee);
  if (auto *ce = dynamic_cast<const sql::ConversionError *>(&e))
    return zr::db::messageFor(*ce);
  return QString::fromUtf8(e.what());
}

// The archive's checks of one top-level category: its captions and the text columns whose
// repeats are asked about.
struct TopChecks {
  QString archiveIdCaption;
  QList<zr::catalogue::LayoutField> repeats;
  std::unique_ptr<sql::Query> values; // the staged record's values of those columns
};

// The scope a numbering mode gives a check, as a condition on bound parameters so that each
// statement is prepared once whatever the record's category.
QString scopeOf(int mode) {
  if (mode == 1)
    return u" AND SUBSTRING(ARCHIVE_TYPE_ID FROM 1 FOR 3) = :TOP"_qs;
  if (mode == 2)
    return u" AND ARCHIVE_TYPE_ID = :CAT"_qs;
  return {};
}

class Transfer {
public:
  Transfer(sql::Database &db, const TransferOptions &o)
      : m_db(db), m_o(o), m_scope(scopeOf(o.numberingMode)) {
    // the archive's columns, as the staging table shares them
    sql::Query q(db, u"SELECT * FROM "_qs + kArchive + u" WHERE ARCHIVE_RECORD_ID = 'G'");
    QStringList columns;
    for (int i = 0; i < q.columnCount(); ++i)
      columns << q.columnName(i);
    const QString list = columns.join(u',');
    m_insertSql = u"INSERT INTO "_qs + kArchive + u'(' + list + u") SELECT " + list + u" FROM " + kStaging +
                  u" WHERE ARCHIVE_RECORD_ID = :K";
  }

  TransferOutcome run(const QString &condition) {
    struct Staged {
      QString key, category, archiveId;
    };
    QList<Staged> staged;
    {
      sql::Query q(m_db, u"SELECT ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID FROM "_qs + kStaging +
                             (condition.trimmed().isEmpty() ? QString() : u" WHERE " + condition) +
                             u" ORDER BY ARCHIVE_RECORD_ID");
      while (q.next())
        staged << Staged{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    }
    TransferOutcome out;
    std::optional<sql::Transaction> chunk;
    int inChunk = 0;
    qint64 done = 0;
    try {
      for (const Staged &s : staged) {
        if (m_o.progress && !m_o.progress(done)) {
          out.stopped = true;
          break;
        }
        ++done;
        if (!chunk)
          chunk.emplace(m_db);
        std::optional<QString> why;
        try {
          why = check(s.key, s.category, s.archiveId);
          if (!why) {
            sql::Transaction unit(m_db);
            moveOne(s.key);
            unit.commit();
          }
        } catch (const std::runtime_error &e) {
          why = engineMessage(e);
        }
        if (why) {
          ++out.kept;
          out.keptVolumes << KeptVolume{s.key, s.archiveId, *why};
          if (!out.reasons.contains(*why))
            out.reasons << *why;
        } else {
          ++out.transferred;
        }
        if (++inChunk >= m_o.batchRows) {
          chunk->commit();
          chunk.reset();
          inChunk = 0;
        }
      }
      if (chunk)
        chunk->commit();
    } catch (const std::runtime_error &e) {
      // the chunk was not committed: its records are in staging as they were
      chunk.reset();
      out.error = engineMessage(e);
    }
    return out;
  }

private:
  // Why the record stays in staging, or nothing when it may move.
  std::optional<QString> check(const QString &key, const QString &category, const QString &archiveId) {
    TopChecks &top = topChecks(category.left(3));
    if (m_o.numberingMode != 3) {
      if (archiveId.trimmed().isEmpty())
        return u"必须输入"_qs + top.archiveIdCaption;
      if (exists(u"ARCHIVE_ID"_qs, archiveId, category, true))
        return top.archiveIdCaption + u"重复";
    }
    if (!top.repeats.isEmpty()) {
      top.values->bind(u":K"_qs, key);
      QStringList values;
      if (top.values->next())
        for (int i = 0; i < top.repeats.size(); ++i)
          values << top.values->value(i).toString();
      top.values->reset();
      for (int i = 0; i < values.size(); ++i) {
        if (values[i].trimmed().isEmpty() || !exists(top.repeats[i].field, values[i], category, true))
          continue;
        // asked once for this record and this column
        const QString question = top.repeats[i].caption + u"重复,是否保存";
        if (!m_o.ask || !m_o.ask(question))
          return top.repeats[i].caption + u"重复";
      }
    }
    if (exists(u"ARCHIVE_RECORD_ID"_qs, key, category, false))
      return u"纪录编号重复"_qs;
    return std::nullopt;
  }

  // Statements repeated per record are prepared once.
  sql::Query &statement(const QString &sql) {
    auto it = m_statements.find(sql);
    if (it == m_statements.end())
      it = m_statements.emplace(sql, std::make_unique<sql::Query>(m_db, sql)).first;
    it->second->reset();
    return *it->second;
  }

  bool exists(const QString &column, const QString &value, const QString &category, bool scoped) {
    sql::Query &q = statement(u"SELECT COUNT(*) FROM "_qs + kArchive + u" WHERE " + column + u" = :V" +
                              (scoped ? m_scope : QString()));
    q.bind(u":V"_qs, value);
    if (scoped && m_o.numberingMode == 1)
      q.bind(u":TOP"_qs, category.left(3));
    else if (scoped && m_o.numberingMode == 2)
      q.bind(u":CAT"_qs, category);
    const bool found = q.next() && q.value(0).toLongLong() > 0;
    q.reset();
    return found;
  }

  void moveOne(const QString &key) {
    sql::Query &ins = statement(m_insertSql);
    ins.bind(u":K"_qs, key);
    const int inserted = ins.exec();
    ins.reset();
    if (inserted != 1)
      throw std::runtime_error("staged record not found");
    sql::Query &del = statement(u"DELETE FROM "_qs + kStaging + u" WHERE ARCHIVE_RECORD_ID = :K");
    del.bind(u":K"_qs, key);
    del.exec();
    del.reset();
  }

  TopChecks &topChecks(const QString &top) {
    auto it = m_tops.find(top);
    if (it != m_tops.end())
      return *it->second;
    auto c = std::make_unique<TopChecks>();
    const auto layout = zr::catalogue::ReadLayout(m_db, zr::catalogue::LayoutLevel::Volume, top);
    c->archiveIdCaption = layout.caption(u"ARCHIVE_ID"_qs, u"档案编号"_qs);
    c->repeats = layout.repeatFields();
    if (!c->repeats.isEmpty()) {
      QStringList cols;
      for (const auto &f : c->repeats)
        cols << f.field;
      c->values = std::make_unique<sql::Query>(m_db, u"SELECT "_qs + cols.join(u',') + u" FROM " + kStaging +
                                                         u" WHERE ARCHIVE_RECORD_ID = :K");
    }
    return *m_tops.emplace(top, std::move(c)).first->second;
  }

  sql::Database &m_db;
  const TransferOptions &m_o;
  QString m_scope;
  QString m_insertSql;
  std::map<QString, std::unique_ptr<TopChecks>> m_tops;
  std::map<QString, std::unique_ptr<sql::Query>> m_statements;
};

} // namespace

TransferOutcome TransferVolumes(sql::Database &db, const QString &condition, const TransferOptions &o) {
  return Transfer(db, o).run(condition);
}

TransferOutcome TransferCategory(sql::Database &db, const QString &category, const TransferOptions &o) {
  return TransferVolumes(db, zr::catalogue::ArchiveTypeCondition(category), o);
}

TransferOutcome TransferVolume(sql::Database &db, const QString &key, const TransferOptions &o) {
  return TransferVolumes(db, u"ARCHIVE_RECORD_ID = "_qs + zr::db::quote(key), o);
}

qint64 DeleteStaged(sql::Database &db, const QString &condition) {
  sql::Transaction tx(db);
  sql::Query del(db, u"DELETE FROM "_qs + kStaging +
                         (condition.trimmed().isEmpty() ? QString() : u" WHERE " + condition));
  const qint64 n = del.exec();
  tx.commit();
  return n;
}

void MoveStaged(sql::Database &db, const QString &key, const QString &category) {
  sql::Query q(db, u"UPDATE "_qs + kStaging + u" SET ARCHIVE_TYPE_ID = :C WHERE ARCHIVE_RECORD_ID = :K");
  q.bind(u":C"_qs, category);
  q.bind(u":K"_qs, key);
  q.exec();
}

} // namespace zr::excel
