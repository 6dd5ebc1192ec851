#pragma once
// The archive browser's rules without widgets: the columns, print lists and sort choices a
// top-level category's volume layout gives the list, the list statement, the checks and values
// a volume gets on save, and moving volumes between categories with the archive number checked
// in the target's numbering scope. The window only asks and shows; zradmin and the tests call
// these directly.
#include "catalogue/fieldlayout.h"
#include "framework/records.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

namespace zr::sql {
class Database;
}

namespace zr::records {

inline constexpr char16_t kVolumeTable[] = u"ZR_ARCHIVE_MASTER_TABLE";
// The condition of a list that shows nothing (no category selected, the find cancelled).
inline constexpr char16_t kNoVolumeCondition[] = u"ARCHIVE_TYPE_ID = 'A'";

// What a volume layout gives the browser.
struct VolumeListColumns {
  zr::fw::TFieldsDataArray columns;
  zr::fw::TPrintFieldsArray printFields;       // single-table lists
  zr::fw::TPrintFieldsArray linkedPrintFields; // lists joined with the items
  QStringList sortCaptions, sortFields;        // layout rows marked sortable, in slot order
  QString idCaption = QStringLiteral("档案编号");
  QString nameCaption = QStringLiteral("档案名称");
};
// The category name first (footer "合计"), the layout's columns in slot order (count under the
// number, sums under numbers), the four stamps, then the two hidden keys. An empty layout gives
// the built-in default columns.
VolumeListColumns BuildVolumeListColumns(const zr::catalogue::Layout &layout);

// The category condition of the list: the node and everything below it; for no node, nothing.
QString VolumeCategoryCondition(const QString &categoryId);
// The same, stated for listing: a large category as a filter, so that the list reads in its
// order's index and shows its first screen without sorting the category first.
QString VolumeCategoryCondition(zr::sql::Database &db, const QString &categoryId);
// The list statement: the list's columns in their order, then the rest of the volume row, the
// category's name looked up; under the find condition (may be empty) and the category condition,
// without an order. The staging table, which has the volume's columns, is listed the same way.
QString VolumeListSql(const zr::fw::TFieldsDataArray &columns, const QString &findCondition,
                      const QString &categoryCondition, const QString &tableName = {});
// " ORDER BY " + the column; the archive number when none was chosen.
QString VolumeOrderClause(const QString &field = {});

// The checks run on save: the archive number (unless the numbering mode checks none; always
// when numbers are generated), each text column the layout warns about (asked, may save), and
// the internal key.
zr::fw::TCheckDataArray VolumeDuplicateChecks(const zr::catalogue::Layout &layout, int numberingMode,
                                              bool autoNumbering, const QString &idCaption);
// The key, creator and date on add (with the year counter when numbers are generated) and the
// editor and date on edit.
zr::fw::TInsertDataArray VolumeInsertDefaults(bool autoNumbering);
zr::fw::TEditDataArray VolumeEditStamps();
// The setting "档案编号" is "是".
bool ReadAutoArchiveNumbering(zr::sql::Database &db);

// One volume a move concerns, as the plan read it.
struct MovedVolume {
  QString key;
  QString archiveId;
  QString message;        // why it was not moved; empty when moved
  QString category;       // where it was filed
  bool meanwhile = false; // not moved because another workstation changed or deleted it
};

struct MovePlan {
  QList<MovedVolume> movable;
  QList<MovedVolume> collisions; // archive number taken in the target's scope
  bool crossesTopLevel = false;  // some volume leaves its top-level category
  // The target's numbering scope (a condition over the volume table) when the move checks numbers
  // in it; empty when it checks none or the whole archive is one scope.
  QString targetScope;
};

// The volumes the condition selects (a list's condition, or one key's) checked against the
// target category in one statement: a volume collides when another volume in the target's
// numbering scope, or another volume of the same move, has its archive number. Volumes already
// in the target are left out.
MovePlan PlanVolumeMove(zr::sql::Database &db, const QString &condition, const QString &targetId,
                        int numberingMode);

// Moves the plan's movable volumes into the target, in transactions of a few thousand with each
// volume its own unit; failures are kept in each volume's message. A volume moves only while it is
// filed and numbered as the plan read it and its number is still free in the target's scope: one
// another workstation changed, deleted or numbered into the way meanwhile stays where it is and says
// why. progress(done) may stop the run at a volume boundary with everything before it committed.
QList<MovedVolume> MoveVolumes(zr::sql::Database &db, const MovePlan &plan, const QString &targetId,
                               const std::function<bool(int done)> &progress = {});

// What a batch over the volumes of a list (verb "移动", "删除") says when it ends: "数据删除完成：删除了 2
// 个档案（共 3 个），1 个档案没有删除（其中 1 个已被其它用户修改或删除）"; "删除已停止：..." when stopped.
QString VolumeBatchSummary(const QString &verb, bool stopped, qsizetype done, qsizetype total, qsizetype left,
                           qsizetype meanwhile);

} // namespace zr::records
