#pragma once
// Deleting outdated data: returned loans of a year, the volumes a condition selects (each with
// everything hanging on it, through the records' delete cascade), or the whole archive. The
// window and zradmin both come here; they add only questions and progress.
#include "records/cascade.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

namespace zr::sql {
class Database;
}

namespace zr::maintenance {

// What a run took with it. files counts attachment rows (documents and pictures of volumes and
// items), each of which names one file in the attachment folder.
struct PurgeCount {
  qint64 volumes = 0;
  qint64 items = 0;
  qint64 files = 0;
  qint64 loans = 0;
  // "volumes N", "items N", "files N", "loans N".
  QStringList lines() const;
};

// A refusal before anything was touched (the system's message).
struct PurgeRefused {
  QString message;
};

// The item level's title as the archive names it (its query program's name without the tail),
// for the cascade's messages.
QString itemTitle(zr::sql::Database &db);

// The year as the year dialog accepts it: four digits, nothing else. Parsed here so that only a
// number ever enters the statement.
std::optional<int> parseYear(const QString &text);

// The returned loans lent in the year: what purgeLoans would delete.
qint64 countLoans(zr::sql::Database &db, int year);

// Deletes the returned loans lent in the year; loans of archives still out stay. Then gives the
// freed space back (the file's pages, a server's VACUUM). Throws the engine's errors.
PurgeCount purgeLoans(zr::sql::Database &db, int year);

// The volumes of a top-level category, narrowed by a find condition when there is one (the
// find condition as the find dialog made it, already in brackets). The root category gives a
// condition that selects nothing.
QString volumeCondition(const QString &categoryId, const QString &findCondition);

// Deletes the volumes a condition selects, in transactions of whole volumes through the delete
// cascade: their items, the documents and pictures of both with their files (removed after
// each commit), and their loans. Then the rows that hung on item documents and pictures that
// are no longer there. A stop ends the run at a volume's boundary.
class VolumePurge {
public:
  VolumePurge(zr::sql::Database &db, const QString &itemTitle);

  // Whole volumes per transaction.
  void setChunkSize(int volumes) { m_chunk = volumes > 0 ? volumes : 1; }
  // Called after each volume with the number done so far; false stops after that volume.
  void setProgress(std::function<bool(qint64 done)> progress) { m_progress = std::move(progress); }
  zr::records::Cascade &cascade() { return m_cascade; }
  // Test hook: called with each chunk's keys once they are read, before they are deleted.
  void setChunkRead(std::function<void(const QStringList &keys)> hook) { m_chunkRead = std::move(hook); }

  struct Result {
    PurgeCount count;
    // volumes that failed and stay whole, among them those another workstation changed or
    // deleted between the read of their chunk and its delete (marked meanwhile)
    QList<zr::records::CascadeOutcome> kept;
    bool stopped = false;
    qint64 orphanRows = 0; // rows of the item document and picture detail tables
  };
  // An empty condition is refused (PurgeRefused): deleting every volume is "delete all", never
  // a condition that was left out. Throws the engine's errors for a condition it cannot run.
  Result run(const QString &condition);

private:
  zr::sql::Database &m_db;
  zr::records::Cascade m_cascade;
  int m_chunk = 2000;
  std::function<bool(qint64)> m_progress;
  std::function<void(const QStringList &)> m_chunkRead;
};

// Rows that hung on item documents and pictures no longer there; returns how many went.
qint64 deleteItemAttachmentOrphans(zr::sql::Database &db);

// Why everything cannot be deleted while volumes are out, naming each (empty when none is).
QString openLoansRefusal(const QList<zr::records::OpenLoan> &out);

// Deletes every volume, item, document, picture and loan in one transaction, then removes db's
// attachment folder with everything in it (a shared folder is emptied: it is the office's), then
// gives the freed pages back. An attachment folder that is empty or a root, a volume that is out
// (its loan is the only record of who has it), or another program on the data (named in the
// message; the caller's own session on db does not count) is refused (PurgeRefused) before
// anything is touched. Throws the engine's errors (nothing is deleted then).
PurgeCount purgeAll(zr::sql::Database &db);

} // namespace zr::maintenance
