#pragma once
// Rules of the item windows without widgets: the item list's columns and print list from the
// item layout, its checks and generated values, and the statement of one volume's items. Item
// numbers are unique and counted within their volume.
#include "catalogue/fieldlayout.h"
#include "framework/records.h"

#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <utility>

namespace zr::records {

struct ItemListColumns {
  zr::fw::TFieldsDataArray columns;
  zr::fw::TPrintFieldsArray printFields;
  QString idCaption, nameCaption;
  QList<std::pair<QString, QString>> sortChoices; // caption, column
  QStringList selectOrder;                        // every column of the item table, as shown
};
// The layout's rows, then the stamps, then the two keys (hidden); the volume key first and the
// layout's columns from position 1 in the statement's column order.
ItemListColumns BuildItemListColumns(const zr::catalogue::Layout &layout);

// " AND ARCHIVE_RECORD_ID = '<key>'": item numbers are unique within their volume only.
QString ItemVolumeScope(const QString &volumeKey);
// The item number check (first) and the key check.
zr::fw::TCheckDataArray ItemDuplicateChecks(const QString &idCaption, bool autoNumbering,
                                            const QString &volumeKey);
// The key "C" + time, the creation stamps and, with automatic numbering, the 4-digit counter
// within the volume.
zr::fw::TInsertDataArray ItemInsertDefaults(bool autoNumbering, const QString &volumeKey);
// The next item numbers of a volume, one per call, when the system numbers items (the setting
// read now); an empty function when it does not. An import gives them to rows without a number,
// as the item list does to a row it adds. Empty text when the four digits have run out.
std::function<QString()> NextItemNumbers(zr::sql::Database &db, const QString &volumeKey);
// The number as the item list keeps it: when the system numbers items, a typed number of digits
// only is written in the counter's four digits ("1" is "0001"), so that it counts and collides as
// the list's own numbers do; anything else stays as typed.
QString ItemNumberForm(const QString &typed, bool autoNumbering);

// The item list's rules for items written without the list (an import into one volume): the
// number in the list's form, the next number for an item without one, and the list's checks.
// The statements are prepared once for the whole run.
class ItemRowRules {
public:
  ItemRowRules(zr::sql::Database &db, const QString &volumeKey);
  ~ItemRowRules();
  bool autoNumbering() const { return m_auto; }
  const QString &idCaption() const { return m_idCaption; }
  // The number an item is stored with: the typed one in the list's form, or, when it brings none
  // and the system numbers items, the volume's next (empty text when the four digits have run out).
  QString number(const QString &typed);
  // Why the item may not be written (the list's messages: ItemIdCaption + "重复", "纪录编号重复"),
  // or empty text.
  QString refusal(const QString &number, const QString &recordKey);

private:
  struct Check;
  zr::sql::Database &m_db;
  bool m_auto = false;
  QString m_idCaption;
  std::function<QString()> m_next;
  QList<std::shared_ptr<Check>> m_checks;
};
zr::fw::TEditDataArray ItemEditStamps();
// Points the checks and the counter at another volume.
void ScopeItemsToVolume(zr::fw::TCheckDataArray &checks, zr::fw::TInsertDataArray &defaults,
                        const QString &volumeKey);

// The items of a volume in the given order (" ORDER BY DETAIL_ARCHIVE_ID" when empty).
QString ItemListStatement(const QStringList &selectOrder, const QString &volumeKey,
                          const QString &orderClause);
inline constexpr char16_t kDefaultItemOrder[] = u" ORDER BY DETAIL_ARCHIVE_ID";

} // namespace zr::records
