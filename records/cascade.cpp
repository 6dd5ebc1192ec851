#include "records/cascade.h"

#include "db/counter.h"
#include "db/errortext.h"
#include "db/globals.h"
#include "db/rowcheck.h"
#include "db/sessions.h"
#include "platform/sql/database.h"
#include "records/attachments.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace zr::records {
namespace {

const QString kItemsOfVolume =
    QStringLiteral("SELECT DETAIL_RECORD_ID FROM ZR_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = :R");

// A step of a unit that failed: the system's message for the step, then the engine's reason.
struct StepFailure {
  QString message;
  bool meanwhile = false; // the volume another workstation changed or deleted since it was read
};

const QString kVolumeTable = QStringLiteral("ZR_ARCHIVE_MASTER_TABLE");

// The volume columns a batch's read and its delete compare.
QStringList comparedVolumeColumns(const zr::sql::Database &db) {
  const zr::sql::TableDef *t = db.catalog().table(kVolumeTable);
  return t ? zr::db::ComparedColumns(*t) : QStringList();
}

// A chunk that must be run again unit by unit, each in its own savepoint, so that the unit
// that failed is kept alone and says why.
struct Retry {};

} // namespace

QString OpenLoan::describe() const {
  QString text = u"借阅人员 " % lendName % u"，借阅编号 " % lendId;
  if (!lendDate.isEmpty())
    text += u"，借阅日期 " % lendDate;
  return text;
}

namespace {
const QString kOpenLoanSelect = QStringLiteral(
    "SELECT L.ARCHIVE_RECORD_ID, M.ARCHIVE_ID, L.LEND_ID, L.LEND_NAME, L.LEND_DATE FROM "
    "ZR_ARCHIVE_LEND_TABLE "
    "L, ZR_ARCHIVE_MASTER_TABLE M WHERE L.ARCHIVE_RECORD_ID = M.ARCHIVE_RECORD_ID AND L.RETURN_DATE IS NULL");

OpenLoan openLoanRow(zr::sql::Query &q) {
  return {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
          q.value(4).toString().left(10)};
}
} // namespace

std::optional<OpenLoan> OpenLoanOf(zr::sql::Database &db, const QString &volumeKey,
                                   const QString &exceptLendId) {
  QString sql = kOpenLoanSelect % u" AND L.ARCHIVE_RECORD_ID = :K";
  if (!exceptLendId.trimmed().isEmpty())
    sql += u" AND L.LEND_ID <> :L";
  sql += u" ORDER BY L.LEND_ID";
  zr::sql::Query q(db, sql);
  q.bind(u":K"_qs, volumeKey);
  if (!exceptLendId.trimmed().isEmpty())
    q.bind(u":L"_qs, exceptLendId.trimmed());
  if (!q.next())
    return std::nullopt;
  return openLoanRow(q);
}

QList<OpenLoan> OpenLoans(zr::sql::Database &db, const QString &volumeCondition) {
  QString sql = kOpenLoanSelect;
  if (!volumeCondition.trimmed().isEmpty())
    sql += u" AND L.ARCHIVE_RECORD_ID IN (SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE " %
           volumeCondition % u')';
  sql += u" ORDER BY M.ARCHIVE_ID, L.ARCHIVE_RECORD_ID, L.LEND_ID";
  QList<OpenLoan> out;
  zr::sql::Query q(db, sql);
  while (q.next()) {
    OpenLoan l = openLoanRow(q);
    if (out.isEmpty() || out.last().volumeKey != l.volumeKey)
      out << l;
  }
  return out;
}

QString OpenLoanRefusal(const OpenLoan &loan) {
  return u"该档案已借出未归还（" % loan.describe() % u"），不能删除";
}

QString NotLentCondition(const QString &volumeCondition) {
  const QString in = u"NOT (ARCHIVE_RECORD_ID IN (SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_LEND_TABLE WHERE "
                     u"RETURN_DATE IS NULL))"_qs;
  return volumeCondition.trimmed().isEmpty() ? in : QString(u'(' % volumeCondition % u") AND " % in);
}

QString VolumeHoldings::describe(const QString &itemTitle) const {
  return QString::number(items) % u" 个" % itemTitle % u"、" % QString::number(documents) % u" 个电子文档、" %
         QString::number(pictures) % u" 个图片资料、" % QString::number(loans) % u" 个借阅记录";
}

