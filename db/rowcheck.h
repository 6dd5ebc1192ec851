#pragma once
// Work that reads rows and acts on them later (a record's save or delete, a batch's move, delete
// or transfer) acts on a row only while it still holds what was read: a change another workstation
// made meanwhile is never written over or deleted unseen. The condition that says so, the row as it
// is stored now, the comparison and the words for a row changed or gone meanwhile are made here once.
#include "platform/sql/database.h"

#include <QtCore/QVariant>
#include <optional>

namespace zr::db {

// The columns a row's check compares: every column but the key's and the blobs', in table order.
QStringList ComparedColumns(const zr::sql::TableDef &table);

// " AND ..." that holds while each column still has the value read (read[i] for columns[i]; names
// that are no column of the table, the key's and the blobs' are passed over). Blank text is "IS NULL
// OR = ''": rows written by older programs may hold ''. The values are appended to *binds and named
// :V<n> by their place there; BindUnchanged binds them.
QString UnchangedCondition(const zr::sql::TableDef &table, const QStringList &columns,
                           const QVariantList &read, QVariantList *binds);
void BindUnchanged(zr::sql::Query &q, const QVariantList &binds);

// A row as it is stored now: the columns asked for (NULL as an empty text) and, on a server, who
// changed it last and when ("name (workstation)|YYYY-MM-DD hh:mm:ss").
struct StoredRow {
  QVariantList values;
  QString stamp;
};
// Nothing when no row meets the key condition.
std::optional<StoredRow> ReadStoredRow(zr::sql::Database &db, const QString &table,
                                       const QStringList &columns, const QString &keyCondition);
// ", zr_stamp" on a server, where rows carry who changed them; nothing on the file. For statements
// that return a row's values and its stamp together (a delete that checks what it took).
QString StampSelect(const zr::sql::Database &db);

// Whether a value stored now differs from the one read; the same value in another stored form
// (trailing blanks, a number written as text) does not.
bool DiffersFromRead(const QVariant &stored, const QVariant &read);
// Whether the columns [first, first + values.size()) of the query's row differ from those values.
bool RowDiffersFromRead(const zr::sql::Query &q, int first, const QVariantList &read);

// A digest of what a row held, compared as DiffersFromRead compares: for batches that read more
// rows than they could keep whole (a batch delete of a million volumes keeps a key and this).
quint64 RowDigest(const zr::sql::Query &q, int first, int count);
quint64 RowDigest(const QVariantList &values);

// Who changed a row, from its stamp: "其它用户", on a server "其它用户(张三 (PC-2))于 2024-03-01 10:00:00 ".
QString ChangedBy(const QString &stamp);
// A batch's line for a row another workstation changed meanwhile: "已被其它用户修改,没有移动".
QString ChangedMeanwhile(const QString &stamp, const QString &action);
// And for one it deleted meanwhile.
QString GoneMeanwhile();
// How a batch's summary counts both: "其中 2 个已被其它用户修改或删除".
QString ChangedMeanwhileCount(qint64 n);

} // namespace zr::db
