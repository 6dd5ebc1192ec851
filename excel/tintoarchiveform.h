#pragma once
// "EXCEL资料导入管理窗口": the staged volumes of a category, imported from workbooks, looked at,
// corrected, given another category, deleted, and verified ("审核") into the archive. The rules
// (checks, the transfer unit, the batch) are the transfer's; the window asks and shows.
#include "catalogue/fieldlayout.h"
#include "framework/forms/tzrdform.h"

#include <optional>

class QLabel;
class QToolButton;
class QTreeWidgetItem;

namespace zr::controls {
class TZRTreeView;
class TZRNDBGrid;
} // namespace zr::controls

namespace zr::excel {

struct TransferOptions;
class TEditIntoArchivesForm;

class TIntoArchiveForm : public zr::fw::TZRDForm {
  Q_OBJECT
public:
  explicit TIntoArchiveForm(QWidget *owner = nullptr);

  zr::controls::TZRTreeView *ZRTreeView;
  zr::controls::TZRNDBGrid *DBGrid1;
  QLabel *LabelFind, *LabelNotice;
  QToolButton *Button_Move; // "关闭F12"
  QString CurrentCategoryId, CurrentCategoryName, TopCategoryId;
  // The find dialog's conditions, joined, or empty.
  QString FindCondition;
  // The list's order: chosen in the sort chooser, else by archive number.
  QString OrderClause;
  // What the top-level category's layout gives the list and the editor, as in the browser.
  zr::catalogue::Layout CurrentLayout;
  QStringList SortCaptions, SortFieldNames;
  QString ArchiveIdCaption = QStringLiteral("档案编号"), ArchiveNameCaption = QStringLiteral("档案名称");
  bool AutoArchiveNumbering = false;

  void button_addClick() override;  // "导入F5"
  void button_editClick() override; // "编辑F6"
  void button_findClick() override;
  void button_checkClick() override; // "审核"
  void button_closeClick() override; // "移动"
  void Button_OtherClick();          // "批处理"
  void DBGrid1DblClick();

  // Hands the staging editor the list, the layout and the selected category; edit: it opens
  // editing the current record, else showing it.
  void PrepareEditor(TEditIntoArchivesForm &editor, bool edit);
  // Selects the category node (opening its parents) as a click on it does.
  bool SelectCategory(const QString &id);
  // The list's condition: the find condition and the selected category.
  QString ListCondition() const;
  void LoadList();

protected:
  void showEvent(QShowEvent *e) override;

private:
  void categoryChanged(QTreeWidgetItem *node);
  void fillTree();
  bool treeReady(bool forEditing);
  void batchVerify();
  // The category and whether a find narrows the list, for the batch questions.
  QString ListDescription() const;
  // The staged volumes the list shows; nothing when they cannot be counted (said).
  std::optional<qint64> ListCount();
  void batchDelete();
  void syncBatchButtons();
  void loadColumns();
  void reloadAt(qint64 at);
  TransferOptions transferOptions();
  QString m_columnsTop; // the top-level category whose layout the grid shows
  bool m_treeFilled = false;
};

} // namespace zr::excel
