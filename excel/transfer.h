#pragma once
// Staged volumes into the archive: each record passes the archive's checks under the numbering
// mode, scoped by its own category, and moves in one unit (inserted into the archive and
// removed from staging together) or stays in staging with its reason. A record moves only while
// it holds what was checked (its category, number and checked columns): one another workstation
// changed or deleted since the run read it stays, "已被其它用户修改,没有导入" or "已被其它用户删除".
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

namespace zr::sql {
class Database;
}

namespace zr::excel {

struct TransferOptions {
  int numberingMode = 0; // 0 one series, 1 per top-level category, 2 per category, 3 no check
  int batchRows = 5000;  // records per transaction
  // Called between records with the number handled so far; false stops at that boundary.
  std::function<bool(qint64)> progress;
  // A column the layout marks as not to be repeated already holds the value in the archive:
  // the question (caption + "重复,是否保存"); true moves the record anyway. Unset: it stays.
  std::function<bool(const QString &)> ask;
};

struct KeptVolume {
  QString key;       // ARCHIVE_RECORD_ID
  QString archiveId; // ARCHIVE_ID
  QString reason;
};

struct TransferOutcome {
  qint64 transferred = 0;
  qint64 kept = 0;
  qint64 meanwhile = 0; // of the kept: changed or deleted by another workstation since the run read them
  QList<KeptVolume> keptVolumes;
  QStringList reasons; // each distinct reason once, in the order met
  bool stopped = false;
  QString error; // why the run ended early (a chunk could not be committed)
};

// Every staged volume the condition selects (a condition of the local dialect over
// ZR_TARCHIVE_MASTER_TABLE; empty selects all), in record-key order.
TransferOutcome TransferVolumes(zr::sql::Database &db, const QString &condition, const TransferOptions &o);
// The staged volumes of a category and its sub-categories.
TransferOutcome TransferCategory(zr::sql::Database &db, const QString &category, const TransferOptions &o);
// One staged volume.
TransferOutcome TransferVolume(zr::sql::Database &db, const QString &key, const TransferOptions &o);

// The staged volumes a condition selects (empty: all), counted before a batch asks.
qint64 CountStaged(zr::sql::Database &db, const QString &condition);
// "档案编号 N1、N2、N3" of the volumes kept, the first `shown` of them and "等" after.
QString KeptNumbers(const QList<KeptVolume> &kept, const QString &idCaption, int shown = 20);

// Deletes the staged volumes a condition selects, in one transaction; the number deleted.
qint64 DeleteStaged(zr::sql::Database &db, const QString &condition);
// Gives a staged volume another category; nothing else of it changes.
void MoveStaged(zr::sql::Database &db, const QString &key, const QString &category);

} // namespace zr::excel
