#pragma once
// What the record buttons of every framework window do, written once: TZRDForm,
// TZRAppPopForm and TZRBasePopEditShowForm call these from their own (overridable) handlers,
// each on the dataset its buttons work on.
#include "framework/forms/tzrchild.h"

class QAbstractButton;
class QWidget;

namespace zr::data {
class Dataset;
}

namespace zr::fw {

// A window's preset: a condition a caller gives the window when it opens it (or again while
// it is open), and the key of a record to show.
struct TWindowPreset {
  QString Condition;
  QString RecordKey;
  bool isEmpty() const { return Condition.isEmpty() && RecordKey.isEmpty(); }
};

// A window that takes a preset; the main window hands a new one to an open window.
class TPresetTarget {
public:
  virtual ~TPresetTarget() = default;
  virtual void ApplyPreset(const TWindowPreset &preset) = 0;
};

namespace records {

// Add and edit refresh the working date first where refreshDate says so. Each does nothing on
// a closed dataset; edit and delete nothing on an empty one.
bool add(zr::data::Dataset *ds, bool refreshDate);
bool edit(zr::data::Dataset *ds, bool refreshDate);
bool remove(zr::data::Dataset *ds);
// Every editor of the window writes its text first; one that refuses it ends the save with the
// focus on it. focusSink then takes the focus, so no editor is left half-way.
bool save(zr::data::Dataset *ds, QWidget *window, QWidget *focusSink);
bool cancel(zr::data::Dataset *ds);

enum class Move { First, Prior, Next, Last };
// Moves, saying "已到第一个纪录" / "已到最后一个纪录" at the ends; with warnEmpty an empty or
// closed dataset says "没有数据记录" instead.
void move(zr::data::Dataset *ds, Move m, bool warnEmpty);
// The OK of a pick window: "必须选择一个记录" when there is nothing to pick.
bool mayPick(zr::data::Dataset *ds);

// The rights reach the buttons: one right (add) governs adding, editing and deleting.
struct RightButtons {
  QAbstractButton *add = nullptr, *edit = nullptr, *remove = nullptr, *print = nullptr, *check = nullptr;
};
void applyRights(const TRights &rights, const RightButtons &buttons);

} // namespace records
} // namespace zr::fw
