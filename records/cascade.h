#pragma once
// Deleting volumes and items with everything that hangs on them: items, the four attachment
// tables, loans, and the attachment files in the attachment folder. Each volume (or item) is one unit: its
// rows go in one transaction and its files only after the commit, so a failure, a stop or a
// crash leaves every record either whole or wholly gone. The browser, the item window, the
// deletion of outdated data and zradmin all delete through here.
#include "records/attachmentfolder.h"

#include <QtCore/QDateTime>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <functional>
#include <optional>

namespace zr::sql {
class Database;
}

namespace zr::records {

// What one unit took with it.
struct CascadeCount {
  int volumes = 0;
  int items = 0;
  int files = 0; // attachment rows: files and pictures of the volume and of its items
  int loans = 0;
  CascadeCount &operator+=(const CascadeCount &o) {
    volumes += o.volumes, items += o.items, files += o.files, loans += o.loans;
    return *this;
  }
};

// The outcome of one volume or item of a run.
struct CascadeOutcome {
  QString key;
  bool deleted = false;
  CascadeCount count;
  QString message;        // why it was kept (the system's message), empty when deleted
  bool meanwhile = false; // kept because another workstation changed or deleted it since it was read
};

// Volumes as a batch read them before deleting them: each key with a digest of what its row held.
// The delete compares the row it takes with that, so a volume another workstation changed since
// (or deleted) is kept and listed, never deleted unseen.
struct VolumesAsRead {
  QStringList keys;
  QList<quint64> digests; // one per key
};
// The volumes the condition selects (over ZR_ARCHIVE_MASTER_TABLE; empty: every volume): in key
// order, or as the engine finds them when inKeyOrder is false (a purge reading chunk after chunk);
// at most limit of them (0: all), passing over the keys in skip.
VolumesAsRead ReadVolumes(zr::sql::Database &db, const QString &condition, bool inKeyOrder = true,
                          int limit = 0, const QSet<QString> &skip = {});
// The digest of one volume as a window shows it, valueOf giving each column's value by name (a
// list's row): deleting it as read keeps it when another workstation changed it since.
quint64 VolumeDigest(const zr::sql::Database &db,
                     const std::function<QVariant(const QString &column)> &valueOf);

// A loan whose volume has not come back (no return date). A volume that is out cannot be lent
// again nor deleted: its loan is the only record of who has it.
struct OpenLoan {
  QString volumeKey, archiveId, lendId, lendName, lendDate;
  // "借阅人员 张三，借阅编号 202400000001，借阅日期 2024-03-01"
  QString describe() const;
};
// The open loan of a volume, other than the loan exceptLendId (the one being saved).
std::optional<OpenLoan> OpenLoanOf(zr::sql::Database &db, const QString &volumeKey,
                                   const QString &exceptLendId = {});
// One open loan per volume the condition selects (over ZR_ARCHIVE_MASTER_TABLE; empty: every
// volume), by archive number.
QList<OpenLoan> OpenLoans(zr::sql::Database &db, const QString &volumeCondition);
// Why a volume that is out is kept: "该档案已借出未归还（借阅人员 ...），不能删除".
QString OpenLoanRefusal(const OpenLoan &loan);

// The volumes of a condition that are not out: those a delete takes.
QString NotLentCondition(const QString &volumeCondition);

// What deleting the volumes a condition selects takes with it, counted before asking.
struct VolumeHoldings {
  qint64 volumes = 0, items = 0, documents = 0, pictures = 0, loans = 0;
  // "3 个档案明细资料、2 个电子文档、2 个图片资料、1 个借阅记录"
  QString describe(const QString &itemTitle) const;
};
// The condition as the volume lists write it (over ZR_ARCHIVE_MASTER_TABLE; empty: every volume).
VolumeHoldings CountHoldings(zr::sql::Database &db, const QString &volumeCondition);

// The workstation that works through db: the one its session logged on from, else this machine.
QString workstationOf(const zr::sql::Database &db);
// The removal journal of a workstation in the attachment folder: each workstation keeps its own,
// so that two deleting at once never write over each other's. The name is the workstation's
// made safe as a file name (and unlike any other workstation's).
QString removalJournalName(const QString &workstation);
// The single journal of the versions before.
inline constexpr char16_t kOldRemovalJournal[] = u".zr-removals";

class Cascade {
public:
  // The files go in db's attachment folder (attachmentFolderFor), the journal is that of db's
  // workstation; itemTitle names the items in messages. Throws the engine's errors.
  Cascade(zr::sql::Database &db, const QString &itemTitle);
  ~Cascade();
  Cascade(const Cascade &) = delete;
  Cascade &operator=(const Cascade &) = delete;

