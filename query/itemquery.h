#pragma once
// The item query without widgets: the columns the window, its find dialog and its print list
// take from a category's item layout, and the statement that lists the items of the volumes
// filed in a category. The statement reads one table in its FROM list, ordered by a column, so
// that the list can be read from either end and its first screen comes without sorting.
#include "catalogue/fieldlayout.h"
#include "framework/records.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace zr::sql {
class Database;
}

namespace zr::query {

inline constexpr char16_t kItemQueryFormName[] = u"QueryArchiveDetailForm";

// What the item layout of a top-level category gives the window.
struct ItemQueryColumns {
  zr::fw::TFieldsDataArray columns; // every entry carries the items' alias "A"
  zr::fw::TPrintFieldsArray printFields;
  QStringList sortCaptions, sortFields;
  QString idCaption, nameCaption;
};
// The volume's archive number and name lead each row (items are numbered within their volume, so
// an item number alone names no item), under the captions of the volume layout when given.
ItemQueryColumns BuildItemQueryColumns(const zr::catalogue::Layout &layout,
                                       const zr::catalogue::Layout &volumeLayout = {});

struct ItemQuery {
  QString findCondition;     // "(...)" or empty
  QString categoryCondition; // on the volume alias "B"; empty while no category is chosen
  QString order;             // " ORDER BY ..."
  // A category of few volumes: its volumes lead to their items, which are then sorted, rather
  // than the whole archive's items being read in their order and each checked for its volume.
  bool smallCategory = false;
  QString statement() const;
};
// The category condition of a node: its volumes and those of the categories below it.
QString ItemCategoryCondition(const QString &categoryId);
// The condition that selects nothing (no node, or the find dialog cancelled at opening).
inline constexpr char16_t kNoItemCategory[] = u"B.ARCHIVE_TYPE_ID = 'A'";
inline constexpr char16_t kNoItemCondition[] = u"A.DETAIL_RECORD_ID = 'DETAIL_RECORD_ID'";
inline constexpr char16_t kItemDefaultOrder[] = u" ORDER BY DETAIL_ARCHIVE_ID";

// The index that lets the list come in item-number order without sorting (made once).
void EnsureItemOrderIndex(zr::sql::Database &db);

// The messages of the volume, file and picture buttons on an empty list.
QString NoItemsForVolume(const QString &itemTitle);
QString NoItemsForFiles(const QString &itemTitle);
QString NoItemsForPictures(const QString &itemTitle);

} // namespace zr::query
