#include "excel/transfer.h"

#include "catalogue/archivetypes.h"
#include "catalogue/fieldlayout.h"
#include "db/errortext.h"
#include "db/rowcheck.h"
#include "db/sqltext.h"
#include "platform/sql/database.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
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

// The archive's checks of one top-level category: the number's caption and the text columns
// whose repeats are asked about.
struct TopChecks {
  QString archiveIdCaption;
  QList<zr::catalogue::LayoutField> repeats;
};

class Transfer {
public:
  Transfer(sql::Database &db, const TransferOptions &o) : m_db(db), m_o(o) {
    // the archive's columns, as the staging table shares them
    sql::Query q(db, u"SELECT * FROM "_qs + kArchive + u" WHERE ARCHIVE_RECORD_ID = 'G'");
    QStringList columns;
    for (int i = 0; i < q.columnCount(); ++i)
      columns << q.columnName(i);
    const QString list = columns.join(u',');
    m_insertSql = u"INSERT INTO "_qs + kArchive + u'(' + list + u") SELECT " + list + u" FROM " + kStaging +
                  u" WHERE ARCHIVE_RECORD_ID = :K";
    m_deleteSql = u"DELETE FROM "_qs + kStaging + u" WHERE ARCHIVE_RECORD_ID = :K";
    m_insertAll = u"INSERT INTO "_qs + kArchive + u'(' + list + u") SELECT " + list + u" FROM " + kStaging;
  }

  TransferOutcome run(const QString &condition) {
    const QString where = condition.trimmed().isEmpty() ? QString() : u" WHERE " + condition;
    // The columns whose values may not repeat: the number (unless the mode checks none), then
    // every text column a layout marks so. Their values are read with the list, and what the
    // archive holds of them is found with one statement per column, not one per record.
    if (m_o.numberingMode != 3)
      m_checked << u"ARCHIVE_ID"_qs;
    {
      sql::Query q(m_db,
                   u"SELECT DISTINCT FIELD_NAME FROM SYS_ARCHIVE_FIELD_TABLE WHERE FIELD_TYPE = 'String' "
                   u"AND FIELD_ITERATION = 1"_qs);
      while (q.next()) {
        const QString f = q.value(0).toString().toUpper();
        if (!m_checked.contains(f) && f != u"ARCHIVE_ID")
          m_checked << f;
      }
    }
    // What the checks rely on, compared again when the record moves: another workstation may
    // refile, renumber or change a checked column of a staged record (or delete it) meanwhile.
    m_compared = QStringList{u"ARCHIVE_TYPE_ID"_qs, u"ARCHIVE_ID"_qs};
    for (const QString &c : std::as_const(m_checked))
      if (c != u"ARCHIVE_ID")
        m_compared << c;
    QList<Staged> staged;
    {
      sql::Query q(m_db, u"SELECT ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID"_qs +
                             (m_checked.isEmpty() ? QString() : u',' + m_checked.join(u',')) + u" FROM " +
                             kStaging + where + u" ORDER BY ARCHIVE_RECORD_ID");
      while (q.next()) {
        Staged st{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), {}, 0};
        for (int i = 0; i < m_checked.size(); ++i)
          st.values << q.value(3 + i).toString();
        staged << st;
      }
    }
    markRepeats(staged);
    for (const QString &c : m_checked) {
      sql::Query q(m_db, u"SELECT "_qs + c + u",ARCHIVE_TYPE_ID FROM " + kArchive + u" WHERE " + c +
                             u" IN (SELECT " + c + u" FROM " + kStaging + where + u')');
      auto &held = m_held[c];
      while (q.next())
        held[q.value(0).toString()] << q.value(1).toString();
    }
    {
      sql::Query q(m_db, u"SELECT ARCHIVE_RECORD_ID FROM "_qs + kArchive + u" WHERE ARCHIVE_RECORD_ID IN " +
                             u"(SELECT ARCHIVE_RECORD_ID FROM " + kStaging + where + u')');
      while (q.next())
        m_keysHeld.insert(q.value(0).toString());
    }