VolumeHoldings CountHoldings(zr::sql::Database &db, const QString &volumeCondition) {
  const bool all = volumeCondition.trimmed().isEmpty();
  const QString volumes = u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE" %
                          (all ? QString() : QString(u" WHERE " % volumeCondition));
  const QString items =
      u"SELECT DETAIL_RECORD_ID FROM ZR_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID IN (" % volumes % u')';
  const auto count = [&db](const QString &sql) -> qint64 {
    zr::sql::Query q(db, sql);
    return q.next() ? q.value(0).toLongLong() : 0;
  };
  const auto ofVolumes = [&](const char16_t *table) {
    return count(u"SELECT COUNT(*) FROM " % QString::fromUtf16(table) % u" WHERE ARCHIVE_RECORD_ID IN (" %
                 volumes % u')');
  };
  const auto ofItems = [&](const char16_t *table) {
    return count(u"SELECT COUNT(*) FROM " % QString::fromUtf16(table) % u" WHERE DETAIL_RECORD_ID IN (" %
                 items % u')');
  };
  VolumeHoldings h;
  h.volumes = count(u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE" %
                    (all ? QString() : QString(u" WHERE " % volumeCondition)));
  h.items = ofVolumes(u"ZR_ARCHIVE_DETAIL_TABLE");
  h.documents = ofVolumes(u"ZR_MARCHIVE_MASTER_FILE_TABLE") + ofItems(u"ZR_DARCHIVE_MASTER_FILE_TABLE");
  h.pictures = ofVolumes(u"ZR_MARCHIVE_MASTER_PICTURE_TABLE") + ofItems(u"ZR_DARCHIVE_MASTER_PICTURE_TABLE");
  h.loans = ofVolumes(u"ZR_ARCHIVE_LEND_TABLE");
  return h;
}

VolumesAsRead ReadVolumes(zr::sql::Database &db, const QString &condition, bool inKeyOrder, int limit,
                          const QSet<QString> &skip) {
  const QStringList compared = comparedVolumeColumns(db);
  zr::sql::Query q(
      db, u"SELECT ARCHIVE_RECORD_ID" % (compared.isEmpty() ? QString() : u", " % compared.join(u", ")) %
              u" FROM " % kVolumeTable %
              (condition.trimmed().isEmpty() ? QString() : QString(u" WHERE (" % condition % u')')) %
              (inKeyOrder ? u" ORDER BY ARCHIVE_RECORD_ID"_qs : QString()));
  VolumesAsRead out;
  while ((limit <= 0 || out.keys.size() < limit) && q.next()) {
    QString key = q.value(0).toString();
    if (skip.contains(key))
      continue;
    out.digests << zr::db::RowDigest(q, 1, int(compared.size()));
    out.keys << std::move(key);
  }
  return out;
}

quint64 VolumeDigest(const zr::sql::Database &db,
                     const std::function<QVariant(const QString &column)> &valueOf) {
  QVariantList values;
  for (const QString &c : comparedVolumeColumns(db))
    values << valueOf(c);
  return zr::db::RowDigest(values);
}

QString workstationOf(const zr::sql::Database &db) {
  const zr::db::Session *s = zr::db::Session::of(db);
  return s ? s->info().workstation : zr::db::workstationName();
}

QString removalJournalName(const QString &workstation) {
  // Percent-encoded, so that two names never meet in one; '.' too, so that no journal looks
  // like a temporary copy (".KEY.new-...") to the sweep.
  QString safe = QString::fromLatin1(workstation.toUtf8().toPercentEncoding({}, ".~"));
  if (safe.isEmpty())
    safe = u"%"_qs;      // no encoded name is a lone '%'
  if (safe.size() > 120) // file names end at 255 bytes
    safe =
        safe.left(100) % u'-' %
        QString::fromLatin1(QCryptographicHash::hash(workstation.toUtf8(), QCryptographicHash::Sha1).toHex());
  return QString::fromUtf16(kOldRemovalJournal) % u'-' % safe;
}

