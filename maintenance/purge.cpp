#include "maintenance/purge.h"

#include "catalogue/archivetypes.h"
#include "db/sessions.h"
#include "platform/sql/database.h"
#include "platform/sql/tablemaintenance.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>

namespace zr::maintenance {

QStringList PurgeCount::lines() const {
  return {u"volumes " % QString::number(volumes), u"items " % QString::number(items),
          u"files " % QString::number(files), u"loans " % QString::number(loans)};
}

QString itemTitle(zr::sql::Database &db) {
  zr::sql::Query q(db,
                   u"SELECT PROGRAM_NAME FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = 1 AND PROGRAM_ID = 3"_qs);
  QString title = q.next() ? q.value(0).toString() : QString();
  if (title.endsWith(u"查询管理"))
    title.chop(4);
  return title.isEmpty() ? u"档案明细资料"_qs : title;
}

std::optional<int> parseYear(const QString &text) {
  const QString t = text.trimmed();
  if (t.size() != 4)
    return std::nullopt;
  for (const QChar c : t)
    if (c < u'0' || c > u'9')
      return std::nullopt;
  return t.toInt();
}

qint64 countLoans(zr::sql::Database &db, int year) {
  zr::sql::Query q(db, u"SELECT COUNT(*) FROM ZR_ARCHIVE_LEND_TABLE WHERE (NOT(RETURN_DATE IS NULL)) AND "
                       u"EXTRACT(YEAR FROM LEND_DATE) =" %
                           QString::number(year));
  return q.next() ? q.value(0).toLongLong() : 0;
}

PurgeCount purgeLoans(zr::sql::Database &db, int year) {
  PurgeCount c;
  // Loans of archives still out (no return date) stay.
  c.loans = db.exec(u"DELETE  FROM ZR_ARCHIVE_LEND_TABLE WHERE (NOT(RETURN_DATE IS NULL)) AND   "
                    u"EXTRACT(YEAR FROM LEND_DATE) =" %
                    QString::number(year));
  zr::sql::giveBackFreeSpace(db, {u"ZR_ARCHIVE_LEND_TABLE"_qs});
  return c;
}

QString volumeCondition(const QString &categoryId, const QString &findCondition) {
  if (categoryId.isEmpty() || categoryId == QStringView(zr::catalogue::kRootId))
    return QStringLiteral("ARCHIVE_RECORD_ID = 'ARCHIVE_RECORD_ID'");
  const QString category = zr::catalogue::ArchiveTypeCondition(categoryId);
  return findCondition.trimmed().isEmpty() ? category : findCondition % u" AND " % category;
}

VolumePurge::VolumePurge(zr::sql::Database &db, const QString &itemTitle)
    : m_db(db), m_cascade(db, itemTitle) {}

VolumePurge::Result VolumePurge::run(const QString &condition) {
  if (condition.trimmed().isEmpty())
    throw PurgeRefused{u"没有要被删除的档案记录"_qs};
  Result r;
  // Keys are read a chunk at a time, so memory stays the size of one chunk however many volumes
  // match. Each read starts again from the top: the volumes deleted before are gone from it, and
  // only the kept ones (few, and listed anyway) are passed over. Reading after the last key of
  // the chunk before would sort every remaining match again for each chunk.
  // Each volume is deleted only while it holds what was read with its key: one another workstation
  // changed between the read and the delete is kept and listed.
  QSet<QString> keptKeys;
  qint64 done = 0;
  m_cascade.setChunkSize(0); // each chunk handed over is one transaction
  while (!r.stopped) {
    const zr::records::VolumesAsRead volumes =
        zr::records::ReadVolumes(m_db, condition, false, m_chunk, keptKeys);
    if (volumes.keys.isEmpty())
      break;
    if (m_chunkRead)
      m_chunkRead(volumes.keys);
    const qint64 base = done;
    m_cascade.setProgress([&](int n) {
      done = base + n;
      if (m_progress && !m_progress(done))
        r.stopped = true;
      return !r.stopped;
    });
    for (const zr::records::CascadeOutcome &o : m_cascade.deleteVolumes(volumes)) {
      if (o.deleted) {
        r.count.volumes += o.count.volumes;
        r.count.items += o.count.items;
        r.count.files += o.count.files;
        r.count.loans += o.count.loans;
      } else {
        keptKeys.insert(o.key);
        r.kept << o;
      }
    }
  }
  m_cascade.setProgress({});
  r.orphanRows = deleteItemAttachmentOrphans(m_db);
  return r;
}

qint64 deleteItemAttachmentOrphans(zr::sql::Database &db) {
  zr::sql::Transaction tx(db);
  qint64 n = db.exec(u"DELETE FROM ZR_DARCHIVE_DETAIL_FILE_TABLE WHERE NOT(FILE_RECORD_ID IN( SELECT "
                     u"FILE_RECORD_ID FROM  ZR_DARCHIVE_MASTER_FILE_TABLE))"_qs);
  n += db.exec(u"DELETE FROM ZR_DARCHIVE_DETAIL_PICTURE_TABLE WHERE NOT(PICTURE_RECORD_ID IN( SELECT "
               u"PICTURE_RECORD_ID FROM  ZR_DARCHIVE_MASTER_PICTURE_TABLE))"_qs);
  tx.commit();
  return n;
}

QString openLoansRefusal(const QList<zr::records::OpenLoan> &out) {
  if (out.isEmpty())
    return {};
  QStringList lines{u"有 "_qs % QString::number(out.size()) % u" 个档案已借出未归还，不能删除全部档案资料："};
  for (const zr::records::OpenLoan &l : out)
    lines << u"档案编号 "_qs % l.archiveId % u"：" % l.describe();
  return lines.join(u'\n');
}

PurgeCount purgeAll(zr::sql::Database &db) {
  const zr::records::AttachmentFolder folder = zr::records::attachmentFolderFor(db);
  const QString dir = folder.path.trimmed().isEmpty() ? QString() : QDir::cleanPath(folder.path);
  if (dir.isEmpty() || QDir(dir).isRoot())
    throw PurgeRefused{u"文档目录为空或是根目录,不能删除文档目录: "_qs % QDir::toNativeSeparators(dir)};
  // Other programs would go on showing and editing what is being taken away.
  const zr::db::ExclusiveUse alone = zr::db::tryExclusive(db);
  if (!alone)
    throw PurgeRefused{alone.refusal()};
  PurgeCount c;
  {
    zr::sql::Transaction tx(db);
    // read inside the transaction, so no loan can begin between the look and the delete
    if (const QString refusal = openLoansRefusal(zr::records::OpenLoans(db, {})); !refusal.isEmpty())
      throw PurgeRefused{refusal};
    c.items = db.exec(u"DELETE FROM ZR_ARCHIVE_DETAIL_TABLE"_qs);
    c.volumes = db.exec(u"DELETE FROM ZR_ARCHIVE_MASTER_TABLE"_qs);
    c.files += db.exec(u"DELETE FROM ZR_MARCHIVE_MASTER_FILE_TABLE"_qs);
    c.files += db.exec(u"DELETE FROM ZR_DARCHIVE_MASTER_FILE_TABLE"_qs);
    c.files += db.exec(u"DELETE FROM ZR_MARCHIVE_MASTER_PICTURE_TABLE"_qs);
    c.files += db.exec(u"DELETE FROM ZR_DARCHIVE_MASTER_PICTURE_TABLE"_qs);
    c.loans = db.exec(u"DELETE FROM ZR_ARCHIVE_LEND_TABLE"_qs);
    // What hung on the item documents and pictures goes with them.
    db.exec(u"DELETE FROM ZR_DARCHIVE_DETAIL_FILE_TABLE"_qs);
    db.exec(u"DELETE FROM ZR_DARCHIVE_DETAIL_PICTURE_TABLE"_qs);
    tx.commit();
  }
  // The folder goes only once no row names its files any more.
  if (!folder.shared) {
    QDir(dir).removeRecursively();
  } else {
    const QDir share(dir);
    for (const QFileInfo &f :
         share.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
      if (f.isDir() && !f.isSymLink())
        QDir(f.absoluteFilePath()).removeRecursively();
      else
        QFile::remove(f.absoluteFilePath());
    }
  }
  zr::sql::giveBackFreeSpace(
      db, {u"ZR_ARCHIVE_DETAIL_TABLE"_qs, u"ZR_ARCHIVE_MASTER_TABLE"_qs, u"ZR_MARCHIVE_MASTER_FILE_TABLE"_qs,
           u"ZR_DARCHIVE_MASTER_FILE_TABLE"_qs, u"ZR_MARCHIVE_MASTER_PICTURE_TABLE"_qs,
           u"ZR_DARCHIVE_MASTER_PICTURE_TABLE"_qs, u"ZR_ARCHIVE_LEND_TABLE"_qs,
           u"ZR_DARCHIVE_DETAIL_FILE_TABLE"_qs, u"ZR_DARCHIVE_DETAIL_PICTURE_TABLE"_qs});
  return c;
}

} // namespace zr::maintenance
