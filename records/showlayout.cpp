/*
 * Computes where the read-only volume display puts each editor and label from a field layout.
 * Columns are first placed on a grid of five rows by four slots, with slot 1 for the number and
 * slot 21 for the note. Text and name editors then widen over the empty slots to their right. A
 * few used first-column slots are then moved up into empty rows, and the note rises under the last
 * used row. Whether a slot is empty is read throughout from the captions array, not from the
 * editors list.
 */
#include "records/showlayout.h"

namespace zr::records {
namespace {

using zr::catalogue::LayoutField;

const QString kUndefined = QString::fromUtf16(zr::catalogue::kUndefinedSlot);
constexpr int kCaptionLeft[] = {0, 196, 398, 600};
constexpr int kEditorLeft[] = {63, 264, 466, 668};

// Row 1 is at 10 and each row 20 lower, so row 3 is at 50. The note's default top of 110 is where
// a sixth row would be.
int rowTop(int row) { // row 1..5
  return 10 + 20 * (row - 1);
}

// The editor a column gets under its find type; empty where the combination places nothing.
QString editorName(const QString &field, const QString &findType) {
  if (field == u"ARCHIVE_NAME")
    return findType == u"T" ? u"ZRDBEdit_ARCHIVE_NAME"_qs : QString();
  if (field.startsWith(u"TEXT_FIELD")) {
    if (findType == u"T")
      return u"ZRDBEdit_" + field;
    if (findType == u"DT")
      return u"ZRDBComboEdit_" + field;
    return {};
  }
  if (field.startsWith(u"DATE_FIELD"))
    return findType == u"D" ? u"ZRDBComboEdit_" + field : QString();
  if (field.startsWith(u"NUMBER_FIELD"))
    return findType == u"T" ? u"ZRDBEdit_" + field : QString();
  return {};
}

// Only the name and text editors spread over free slots; date and number editors keep the width
// 135.
bool widens(const QString &field) {
  return field == u"ARCHIVE_NAME" || field.startsWith(u"TEXT_FIELD");
}

} // namespace

// Returns the first editor of that field, or null. The pointer points into editors, so it holds
// only while that list is not changed.
const ShownEditor *ShowLayout::editorOf(const QString &field) const {
  for (const ShownEditor &e : editors)
    if (e.field == field)
      return &e;
  return nullptr;
}

ShowLayout ShowArchivesLayout(const zr::catalogue::Layout &layout) {
  ShowLayout out;
  out.captions.fill(kUndefined);
  QList<ShownEditor> &eds = out.editors;
  // Slot s lies in grid column (s-1)%4 and row (s-1)/4+1. Slot 7 is column 2, row 2, so its editor
  // sits at left 466, top 30.
  auto placeAt = [&](const QString &field, const QString &name, int slot, const QString &caption) {
    out.captions[size_t(slot)] = caption;
    const int c = (slot - 1) % 4, r = (slot - 1) / 4 + 1;
    eds << ShownEditor{field, name, slot, QRect(kEditorLeft[c], rowTop(r), 135, 20)};
  };
  auto placeNote = [&](const QString &caption) {
    out.captions[21] = caption;
    eds << ShownEditor{u"TEXT_NOTE"_qs, u"ZRDBEdit_TEXT_NOTE"_qs, 21, QRect(63, 110, 738, 20)};
  };
  bool noteInLayout = false;
  bool idPlaced = false;
  // With no layout rows, the built-in number, name and note are shown.
  if (layout.isEmpty()) {
    placeAt(u"ARCHIVE_ID"_qs, u"ZRDBEdit41"_qs, 1, u"资料编号"_qs);
    placeAt(u"ARCHIVE_NAME"_qs, u"ZRDBEdit_ARCHIVE_NAME"_qs, 2, u"资料名称"_qs);
    placeNote(u"备注"_qs);
    idPlaced = true;
  } else {
    for (const LayoutField &f : layout.fields) {
      // Only the first ARCHIVE_ID row and the first TEXT_NOTE row are placed. Other columns take
      // their order as their slot; a slot already taken, an order outside 2..20, or a field and
      // find type with no editor leaves the column out.
      if (f.field == u"ARCHIVE_ID") {
        if (!idPlaced)
          placeAt(f.field, u"ZRDBEdit41"_qs, 1, f.caption);
        idPlaced = true;
      } else if (f.field == u"TEXT_NOTE") {
        if (!noteInLayout)
          placeNote(f.caption);
        noteInLayout = true;
      } else if (f.order >= 2 && f.order <= 20 && out.captions[size_t(f.order)] == kUndefined) {
        const QString name = editorName(f.field, f.findType);
        if (!name.isEmpty())
          placeAt(f.field, name, f.order, f.caption);
      }
    }
    if (!idPlaced) // slot 1 always holds the number column
      eds << ShownEditor{u"ARCHIVE_ID"_qs, u"ZRDBEdit41"_qs, 1, QRect(kEditorLeft[0], rowTop(1), 135, 20)};
  }
  const auto empty = [&](int slot) { return out.captions[size_t(slot)] == kUndefined; };
  // widening: text editors and the name spread over the empty slots right of them
  for (ShownEditor &e : eds) {
    // The number editor widens to 336, two slots, when slot 2 is empty, and never further.
    if (e.slot == 1) {
      if (empty(2))
        e.rect.setWidth(336);
      continue;
    }
    if (e.slot > 20 || !widens(e.field))
      continue;
    // free counts the empty slots to the right up to the row's end, and each one adds 201. A text
    // editor in slot 6 with slots 7 and 8 empty gets 537.
    const int c = (e.slot - 1) % 4;
    int free = 0;
    while (c + free < 3 && empty(e.slot + free + 1))
      ++free;
    static const int widths[] = {135, 336, 537, 738};
    e.rect.setWidth(widths[free]);
  }
  // closing up the empty rows
  const auto rowEmpty = [&](int row) {
    for (int s = 4 * (row - 1) + 1; s <= 4 * row; ++s)
      if (!empty(s))
        return false;
    return true;
  };
  const auto move = [&](int from, int to) {
    out.captions[size_t(to)] = out.captions[size_t(from)];
    out.captions[size_t(from)] = kUndefined;
    for (ShownEditor &e : eds)
      if (e.slot == from) {
        e.slot = to;
        e.rect.moveTop(rowTop((to - 1) / 4 + 1));
      }
  };
  const auto moveUsed = [&](std::initializer_list<int> from, int to) {
    for (int s : from)
      if (!empty(s)) {
        move(s, to);
        return;
      }
  };
  // Widths are already set, so an editor moved up keeps the width it had in its old row. Only
  // slots 13 and 17, both in the first column, move, and each call moves one slot: the first used
  // one of its list.
  if (rowEmpty(2) && rowEmpty(3))
    moveUsed({13, 17}, 5);
  if (rowEmpty(3))
    moveUsed({13, 17}, 9);
  if (rowEmpty(4))
    moveUsed({17}, 13);
  // The note rises only when it is in the layout. If rows 2 and 3 are empty it goes to 30;
  // otherwise it takes the top of the first empty row among 3, 4 and 5, e.g. 70 when row 4 is the
  // first empty one.
  int noteTop = 110;
  if (noteInLayout) {
    if (rowEmpty(2) && rowEmpty(3))
      noteTop = 30;
    for (auto [row, top] : {std::pair{3, 50}, {4, 70}, {5, 90}})
      if (rowEmpty(row) && noteTop > top)
        noteTop = top;
  }
  for (ShownEditor &e : eds)
    if (e.slot == 21)
      e.rect.moveTop(noteTop);
  for (int s = 1; s <= 21; ++s) {
    const int top = s == 21 ? noteTop : rowTop((s - 1) / 4 + 1);
    out.labelRects[size_t(s)] = QRect(s == 21 ? 0 : kCaptionLeft[(s - 1) % 4], top + 4, 60, 16);
    // Label 1 shows even when the layout has no number row, and then it shows the undefined
    // caption.
    out.labelVisible[size_t(s)] = s == 1 || !empty(s);
  }
  out.idCaption = layout.isEmpty() ? u"资料编号"_qs : layout.caption(u"ARCHIVE_ID"_qs, u"资料编号"_qs);
  out.nameCaption = layout.isEmpty() ? u"资料名称"_qs : layout.caption(u"ARCHIVE_NAME"_qs, u"资料名称"_qs);
  return out;
}

} // namespace zr::records