// Every statement a run repeats, prepared once. The attachment deletes return the keys of the
// rows they took, which name the files to remove after the commit.
struct Cascade::Statements {
  explicit Statements(zr::sql::Database &db)
      : delVolumeFiles(db, u"DELETE FROM ZR_MARCHIVE_MASTER_FILE_TABLE WHERE ARCHIVE_RECORD_ID = :R "
                           u"RETURNING FILE_RECORD_ID"_qs),
        delVolumePictures(db, u"DELETE FROM ZR_MARCHIVE_MASTER_PICTURE_TABLE WHERE ARCHIVE_RECORD_ID = :R "
                              u"RETURNING PICTURE_RECORD_ID"_qs),
        findItemFilesOfVolume(db, u"SELECT F.FILE_RECORD_ID FROM ZR_ARCHIVE_DETAIL_TABLE D, "
                                  u"ZR_DARCHIVE_MASTER_FILE_TABLE F WHERE D.ARCHIVE_RECORD_ID = :R AND "
                                  u"F.DETAIL_RECORD_ID = D.DETAIL_RECORD_ID"_qs),
        delItemFilesOfVolume(db, u"DELETE FROM ZR_DARCHIVE_MASTER_FILE_TABLE WHERE DETAIL_RECORD_ID IN (" %
                                     kItemsOfVolume % u')'),
        findItemPicturesOfVolume(db, u"SELECT P.PICTURE_RECORD_ID FROM ZR_ARCHIVE_DETAIL_TABLE D, "
                                     u"ZR_DARCHIVE_MASTER_PICTURE_TABLE P WHERE D.ARCHIVE_RECORD_ID = :R AND "
                                     u"P.DETAIL_RECORD_ID = D.DETAIL_RECORD_ID"_qs),
        delItemPicturesOfVolume(db,
                                u"DELETE FROM ZR_DARCHIVE_MASTER_PICTURE_TABLE WHERE DETAIL_RECORD_ID IN (" %
                                    kItemsOfVolume % u')'),
        delItemsOfVolume(db, u"DELETE FROM ZR_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = :R"_qs),
        delLoans(db, u"DELETE FROM ZR_ARCHIVE_LEND_TABLE WHERE ARCHIVE_RECORD_ID = :R"_qs),
        findOpenLoan(db, kOpenLoanSelect % u" AND L.ARCHIVE_RECORD_ID = :R ORDER BY L.LEND_ID"),
        delVolume(db, u"DELETE FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = :R"_qs),
        compared(comparedVolumeColumns(db)),
        delVolumeChecked(db, u"DELETE FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = :R RETURNING " %
                                 (compared.isEmpty() ? u"ARCHIVE_RECORD_ID"_qs : compared.join(u", ")) %
                                 zr::db::StampSelect(db)),
        delItemFiles(db, u"DELETE FROM ZR_DARCHIVE_MASTER_FILE_TABLE WHERE DETAIL_RECORD_ID = :R "
                         u"RETURNING FILE_RECORD_ID"_qs),
        delItemPictures(db, u"DELETE FROM ZR_DARCHIVE_MASTER_PICTURE_TABLE WHERE DETAIL_RECORD_ID = :R "
                            u"RETURNING PICTURE_RECORD_ID"_qs),
        delItem(db, u"DELETE FROM ZR_ARCHIVE_DETAIL_TABLE WHERE DETAIL_RECORD_ID = :R"_qs) {}

  zr::sql::Query delVolumeFiles, delVolumePictures;
  // An item's attachments are read first and then deleted: every item of a volume can hold
  // thousands, and a delete returning its rows costs about twice one that does not.
  zr::sql::Query findItemFilesOfVolume, delItemFilesOfVolume, findItemPicturesOfVolume,
      delItemPicturesOfVolume;
  zr::sql::Query delItemsOfVolume, delLoans, findOpenLoan, delVolume;
  // A volume read before (a batch's): the delete returns what it took, to be compared with that.
  QStringList compared;
  zr::sql::Query delVolumeChecked;
  zr::sql::Query delItemFiles, delItemPictures, delItem;
};

// The same seven steps for a batch of volumes at once. Each step first reads what it is about
// to delete, with the volume each row belongs to, so that every volume still gets its own
// count and the files their keys; then deletes the same rows set-based. (Reading first costs
// less than having the delete return its rows.) Made on the first batch run.
struct Cascade::BatchStatements {
  explicit BatchStatements(zr::sql::Database &db)
      : findFiles(db, u"SELECT FILE_RECORD_ID, ARCHIVE_RECORD_ID FROM ZR_MARCHIVE_MASTER_FILE_TABLE WHERE "
                      u"ARCHIVE_RECORD_ID IN " %
                          keyList()),
        files(db, u"DELETE FROM ZR_MARCHIVE_MASTER_FILE_TABLE WHERE ARCHIVE_RECORD_ID IN " % keyList()),
        findPictures(db, u"SELECT PICTURE_RECORD_ID, ARCHIVE_RECORD_ID FROM ZR_MARCHIVE_MASTER_PICTURE_TABLE "
                         u"WHERE ARCHIVE_RECORD_ID IN " %
                             keyList()),
        pictures(db, u"DELETE FROM ZR_MARCHIVE_MASTER_PICTURE_TABLE WHERE ARCHIVE_RECORD_ID IN " % keyList()),
        findItemFiles(db, u"SELECT F.FILE_RECORD_ID, D.ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_DETAIL_TABLE D, "
                          u"ZR_DARCHIVE_MASTER_FILE_TABLE F WHERE D.ARCHIVE_RECORD_ID IN " %
                              keyList() % u" AND F.DETAIL_RECORD_ID = D.DETAIL_RECORD_ID"),
        itemFiles(db, u"DELETE FROM ZR_DARCHIVE_MASTER_FILE_TABLE WHERE DETAIL_RECORD_ID IN (" % itemsOf() %
                          u')'),
        findItemPictures(db,
                         u"SELECT P.PICTURE_RECORD_ID, D.ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_DETAIL_TABLE D, "
                         u"ZR_DARCHIVE_MASTER_PICTURE_TABLE P WHERE D.ARCHIVE_RECORD_ID IN " %
                             keyList() % u" AND P.DETAIL_RECORD_ID = D.DETAIL_RECORD_ID"),
        itemPictures(db, u"DELETE FROM ZR_DARCHIVE_MASTER_PICTURE_TABLE WHERE DETAIL_RECORD_ID IN (" %
                             itemsOf() % u')'),
        findItems(db, u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID IN " %
                          keyList()),
        items(db, u"DELETE FROM ZR_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID IN " % keyList()),
        findLoans(db, u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_LEND_TABLE WHERE ARCHIVE_RECORD_ID IN " %
                          keyList()),
        findOpen(db, u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_LEND_TABLE WHERE RETURN_DATE IS NULL AND "
                     u"ARCHIVE_RECORD_ID IN " %
                         keyList()),
        loans(db, u"DELETE FROM ZR_ARCHIVE_LEND_TABLE WHERE ARCHIVE_RECORD_ID IN " % keyList()),
        findVolumes(db, u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID IN " %
                            keyList()),
        volumes(db, u"DELETE FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID IN " % keyList()),
        compared(comparedVolumeColumns(db)),
        volumesChecked(db, u"DELETE FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID IN " % keyList() %
                               u" RETURNING ARCHIVE_RECORD_ID" %
                               (compared.isEmpty() ? QString() : QString(u", " % compared.join(u", ")))) {}

