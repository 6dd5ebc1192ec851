#pragma once
// TZRDForm: a data window over one table. It brings the client panel, the query and its data
// source; the tool buttons run the record-editing cycle, admitted by the user's rights on the
// window's program.
#include "framework/forms/recordactions.h"
#include "framework/forms/tzrappform.h"
#include "platform/dataset/dataset.h"

class QLabel;

class QFormLayout;

namespace zr::ctl {
class TFindFormDialog;
}
namespace zr::controls {
class TZRDBEdit;
}

namespace zr::fw {

class TZRQuery;
class TZRDataSource;

class TZRDForm : public TZRAppForm, public TPresetTarget {
  Q_OBJECT
public:
  explicit TZRDForm(QWidget *owner = nullptr);

  QWidget *Panel1;
  TZRQuery *Query;
  TZRDataSource *DS;
  zr::data::UpdateObject UpdateSQL1;
  QString ProgramGroup, ProgramName;
  // The action the check button marked ("check"), for the window's own handling.
  QString PendingAction;
  // The query opens when the window is first shown.
  bool OpenOnShow = false;

  // A data-bound edit of Query's field, in a labelled row of the client panel; the label is the
  // field's caption in Query's column list.
  zr::controls::TZRDBEdit *AddEditor(const char *objectName, const QString &field);

  // Button handlers; the buttons call them, derived windows may too and may override them.
  virtual void button_addClick();
  virtual void button_editClick();
  virtual void button_deleteClick();
  virtual void button_saveClick();
  virtual void button_cancelClick();
  virtual void button_FirstClick();
  virtual void button_PriorClick();
  virtual void button_nextClick();
  virtual void button_LastClick();
  virtual void button_checkClick();
  virtual void button_closeClick();
  // Find and print differ per window; a window without its own does nothing.
  virtual void button_findClick() {}
  virtual void button_printClick() {}

  // The preset the window was opened with, or was given since; a window that filters by it
  // overrides ApplyPreset and calls this one.
  TWindowPreset Preset;
  void ApplyPreset(const TWindowPreset &preset) override;

  // The find dialog over the window's columns, in one call: shows it (all-data offered with
  // baseSql), reopens Query with baseSql, the conditions and order, and sets label to
  // "查找条件：" and the description. False when the user cancelled.
  bool RunFind(const QString &baseSql, const QString &order = {}, QLabel *label = nullptr);
  zr::ctl::TFindFormDialog *FindFormDialog();

protected:
  void showEvent(QShowEvent *e) override;
  // The dataset the buttons work on (the window's query unless it says otherwise).
  zr::data::Dataset *dataSet() const { return m_dataSet; }
  void setDataSetForButtons(zr::data::Dataset *ds) { m_dataSet = ds; }

private:
  void wireButtons();
  QPointer<zr::data::Dataset> m_dataSet;
  zr::ctl::TFindFormDialog *m_find = nullptr;
  QFormLayout *m_editors = nullptr;
};

// baseSql with the conditions joined on (" WHERE (...)", or " AND (...)" after its own WHERE)
// and the order clause.
QString withConditions(const QString &baseSql, const QStringList &conditions, const QString &order);

} // namespace zr::fw