  // Whole volumes per transaction; 0 or less means one transaction for the whole run.
  void setChunkSize(int volumes) { m_chunk = volumes; }
  // Called after each unit with the number done so far; returning false stops the run at that
  // unit's boundary, with everything before it committed and its files removed.
  void setProgress(std::function<bool(int done)> progress) { m_progress = std::move(progress); }
  // Test hook: called with the step and the unit's key before each step of a unit is run
  // ("files", "pictures", "items", "item files", "item pictures", "loans", "volume", "item"); it
  // may throw to inject a failure.
  void setStepHook(std::function<void(const QString &step, const QString &key)> hook) {
    m_hook = std::move(hook);
  }
  // Time spent removing attachment files since the cascade was made.
  double fileRemovalMs() const { return m_removalNs / 1e6; }

  // Deletes each volume with its items, attachments, loans and files. A volume that fails is
  // kept whole and its outcome says why; the others go on. Keys not found are reported as kept.
  // A volume that is out is kept: each chunk holds new loans back (their save takes the lock of
  // the loan numbers) from its check to its commit.
  QList<CascadeOutcome> deleteVolumes(const QStringList &keys);
  // The same for volumes read before: one whose row no longer holds what was read, or that is
  // gone, is kept with "已被其它用户修改,没有删除" (on a server naming who and when) or
  // "已被其它用户删除", its outcome marked meanwhile.
  QList<CascadeOutcome> deleteVolumes(const VolumesAsRead &volumes);
  // Deletes each item with its attachments and files.
  QList<CascadeOutcome> deleteItems(const QStringList &detailKeys);
  // Deletes every item of a volume as one unit: all or nothing.
  CascadeOutcome deleteAllItems(const QString &volumeKey);

  // Deletes one attachment row through deleteRow, which commits it and says whether the row
  // went, and then the file of key (empty: a row without a file). The key stands in the removal
  // journal across the commit, so that a crash between the two leaves no file without its row:
  // the next sweep removes it. Kept, with the message, when the journal cannot be written.
  CascadeOutcome deleteAttachment(const QString &key, const std::function<bool()> &deleteRow);

  // Removes the files of units that were committed by a run that died before it could remove
  // them: this workstation's journal and the old single one. Runs by itself at the start of
  // every run; safe to call at any time.
  void sweep();
  // The start-up's sweep of the attachment folder, in one listing of it: what sweep() does, the
  // temporary copies left over (sweepStagedContent), and the journal of another workstation
  // untouched for a day by the folder's clock (a workstation that is gone; a running one's
  // journal lives only across one commit). folderNow: the folder's clock (invalid: read here).
  // Returns the names it removed.
  QStringList sweepFolder(QDateTime folderNow = {});

private:
  struct Statements;
  struct BatchStatements;
  enum class Kind { Volume, Item };
  QList<CascadeOutcome> run(const QStringList &keys, Kind kind);
  // asRead: the digest of the volume as read before; nothing for a unit not read before.
  CascadeCount deleteOne(const QString &key, Kind kind, QStringList &files, const quint64 *asRead = nullptr);
  void lockLoans();
  CascadeCount deleteItemsOf(const QString &volumeKey, QStringList &files);
  void deleteVolumeBatch(const QStringList &keys, qsizetype from, qsizetype to,
                         QList<CascadeOutcome> &outcomes, QStringList &files);
  void step(const QString &name);
  QString journalPath() const;
  bool sweepJournal(const QString &name);
  bool writeJournal(const QStringList &files);
  void removeFiles(const QStringList &files);
  bool referenced(const QString &key);

  zr::sql::Database &m_db;
  AttachmentFolder m_folder;
  QString m_journal;
  QString m_itemTitle;
  int m_chunk = 2000;
  std::function<bool(int)> m_progress;
  std::function<void(const QString &, const QString &)> m_hook;
  QString m_unitKey;
  qint64 m_removalNs = 0;
  Statements *m_st = nullptr;
  BatchStatements *m_batch = nullptr;
  const QList<quint64> *m_asRead = nullptr; // the digests of the run's volumes, when read before
};

} // namespace zr::records
