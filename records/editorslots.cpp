/*
 * Turns a layout's rows into placed editors and caption labels for the volume and item windows.
 * ArrangeEditors puts the number editor in slot 1 first, then lets each other row claim its slot
 * through place, with SlotEditorKindOf deciding whether a column and find type get an editor and
 * SlotEditorRect giving the unwidened place. Whether a slot is empty is read back from its label
 * caption, so the widening and note-moving passes must run after every caption has been set.
 */
#include "records/editorslots.h"

#include "db/globals.h"

namespace zr::records {

using namespace zr::catalogue;

namespace {

// "TEXT_FIELD" + n with n in 1..max, after the level's prefix.
bool isNumbered(const QString &column, QStringView stem, int max) {
  if (!column.startsWith(stem))
    return false;
  bool ok = false;
  const int n = QStringView(column).mid(stem.size()).toInt(&ok);
  // Only a bare decimal passes: the length test makes "TEXT_FIELD03" or "TEXT_FIELD+3" fail even
  // though toInt reads 3, and a bare stem fails because toInt of nothing is not ok.
  return ok && n >= 1 && n <= max && QString::number(n).size() == column.size() - stem.size();
}

QString undefined() {
  return QString::fromUtf16(kUndefinedSlot);
}

} // namespace

const SlotEditor *EditorLayout::editorOf(const QString &field) const {
  // The first match wins, and the comparison ignores case, so "text_field3" finds TEXT_FIELD3.
  for (const SlotEditor &e : editors)
    if (e.field.compare(field, Qt::CaseInsensitive) == 0)
      return &e;
  return nullptr;
}

const SlotEditor *EditorLayout::atSlot(int slot) const {
  for (const SlotEditor &e : editors)
    if (e.slot == slot)
      return &e;
  return nullptr;
}

bool EditorLayout::empty(int slot) const {
  // Slots outside 1..kSlotCount count as empty; inside that range a slot is empty exactly while
  // its caption is still the undefined text.
  return slot < 1 || slot > kSlotCount || labels[size_t(slot)].caption == undefined();
}

QString SlotEditorName(LayoutLevel level, const QString &field, SlotEditorKind kind) {
  // The number column keeps its fixed component name whatever kind is asked for.
  if (field.compare(NumberField(level), Qt::CaseInsensitive) == 0)
    return u"ZRDBEdit41"_qs;
  // Only the two kinds that open a chooser get the button edit.
  const bool button = kind == SlotEditorKind::ValueList || kind == SlotEditorKind::Date;
  return (button ? u"ZRDBComboEdit_"_qs : u"ZRDBEdit_"_qs) + field.toUpper();
}

bool SlotEditorKindOf(LayoutLevel level, const LayoutField &row, SlotEditorKind *kind) {
  const QString prefix = layoutTable(level).prefix;
  const QString field = row.field.trimmed().toUpper();
  // A field without the level's prefix places nothing; *kind is written only when true is
  // returned.
  if (!field.startsWith(prefix))
    return false;
  const QString column = field.mid(prefix.size());
  const QString find = row.findType.trimmed().toUpper();
  if (column == u"ARCHIVE_NAME" && find == u"T")
    *kind = SlotEditorKind::Plain;
  else if (isNumbered(column, u"TEXT_FIELD", 12) && find == u"T")
    *kind = SlotEditorKind::Plain;
  else if (isNumbered(column, u"TEXT_FIELD", 12) && find == u"DT")
    *kind = SlotEditorKind::ValueList;
  else if (isNumbered(column, u"DATE_FIELD", 4) && find == u"D")
    *kind = SlotEditorKind::Date;
  else if (isNumbered(column, u"NUMBER_FIELD", 6) && find == u"T")
    *kind = SlotEditorKind::Number;
  else
    return false;
  return true;
}

QRect SlotEditorRect(int slot) {
  if (slot == kNoteSlot)
    return QRect(63, kNoteTop, kNoteWidth, kEditorHeight);
  // Slots run left to right, four to a row: slot 7 is row 1, column 2, at x = 63 + 2·201 = 465 and
  // y = 10 + 20 = 30.
  const int row = (slot - 1) / 4, column = (slot - 1) % 4;
  return QRect(63 + kColumnStep * column, 10 + 20 * row, kEditorWidth, kEditorHeight);
}

QRect SlotLabelRect(const QRect &editor) {
  // The label is 58 pixels wide and ends 3 pixels before the editor's left edge.
  return QRect(editor.left() - 61, editor.top() + 4, 58, 16);
}

EditorLayout ArrangeEditors(LayoutLevel level, const Layout &given) {
  const QString number = NumberField(level), name = NameField(level), note = NoteField(level);
  Layout layout = given;
  if (layout.isEmpty())
    layout.fields = {
        {.field = number, .caption = u"资料编号"_qs, .type = u"String"_qs, .findType = u"T"_qs, .order = 1},
        {.field = name, .caption = u"资料名称"_qs, .type = u"String"_qs, .findType = u"T"_qs, .order = 2},
        {.field = note, .caption = u"备注"_qs, .type = u"String"_qs, .findType = u"T"_qs, .order = kNoteSlot},
    };

  EditorLayout out;
  // Every slot starts with the undefined caption, and a slot counts as used only once a row writes
  // its caption.
  for (int k = 1; k <= kSlotCount; ++k)
    out.labels[size_t(k)] = {undefined(), true, SlotLabelRect(SlotEditorRect(k))};
  auto place = [&out](SlotEditor e) {
    // Because any editor on the same slot or field is dropped first, a later row takes the place
    // of an earlier one, and no field ever stands twice.
    out.editors.removeIf([&e](const SlotEditor &x) { return x.slot == e.slot || x.field == e.field; });
    out.editors << e;
  };
  // The number editor always stands in slot 1: a volume or item cannot be saved without it.
  place({number, SlotEditorName(level, number, SlotEditorKind::Plain), SlotEditorKind::Plain, kNumberSlot,
         SlotEditorRect(kNumberSlot)});
  bool noteInLayout = false;
  for (const LayoutField &row : layout.fields) {
    const QString field = row.field.trimmed().toUpper();
    if (field == number) {
      // The number row only supplies the caption, since the editor was already placed in slot 1
      // whatever the row's order.
      out.labels[kNumberSlot].caption = row.caption;
      continue;
    }
    if (field == note) {
      out.labels[kNoteSlot].caption = row.caption;
      place({note, SlotEditorName(level, note, SlotEditorKind::Plain), SlotEditorKind::Plain, kNoteSlot,
             SlotEditorRect(kNoteSlot)});
      noteInLayout = true;
      continue;
    }
    SlotEditorKind kind;
    // Orders outside 2..20 are dropped, so no row can claim slot 1 or the note line.
    if (row.order < 2 || row.order > 20 || !SlotEditorKindOf(level, row, &kind))
      continue;
    place({field, SlotEditorName(level, field, kind), kind, row.order, SlotEditorRect(row.order)});
    out.labels[size_t(row.order)].caption = row.caption;
  }

  // This starts at 2, so the number's label stays visible even when the layout gives it no
  // caption.
  for (int k = 2; k <= kSlotCount; ++k)
    out.labels[size_t(k)].visible = !out.empty(k);

  // Text editors grow into the empty slots to their right, up to the end of their row.
  for (SlotEditor &e : out.editors) {
    if (e.slot == kNumberSlot) {
      // The number editor widens by one step at most, and only when slot 2 is empty.
      if (out.empty(2))
        e.rect.setWidth(kEditorWidth + kColumnStep);
      continue;
    }
    if (e.slot == kNoteSlot || (e.kind != SlotEditorKind::Plain && e.kind != SlotEditorKind::ValueList))
      continue;
    const int column = (e.slot - 1) % 4;
    int free = 0;
    // Example: a Plain editor in slot 5 (column 0) with slots 6 and 7 empty and slot 8 used gets
    // free = 2, so its width is 135 + 2·201 = 537; Date and Number editors keep their width.
    while (column + free < 3 && out.empty(e.slot + free + 1))
      ++free;
    e.rect.setWidth(kEditorWidth + kColumnStep * free);
  }

  // The note line moves up under the last grid row in use.
  if (noteInLayout) {
    auto unused = [&out](int row) { // rows 2..5 of the grid
      for (int k = (row - 1) * 4 + 1; k <= row * 4; ++k)
        if (!out.empty(k))
          return false;
      return true;
    };
    int top = -1;
    // The checks run from the bottom: with rows 1 to 3 in use and rows 4 and 5 unused, top becomes
    // 70, the y of row 4; when row 5 is in use none of them applies and the note stays at
    // kNoteTop.
    if (unused(5) && !unused(4))
      top = 90;
    else if (unused(4) && !unused(3))
      top = 70;
    else if (unused(3) && !unused(2))
      top = 50;
    else if (unused(2) && unused(3))
      top = 30;
    if (top >= 0) {
      // The editor only ever moves upward, while the label is always set four pixels below top.
      for (SlotEditor &e : out.editors)
        if (e.slot == kNoteSlot && e.rect.top() > top)
          e.rect.moveTop(top);
      out.labels[kNoteSlot].rect.moveTop(top + 4);
    }
  }
  // place appends editors in processing order, so this sort restores slot order, which is also the
  // tab order.
  std::sort(out.editors.begin(), out.editors.end(),
            [](const SlotEditor &a, const SlotEditor &b) { return a.slot < b.slot; });
  return out;
}

} // namespace zr::records
