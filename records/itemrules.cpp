/*
 * Gathers the rules that item lists and editors share: the list's columns, the duplicate checks,
 * the default values, and numbering counted within one volume. Numbering is automatic only when
 * the auto item number setting says yes. That choice decides whether the number check runs always,
 * whether a counter default is added and whether short typed numbers are padded. ItemRowRules ties
 * these rules to one volume: it reads the volume's top archive type to find the item layout's
 * number caption, prepares each duplicate check once, and then answers number and refusal for each
 * row.
 */
#include "records/itemrules.h"

#include "catalogue/archivetypes.h"
#include "catalogue/numbering.h"
#include "db/counter.h"
#include "db/idsettings.h"
#include "db/sqltext.h"

namespace zr::records {

using namespace zr::catalogue;
using zr::fw::column;

namespace {
const QString kTable = QStringLiteral("ZR_ARCHIVE_DETAIL_TABLE");
const QString kNumber = QStringLiteral("DETAIL_ARCHIVE_ID");
const QString kName = QStringLiteral("DETAIL_ARCHIVE_NAME");

// Item numbers: four digits, counted within their volume.
zr::fw::TInsertData itemNumberCounter(const QString &volumeKey) {
  auto counter = zr::fw::TInsertData::counter(kNumber, kNumber, {}, 4);
  // The condition limits the counter to the volume's own rows, so each volume counts its items
  // separately.
  counter.Condition = u"ARCHIVE_RECORD_ID = "_qs + zr::db::quote(volumeKey);
  return counter;
}
} // namespace

ItemListColumns BuildItemListColumns(const Layout &given) {
  // An empty layout falls back to the item level's default rows.
  const Layout layout = given.isEmpty() ? Layout{DefaultLayout(LayoutLevel::Item)} : given;
  ItemListColumns out;
  // Putting the volume key first also makes the contains test below skip any layout row that names
  // it.
  out.selectOrder << u"ARCHIVE_RECORD_ID"_qs;
  for (const LayoutField &row : layout.fields) {
    const QString field = row.field.trimmed().toUpper();
    // Columns unknown to the item level, and repeated rows, are skipped.
    if (LayoutColumnIndex(LayoutLevel::Item, field) < 0 || out.selectOrder.contains(field))
      continue;
    auto c =
        column(field).caption(row.caption).kind(row.typeCode()).width(row.displayWidth).find(row.findType);
    // The number column's footer carries the total caption, the name column counts rows, and
    // numeric columns are summed.
    if (field == kNumber)
      c.footer(u"合计"_qs);
    else if (field == kName)
      c.footer(u"@Count"_qs);
    else if (row.typeCode() == u"N")
      c.footer(u"@Sum"_qs);
    out.columns << c;
    out.printFields << zr::fw::TPrintFields{field, row.caption, u"D"_qs, false, true};
    if (field == kNumber)
      out.idCaption = row.caption;
    else if (field == kName)
      out.nameCaption = row.caption;
    if (row.sortable())
      out.sortChoices << std::pair{row.caption, field};
    out.selectOrder << field;
  }
  const std::pair<const char16_t *, const char16_t *> stamps[] = {{u"CREATE_NAME", u"建档人员"},
                                                                  {u"CREATE_DATE", u"建档日期"},
                                                                  {u"EDIT_NAME", u"修改人员"},
                                                                  {u"EDIT_DATE", u"修改日期"}};
  // The four audit columns follow the layout's columns in every list, and the _DATE ones are shown
  // and searched as dates.
  for (const auto &[f, caption] : stamps) {
    const QString field = QString::fromUtf16(f);
    const bool date = field.endsWith(u"_DATE");
    out.columns << column(field)
                       .caption(QString::fromUtf16(caption))
                       .kind(date ? u"D"_qs : u"C"_qs)
                       .find(date ? u"D"_qs : u"T"_qs);
    out.printFields << zr::fw::TPrintFields{field, QString::fromUtf16(caption), u"D"_qs, false, true};
    out.selectOrder << field;
  }
  // Both keys are added as hidden text columns; the volume key is already first in selectOrder, so
  // only the item key is appended.
  for (const QString &key : {u"ARCHIVE_RECORD_ID"_qs, u"DETAIL_RECORD_ID"_qs})
    out.columns << column(key).caption(key).text().hidden();
  out.selectOrder << u"DETAIL_RECORD_ID"_qs;
  // the columns the layout leaves out are read too: a copy takes every value
  for (const LayoutColumn &c : LayoutColumns(LayoutLevel::Item))
    if (!out.selectOrder.contains(c.field))
      out.selectOrder << c.field;
  return out;
}

QString ItemVolumeScope(const QString &volumeKey) {
  // The text begins with AND, so it is meant to follow a WHERE that already holds a condition.
  return u" AND ARCHIVE_RECORD_ID = "_qs + zr::db::quote(volumeKey);
}

zr::fw::TCheckDataArray ItemDuplicateChecks(const QString &idCaption, bool autoNumbering,
                                            const QString &volumeKey) {
  auto number = zr::fw::TCheckData::unique(kTable, kNumber, idCaption + u"重复");
  number.RunAlways = autoNumbering;
  number.ExtraCondition = ItemVolumeScope(volumeKey);
  // The record key check has no volume scope, so a record key must differ across the whole table.
  auto key = zr::fw::TCheckData::unique(kTable, u"DETAIL_RECORD_ID"_qs, u"纪录编号重复"_qs);
  key.RunAlways = true;
  return {number, key};
}

zr::fw::TInsertDataArray ItemInsertDefaults(bool autoNumbering, const QString &volumeKey) {
  zr::fw::TInsertDataArray d{zr::fw::TInsertData::timeKey(u"DETAIL_RECORD_ID"_qs, u"C"_qs),
                             zr::fw::TInsertData::currentUser(u"CREATE_NAME"_qs, u"建档人员"_qs),
                             zr::fw::TInsertData::workingDate(u"CREATE_DATE"_qs, u"建档日期"_qs)};
  if (autoNumbering)
    d << itemNumberCounter(volumeKey);
  return d;
}

std::function<QString()> NextItemNumbers(zr::sql::Database &db, const QString &volumeKey) {
  bool on = false;
  try {
    on = zr::db::ReadYesNoSetting(db, QString::fromUtf16(setting::kAutoItemNumber));
  } catch (const std::exception &) {
    // Any exception while reading the setting turns numbering off.
    on = false; // no settings table: numbers as typed
  }
  // An empty function tells callers that numbering is off; ItemRowRules takes this as m_auto.
  if (!on)
    return {};
  const zr::fw::TInsertData d = itemNumberCounter(volumeKey);
  const zr::db::Counter c{.table = kTable,
                          .column = d.FieldName,
                          .prefix = d.Prefix,
                          .digits = d.Digits,
                          .condition = d.Condition};
  // The function holds db by reference, so db must outlive it; when the counter gives no value, it
  // yields an empty string.
  return [&db, c] { return zr::db::NextCounterValue(db, c).value_or(QString()); };
}

QString ItemNumberForm(const QString &typed, bool autoNumbering) {
  const QString t = typed.trimmed();
  // Only short all-digit numbers under auto numbering are padded: "7" becomes "0007", while "12a",
  // "12345", an empty entry, or anything typed with numbering off comes back trimmed only.
  if (!autoNumbering || t.isEmpty() || t.size() >= 4)
    return t;
  for (QChar c : t)
    if (c < u'0' || c > u'9')
      return t;
  return t.rightJustified(4, u'0');
}

// One of the list's checks as a prepared statement: its select, the value compared, its scope.
struct ItemRowRules::Check {
  zr::fw::TCheckData data;
  std::unique_ptr<zr::sql::Query> query;
};

ItemRowRules::ItemRowRules(zr::sql::Database &db, const QString &volumeKey) : m_db(db) {
  m_next = NextItemNumbers(db, volumeKey);
  m_auto = bool(m_next);
  QString top;
  {
    zr::sql::Query q(db,
                     u"SELECT ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = :K"_qs);
    q.bind(u":K"_qs, volumeKey);
    // When the volume is not found, top stays empty and the layout is read with an empty type.
    if (q.next())
      top = TopArchiveTypeId(q.value(0).toString());
  }
  m_idCaption = BuildItemListColumns(ReadLayout(db, LayoutLevel::Item, top)).idCaption;
  if (m_idCaption.isEmpty())
    m_idCaption = u"资料编号"_qs;
  for (const zr::fw::TCheckData &c : ItemDuplicateChecks(m_idCaption, m_auto, volumeKey)) {
    auto check = std::make_shared<Check>();
    check->data = c;
    // Each check's statement is prepared once here and rebound for each row; it is SelectSql, then
    // the compared column against :V, then the scope, such as the item number within the volume.
    check->query = std::make_unique<zr::sql::Query>(db, c.SelectSql + c.Items[0].ColumnName + u" = :V" +
                                                            c.ExtraCondition);
    m_checks << check;
  }
}

ItemRowRules::~ItemRowRules() = default;

QString ItemRowRules::number(const QString &typed) {
  const QString n = ItemNumberForm(typed, m_auto);
  // A number that was typed, or any number when numbering is off, is returned as formed; only an
  // empty number under auto numbering draws the next counter value.
  if (!n.isEmpty() || !m_auto)
    return n;
  return m_next();
}

QString ItemRowRules::refusal(const QString &number, const QString &recordKey) {
  for (const auto &c : std::as_const(m_checks)) {
    const QString &field = c->data.Items[0].FieldName;
    // The value is chosen by the check's field, and a check on any other field gets an empty value
    // and is passed over.
    const QString value = field == kNumber ? number : field == u"DETAIL_RECORD_ID" ? recordKey : QString();
    // an item without a number (typed numbers, none given) has nothing to repeat
    if (value.trimmed().isEmpty())
      continue;
    c->query->bind(u":V"_qs, value);
    const bool found = c->query->next();
    // Resetting after the read lets the same prepared statement run again for the next row.
    c->query->reset();
    // The first check that finds a row decides the message, and the number check comes before the
    // key check, in the order ItemDuplicateChecks lists them.
    if (found)
      return c->data.Message;
  }
  return {};
}

zr::fw::TEditDataArray ItemEditStamps() {
  return {zr::fw::TEditData::currentUser(u"EDIT_NAME"_qs), zr::fw::TEditData::workingDate(u"EDIT_DATE"_qs)};
}

void ScopeItemsToVolume(zr::fw::TCheckDataArray &checks, zr::fw::TInsertDataArray &defaults,
                        const QString &volumeKey) {
  // Only the checks and counters on the item number are rescoped; all others are left as given.
  for (zr::fw::TCheckData &c : checks)
    if (c.KeyField == kNumber)
      c.ExtraCondition = ItemVolumeScope(volumeKey);
  for (zr::fw::TInsertData &d : defaults)
    if (d.FieldName == kNumber)
      d.Condition = itemNumberCounter(volumeKey).Condition;
}

QString ItemListStatement(const QStringList &selectOrder, const QString &volumeKey,
                          const QString &orderClause) {
  // A non-blank orderClause is appended whole after the volume condition; a blank one falls back
  // to kDefaultItemOrder.
  return u"SELECT "_qs + selectOrder.join(u", ") + u" FROM " + kTable + u" WHERE ARCHIVE_RECORD_ID = " +
         zr::db::quote(volumeKey) + u' ' +
         (orderClause.trimmed().isEmpty() ? QString::fromUtf16(kDefaultItemOrder) : orderClause);
}

} // namespace zr::records