  // Volumes per batch: enough that a statement's own cost is shared out, few enough that the
  // progress window still moves smoothly.
  static constexpr int kSize = 64;
  static QString param(int i) { return u":K" % QString::number(i); }
  static QString keyList() {
    QStringList p;
    for (int i = 0; i < kSize; ++i)
      p << param(i);
    return u'(' % p.join(u", ") % u')';
  }
  static QString itemsOf() {
    return u"SELECT DETAIL_RECORD_ID FROM ZR_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID IN " % keyList();
  }

  const QStringList params = [] {
    QStringList p;
    for (int i = 0; i < kSize; ++i)
      p << param(i);
    return p;
  }();
  zr::sql::Query findFiles, files, findPictures, pictures, findItemFiles, itemFiles, findItemPictures,
      itemPictures, findItems, items, findLoans, findOpen, loans, findVolumes, volumes;
  // Volumes read before: the delete returns what it took, to be compared with that.
  QStringList compared;
  zr::sql::Query volumesChecked;
};

namespace {

// Runs a statement whose rows are file keys (a read, or a delete returning them); the keys go
// to out, their number back.
int collect(zr::sql::Query &q, const QString &key, QStringList &out) {
  q.reset();
  q.bind(u":R"_qs, key);
  int n = 0;
  while (q.next()) {
    out << q.value(0).toString();
    ++n;
  }
  q.reset();
  return n;
}

int execFor(zr::sql::Query &q, const QString &key) {
  q.reset();
  q.bind(u":R"_qs, key);
  const int n = q.exec();
  q.reset();
  return n;
}

// Reads the keys a delete is about to take, then runs it; it must take exactly those rows.
int collect(zr::sql::Query &find, zr::sql::Query &remove, const QString &key, QStringList &out) {
  const int n = collect(find, key, out);
  if (execFor(remove, key) != n)
    throw std::runtime_error("the rows changed between reading and deleting them");
  return n;
}

} // namespace

Cascade::Cascade(zr::sql::Database &db, const QString &itemTitle)
    : m_db(db), m_folder(attachmentFolderFor(db)), m_journal(removalJournalName(workstationOf(db))),
      m_itemTitle(itemTitle) {}

Cascade::~Cascade() {
  delete m_st;
  delete m_batch;
}

void Cascade::step(const QString &name) {
  if (m_hook)
    m_hook(name, m_unitKey);
}

// One step: the hook, the statements, and the step's own message when anything fails.
template <typename F> static auto guarded(const QString &message, F &&f) {
  try {
    return f();
  } catch (const zr::sql::EngineError &e) {
    throw StepFailure{message % u'：' % zr::db::messageFor(e)};
  } catch (const zr::sql::ConversionError &e) {
    throw StepFailure{message % u'：' % zr::db::messageFor(e)};
  } catch (const std::exception &e) {
    throw StepFailure{message % u'：' % QString::fromLocal8Bit(e.what())};
  }
}

