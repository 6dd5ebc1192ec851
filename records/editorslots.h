#pragma once
// Where the volume and item editors put their input controls: a layout's rows become editors in
// a grid of four columns and five rows (slots 1-20) and a full-width note line (slot 21). A text
// editor grows into the free slots to its right, and the note line moves up under the last row
// in use. Both editors lay themselves out from this one rule, and so do the tests.
#include "catalogue/fieldlayout.h"

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <array>

namespace zr::records {

enum class SlotEditorKind {
  Plain,     // a plain edit (text columns with find type "T", the name, number and note columns)
  ValueList, // a button edit opening the column's value list (find type "DT")
  Date,      // a button edit opening the date chooser (find type "D")
  Number     // a plain edit taking a number of at most 12 characters
};

// One editor placed in a slot.
struct SlotEditor {
  QString field; // the column (with "DETAIL_" for items)
  QString name;  // the component: ZRDBEdit41, ZRDBEdit_TEXT_FIELD3, ZRDBComboEdit_DATE_FIELD1 ...
  SlotEditorKind kind = SlotEditorKind::Plain;
  int slot = 0; // also its tab order
  QRect rect;
};

// The caption label of a slot; its caption is "未定义" while the slot is empty.
struct SlotLabel {
  QString caption;
  bool visible = true;
  QRect rect;
};

struct EditorLayout {
  QList<SlotEditor> editors;        // in slot order
  std::array<SlotLabel, 22> labels; // index 1..21 (0 unused)
  const SlotEditor *editorOf(const QString &field) const;
  const SlotEditor *atSlot(int slot) const;
  // Whether the slot holds no column (its caption is still "未定义").
  bool empty(int slot) const;
};

// Editor sizes of the grid.
inline constexpr int kEditorWidth = 135;
inline constexpr int kEditorHeight = 20;
inline constexpr int kColumnStep = 201;
inline constexpr int kNoteWidth = 738;
inline constexpr int kNoteTop = 110;

// The component name of a column's editor of a kind: "ZRDBEdit41" for the number column, else
// "ZRDBEdit_" or "ZRDBComboEdit_" followed by the column.
QString SlotEditorName(zr::catalogue::LayoutLevel level, const QString &field, SlotEditorKind kind);
// The editor a layout row gets, or false when the combination of column and find type places
// nothing here (a date column not entered through the date chooser, a number with a value list).
bool SlotEditorKindOf(zr::catalogue::LayoutLevel level, const zr::catalogue::LayoutField &row,
                      SlotEditorKind *kind);
// The place of a slot's editor before any widening, and of its caption label (right-aligned just
// left of it, 4 pixels lower).
QRect SlotEditorRect(int slot);
QRect SlotLabelRect(const QRect &editor);

// Lays the editors out from the layout's rows. Without any row the number, name and note
// columns are placed under "资料编号", "资料名称" and "备注".
EditorLayout ArrangeEditors(zr::catalogue::LayoutLevel level, const zr::catalogue::Layout &layout);

} // namespace zr::records
