#pragma once
// TArchiveForm "档案资料录入编辑窗口": the category tree on the left, the volumes of the selected
// category and everything below it on the right, in the columns of its top-level category's
// layout. Volumes are added and edited through the volume editor, moved and deleted here (the
// rules are in volumelist.h and cascade.h), and the item, attachment and loan windows open from
// the speed buttons under the grid.
#include "catalogue/fieldlayout.h"
#include "framework/forms/tzrdform.h"
#include "records/volumelist.h"

#include <functional>
#include <memory>

class QLabel;
class QStackedWidget;
class QToolButton;
class QTreeWidgetItem;

namespace zr::controls {
class TZRNDBGrid;
class TZRTreeView;
} // namespace zr::controls
namespace zr::catalogue {
class TSelectArchivesTypeForm;
class TSelectArchivesTypeEditForm;
} // namespace zr::catalogue

namespace zr::records {

class Cascade;

class TArchiveForm : public zr::fw::TZRDForm {
  Q_OBJECT
public:
  explicit TArchiveForm(QWidget *owner = nullptr);
  ~TArchiveForm() override;

  zr::controls::TZRTreeView *ZRTreeView;
  zr::controls::TZRNDBGrid *DBGrid1; // the volumes
  zr::controls::TZRNDBGrid *DBGrid2; // the blank placeholder while the columns are rebuilt
  QLabel *PanelShow;
  QStackedWidget *GridStack;
  QWidget *Panel4, *Panel3, *Panel5;
  QLabel *ZR3DLabel1; // the find condition
  QToolButton *SpeedButton1, *SpeedButton2, *SpeedButton3, *SpeedButton4;
  QToolButton *Button_Move; // "关闭F12"
  zr::data::Dataset *QyShow;
  zr::fw::TZRQuery *QyFieldName; // the layout rows of the top-level category (for the editor)

  // Window state.
  QString CurrentCategoryId = QStringLiteral("G001"), CurrentCategoryName;
  QString TopCategoryId, TopCategoryName;
  QString FindCondition, CategoryCondition, OrderClause;
  QStringList SortCaptions, SortFieldNames;
  QString ArchiveIdCaption = QStringLiteral("档案编号"), ArchiveNameCaption = QStringLiteral("档案名称");
  zr::fw::TFieldsDataArray ColumnList;
  zr::fw::TPrintFieldsArray VolumePrintFields, VolumeLinkedPrintFields;
  zr::fw::TInsertDataArray InsertDefaults;
  zr::fw::TEditDataArray EditStamps;
  zr::fw::TCheckDataArray DuplicateChecks;
  zr::catalogue::Layout CurrentLayout;
  bool AutoArchiveNumbering = false;
  // The showing steps (choosers, find, first list) have run.
  bool ShowDone = false;

  // Handlers.
  void button_addClick() override;
  void button_editClick() override;
  void button_deleteClick() override;
  void button_saveClick() override;   // 批处理F8
  void button_cancelClick() override; // 移动F9
  void button_closeClick() override;  // the hidden 移动
  void button_findClick() override;
  void button_printClick() override;
  void Button_OtherClick();
  void DBGrid1DblClick();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton3Click();
  void SpeedButton4Click();
  void ZRTreeViewChange(QTreeWidgetItem *node);

  // The list's condition as the rules take it (find and category conditions), without order.
  QString ListCondition() const;
  // Tests set up the cascade a delete runs with (a step hook, a chunk size).
  std::function<void(Cascade &)> PrepareCascade;

protected:
  void showEvent(QShowEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;

private:
  void FormShow();
  void LoadLayout();
  void ArrangeColumns();
  void BuildColumnList();
  void LoadList();
  void BuildDuplicateChecks();
  void StateChanged();
  bool RequireNode();
  bool RequireTree();
  void OpenEditor(int mode);
  void OpenLinked(QToolButton *button, const QString &name, const QString &emptyMessage);
  void MoveCurrent();
  void BatchMove();
  void BatchDelete();
  zr::catalogue::TSelectArchivesTypeForm *MoveChooser();
  bool ChooseTarget(QString *id, QString *name);
  bool ConfirmCrossing(const MovePlan &plan, const QString &targetName);
  void ReopenKeeping(const QString &key);
  void ShowFailures(const QStringList &lines);
  // The category and the find condition of the list, for the questions about all of it.
  QString ListDescription() const;
  // The caption and archive number of a volume, its key when it has none.
  QString VolumeNumber(const QString &key);
  zr::sql::Database &database() const;
  void setLabel(const QString &text);

  bool m_shown = false;
  bool m_treeEvents = false;
  bool m_loaded = false;
  QString m_lastNode;
  QString m_checksFor;
  QString m_label;
  zr::catalogue::TSelectArchivesTypeForm *m_moveChooser = nullptr;
};

} // namespace zr::records