CascadeCount Cascade::deleteItemsOf(const QString &volumeKey, QStringList &files) {
  Statements &s = *m_st;
  CascadeCount c;
  const QString item = u"该档案的" % m_itemTitle;
  c.files += guarded(item % u"的电子文档记录删除过程发生错误", [&] {
    step(u"item files"_qs);
    return collect(s.findItemFilesOfVolume, s.delItemFilesOfVolume, volumeKey, files);
  });
  c.files += guarded(item % u"的图片资料删除过程发生错误", [&] {
    step(u"item pictures"_qs);
    return collect(s.findItemPicturesOfVolume, s.delItemPicturesOfVolume, volumeKey, files);
  });
  c.items += guarded(item % u"删除过程发生错误", [&] {
    step(u"items"_qs);
    return execFor(s.delItemsOfVolume, volumeKey);
  });
  return c;
}

CascadeCount Cascade::deleteOne(const QString &key, Kind kind, QStringList &files, const quint64 *asRead) {
  Statements &s = *m_st;
  m_unitKey = key;
  CascadeCount c;
  if (kind == Kind::Item) {
    const QString item = u"该" % m_itemTitle;
    c.files += guarded(item % u"的电子文档记录删除过程发生错误", [&] {
      step(u"item files"_qs);
      return collect(s.delItemFiles, key, files);
    });
    c.files += guarded(item % u"的图片资料删除过程发生错误", [&] {
      step(u"item pictures"_qs);
      return collect(s.delItemPictures, key, files);
    });
    c.items = guarded(u"数据删除过程发生错误"_qs, [&] {
      step(u"item"_qs);
      return execFor(s.delItem, key);
    });
    if (c.items == 0)
      throw StepFailure{u"没有" % m_itemTitle % u"记录"};
    return c;
  }
  // A volume that is out stays, with who has it; nothing of it is touched.
  std::optional<OpenLoan> out =
      guarded(u"该档案借阅记录删除过程发生错误"_qs, [&]() -> std::optional<OpenLoan> {
        s.findOpenLoan.reset();
        s.findOpenLoan.bind(u":R"_qs, key);
        std::optional<OpenLoan> l;
        if (s.findOpenLoan.next())
          l = openLoanRow(s.findOpenLoan);
        s.findOpenLoan.reset();
        return l;
      });
  if (out)
    throw StepFailure{OpenLoanRefusal(*out)};
  c.files += guarded(u"该档案的电子文档记录删除过程发生错误"_qs, [&] {
    step(u"files"_qs);
    return collect(s.delVolumeFiles, key, files);
  });
  c.files += guarded(u"该档案的图片资料删除过程发生错误"_qs, [&] {
    step(u"pictures"_qs);
    return collect(s.delVolumePictures, key, files);
  });
  c += deleteItemsOf(key, files);
  c.loans = guarded(u"该档案借阅记录删除过程发生错误"_qs, [&] {
    step(u"loans"_qs);
    return execFor(s.delLoans, key);
  });
  if (!asRead) {
    c.volumes = guarded(u"数据删除过程发生错误"_qs, [&] {
      step(u"volume"_qs);
      return execFor(s.delVolume, key);
    });
    if (c.volumes == 0)
      throw StepFailure{u"没有档案记录"_qs};
    return c;
  }
  // The row the delete took is compared with the one read: on a server it is the row as the last
  // commit left it, whatever was read before in this unit.
  QString changed;
  c.volumes = guarded(u"数据删除过程发生错误"_qs, [&] {
    step(u"volume"_qs);
    zr::sql::Query &q = s.delVolumeChecked;
    q.reset();
    q.bind(u":R"_qs, key);
    int n = 0;
    const int columns = int(s.compared.size());
    while (q.next()) {
      ++n;
      if (zr::db::RowDigest(q, 0, columns) != *asRead)
        changed = zr::db::ChangedMeanwhile(
            q.columnCount() > columns ? q.value(columns).toString() : QString(), u"删除"_qs);
    }
    q.reset();
    return n;
  });
  if (c.volumes == 0)
    throw StepFailure{zr::db::GoneMeanwhile(), true};
  if (!changed.isEmpty())
    throw StepFailure{changed, true};
  return c;
}

