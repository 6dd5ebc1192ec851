#pragma once
// What the three category choosers share: "档案类别选择窗口" with a read-only category tree, a
// "确定" button (double-clicking the tree does the same) and the chosen identifier and name.
#include <QtWidgets/QDialog>

class QPushButton;
class QTreeWidgetItem;

namespace zr::controls {
class TZRTreeView;
}

namespace zr::catalogue {

// The category tree of the windows: children by ORDER_ID from the application's database,
// counted so that only nodes with children can open; closed folder, open folder, leaf images.
void ConfigureCategoryTree(zr::controls::TZRTreeView *tree);

class TSelectArchivesTypeBase : public QDialog {
  Q_OBJECT
public:
  zr::controls::TZRTreeView *ZRTreeView;
  QPushButton *Button_ok;
  QPushButton *Button_Close = nullptr; // the choosers that can be left without a choice
  QString SelectedId, SelectedName;

  void Button_okClick();

protected:
  TSelectArchivesTypeBase(QWidget *parent, bool withClose);
  // Whether the node may be chosen ("确定" refuses otherwise).
  virtual bool acceptable(const QTreeWidgetItem *node) const { return node != nullptr; }
  virtual void nodeSelected(QTreeWidgetItem *node);
  // Rebuilds the tree with one root node, always expandable, and selects it.
  void rootAt(const QString &id, const QString &name);
  // Fills the tree with the top-level categories; counted: nodes with children can open.
  void fillTopLevel(bool counted);
};

} // namespace zr::catalogue
