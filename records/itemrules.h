#pragma once
// Rules of the item windows without widgets: the item list's columns and print list from the
// item layout, its checks and generated values, and the statement of one volume's items. Item
// numbers are unique and counted within their volume.
#include "catalogue/fieldlayout.h"
#include "framework/records.h"

#include <QtCore/QStringList>
#include <functional>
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
zr::fw::TEditDataArray ItemEditStamps();
// Points the checks and the counter at another volume.
void ScopeItemsToVolume(zr::fw::TCheckDataArray &checks, zr::fw::TInsertDataArray &defaults,
                        const QString &volumeKey);

// The items of a volume in the given order (" ORDER BY DETAIL_ARCHIVE_ID" when empty).
QString ItemListStatement(const QStringList &selectOrder, const QString &volumeKey,
                          const QString &orderClause);
inline constexpr char16_t kDefaultItemOrder[] = u" ORDER BY DETAIL_ARCHIVE_ID";

} // namespace zr::records
