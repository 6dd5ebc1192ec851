#pragma once
// The value lists of text columns: one small table per generic text column, owned by a top-level
// category, and the category-free borrower list. The list windows and the find dialogs' look-ups
// build their statements here, so a typed text always reaches them quoted.
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace zr::sql {
class Database;
}

namespace zr::catalogue {

struct ValueList {
  QString table;       // ZR_TEXT_FIELD3_TABLE
  QString column;      // TEXT_FIELD3
  QString ownerColumn; // ARCHIVE_TYPE_ID, or empty for a list of no category
  bool isValid() const { return !table.isEmpty(); }
  bool owned() const { return !ownerColumn.isEmpty(); }
};

// The list of a generic text column (TEXT_FIELDn or DETAIL_TEXT_FIELDn, n 1-12; blanks around
// the name are ignored); invalid for any other column.
ValueList TextFieldValueList(const QString &column);
// The 24 lists of the generic text columns.
QList<ValueList> TextFieldValueLists();
// The borrower names of the lending window.
ValueList BorrowerNameList();

// " LIKE '%text%' ESCAPE '\'" with the text quoted and its % and _ taken literally: a clerk who
// types 10% looks for "10%", not for everything starting with 10. LIKE compares case-sensitively.
QString LikeContains(const QString &typed);

// Every value of the owner's list (or of the whole list when it has no owner), ordered by value.
QString ValueListStatement(const ValueList &list, const QString &owner);
// The owner's values containing the typed text (all of them for an empty text).
QString ValueListSearchStatement(const ValueList &list, const QString &owner, const QString &typed);
// The one-column look-up of the find dialogs.
QString ValueListLookupStatement(const ValueList &list, const QString &owner, const QString &typed);
// Update statements of the list windows, with :OLD_ parameters.
QString ValueListUpdateSql(const ValueList &list);
QString ValueListInsertSql(const ValueList &list);
QString ValueListDeleteSql(const ValueList &list);

QStringList ReadValues(zr::sql::Database &db, const ValueList &list, const QString &owner,
                       const QString &typed = {});
// Adds a value stamped with the user and date; false when the owner holds it already.
bool AddValue(zr::sql::Database &db, const ValueList &list, const QString &owner, const QString &value,
              const QString &user, const QString &date);

// The values a new database's lists start with, by the caption of the column they serve.
struct DeliveredValues {
  QString caption;
  QStringList values;
};
QList<DeliveredValues> DeliveredValueLists();
// A column of a layout as the seeding sees it: its generic column, caption and input mode.
struct SeedColumn {
  QString field;    // TEXT_FIELD1, DETAIL_TEXT_FIELD3
  QString caption;  // 保密等级
  QString findType; // only "DT" (picked from a list) is seeded
};
// Fills the top-level category's lists of the columns that pick from a list and whose caption has
// delivered values; values the list holds already are kept. Returns how many were added.
int SeedValueLists(zr::sql::Database &db, const QString &top, const QList<SeedColumn> &columns,
                   const QString &date);
// The delivered lists of the delivered categories, by their delivered layouts (the installer's
// seed step).
void SeedDeliveredValueLists(zr::sql::Database &db);

// Copies every value list of one top-level category to another (a system user's work): values
// the target holds already are kept, the copies are stamped with the user and date. Returns how
// many values were added; a source or target that is not a top-level category, or the same one
// twice, is refused with the message in *refusal and -1.
int CopyValueLists(zr::sql::Database &db, const QString &from, const QString &to, const QString &user,
                   const QString &date, QString *refusal);

} // namespace zr::catalogue