// Volumes keys[from, to) as one batch: every step a set-based statement over the batch. Any
// failure, or a volume that is not there, throws Retry; the caller's transaction then holds
// nothing of the batch that it may keep.
void Cascade::deleteVolumeBatch(const QStringList &keys, qsizetype from, qsizetype to,
                                QList<CascadeOutcome> &outcomes, QStringList &files) {
  BatchStatements &b = *m_batch;
  const qsizetype first = outcomes.size();
  QHash<QByteArray, qsizetype> at; // a volume's key as stored -> its outcome
  for (qsizetype i = from; i < to; ++i) {
    at.insert(keys[i].toUtf8(), first + (i - from));
    outcomes << CascadeOutcome{keys[i], false, {}, {}};
  }
  // The outcome a row read belongs to; a row of another volume cannot come back.
  const auto ownerAt = [&](zr::sql::Query &q, int column) -> qsizetype {
    const QByteArrayView v = q.bytes(column);
    const auto it = at.constFind(QByteArray::fromRawData(v.data(), v.size()));
    if (it == at.constEnd())
      throw Retry{};
    return *it;
  };
  const auto owner = [&](zr::sql::Query &q, int column) -> CascadeCount & {
    return outcomes[ownerAt(q, column)].count;
  };
  const auto bind = [&](zr::sql::Query &q) {
    q.reset();
    for (int i = 0; i < BatchStatements::kSize; ++i) // a short batch repeats its last key
      q.bind(b.params[i], keys[from + std::min<qsizetype>(i, to - from - 1)]);
  };
  // One step: the rows it finds are counted to their volumes (a file key, when the row has one,
  // goes to files), then the delete must take exactly those rows.
  const auto run = [&](const char16_t *step, zr::sql::Query &find, zr::sql::Query &remove,
                       int CascadeCount::*counter) {
    if (m_hook)
      for (qsizetype i = from; i < to; ++i) {
        m_unitKey = keys[i];
        m_hook(QString::fromUtf16(step), m_unitKey);
      }
    bind(find);
    const int ownerColumn = find.columnCount() - 1;
    int found = 0;
    while (find.next()) {
      ++(owner(find, ownerColumn).*counter);
      if (ownerColumn > 0)
        files << QString::fromUtf8(find.bytes(0));
      ++found;
    }
    find.reset();
    bind(remove);
    const int removed = remove.exec();
    remove.reset();
    if (removed != found)
      throw Retry{};
  };
  try {
    // a volume that is out is refused by the unit-by-unit run, which names its loan
    bind(b.findOpen);
    const bool anyOut = b.findOpen.next();
    b.findOpen.reset();
    if (anyOut)
      throw Retry{};
    run(u"files", b.findFiles, b.files, &CascadeCount::files);
    run(u"pictures", b.findPictures, b.pictures, &CascadeCount::files);
    run(u"item files", b.findItemFiles, b.itemFiles, &CascadeCount::files);
    run(u"item pictures", b.findItemPictures, b.itemPictures, &CascadeCount::files);
    run(u"items", b.findItems, b.items, &CascadeCount::items);
    run(u"loans", b.findLoans, b.loans, &CascadeCount::loans);
    if (!m_asRead) {
      run(u"volume", b.findVolumes, b.volumes, &CascadeCount::volumes);
    } else {
      // each volume as it was taken against what was read of it: one changed meanwhile is told
      // by the unit-by-unit run
      if (m_hook)
        for (qsizetype i = from; i < to; ++i) {
          m_unitKey = keys[i];
          m_hook(u"volume"_qs, m_unitKey);
        }
      zr::sql::Query &q = b.volumesChecked;
      const auto done = qScopeGuard([&q] { q.reset(); }); // its table is free for the run unit by unit
      bind(q);
      while (q.next()) {
        const qsizetype o = ownerAt(q, 0);
        ++outcomes[o].count.volumes;
        if (zr::db::RowDigest(q, 1, int(b.compared.size())) != (*m_asRead)[from + (o - first)])
          throw Retry{};
      }
    }
  } catch (const Retry &) {
    throw;
  } catch (const std::exception &) {
    throw Retry{};
  }
  for (qsizetype i = first; i < outcomes.size(); ++i) {
    if (outcomes[i].count.volumes != 1)
      throw Retry{}; // not there: the unit-by-unit run says so
    outcomes[i].deleted = true;
  }
}

QList<CascadeOutcome> Cascade::deleteVolumes(const QStringList &keys) {
  return run(keys, Kind::Volume);
}

QList<CascadeOutcome> Cascade::deleteVolumes(const VolumesAsRead &volumes) {
  if (volumes.digests.size() != volumes.keys.size())
    throw std::invalid_argument("a digest per volume");
  m_asRead = &volumes.digests;
  const auto done = qScopeGuard([this] { m_asRead = nullptr; });
  return run(volumes.keys, Kind::Volume);
}

void Cascade::lockLoans() {
  m_db.lockScope(zr::db::NumbersScope(u"ZR_ARCHIVE_LEND_TABLE"_qs));
  // the lock goes with the next statement on a server: a wait past its time ends the chunk here,
  // with the table-locked error, rather than in the middle of a unit
  zr::sql::Query(m_db, u"SELECT LEND_ID FROM ZR_ARCHIVE_LEND_TABLE WHERE 1 = 0"_qs).next();
}

QList<CascadeOutcome> Cascade::deleteItems(const QStringList &detailKeys) {
  return run(detailKeys, Kind::Item);
}

