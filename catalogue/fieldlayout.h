#pragma once
// Field layouts of volumes and items without widgets: which generic columns a top-level category
// uses, under which captions, in which slot of the editors, and how they are entered. The volume
// and item layouts are the same rules on two tables; every window that shows records reads its
// layout here, and the layout windows write it here.
#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

namespace zr::sql {
class Database;
}

namespace zr::catalogue {

enum class LayoutLevel { Volume, Item };

// The table a level's layout lives in and the prefix of its generic columns ("" or "DETAIL_").
struct LayoutTable {
  QString table;
  QString prefix;
};
LayoutTable layoutTable(LayoutLevel level);

// A generic column the slot dialog offers: its list item and the values written with it.
struct LayoutColumn {
  QString item;  // "1字符字段", "编号字段" ...
  QString field; // TEXT_FIELD1, DETAIL_ARCHIVE_ID ...
  QString type;  // "String", "Date", "Float"
  int width = 0;
  int displayWidth = 0;
  QString findType; // "T", "D"
};
// The 25 columns in the order of the dialog's list: 12 text, 4 date, 6 number, number, name, note.
const QList<LayoutColumn> &LayoutColumns(LayoutLevel level);
std::optional<LayoutColumn> LayoutColumnOf(LayoutLevel level, const QString &field);
// The index of the column in LayoutColumns, or -1.
int LayoutColumnIndex(LayoutLevel level, const QString &field);

// Slots: 1 the number column, 2 the name column, 21 the note column, 3 to 20 any other.
inline constexpr int kSlotCount = 21;
inline constexpr int kNumberSlot = 1;
inline constexpr int kNameSlot = 2;
inline constexpr int kNoteSlot = 21;
inline constexpr char16_t kUndefinedSlot[] = u"未定义";
QString NumberField(LayoutLevel level);
QString NameField(LayoutLevel level);
QString NoteField(LayoutLevel level);
// The column a key slot must hold (empty for slots 3 to 20).
QString FixedFieldOfSlot(LayoutLevel level, int slot);
// The slot a key column must sit in (0 for the other columns).
int FixedSlotOf(LayoutLevel level, const QString &field);

// Where a slot lies in the editors' grid of four columns: slots 1-20 in rows of four, slot 21 a
// full-width line below them. Pixels of the layout window; the editors scale them.
struct SlotGeometry {
  int row = 0;
  int column = 0;
  QRect caption; // the caption button (label)
  QRect control; // the input control
};
SlotGeometry slotGeometry(int slot);

// One layout row.
struct LayoutField {
  QString field;
  QString caption;
  QString type;      // "String", "Date", "Float" ("Integer" read as a number)
  QString findType;  // "T", "DT", "D"
  QString orderType; // "是" offers it as a sort order
  int width = 0;
  int displayWidth = 0;
  int order = 0;     // the slot
  int iteration = 0; // 1: a repeated value is warned about on save
  // "C", "N" or "D" for grids, find dialogs and printing.
  QString typeCode() const;
  bool sortable() const { return orderType == u"是"; }
  bool repeatWarned() const { return type == u"String" && iteration == 1; }
};

// "String" "C", "Integer"/"Float" "N", "Date" "D", anything else "C".
QString FieldTypeCode(const QString &type);

// A category's layout as every consumer reads it.
struct Layout {
  QList<LayoutField> fields; // in slot order
  bool isEmpty() const { return fields.isEmpty(); }
  const LayoutField *find(const QString &field) const;
  const LayoutField *atSlot(int slot) const;
  // The column's caption, or the fallback when the layout lacks it.
  QString caption(const QString &field, const QString &fallback = {}) const;
  QStringList columns() const;
  // Sort choices: the captions ("按" + caption + "排序" is the chooser's wording) and columns.
  QStringList sortCaptions() const;
  QStringList sortFields() const;
  // Text columns whose repeated values are warned about on save.
  QList<LayoutField> repeatFields() const;
};

// The rows of the top-level category in slot order (errors pass on).
Layout ReadLayout(zr::sql::Database &db, LayoutLevel level, const QString &top);
// The rows written for a category that has none: six for volumes, three for items.
QList<LayoutField> DefaultLayout(LayoutLevel level);
// Reads the layout; when the category has none, writes the default rows in one transaction and
// reads again. A failing write leaves no row and passes its error on.
Layout LoadLayout(zr::sql::Database &db, LayoutLevel level, const QString &top);
// Stores the layout's captions into VolumeFieldCaptions or ItemFieldCaptions; a column the
// layout lacks keeps its caption.
void RememberCaptions(LayoutLevel level, const Layout &layout);

// The records table a level's layout describes (ZR_ARCHIVE_MASTER_TABLE, ZR_ARCHIVE_DETAIL_TABLE).
QString RecordTable(LayoutLevel level);
// The index a layout row calls for: a column warned about on repeats is looked up by value on
// every save, and a sort column orders the list. Made once (an existing index is kept); the note
// column is never indexed. Best effort: the index only speeds look-ups up.
void EnsureLayoutIndex(zr::sql::Database &db, LayoutLevel level, const LayoutField &field);

// --- the slot dialog ---

// The slot's row: by column for the key slots, by FIELD_ORDER for the others.
std::optional<LayoutField> SlotRow(zr::sql::Database &db, LayoutLevel level, const QString &top, int slot);
// What an empty key slot offers ("档案编号", "档案名称", "档案备注"); empty for slots 3 to 20.
std::optional<LayoutField> SlotPreset(LayoutLevel level, int slot);

// What the user chose in the slot dialog.
struct SlotChoice {
  QString caption;   // as typed (trimmed here)
  QString field;     // empty: no item chosen
  int inputMode = 0; // 0 "直接输入", 1 "选择输入", -1 none chosen
  bool sortable = false;
  bool repeatWarn = false;
};
struct SlotOutcome {
  enum class Focus { None, Caption, FieldList, InputMode };
  QString message; // refusal; empty when written
  Focus focus = Focus::None;
  LayoutField written;   // the row now in the slot (caption "未定义" when cleared)
  bool declined = false; // the user would not have the values cleared: nothing was written
  bool ok() const { return message.isEmpty() && !declined; }
};

// Values a column holds in the records of a top-level category: the volumes (and the staged ones
// of the import, which share the columns) or the items of its volumes.
struct ColumnValues {
  QString field;
  QString caption;    // the layout's caption of a column that leaves; empty for one that comes in
  qint64 records = 0; // volumes or items with a value
  qint64 staged = 0;  // staged volumes with a value
  bool any() const { return records > 0 || staged > 0; }
};
ColumnValues CountColumnValues(zr::sql::Database &db, LayoutLevel level, const QString &top,
                               const QString &field);
// Sets the column to NULL in those records; the caller holds the transaction.
void ClearColumnValues(zr::sql::Database &db, LayoutLevel level, const QString &top, const QString &field);
// The question before values are cleared, naming each column and how many records hold a value.
QString ClearValuesQuestion(LayoutLevel level, const QList<ColumnValues> &columns);

// Answers the question of ClearValuesQuestion: true clears the values with the layout change.
using ConfirmClear = std::function<bool(const QString &question)>;

// Writes the slot as one unit: the slot's old row goes when the column changes, the checks see it
// gone, and a refusal or failure leaves the old row as it was. currentField is the column the
// slot held when the dialog opened (empty for an empty slot). A column that leaves the layout
// with values in its records, or one that comes in still holding values of an earlier use, would
// show them under a caption they were never typed for: confirm is asked, and a yes clears them in
// the same transaction, a no (or no confirm) writes nothing and answers declined. Another program
// on the data refuses the change (the message names who is on): the layout changes with them off.
SlotOutcome SaveSlot(zr::sql::Database &db, LayoutLevel level, const QString &top, int slot,
                     const QString &currentField, const SlotChoice &choice, const ConfirmClear &confirm = {});

} // namespace zr::catalogue
