#pragma once
// What the item query and the loan query share: the category tree on the left, the list of the
// selected category and everything below it on the right, the find label over it and the buttons
// that open the current row's volume and attachments below. The list is rebuilt only when the
// node, the find condition or the layout has changed.
#include "framework/forms/tzrdform.h"

#include <functional>

class QAbstractButton;
class QToolButton;
class QTreeWidgetItem;

namespace zr::controls {
class TZRTreeView;
class TZRNDBGrid;
class TZR3DLabel;
} // namespace zr::controls

namespace zr::query {

class TQueryTreeForm : public zr::fw::TZRDForm {
  Q_OBJECT
public:
  QWidget *Panel3, *Panel4, *Panel5;
  zr::controls::TZRTreeView *ZRTreeView;
  zr::controls::TZRNDBGrid *DBGrid1;
  zr::controls::TZR3DLabel *ZR3DLabel1;

  // Window state, reset when the window closes.
  QString CurrentCategoryId = u"G001"_qs, CurrentCategoryName;
  QString TopCategoryId, TopCategoryName;
  QString FindCondition, CategoryCondition, OrderClause;
  QString LastLoadedId;
  bool Loaded = false;
  // The list covers every category (a preset such as the overdue reminder's); a node chosen in
  // the tree ends it.
  bool AllCategories = false;
  QString FindLabel = u"查找条件："_qs;

  void ZRTreeViewChange(QTreeWidgetItem *node);
  void button_findClick() override;
  // Rebuilds and opens the list when the node, the find or the layout changed.
  void LoadList();

protected:
  explicit TQueryTreeForm(QWidget *owner);
  // Whether a button below the list is open to every user of the window or only to those with the
  // currency right on its program: the volume is shown to all, what lies under a row (its files,
  // pictures, items) needs the right.
  enum class ButtonRight { Any, Currency };
  // A button below the list; the window it opens runs through runFrom, which disables it meanwhile.
  QToolButton *addSpeedButton(const char *name, const QString &caption, ButtonRight right = ButtonRight::Any);
  void runFrom(QAbstractButton *button, const std::function<void()> &open);
  // With no rows there is nothing to open: the message, and true.
  bool listEmpty(const QString &message);
  // "档案资料": the display of the current row's volume, opened from the button.
  void showCurrentVolume(QAbstractButton *button);

  // Reads the top category's layout and hands the columns to the query, grid and find dialog.
  virtual void LoadLayout() = 0;
  virtual QString Statement() const = 0;
  // The find condition of a list that shows nothing.
  virtual QString NoDataCondition() const = 0;
  // Before the statement is built (the item query picks its order here).
  virtual void BeforeLoad() {}
  // After a confirmed find, before the list is reloaded.
  virtual void AfterFind() {}
  // What showing does between the layout and the first load: the find dialog by default.
  virtual void InitialFilter();
  // Shows the find dialog; false when cancelled. Sets FindCondition and the label when confirmed.
  bool RunFindDialog();
  void refreshLabel();
  void showEvent(QShowEvent *e) override;
  // Both query windows share one help topic, set whenever one is activated.
  bool event(QEvent *e) override;
  void FormShow();
  // Chooses the top-level category to start in (skipped by a window opened with a preset).
  virtual bool ChooseStart() { return true; }
  bool m_treeActive = false;

private:
  bool m_shown = false;
  QList<QToolButton *> m_currencyButtons;
};

} // namespace zr::query
