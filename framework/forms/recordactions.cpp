/*
 * Turns each record button's click into a call on the dataset. Add, edit, delete, save and cancel
 * first narrow the dataset to an open TZRQuery through active(), so a null, closed or non-query
 * dataset makes them return false without acting. Navigation and the pick check work on any
 * Dataset and tell the user through warn.
 */
#include "framework/forms/recordactions.h"

#include "controls/zredits.h"
#include "db/globals.h"
#include "framework/messages.h"
#include "framework/zrquery.h"

#include <QtWidgets/QAbstractButton>

namespace zr::fw::records {

namespace {
// Returns null for a null dataset, for a closed one and for one that is not a TZRQuery, so each
// caller needs only one test.
TZRQuery *active(zr::data::Dataset *ds) {
  return ds && ds->isActive() ? qobject_cast<TZRQuery *>(ds) : nullptr;
}
} // namespace

bool add(zr::data::Dataset *ds, bool refreshDate) {
  TZRQuery *q = active(ds);
  if (!q)
    return false;
  if (refreshDate)
    zr::db::WorkingDate = zr::db::today();
  return q->AddRecord();
}

bool edit(zr::data::Dataset *ds, bool refreshDate) {
  TZRQuery *q = active(ds);
  if (!q || q->isEmpty())
    return false;
  if (refreshDate)
    zr::db::WorkingDate = zr::db::today();
  return q->EditRecord();
}

bool remove(zr::data::Dataset *ds) {
  TZRQuery *q = active(ds);
  return q && !q->isEmpty() && q->DeleteRecord();
}

bool save(zr::data::Dataset *ds, QWidget *window, QWidget *focusSink) {
  TZRQuery *q = active(ds);
  // When nothing is being edited, focusSink still takes the focus and the result is false.
  if (!q || !q->isEditing()) {
    if (focusSink)
      focusSink->setFocus(Qt::OtherFocusReason);
    return false;
  }
  // An editor that refuses its text ends the save here, before focusSink can take the focus away
  // from that editor.
  if (!zr::controls::commitEditors(window))
    return false;
  if (focusSink)
    focusSink->setFocus(Qt::OtherFocusReason);
  return q->SaveRecord();
}

bool cancel(zr::data::Dataset *ds) {
  TZRQuery *q = active(ds);
  return q && q->CancelRecord();
}

void move(zr::data::Dataset *ds, Move m, bool warnEmpty) {
  if (!ds || !ds->isActive() || ds->isEmpty()) {
    if (warnEmpty)
      warn(QStringLiteral("没有数据记录"));
    return;
  }
  switch (m) {
  case Move::First: ds->first(); break;
  case Move::Last: ds->last(); break;
  case Move::Prior:
    ds->prior();
    // The warning shows whenever prior leaves the dataset at bof.
    if (ds->bof())
      warn(QStringLiteral("已到第一个纪录"));
    break;
  case Move::Next:
    ds->next();
    if (ds->eof())
      warn(QStringLiteral("已到最后一个纪录"));
    break;
  }
}

bool mayPick(zr::data::Dataset *ds) {
  if (!ds || !ds->isActive() || ds->isEmpty()) {
    warn(QStringLiteral("必须选择一个记录"));
    return false;
  }
  return true;
}

void applyRights(const TRights &rights, const RightButtons &b) {
  // The add right enables add, edit and delete alike. A null member is skipped.
  for (QAbstractButton *x : {b.add, b.edit, b.remove})
    if (x)
      x->setEnabled(rights.Add);
  if (b.print)
    b.print->setEnabled(rights.Print);
  if (b.check)
    b.check->setEnabled(rights.Verify);
}

} // namespace zr::fw::records
