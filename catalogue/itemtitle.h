#pragma once
// The item level's title, kept as the name of the item query program ("…查询管理"), which the
// program list, the menu and the rights all show.
#include <QtCore/QObject>
#include <QtCore/QString>

namespace zr::sql {
class Database;
}

namespace zr::catalogue {

inline constexpr char16_t kItemTitleDefault[] = u"档案明细资料";
inline constexpr char16_t kQueryProgramTail[] = u"查询管理";

// The title read back from the program name: only a trailing "查询管理" is cut, so a title that
// itself contains the words keeps them. Empty gives the default title.
QString ItemTitleFromProgramName(const QString &programName);
QString ItemQueryProgramName(const QString &title);
// The title stored now (the default when the row is missing or empty). Errors pass on.
QString ReadItemTitle(zr::sql::Database &db);
// Renames the item query program to title + "查询管理". Returns the refusal ("必须输入标题", or
// the program name already naming another program) or empty when written; errors pass on.
QString WriteItemTitle(zr::sql::Database &db, const QString &title);

// Where a stored rename is announced, so that what shows the title (the main window's menu entry
// and tool button) follows at once and not only at the next start.
class ItemTitleNotifier : public QObject {
  Q_OBJECT
signals:
  void renamed(const QString &title);
};
ItemTitleNotifier &itemTitleNotifier();

} // namespace zr::catalogue