    TransferOutcome out;
    m_condition = condition.trimmed();
    sql::BulkWrites bulk(m_db);
    try {
      for (qsizetype from = 0; from < staged.size() && !out.stopped;) {
        // The chunk's records are checked first, each against the archive and the records
        // accepted before it; then the accepted ones move together in the chunk's transaction.
        QList<std::pair<const Staged *, std::optional<QString>>> decided;
        QList<const Staged *> accepted;
        QStringList refused;
        QList<std::pair<QString, QString>> tentative; // (column, value) held for this chunk
        QSet<QString> meanwhile; // keys changed or deleted by another workstation since the read
        const qsizetype to = qMin(staged.size(), from + qsizetype(qMax(1, m_o.batchRows)));
        qsizetype checked = from;
        for (; checked < to; ++checked) {
          const Staged &s = staged[checked];
          if (m_o.progress && !m_o.progress(checked)) {
            out.stopped = true;
            break;
          }
          decided << std::pair{&s, check(s.key, s.category, s.values)};
          if (decided.last().second) {
            refused << s.key;
          } else {
            accepted << &s;
            hold(s, &tentative);
          }
        }
        if (decided.isEmpty())
          break;
        sql::Transaction chunk(m_db);
        qint64 moved = 0;
        if (accepted.isEmpty() ||
            moveTogether(staged[from].key, staged[checked - 1].key, accepted, refused)) {
          moved = accepted.size();
        } else {
          // A record the engine refuses: the chunk goes again record by record, each in its own
          // savepoint, checked anew without what the refused ones would have held.
          for (auto it = tentative.crbegin(); it != tentative.crend(); ++it)
            m_held[it->first][it->second].removeLast();
          for (auto &[s, why] : decided) {
            why = check(s->key, s->category, s->values);
            if (why)
              continue;
            try {
              sql::Transaction unit(m_db);
              moveOne(*s);
              unit.commit();
              hold(*s, nullptr);
              ++moved;
            } catch (const Meanwhile &m) {
              why = m.why;
              meanwhile.insert(s->key);
            } catch (const std::runtime_error &e) {
              why = engineMessage(e);
            }
          }
        }
        chunk.commit();
        out.transferred += moved;
        for (const auto &[s, why] : std::as_const(decided))
          if (why)
            keep(out, *s, *why, meanwhile.contains(s->key));
        from = checked;
      }
    } catch (const std::runtime_error &e) {
      // the chunk was not committed: its records are in staging as they were
      out.error = engineMessage(e);
    }
    return out;
  }

