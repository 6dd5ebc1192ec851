#pragma once
// The value-list windows: TSelectNewEditForm keeps the list of one text column for one top-level
// category, TSelectEditForm a list of no category (the borrower names) with a search box. One
// implementation; the list, its statements and the typed search come from the value-list rules.
#include "catalogue/valuelists.h"
#include "framework/forms/tzrapppopform.h"

class QLabel;

namespace zr::controls {
class TZREdit;
class TZRDBEdit;
} // namespace zr::controls

namespace zr::catalogue {

class TSelectValueForm : public zr::fw::TZRAppPopForm {
  Q_OBJECT
public:
  explicit TSelectValueForm(QWidget *owner = nullptr);
  // Prepares the window for the list with the caption L and (for an owned list) the owner.
  void Prepare(const ValueList &list, const QString &caption, const QString &owner = {});
  // The value column of the current row (what the caller copies into its record).
  QString SelectedValue() const;

  QLabel *Label1;
  zr::controls::TZRDBEdit *ZRDBEdit1;
  zr::controls::TZREdit *ZREdit1; // the search box of a list without owner
  QPushButton *button_All;

  void button_AllClick();
  // Adding and editing put the cursor into the value box, where the clerk types.
  void button_addClick() override;
  void button_editClick() override;
  // Enter in the search box: the rows containing the typed text.
  void Search();

protected:
  bool eventFilter(QObject *o, QEvent *e) override;

private:
  void showBrowsing();
  ValueList m_list;
  QString m_caption, m_owner;
};

class TSelectNewEditForm : public TSelectValueForm {
  Q_OBJECT
public:
  using TSelectValueForm::TSelectValueForm;
};

class TSelectEditForm : public TSelectValueForm {
  Q_OBJECT
public:
  using TSelectValueForm::TSelectValueForm;
};

} // namespace zr::catalogue
