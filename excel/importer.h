#pragma once
// Copies the rows of a workbook's first worksheet into archive records: volumes into the staging
// table of one category, or items into one volume. Which heading feeds which column is a mapping
// remembered per category.
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

namespace zr::sql {
class Database;
}
namespace zr::workbook {
class SheetReader;
}

namespace zr::excel {

enum class Target { Volumes, Items };

// One mapped archive column: the worksheet heading that feeds it.
struct MappingPair {
  QString heading;
  QString column;
};
using Mapping = QList<MappingPair>;

// The table a target's mappings are remembered in, and the key they are remembered under: the
// top-level category, which owns the layouts the pairs feed.
QString mappingTable(Target t);
QString mappingKey(Target t, const QString &category);

Mapping loadMapping(sql::Database &db, Target t, const QString &key);
// Replaces the key's mapping in one transaction; an empty string when saved, else the message.
QString saveMapping(sql::Database &db, Target t, const QString &key, const Mapping &m);
// Whether a pair may join a mapping; an empty string when it may, else the message. A heading is
// refused when it is longer than the column that remembers it.
QString checkPair(const Mapping &m, const MappingPair &pair);

// The question asked before volumes are imported (Confirm adds " ?"): the category's staged
// records are replaced.
QString volumeConfirmation(const QString &categoryName);

struct RowFailure {
  qint64 row = 0; // the sheet's row number (the heading row is 1)
  QString message;
};

struct Outcome {
  qint64 imported = 0;
  qint64 failed = 0;
  qint64 unread = 0; // rows below the point where the import stopped
  QList<RowFailure> failures;
  QList<RowFailure> notices; // imported rows the user should know about
  QString error;             // why the import stopped before the sheet's end; empty when it did not
  bool stopped = false;      // stopped by the user
  QString summary() const;
};

struct Options {
  QString userName;
  QString workingDate; // YYYY-MM-DD
  int numberingMode = 0;
  int batchRows = 2000; // rows per transaction
  // Called between rows with the rows read so far; returning false stops the import.
  std::function<bool(qint64)> progress;
  // Volumes only: whether the system numbers volumes. A row that brings no number of its own
  // takes the next one of its scope, as a volume added in the browser does.
  bool autoArchiveNumbering = false;
};

// Volumes into the staging table under a category; the category's staged records are removed
// first, in the same transaction as the first rows.
Outcome importVolumes(sql::Database &db, workbook::SheetReader &sheet, const QString &category,
                      const Mapping &m, const Options &o);
// Items into the volume whose record key is volumeKey, under the item list's rules: numbers in the
// list's form, the next number for a row without one (when the system numbers items), and the
// list's checks, whose refusals are failed rows.
Outcome importItems(sql::Database &db, workbook::SheetReader &sheet, const QString &volumeKey,
                    const Mapping &m, const Options &o);

} // namespace zr::excel