private:
  struct Staged {
    QString key, category, number;
    QStringList values; // of the checked columns
    quint64 repeated;   // bit i: another record of the run has the same value in column i
  };

  // Only a value that another record of the run shares can make a later record a repeat of one
  // moved before it; the others need not be held as the run goes.
  void markRepeats(QList<Staged> &staged) const {
    QList<qsizetype> order(staged.size());
    for (int c = 0; c < m_checked.size() && c < 64; ++c) {
      std::iota(order.begin(), order.end(), 0);
      std::sort(order.begin(), order.end(),
                [&](qsizetype a, qsizetype b) { return staged[a].values[c] < staged[b].values[c]; });
      for (qsizetype i = 1; i < order.size(); ++i) {
        const QString &v = staged[order[i]].values[c];
        if (!v.isEmpty() && v == staged[order[i - 1]].values[c]) {
          staged[order[i]].repeated |= quint64(1) << c;
          staged[order[i - 1]].repeated |= quint64(1) << c;
        }
      }
    }
  }

  void keep(TransferOutcome &out, const Staged &s, const QString &why, bool meanwhile) {
    ++out.kept;
    out.meanwhile += meanwhile ? 1 : 0;
    out.keptVolumes << KeptVolume{s.key, s.number, why};
    if (!out.reasons.contains(why))
      out.reasons << why;
  }

  // What a record moved (or about to move) holds counts for the records after it.
  void hold(const Staged &s, QList<std::pair<QString, QString>> *tentative) {
    for (int i = 0; i < m_checked.size(); ++i)
      if (!s.values[i].isEmpty() && (i >= 64 || (s.repeated >> i) & 1)) {
        m_held[m_checked[i]][s.values[i]] << s.category;
        if (tentative)
          *tentative << std::pair{m_checked[i], s.values[i]};
      }
  }

  // The accepted records of a chunk with one INSERT ... SELECT and one DELETE, in a savepoint:
  // the key range of the chunk under the run's condition, less the refused keys (or the
  // accepted keys alone when they are fewer). False, with nothing changed, when the engine
  // refuses a row or the rows found are not exactly the accepted ones.
  bool moveTogether(const QString &first, const QString &last, const QList<const Staged *> &accepted,
                    const QStringList &refused) {
    auto quoted = [](const QStringList &keys) {
      QStringList q;
      q.reserve(keys.size());
      for (const QString &k : keys)
        q << zr::db::quote(k);
      return q.join(u',');
    };
    QString where;
    if (refused.size() > accepted.size()) {
      QStringList keys;
      for (const Staged *s : accepted)
        keys << s->key;
      where = u" WHERE ARCHIVE_RECORD_ID IN (" + quoted(keys) + u')';
    } else {
      where = u" WHERE ARCHIVE_RECORD_ID >= " + zr::db::quote(first) + u" AND ARCHIVE_RECORD_ID <= " +
              zr::db::quote(last);
      if (!m_condition.isEmpty())
        where += u" AND (" + m_condition + u')';
      if (!refused.isEmpty())
        where += u" AND ARCHIVE_RECORD_ID NOT IN (" + quoted(refused) + u')';
    }
    try {
      sql::Transaction set(m_db);
      sql::Query ins(m_db, m_insertAll + where);
      if (ins.exec() != accepted.size())
        return false;
      // The rows taken out of staging must hold what was checked: on a server they are the rows as
      // the last commit left them, so one changed before the copy or between copy and delete shows.
      // Any other goes record by record, where the changed one is told.
      QHash<QString, const Staged *> byKey;
      for (const Staged *s : accepted)
        byKey.insert(s->key, s);
      sql::Query del(m_db, u"DELETE FROM "_qs + kStaging + where + u" RETURNING ARCHIVE_RECORD_ID, " +
                               m_compared.join(u", "));
      qsizetype taken = 0;
      while (del.next()) {
        const Staged *s = byKey.value(del.value(0).toString());
        if (!s || zr::db::RowDiffersFromRead(del, 1, asRead(*s)))
          return false;
        ++taken;
      }
      if (taken != accepted.size())
        return false;
      set.commit();
      return true;
    } catch (const std::runtime_error &) {
      return false;
    }
  }

  // The compared columns' values as the run read them.
  QVariantList asRead(const Staged &s) const {
    QVariantList out{s.category, s.number};
    for (int i = 0; i < m_checked.size(); ++i)
      if (m_checked[i] != u"ARCHIVE_ID")
        out << s.values[i];
    return out;
  }

  // Why the record stays in staging, or nothing when it may move.
  std::optional<QString> check(const QString &key, const QString &category, const QStringList &values) {
    const TopChecks &top = topChecks(category.left(3));
    if (m_o.numberingMode != 3) {
      const QString &number = values[0];
      if (number.trimmed().isEmpty())
        return u"必须输入"_qs + top.archiveIdCaption;
      if (held(u"ARCHIVE_ID"_qs, number, category))
        return top.archiveIdCaption + u"重复";
    }
    for (const auto &f : top.repeats) {
      const qsizetype at = m_checked.indexOf(f.field.toUpper());
      if (at < 0 || values[at].trimmed().isEmpty() || !held(m_checked[at], values[at], category))
        continue;
      // asked once for this record and this column, also when its chunk is checked again
      const QString asked = key + u'\x1f' + f.field;
      auto answer = m_answers.constFind(asked);
      if (answer == m_answers.cend())
        answer = m_answers.insert(asked, m_o.ask && m_o.ask(f.caption + u"重复,是否保存"));
      if (!*answer)
        return f.caption + u"重复";
    }
    if (m_keysHeld.contains(key))
      return u"纪录编号重复"_qs;
    return std::nullopt;
  }

  // Whether the archive holds the value within the record's scope under the numbering mode.
  bool held(const QString &column, const QString &value, const QString &category) const {
    const auto c = m_held.find(column);
    if (c == m_held.end())
      return false;
    const auto v = c->second.find(value);
    if (v == c->second.end())
      return false;
    for (const QString &other : *v) {
      const bool inScope = m_o.numberingMode == 1   ? other.left(3) == category.left(3)
                           : m_o.numberingMode == 2 ? other == category
                                                    : true;
      if (inScope)
        return true;
    }
    return false;
  }

  // Statements repeated per record are prepared once.
  sql::Query &statement(const QString &sql) {
    auto it = m_statements.find(sql);
    if (it == m_statements.end())
      it = m_statements.emplace(sql, std::make_unique<sql::Query>(m_db, sql)).first;
    it->second->reset();
    return *it->second;
  }

  // A record another workstation changed or deleted since the run read it: it stays in staging.
  struct Meanwhile {
    QString why;
  };

  // The copy and the delete each only while the staged record holds what was checked, in the
  // caller's unit: the copy goes back with the record when the delete finds it changed.
  void moveOne(const Staged &s) {
    QVariantList binds;
    const auto *td = m_db.catalog().table(kStaging);
    const QString unchanged = td ? zr::db::UnchangedCondition(*td, m_compared, asRead(s), &binds) : QString();
    const auto run = [&](const QString &sql) {
      sql::Query &q = statement(sql + unchanged);
      q.bind(u":K"_qs, s.key);
      zr::db::BindUnchanged(q, binds);
      const int n = q.exec();
      q.reset();
      return n;
    };
    if (run(m_insertSql) != 1 || run(m_deleteSql) != 1) {
      const auto stored = zr::db::ReadStoredRow(m_db, kStaging, m_compared,
                                                u"ARCHIVE_RECORD_ID = "_qs + zr::db::quote(s.key));
      throw Meanwhile{stored ? zr::db::ChangedMeanwhile(stored->stamp, u"导入"_qs) : zr::db::GoneMeanwhile()};
    }
  }

  const TopChecks &topChecks(const QString &top) {
    auto it = m_tops.find(top);
    if (it != m_tops.end())
      return it->second;
    TopChecks c;
    const auto layout = zr::catalogue::ReadLayout(m_db, zr::catalogue::LayoutLevel::Volume, top);
    c.archiveIdCaption = layout.caption(u"ARCHIVE_ID"_qs, u"档案编号"_qs);
    c.repeats = layout.repeatFields();
    return m_tops.emplace(top, std::move(c)).first->second;
  }

  sql::Database &m_db;
  const TransferOptions &m_o;
  QString m_insertSql, m_deleteSql, m_insertAll;
  QString m_condition; // the run's, over the staging table; may be empty
  // the answers given for a record's repeated column, by key and column: asked once
  QHash<QString, bool> m_answers;
  std::map<QString, TopChecks> m_tops;
  std::map<QString, std::unique_ptr<sql::Query>> m_statements;
  QStringList m_checked;
  QStringList m_compared; // the category, the number and the other checked columns
  // column -> value -> the categories of the archive records holding it
  std::map<QString, QHash<QString, QStringList>> m_held;
  QSet<QString> m_keysHeld;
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

qint64 CountStaged(sql::Database &db, const QString &condition) {
  sql::Query q(db, u"SELECT COUNT(*) FROM "_qs + kStaging +
                       (condition.trimmed().isEmpty() ? QString() : u" WHERE " + condition));
  return q.next() ? q.value(0).toLongLong() : 0;
}

QString KeptNumbers(const QList<KeptVolume> &kept, const QString &idCaption, int shown) {
  QStringList numbers;
  for (const KeptVolume &k : kept.mid(0, shown))
    numbers << (k.archiveId.isEmpty() ? u"（无编号）"_qs : k.archiveId);
  return idCaption + u" " + numbers.join(u"、") + (kept.size() > shown ? u" 等"_qs : QString());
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
