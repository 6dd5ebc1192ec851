/*
 * Turns a top-level category's layout rows into the generic columns, captions and editor slots of
 * its volume or item records, using one set of rules for both tables. ReadLayout and LoadLayout
 * read the rows through rowOf, and LoadLayout writes the default rows when a category has none.
 * SaveSlot writes one slot under exclusive use of the database. It checks the choice with
 * slotRefusal and against the stored rows, asks about stale column values, and then deletes,
 * inserts and clears values in a single transaction. EnsureLayoutIndex follows each write so that
 * sort and repeat-warning columns get an index on the record table.
 */
#include "catalogue/fieldlayout.h"

#include "catalogue/archivetypes.h"
#include "db/globals.h"
#include "db/sessions.h"
#include "db/sqltext.h"
#include "platform/sql/database.h"

#include <stdexcept>

namespace zr::catalogue {
namespace {

using zr::db::quote;

// The list position is what LayoutColumnIndex returns: 0-11 are the text columns, 12-15 the dates,
// 16-21 the numbers, then number, name and note at 22, 23 and 24. With p = "DETAIL_", index 12 is
// DETAIL_DATE_FIELD1.
QList<LayoutColumn> buildColumns(const QString &p) {
  QList<LayoutColumn> c;
  for (int i = 1; i <= 12; ++i)
    c << LayoutColumn{QString::number(i) + u"字符字段",
                      p + u"TEXT_FIELD" + QString::number(i),
                      u"String"_qs,
                      50,
                      20,
                      u"T"_qs};
  for (int i = 1; i <= 4; ++i)
    c << LayoutColumn{
        QString::number(i) + u"日期字段", p + u"DATE_FIELD" + QString::number(i), u"Date"_qs, 0, 10, u"D"_qs};
  for (int i = 1; i <= 6; ++i)
    c << LayoutColumn{QString::number(i) + u"数据字段",
                      p + u"NUMBER_FIELD" + QString::number(i),
                      u"Float"_qs,
                      0,
                      10,
                      u"T"_qs};
  c << LayoutColumn{u"编号字段"_qs, p + u"ARCHIVE_ID", u"String"_qs, 30, 10, u"T"_qs};
  c << LayoutColumn{u"名称字段"_qs, p + u"ARCHIVE_NAME", u"String"_qs, 180, 60, u"T"_qs};
  c << LayoutColumn{u"备注字段"_qs, p + u"TEXT_NOTE", u"String"_qs, 255, 80, u"T"_qs};
  return c;
}

// Maps one result row of either layout table to a LayoutField, reading the columns by name.
// FIELD_DISPLAY_WIDTH is read as a double and rounded, so a stored 19.6 becomes 20.
LayoutField rowOf(const zr::sql::Query &q) {
  LayoutField f;
  f.field = q.value(u"FIELD_NAME"_qs).toString();
  f.caption = q.value(u"FIELD_DISPLAY_NAME"_qs).toString();
  f.type = q.value(u"FIELD_TYPE"_qs).toString();
  f.findType = q.value(u"FIELD_FIND_TYPE"_qs).toString();
  f.orderType = q.value(u"FIELD_ORDER_TYPE"_qs).toString();
  f.width = q.value(u"FIELD_WIDTH"_qs).toInt();
  f.displayWidth = qRound(q.value(u"FIELD_DISPLAY_WIDTH"_qs).toDouble());
  f.order = q.value(u"FIELD_ORDER"_qs).toInt();
  f.iteration = q.value(u"FIELD_ITERATION"_qs).toInt();
  return f;
}

// Only the first matching row is used; no match gives nullopt, which callers treat as an empty
// slot or an unused column.
std::optional<LayoutField> firstRow(zr::sql::Database &db, const QString &sql) {
  zr::sql::Query q(db, sql);
  if (!q.next())
    return std::nullopt;
  return rowOf(q);
}

// Both layout tables key their rows by ARCHIVE_TYPE_ID. Callers append " AND ..." or " ORDER BY
// ...", so nothing may follow the quoted identifier here.
QString selectBy(LayoutLevel level, const QString &top) {
  return u"SELECT * FROM " % layoutTable(level).table % u" WHERE ARCHIVE_TYPE_ID = " % quote(top);
}

// withFlags false is the default-layout path. There an empty orderType and the iteration are
// stored as NULL, so the item defaults, whose orderType is empty, get NULL for both. With
// withFlags true, as SaveSlot uses, both values are always written.
void insertRow(zr::sql::Database &db, LayoutLevel level, const QString &top, const LayoutField &f,
               bool withFlags) {
  const auto num = [](int v) { return QString::number(v); };
  db.exec(u"INSERT INTO " % layoutTable(level).table %
          u" (ARCHIVE_TYPE_ID, FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_WIDTH, FIELD_DISPLAY_WIDTH, "
          u"FIELD_FIND_TYPE, FIELD_ORDER_TYPE, FIELD_ORDER, FIELD_ITERATION) VALUES (" %
          quote(top) % u", " % quote(f.field) % u", " % quote(f.caption) % u", " % quote(f.type) % u", " %
          num(f.width) % u", " % num(f.displayWidth) % u", " % quote(f.findType) % u", " %
          (withFlags || !f.orderType.isEmpty() ? quote(f.orderType) : u"NULL"_qs) % u", " % num(f.order) %
          u", " % (withFlags ? num(f.iteration) : u"NULL"_qs) % u")");
}

// Refusals of the slot dialog that end the unit of work and roll it back.
struct Refusal {
  QString message;
  SlotOutcome::Focus focus;
};

// Returns the refusal text when the column and slot disagree about the key slots, or empty when
// they agree. For example, Volume TEXT_NOTE in slot 5 has home 21, so the answer is the "last
// field" refusal. TEXT_FIELD1 in slot 2 has home 0, but slot 2 is fixed to ARCHIVE_NAME, so the
// answer is the "second field" refusal.
QString slotRefusal(LayoutLevel level, const QString &field, int slot) {
  const auto said = [](const char16_t *lead, const char16_t *word) -> QString {
    return QString::fromUtf16(lead) % u'"' % QString::fromUtf16(word) % u'"';
  };
  const int home = FixedSlotOf(level, field);
  const QString fixed = FixedFieldOfSlot(level, slot);
  if (home == kNumberSlot && slot != kNumberSlot)
    return said(u"第一个字段才能是", u"编号字段");
  if (home == kNoteSlot && slot != kNoteSlot)
    return said(u"最后一个字段才能是", u"备注字段");
  // the name column has its own slot just as the number and the note have theirs
  if (home == kNameSlot && slot != kNameSlot)
    return said(u"第二个字段才能是", u"名称字段");
  // This is reached only by a non-key column placed in a key slot. Slot 21 is the only fixed slot
  // left after 1 and 2, so it falls through to the note message.
  if (!fixed.isEmpty() && fixed != field) {
    if (slot == kNumberSlot)
      return said(u"第一个字段才能是", u"编号字段");
    if (slot == kNameSlot)
      return said(u"第二个字段才能是", u"名称字段");
    return said(u"最后一个字段才能是", u"备注字段");
  }
  return {};
}

} // namespace

// Volume rows live in SYS_ARCHIVE_FIELD_TABLE with bare column names. Item rows live in the detail
// table, and their columns carry the DETAIL_ prefix.
LayoutTable layoutTable(LayoutLevel level) {
  return level == LayoutLevel::Volume ? LayoutTable{u"SYS_ARCHIVE_FIELD_TABLE"_qs, QString()}
                                      : LayoutTable{u"SYS_ARCHIVE_DETAIL_FIELD_TABLE"_qs, u"DETAIL_"_qs};
}

// Each list is built once, on first use, and then shared for the life of the process.
const QList<LayoutColumn> &LayoutColumns(LayoutLevel level) {
  static const QList<LayoutColumn> volume = buildColumns(QString());
  static const QList<LayoutColumn> item = buildColumns(u"DETAIL_"_qs);
  return level == LayoutLevel::Volume ? volume : item;
}

// The given name is trimmed and compared without case, so " text_field1" finds index 0 of the
// volume list.
int LayoutColumnIndex(LayoutLevel level, const QString &field) {
  const auto &c = LayoutColumns(level);
  for (int i = 0; i < c.size(); ++i)
    if (c[i].field.compare(field.trimmed(), Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

std::optional<LayoutColumn> LayoutColumnOf(LayoutLevel level, const QString &field) {
  const int i = LayoutColumnIndex(level, field);
  if (i < 0)
    return std::nullopt;
  return LayoutColumns(level)[i];
}

QString NumberField(LayoutLevel level) {
  return layoutTable(level).prefix + u"ARCHIVE_ID";
}
QString NameField(LayoutLevel level) {
  return layoutTable(level).prefix + u"ARCHIVE_NAME";
}
QString NoteField(LayoutLevel level) {
  return layoutTable(level).prefix + u"TEXT_NOTE";
}

QString FixedFieldOfSlot(LayoutLevel level, int slot) {
  switch (slot) {
  case kNumberSlot: return NumberField(level);
  case kNameSlot: return NameField(level);
  case kNoteSlot: return NoteField(level);
  default: return {};
  }
}

// Compares without case, so "archive_id" at Volume level answers 1.
int FixedSlotOf(LayoutLevel level, const QString &field) {
  for (int s : {kNumberSlot, kNameSlot, kNoteSlot})
    if (field.compare(FixedFieldOfSlot(level, s), Qt::CaseInsensitive) == 0)
      return s;
  return 0;
}

// Slots 1-20 fill five rows of four. Slot 7 gives row 1 and column 2, so the caption sits at (398,
// 30) and the control at (466, 30, 135 wide). Slot 21 takes row 5 with a 740-pixel control
// starting at the first column's control edge.
SlotGeometry slotGeometry(int slot) {
  SlotGeometry g;
  if (slot == kNoteSlot) {
    g.row = 5;
    g.column = 0;
    g.caption = QRect(0, 110, 60, 20);
    g.control = QRect(63, 109, 740, 20);
    return g;
  }
  static const int captionLeft[] = {0, 196, 398, 600};
  static const int controlLeft[] = {63, 264, 466, 668};
  g.row = (slot - 1) / 4;
  g.column = (slot - 1) % 4;
  const int top = 10 + 20 * g.row;
  g.caption = QRect(captionLeft[g.column], top, 60, 20);
  g.control = QRect(controlLeft[g.column], top, 135, 20);
  return g;
}

// The type is trimmed first. Any unrecognised or empty type counts as text.
QString FieldTypeCode(const QString &type) {
  const QString t = type.trimmed();
  if (t == u"Integer" || t == u"Float")
    return u"N"_qs;
  if (t == u"Date")
    return u"D"_qs;
  return u"C"_qs;
}

QString LayoutField::typeCode() const {
  return FieldTypeCode(type);
}

// Compares without case. The pointer points into fields, so it is valid only while the layout is
// unchanged.
const LayoutField *Layout::find(const QString &field) const {
  for (const auto &f : fields)
    if (f.field.compare(field, Qt::CaseInsensitive) == 0)
      return &f;
  return nullptr;
}

// Matches on the stored FIELD_ORDER. If two rows share a slot, the first in slot order wins.
const LayoutField *Layout::atSlot(int slot) const {
  for (const auto &f : fields)
    if (f.order == slot)
      return &f;
  return nullptr;
}

QString Layout::caption(const QString &field, const QString &fallback) const {
  const LayoutField *f = find(field);
  return f ? f->caption : fallback;
}

QStringList Layout::columns() const {
  QStringList l;
  for (const auto &f : fields)
    l << f.field;
  return l;
}

QStringList Layout::sortCaptions() const {
  QStringList l;
  for (const auto &f : fields)
    if (f.sortable())
      l << f.caption;
  return l;
}

QStringList Layout::sortFields() const {
  QStringList l;
  for (const auto &f : fields)
    if (f.sortable())
      l << f.field;
  return l;
}

QList<LayoutField> Layout::repeatFields() const {
  QList<LayoutField> l;
  for (const auto &f : fields)
    if (f.repeatWarned())
      l << f;
  return l;
}

// The rows come back ordered by FIELD_ORDER, which is the order Layout::fields promises.
Layout ReadLayout(zr::sql::Database &db, LayoutLevel level, const QString &top) {
  Layout layout;
  zr::sql::Query q(db, selectBy(level, top) % u" ORDER BY FIELD_ORDER");
  while (q.next())
    layout.fields << rowOf(q);
  return layout;
}

QList<LayoutField> DefaultLayout(LayoutLevel level) {
  if (level == LayoutLevel::Volume) {
    const QString yes = u"是"_qs;
    return {
        {u"ARCHIVE_ID"_qs, u"档案编号"_qs, u"String"_qs, u"T"_qs, yes, 30, 20, 1, 0},
        {u"ARCHIVE_NAME"_qs, u"档案名称"_qs, u"String"_qs, u"T"_qs, yes, 180, 60, 2, 0},
        {u"DATE_FIELD1"_qs, u"档案日期"_qs, u"Date"_qs, u"D"_qs, yes, 0, 10, 5, 0},
        {u"TEXT_FIELD1"_qs, u"保密等级"_qs, u"String"_qs, u"DT"_qs, yes, 50, 20, 6, 0},
        {u"TEXT_FIELD2"_qs, u"存放位置"_qs, u"String"_qs, u"DT"_qs, yes, 50, 20, 7, 0},
        {u"TEXT_NOTE"_qs, u"档案备注"_qs, u"String"_qs, u"T"_qs, yes, 255, 120, 21, 0},
    };
  }
  return {
      {u"DETAIL_ARCHIVE_ID"_qs, u"资料编号"_qs, u"String"_qs, u"T"_qs, {}, 30, 20, 1, 0},
      {u"DETAIL_ARCHIVE_NAME"_qs, u"资料名称"_qs, u"String"_qs, u"T"_qs, {}, 180, 80, 2, 0},
      {u"DETAIL_TEXT_NOTE"_qs, u"备注"_qs, u"String"_qs, u"T"_qs, {}, 255, 120, 21, 0},
  };
}

// For an existing layout, only sortable rows get their index here. A repeat-warned column that is
// not sortable gets its index when SaveSlot writes it.
Layout LoadLayout(zr::sql::Database &db, LayoutLevel level, const QString &top) {
  Layout layout = ReadLayout(db, level, top);
  if (!layout.isEmpty()) {
    // a layout written before its columns were indexed gets them now (once: then a no-op)
    for (const LayoutField &f : std::as_const(layout.fields))
      if (f.sortable())
        EnsureLayoutIndex(db, level, f);
    return layout;
  }
  {
    // all rows or none: a half-written default would never be completed later
    zr::sql::Transaction tx(db);
    for (const LayoutField &f : DefaultLayout(level))
      insertRow(db, level, top, f, false);
    tx.commit();
  }
  // EnsureLayoutIndex chooses among the defaults. All six volume defaults are sortable and are
  // indexed, the note included. The three item defaults have no order type and no iteration, so
  // they get no index.
  for (const LayoutField &f : DefaultLayout(level))
    EnsureLayoutIndex(db, level, f);
  // Read again so the caller sees the rows as stored, with NULL order types and iterations as the
  // database returns them.
  return ReadLayout(db, level, top);
}

// Keys are upper-cased. A column in the layout overwrites its caption, and other entries stay as
// they were.
void RememberCaptions(LayoutLevel level, const Layout &layout) {
  auto &captions = level == LayoutLevel::Volume ? zr::db::VolumeFieldCaptions : zr::db::ItemFieldCaptions;
  for (const auto &f : layout.fields)
    captions.insert(f.field.toUpper(), f.caption);
}

QString RecordTable(LayoutLevel level) {
  return level == LayoutLevel::Volume ? u"ZR_ARCHIVE_MASTER_TABLE"_qs : u"ZR_ARCHIVE_DETAIL_TABLE"_qs;
}

// Leaves when the column is unknown, or when it is not sortable and either is not repeat-warned or
// is the note. A sortable note is therefore indexed. The index is named ZRX_ plus the column, so
// each column gets at most one.
void EnsureLayoutIndex(zr::sql::Database &db, LayoutLevel level, const LayoutField &field) {
  const auto column = LayoutColumnOf(level, field.field);
  // the long note is indexed only when the list is sorted by it (a sort of a whole category
  // would hold the first screen up); a repeat warning on it reads its rows as they come
  if (!column || (!field.sortable() && (!field.repeatWarned() || column->field == NoteField(level))))
    return;
  const QString table = RecordTable(level);
  try {
    db.exec(u"CREATE INDEX IF NOT EXISTS ZRX_" % column->field % u" ON " % table % u" (" % column->field %
            u")");
  } catch (const std::exception &) {
    // the index is there already (or cannot be made now): it only speeds look-ups up
  }
}

// Key slots are found by their fixed column wherever its FIELD_ORDER points. Slots 3-20 are found
// by FIELD_ORDER alone.
std::optional<LayoutField> SlotRow(zr::sql::Database &db, LayoutLevel level, const QString &top, int slot) {
  const QString fixed = FixedFieldOfSlot(level, slot);
  if (!fixed.isEmpty())
    return firstRow(db, selectBy(level, top) % u" AND FIELD_NAME = " % quote(fixed));
  return firstRow(db, selectBy(level, top) % u" AND FIELD_ORDER = " % QString::number(slot));
}

// The preset carries the generic column's widths, is not sortable, and has no repeat warning.
// Slots 3-20 have no fixed column and give nullopt.
std::optional<LayoutField> SlotPreset(LayoutLevel level, int slot) {
  const QString fixed = FixedFieldOfSlot(level, slot);
  if (fixed.isEmpty())
    return std::nullopt;
  const auto col = LayoutColumnOf(level, fixed);
  const char16_t *caption = slot == kNumberSlot ? u"档案编号" : slot == kNameSlot ? u"档案名称" : u"档案备注";
  return LayoutField{fixed,      QString::fromUtf16(caption), u"String"_qs, u"T"_qs, u"否"_qs,
                     col->width, col->displayWidth,           slot,         0};
}

namespace {

// Staged import volumes use the same generic columns as the volume table, so volume-level counts
// and clears cover this table as well.
const QString kStagingTable = u"ZR_TARCHIVE_MASTER_TABLE"_qs;

// The records of the category that hold a value in the column, behind WHERE.
QString valuesCondition(LayoutLevel level, const QString &top, const QString &field) {
  // An item has no category of its own, so item values are narrowed through the volumes of the
  // category. For the root, the category text is empty and every record holding a value counts.
  const QString held = u' ' % field % u" IS NOT NULL";
  const QString category = ArchiveTypeCondition(top);
  if (category.isEmpty())
    return held;
  if (level == LayoutLevel::Volume)
    return held % u" AND" % category;
  return held % u" AND ARCHIVE_RECORD_ID IN(SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE" %
         category % u')';
}

// A query that yields no row counts as 0.
qint64 countWhere(zr::sql::Database &db, const QString &table, const QString &condition) {
  zr::sql::Query q(db, u"SELECT COUNT(*) FROM " % table % u" WHERE" % condition);
  return q.next() ? q.value(0).toLongLong() : 0;
}

} // namespace

// An unknown field returns zero counts without touching the database, so it never reaches the SQL
// text.
ColumnValues CountColumnValues(zr::sql::Database &db, LayoutLevel level, const QString &top,
                               const QString &field) {
  ColumnValues v;
  v.field = field;
  if (!LayoutColumnOf(level, field))
    return v;
  const QString condition = valuesCondition(level, top, field);
  v.records = countWhere(db, RecordTable(level), condition);
  if (level == LayoutLevel::Volume)
    v.staged = countWhere(db, kStagingTable, condition);
  return v;
}

// The column name is put into the UPDATE unquoted, so only columns from the fixed list are
// accepted; any other name throws before a statement is built.
void ClearColumnValues(zr::sql::Database &db, LayoutLevel level, const QString &top, const QString &field) {
  if (!LayoutColumnOf(level, field))
    throw std::invalid_argument("layout column");
  const QString condition = valuesCondition(level, top, field);
  db.exec(u"UPDATE " % RecordTable(level) % u" SET " % field % u" = NULL WHERE" % condition);
  if (level == LayoutLevel::Volume)
    db.exec(u"UPDATE " % kStagingTable % u" SET " % field % u" = NULL WHERE" % condition);
}

// Columns without values are skipped. A column with a caption is named, and one without a caption,
// which is coming into the layout, is described as holding earlier data.
QString ClearValuesQuestion(LayoutLevel level, const QList<ColumnValues> &columns) {
  const bool volumes = level == LayoutLevel::Volume;
  QStringList lines;
  for (const ColumnValues &c : columns) {
    if (!c.any())
      continue;
    QString held =
        QString::number(c.records) % (volumes ? u" 卷档案"_qs : QString(u" 条" % zr::db::ItemTitle));
    if (c.staged > 0)
      held += u"(临时中转库另有 " % QString::number(c.staged) % u" 卷)";
    lines << (c.caption.isEmpty() ? QString(u"选择的字段在 " % held % u"中还有以前的数据")
                                  : QString(u"字段\"" % c.caption % u"\"在 " % held % u"中有数据"));
  }
  return lines.join(u"\r\n") % u"\r\n这些数据将被清除,是否继续";
}

SlotOutcome SaveSlot(zr::sql::Database &db, LayoutLevel level, const QString &top, int slot,
                     const QString &currentField, const SlotChoice &choice, const ConfirmClear &confirm) {
  using Focus = SlotOutcome::Focus;
  SlotOutcome out;
  const QString table = layoutTable(level).table;
  const QString caption = choice.caption.trimmed();
  const auto refuse = [&out](const QString &m, Focus f) {
    out.message = m;
    out.focus = f;
    return out;
  };
  // Other programs read the category's records by this layout: it changes only with them off.
  const zr::db::ExclusiveUse alone = zr::db::tryExclusive(db);
  if (!alone)
    return refuse(alone.refusal(), Focus::None);
  const auto deleteCurrent = [&] {
    if (!currentField.isEmpty())
      db.exec(u"DELETE FROM " % table % u" WHERE ARCHIVE_TYPE_ID = " % quote(top) % u" AND FIELD_NAME = " %
              quote(currentField));
  };
  // The values of the columns that change their use: asked about before anything is written,
  // cleared inside the write's transaction. False when the user keeps them (nothing is written).
  QList<ColumnValues> stale;
  // The leaving column's caption is read from the slot's row while that row still exists. Each
  // column with values is collected once into stale, and the same list is cleared later inside the
  // transaction. No confirm callback counts as a no.
  const auto askAboutValues = [&](const QString &leaving, const QString &coming) {
    for (const QString &f : {leaving, coming}) {
      if (f.isEmpty())
        continue;
      ColumnValues v = CountColumnValues(db, level, top, f);
      if (f == leaving)
        v.caption = SlotRow(db, level, top, slot).value_or(LayoutField{}).caption;
      if (v.any())
        stale << v;
    }
    if (stale.isEmpty())
      return true;
    if (confirm && confirm(ClearValuesQuestion(level, stale)))
      return true;
    out.declined = true;
    return false;
  };
  const auto clearStale = [&] {
    for (const ColumnValues &v : std::as_const(stale))
      ClearColumnValues(db, level, top, v.field);
  };

  // An empty caption clears the slot. A key slot cannot be emptied, and a slot 3-20 loses its row
  // and, after confirmation, the leaving column's values.
  if (caption.isEmpty()) {
    if (!FixedFieldOfSlot(level, slot).isEmpty())
      return refuse(u"该字段是关键字段,必须输入字段名称"_qs, Focus::Caption);
    if (!askAboutValues(currentField, {}))
      return out;
    try {
      zr::sql::Transaction tx(db);
      deleteCurrent();
      clearStale();
      tx.commit();
    } catch (const std::exception &) {
      return refuse(u"设置保存错误"_qs, Focus::None);
    }
    out.written.caption = QString::fromUtf16(kUndefinedSlot);
    out.written.order = slot;
    return out;
  }
  if (choice.field.isEmpty())
    return refuse(u"必须选择一个字段"_qs, Focus::FieldList);
  if (choice.inputMode < 0)
    return refuse(u"必须选择输入方式"_qs, Focus::InputMode);
  if (const QString m = slotRefusal(level, choice.field, slot); !m.isEmpty())
    return refuse(m, Focus::FieldList);
  const auto column = LayoutColumnOf(level, choice.field);
  if (!column)
    return refuse(u"字段类别错误"_qs, Focus::FieldList);
  const QString field = column->field;
  // False when the dialog re-saves the column the slot already holds. In that case no row is
  // deleted up front and no values are cleared.
  const bool replacing = field.compare(currentField, Qt::CaseInsensitive) != 0;

  // The checks of the write, stated so that they hold with the slot's old row already gone:
  // run once before the question about values and again inside the transaction.
  std::optional<LayoutField> existing;
  // The duplicate-caption count leaves out the chosen column and, when replacing, the slot's
  // current column. The result is then the same whether or not the old row has already been
  // deleted. A row for the chosen column in another slot is refused; one in this slot is kept in
  // existing so that it can be replaced.
  const auto check = [&]() -> bool {
    zr::sql::Query count(
        db, u"SELECT Count(FIELD_NAME) FROM " % table % u" WHERE ARCHIVE_TYPE_ID = " % quote(top) %
                u" AND FIELD_DISPLAY_NAME = " % quote(caption) % u" AND FIELD_NAME <> " % quote(field) %
                (replacing && !currentField.isEmpty() ? QString(u" AND FIELD_NAME <> " % quote(currentField))
                                                      : QString()));
    if (count.next() && count.value(0).toLongLong() > 0) {
      refuse(u"字段名称重复"_qs, Focus::Caption);
      return false;
    }
    try {
      existing = firstRow(db, selectBy(level, top) % u" AND FIELD_NAME = " % quote(field));
    } catch (const std::exception &) {
      refuse(u"数据库打开错误"_qs, Focus::None);
      return false;
    }
    if (existing && existing->order != slot) {
      refuse(u"该字段已被定义为：" % existing->caption % u"\r\n" % u"不能重复定义", Focus::FieldList);
      return false;
    }
    return true;
  };
  // The first check runs before the question, so the user is not asked about values for a write
  // that would be refused. Only a column that leaves, or one that was not yet in the layout, is
  // asked about.
  if (!check())
    return out;
  // a column new to the layout may still hold values from an earlier use of it
  if (!askAboutValues(replacing ? currentField : QString(), existing ? QString() : field))
    return out;

  // Every return from here on before the commit leaves the transaction uncommitted. The header
  // promises that the slot's old row is then left as it was.
  zr::sql::Transaction tx(db);
  if (replacing) {
    try {
      deleteCurrent();
    } catch (const std::exception &) {
      return refuse(u"设置保存错误"_qs, Focus::None);
    }
  }
  // The checks run again inside the transaction, against the rows as they stand after the delete.
  if (!check())
    return out;

  LayoutField f;
  f.field = field;
  f.caption = caption;
  f.type = column->type;
  f.width = column->width;
  f.displayWidth = column->displayWidth;
  f.orderType = choice.sortable ? u"是"_qs : u"否"_qs;
  // The repeat warning and choice input apply only to text columns. A date or number column keeps
  // iteration 0 and its column's own find type.
  f.iteration = choice.repeatWarn && column->type == u"String" ? 1 : 0;
  f.findType = choice.inputMode == 1 && column->type == u"String" ? u"DT"_qs : column->findType;
  f.order = slot;
  // When the chosen column already sits in this slot, its old row goes first so that the slot
  // never holds two rows for the column.
  if (existing)
    db.exec(u"DELETE FROM " % table % u" WHERE ARCHIVE_TYPE_ID = " % quote(top) % u" AND FIELD_NAME = " %
            quote(field));
  insertRow(db, level, top, f, true);
  clearStale();
  tx.commit();
  // after the commit: building an index over a large table must not hold the layout row back
  EnsureLayoutIndex(db, level, f);
  out.written = f;
  return out;
}

} // namespace zr::catalogue
