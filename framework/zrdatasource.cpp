/*
 * Keeps a window's controls in step with a dataset's browsing or editing state. Attach, or
 * setDataSet on an attached source, connects the dataset's stateChanged to switchControls. That
 * method walks the window's child widgets by their Tag and DataField properties and hands
 * data-bound editors to switchEditor. It then enables either the browse buttons or the save and
 * cancel buttons, and lets ApplyRights disable the buttons the user has no right to.
 */
#include "framework/zrdatasource.h"

#include "platform/dataset/dataset.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

namespace zr::fw {

TZRDataSource::TZRDataSource(QObject *parent) : QObject(parent) {}

void TZRDataSource::setDataSet(zr::data::Dataset *ds) {
  // An attached source stays attached: the switching follows it to the new dataset.
  const bool attached = bool(m_conn);
  if (attached)
    disconnect(m_conn);
  m_conn = {};
  m_ds = ds;
  if (ds && attached)
    m_conn = connect(ds, &zr::data::Dataset::stateChanged, this, &TZRDataSource::switchControls);
}

// Any earlier connection is dropped first, so repeated calls leave one connection and each state
// change switches the controls once.
void TZRDataSource::Attach() {
  if (m_conn)
    disconnect(m_conn);
  if (m_ds)
    m_conn = connect(m_ds, &zr::data::Dataset::stateChanged, this, &TZRDataSource::switchControls);
}

void TZRDataSource::switchEditor(QWidget *w, int tag, bool browsing) const {
  // Tags from 500 up are read one range lower: tag 502 is handled as kind 2.
  const int t = tag >= 500 ? tag - 500 : tag;
  const bool lookup = w->property("IsLookup").toBool();
  bool readOnly = browsing;
  // Kind 2 editors are editable in either state only when they are lookups; kind 200 lookups are
  // always editable, other kind 200 editors follow the state.
  if (t == 2)
    readOnly = !lookup;
  if (lookup && (t == 2 || t == 200))
    readOnly = false;
  if (t == 3 || t == 4) {
    readOnly = true;
    w->setFocusPolicy(Qt::ClickFocus); // skipped by Tab
  }
  if (auto *combo = qobject_cast<QComboBox *>(w)) {
    // A kind 5 combo box is left entirely untouched, palette included.
    if (t == 5)
      return;
    // Example: a kind 0 combo while browsing gets buttonOn false and readOnly true, so it is
    // disabled; kind 6 is enabled while browsing, and kind 7 follows buttonOn alone.
    const bool buttonOn = (t == 6 || t == 7) ? browsing : !browsing;
    combo->setEnabled(t == 7 ? buttonOn : (buttonOn || !readOnly));
  } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
    e->setReadOnly(readOnly);
  } else if (auto *te = qobject_cast<QTextEdit *>(w)) {
    te->setReadOnly(readOnly);
  } else if (auto *pe = qobject_cast<QPlainTextEdit *>(w)) {
    pe->setReadOnly(readOnly);
  } else if (auto *sb = qobject_cast<QAbstractSpinBox *>(w)) {
    sb->setReadOnly(readOnly);
  } else {
    // Sets the widget's declared readOnly property where it has one, otherwise only a dynamic
    // property.
    w->setProperty("readOnly", readOnly);
  }
  QPalette p = w->palette();
  p.setColor(QPalette::Base, fromTColor(browsing ? BrowseColor : EditColor));
  w->setPalette(p);
  w->setProperty("FocusColor", browsing ? BrowseColor : ColorOnFocus);
}

void TZRDataSource::switchControls() {
  // While ActiveColor is false, every state change is a no-op; resumeSwitching sets it again and
  // calls this directly.
  if (!ActiveColor || !m_ds)
    return;
  const bool browsing = !m_ds->isEditing();
  if (Window) {
    for (QWidget *w : Window->findChildren<QWidget *>()) {
      const QVariant tv = w->property("Tag");
      const int tag = tv.toInt();
      // With only IS_DETAIL_CHANGE set, tags of 500 up are skipped; with only IS_MASTER_CHANGE,
      // tags under 500; with neither, tag 100.
      if (IS_DETAIL_CHANGE && !IS_MASTER_CHANGE && tag >= 500)
        continue;
      if (IS_MASTER_CHANGE && !IS_DETAIL_CHANGE && tag < 500)
        continue;
      if (!IS_MASTER_CHANGE && !IS_DETAIL_CHANGE && tag == 100)
        continue;
      if (qobject_cast<QAbstractItemView *>(w)) {
        // Grids tagged 1 or 501 are never enabled or disabled here.
        if (tag != 1 && tag != 501)
          w->setEnabled(browsing);
        continue;
      }
      if (tag % 500 == 30) {
        w->setEnabled(browsing);
        continue;
      }
      // only the data-bound editors (they name their column)
      if (w->property("DataField").isValid())
        switchEditor(w, tag, browsing);
    }
  }
  auto set = [](QAbstractButton *b, bool on) {
    if (b)
      b->setEnabled(on);
  };
  for (QAbstractButton *b :
       {Button_Add.data(),   Button_New.data(),   Button_Edit.data(),  Button_Delete.data(),
        Button_Prior.data(), Button_Next.data(),  Button_First.data(), Button_Last.data(),
        Button_Print.data(), Button_Find.data(),  Button_Check.data(), Button_Close.data(),
        ButtonNew.data(),    ButtonAdd.data(),    ButtonEdit.data(),   ButtonPrint.data(),
        ButtonCheck.data(),  ButtonDelete.data(), ButtonFind.data(),   ButtonOther.data(),
        ButtonPrior.data(),  ButtonNext.data(),   ButtonFirst.data(),  ButtonLast.data(),
        SpeedButton1.data(), SpeedButton2.data(), SpeedButton3.data(), SpeedButton4.data(),
        SpeedButton5.data()})
    set(b, browsing);
  for (QAbstractButton *b :
       {Button_Save.data(), Button_Cancel.data(), ButtonSave.data(), ButtonCancel.data()})
    set(b, !browsing);
  // Runs after the enabling, so a button without its right stays disabled in every state.
  ApplyRights();
  if (onStateChange)
    onStateChange();
}

void TZRDataSource::ApplyRights() {
  // Only disables: a restored right shows only once switchControls enables the buttons again.
  auto off = [](QAbstractButton *b, bool right) {
    if (b && !right)
      b->setEnabled(false);
  };
  for (QAbstractButton *b : {ButtonNew.data(), ButtonAdd.data(), Button_Add.data(), Button_New.data()})
    off(b, RightAdd);
  for (QAbstractButton *b : {ButtonEdit.data(), Button_Edit.data()})
    off(b, RightEdit);
  for (QAbstractButton *b : {ButtonPrint.data(), Button_Print.data()})
    off(b, RightPrint);
  for (QAbstractButton *b : {ButtonCheck.data(), Button_Check.data()})
    off(b, RightCheck);
  for (QAbstractButton *b : {ButtonDelete.data(), Button_Delete.data()})
    off(b, RightDelete);
}

} // namespace zr::fw