// A chunk whose transaction failed as a whole: every unit in it is kept, and the ones not yet
// reached are reported kept too (unless the run was stopped before them).
static void failChunk(QList<CascadeOutcome> &outcomes, qsizetype first, const QStringList &keys,
                      qsizetype &next, qsizetype end, bool stopped, const QString &message) {
  for (qsizetype i = first; i < outcomes.size(); ++i)
    if (outcomes[i].deleted)
      outcomes[i] = {outcomes[i].key, false, {}, message};
  if (!stopped)
    for (; next < end; ++next)
      outcomes << CascadeOutcome{keys[next], false, {}, message};
}

QList<CascadeOutcome> Cascade::run(const QStringList &keys, Kind kind) {
  sweep();
  if (!m_st)
    m_st = new Statements(m_db);
  if (kind == Kind::Volume && !m_batch)
    m_batch = new BatchStatements(m_db);
  // A stop inside a batch: the chunk is run again up to the stopped unit, without reporting.
  struct Redo {};
  QList<CascadeOutcome> outcomes;
  qsizetype next = 0;
  bool stopped = false;
  while (next < keys.size() && !stopped) {
    const qsizetype start = next;
    qsizetype end = m_chunk > 0 ? std::min(keys.size(), next + m_chunk) : keys.size();
    const qsizetype first = outcomes.size();
    QStringList files;
    // Most chunks delete every unit, so volumes go in set-based batches and items one by one,
    // both without a savepoint per unit (which would journal every page a unit touches). A
    // chunk in which a unit fails is rolled back and run again unit by unit with one, so that
    // unit alone is kept.
    bool unitSavepoints = false;
    bool redo = false;
    for (;;) {
      try {
        zr::sql::Transaction chunk(m_db);
        if (kind == Kind::Volume)
          lockLoans();
        if (kind == Kind::Volume && !unitSavepoints) {
          while (next < end) {
            const qsizetype batchEnd = std::min<qsizetype>(end, next + BatchStatements::kSize);
            deleteVolumeBatch(keys, next, batchEnd, outcomes, files);
            for (; next < batchEnd; ++next)
              if (!redo && m_progress && !m_progress(int(first + next - start + 1))) {
                stopped = true;
                ++next;
                break;
              }
            if (stopped && !redo) {
              if (next < batchEnd)
                throw Redo{}; // the batch took volumes past the stop
              end = next;
            }
          }
        }
        for (; next < end; ++next) {
          CascadeOutcome o;
          o.key = keys[next];
          QStringList unitFiles;
          try {
            std::optional<zr::sql::Transaction> unit;
            if (unitSavepoints)
              unit.emplace(m_db);
            o.count = deleteOne(o.key, kind, unitFiles, m_asRead ? &(*m_asRead)[next] : nullptr);
            if (unit)
              unit->commit();
            o.deleted = true;
            files += unitFiles;
          } catch (const StepFailure &f) {
            if (!unitSavepoints)
              throw Retry{};
            o.message = f.message;
            o.meanwhile = f.meanwhile;
          }
          outcomes << o;
          if (!redo && m_progress && !m_progress(int(outcomes.size()))) {
            ++next;
            stopped = true;
            break;
          }
        }
        if (!writeJournal(files))
          throw StepFailure{u"文件删除清单不能写入: "_qs % QDir::toNativeSeparators(journalPath())};
        chunk.commit();
      } catch (const Retry &) {
        outcomes.resize(first);
        files.clear();
        next = start;
        unitSavepoints = true;
        continue;
      } catch (const Redo &) {
        outcomes.resize(first);
        files.clear();
        end = next;
        next = start;
        redo = true;
        continue;
      } catch (const StepFailure &f) {
        failChunk(outcomes, first, keys, next, end, stopped, f.message);
        files.clear();
      } catch (const zr::sql::EngineError &e) {
        // The transaction could not begin or commit: nothing of the chunk happened.
        failChunk(outcomes, first, keys, next, end, stopped, zr::db::messageFor(e));
        files.clear();
      }
      break;
    }
    removeFiles(files);
  }
  return outcomes;
}

CascadeOutcome Cascade::deleteAllItems(const QString &volumeKey) {
  sweep();
  if (!m_st)
    m_st = new Statements(m_db);
  CascadeOutcome o;
  o.key = volumeKey;
  m_unitKey = volumeKey;
  QStringList files;
  try {
    zr::sql::Transaction tx(m_db);
    o.count = deleteItemsOf(volumeKey, files);
    if (!writeJournal(files))
      throw StepFailure{u"文件删除清单不能写入: "_qs % QDir::toNativeSeparators(journalPath())};
    tx.commit();
    o.deleted = true;
  } catch (const StepFailure &f) {
    o = {volumeKey, false, {}, f.message};
    files.clear();
  } catch (const zr::sql::EngineError &e) {
    o = {volumeKey, false, {}, zr::db::messageFor(e)};
    files.clear();
  }
  removeFiles(files);
  return o;
}

