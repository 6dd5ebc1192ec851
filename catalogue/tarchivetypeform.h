#pragma once
// "档案类别录入编辑窗口": the category tree on the left, the selected category's record on the
// right. The rules (identifiers, order numbers, templates, what a delete takes) live in
// catalogue/archivetypes.h; this window wires them to the tree and the record controller.
#include "framework/forms/tzrdform.h"

class QLabel;
class QPushButton;
class QTreeWidgetItem;

namespace zr::controls {
class TZRDBEdit;
class TZRTreeView;
} // namespace zr::controls

namespace zr::catalogue {

struct ListLine;

class TArchiveTypeForm : public zr::fw::TZRDForm {
  Q_OBJECT
public:
  explicit TArchiveTypeForm(QWidget *owner = nullptr);

  QWidget *Panel3, *Panel4, *Panel5, *Panel6;
  QLabel *Label6;
  // A system user's: the selected top-level category's value lists copied to another one.
  QPushButton *button_copyLists;
  zr::controls::TZRTreeView *ZRTreeView;
  zr::controls::TZRDBEdit *ZRDBEdit1, *ZRDBEdit2, *ZRDBEdit3, *ZRDBEdit14, *ZRDBEdit15, *ZRDBEdit18,
      *ZRDBEdit23;
  // The identifier of the selected node ("G001" for the root or no selection).
  QString CurrentId;

  void ZRTreeViewChange(QTreeWidgetItem *node);
  void button_addClick() override;
  void button_editClick() override;
  void button_saveClick() override;
  void button_deleteClick() override;
  void button_printClick() override;
  void button_copyListsClick();

protected:
  void showEvent(QShowEvent *e) override;
  bool event(QEvent *e) override;

private:
  void loadRecord();
  void stamps(const QString &id, int order);
  zr::sql::Database &db() const;
};

} // namespace zr::catalogue
