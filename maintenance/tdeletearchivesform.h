#pragma once
// "档案删除窗口": chooses the volumes to delete, a top-level category and a find condition, and
// returns their condition on OK.
#include "framework/records.h"

#include <QtWidgets/QDialog>
#include <functional>

class QLabel;
class QPushButton;

namespace zr::fw {
class TZRQuery;
}
namespace zr::controls {
class TZRNDBGrid;
}

namespace zr::maintenance {

class TDeleteArchivesForm : public QDialog {
  Q_OBJECT
public:
  explicit TDeleteArchivesForm(QWidget *parent = nullptr);
  QPushButton *Button_find, *Button_sort, *Button_ok, *Button_Close, *Button_refresh;
  QLabel *Label24, *LabelCount;
  // The volumes the condition selects, in the columns of the category's layout.
  zr::fw::TZRQuery *Query;
  zr::controls::TZRNDBGrid *DBGrid;

  // Where the find button gets its parts: the category chooser and the find dialog over the
  // category's columns, unless a test replaces them.
  std::function<bool(QString *categoryId, QString *categoryName)> chooseCategory;
  std::function<bool(QString *findCondition)> findCondition;

  // The list's condition without its sort order: what OK returns.
  QString condition() const { return m_condition; }
  QString orderBy() const { return m_order; }
  qint64 rowCount() const { return m_rows; }

  void Button_findClick();
  void Button_sortClick();
  void Button_okClick();

private:
  void refresh();
  void countRows();
  // Before any find the list holds nothing, so OK can never mean every volume.
  QString m_condition = QStringLiteral("ARCHIVE_RECORD_ID = 'ARCHIVE_RECORD_ID'");
  QString m_find;
  QString m_categoryId;
  zr::fw::TFieldsDataArray m_columns;
  QList<std::pair<QString, QString>> m_sorts;
  QString m_order = QStringLiteral(" ORDER BY ARCHIVE_ID");
  qint64 m_rows = 0;
};

} // namespace zr::maintenance