CascadeOutcome Cascade::deleteAttachment(const QString &key, const std::function<bool()> &deleteRow) {
  sweep(); // the journal then holds this key alone
  CascadeOutcome o;
  o.key = key;
  const QStringList files = key.isEmpty() ? QStringList() : QStringList{key};
  if (!writeJournal(files)) {
    o.message = u"文件删除清单不能写入: "_qs % QDir::toNativeSeparators(journalPath());
    return o;
  }
  o.deleted = deleteRow();
  if (o.deleted)
    removeFiles(files);
  else
    sweep(); // the row stays, and so does its file
  return o;
}

QString Cascade::journalPath() const {
  return QDir(m_folder.path).filePath(m_journal);
}

// Keys of the files that a committed unit left to remove; written and synced before the commit,
// so a run that dies between the commit and the removals leaves them to the next run.
bool Cascade::writeJournal(const QStringList &files) {
  if (files.isEmpty())
    return true;
  // a share that is not reached is never made here: the journal would be nobody's
  if (m_folder.shared ? !QFileInfo(m_folder.path).isDir() : !QDir().mkpath(m_folder.path))
    return false;
  QFile f(journalPath());
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
    return false;
  const QByteArray text = files.join(u'\n').toUtf8() + '\n';
  if (f.write(text) != text.size() || !f.flush())
    return false;
  return ::fsync(f.handle()) == 0;
}

void Cascade::removeFiles(const QStringList &files) {
  if (files.isEmpty())
    return;
  QElapsedTimer t;
  t.start();
  const auto timed = qScopeGuard([&] { m_removalNs += t.nsecsElapsed(); });
  const QDir dir(m_folder.path);
  for (const QString &key : files)
    if (!key.isEmpty() && QFileInfo(key).fileName() == key)
      QFile::remove(dir.filePath(key));
  QFile::remove(journalPath());
}

bool Cascade::referenced(const QString &key) {
  static const char16_t *const lookups[] = {
      u"SELECT FILE_RECORD_ID FROM ZR_MARCHIVE_MASTER_FILE_TABLE WHERE FILE_RECORD_ID = :K",
      u"SELECT PICTURE_RECORD_ID FROM ZR_MARCHIVE_MASTER_PICTURE_TABLE WHERE PICTURE_RECORD_ID = :K",
      u"SELECT FILE_RECORD_ID FROM ZR_DARCHIVE_MASTER_FILE_TABLE WHERE FILE_RECORD_ID = :K",
      u"SELECT PICTURE_RECORD_ID FROM ZR_DARCHIVE_MASTER_PICTURE_TABLE WHERE PICTURE_RECORD_ID = :K"};
  for (const char16_t *sql : lookups) {
    zr::sql::Query q(m_db, QString::fromUtf16(sql));
    q.bind(u":K"_qs, key);
    if (q.next())
      return true;
  }
  return false;
}

// Removes what the journal lists and no row holds any more, then the journal; false when it
// stays (the tables could not be read: it waits for a run that can).
bool Cascade::sweepJournal(const QString &name) {
  const QDir dir(m_folder.path);
  QFile f(dir.filePath(name));
  if (!f.exists() || !f.open(QIODevice::ReadOnly))
    return false;
  const QStringList keys = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  f.close();
  try {
    // A key still held by a row belongs to a unit whose commit never happened: its file stays.
    for (const QString &key : keys)
      if (QFileInfo(key).fileName() == key && !referenced(key))
        QFile::remove(dir.filePath(key));
  } catch (const std::exception &) {
    return false;
  }
  return QFile::remove(dir.filePath(name));
}

void Cascade::sweep() {
  sweepJournal(m_journal);
  sweepJournal(QString::fromUtf16(kOldRemovalJournal));
}

QStringList Cascade::sweepFolder(QDateTime folderNow) {
  if (!folderNow.isValid())
    folderNow = folderClock(m_folder.path);
  if (!folderNow.isValid())
    return {}; // nothing can be written there, nor removed
  const QList<Leftover> leftovers = folderLeftovers(m_folder.path);
  QStringList removed = sweepStagedContent(m_folder.path, leftovers, folderNow);
  const QString old = QString::fromUtf16(kOldRemovalJournal);
  const QDateTime dayAgo = folderNow.addDays(-1);
  for (const Leftover &l : leftovers) {
    const bool journal = l.name == old || l.name.startsWith(old % u'-');
    if (journal && (l.name == m_journal || l.name == old || l.modified < dayAgo) && sweepJournal(l.name))
      removed << l.name;
  }
  return removed;
}

} // namespace zr::records
