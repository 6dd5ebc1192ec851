/*
 * Declares the whole archive database as table definitions. Each definition gives a table's name,
 * its columns with kind and text width, its key columns, and a list of further column sets. Small
 * helpers shorten the column declarations, and shared column groups come from audit() and
 * volumeColumns(). The list is built once on first use by archiveSchema(). archiveTable() finds
 * one definition in it by name, ignoring case, and returns a pointer that stays valid for the
 * program's run.
 */
#include "db/schema.h"

namespace zr::db {
namespace {

using zr::sql::ColumnDef;
using zr::sql::TableDef;

// Reads the literal up to its terminating zero, so every name passed to the helpers below must be
// a plain string literal.
QString s(const char16_t *t) {
  return QString::fromUtf16(t);
}
ColumnDef T(const char16_t *n, int w) {
  return ColumnDef::text(s(n), w);
}
ColumnDef D(const char16_t *n) {
  return ColumnDef::date(s(n));
}
ColumnDef F(const char16_t *n) {
  return ColumnDef::real(s(n));
}
ColumnDef I(const char16_t *n) {
  return ColumnDef::integer(s(n));
}
ColumnDef B(const char16_t *n) {
  return ColumnDef::blob(s(n));
}

QList<ColumnDef> audit() {
  // Who created a row and when, and who last edited it and when. These four columns are appended
  // after a table's own columns.
  return {T(u"CREATE_NAME", 20), D(u"CREATE_DATE"), T(u"EDIT_NAME", 20), D(u"EDIT_DATE")};
}

QStringList keys(std::initializer_list<const char16_t *> k) {
  QStringList out;
  for (auto x : k)
    out << s(x);
  return out;
}

// The volume shape, shared by the archive, the staging table and the display template.
QList<ColumnDef> volumeColumns(int longTextWidth, bool withTypeName) {
  // volumeColumns(160, false) gives 31 columns: 4 identifying, 4 dates, 12 texts, TEXT_NOTE, 6
  // numbers and the 4 audit columns. Asking for the type name adds a 32nd.
  QList<ColumnDef> c{T(u"ARCHIVE_RECORD_ID", 16), T(u"ARCHIVE_TYPE_ID", 16), T(u"ARCHIVE_ID", 30),
                     T(u"ARCHIVE_NAME", 180)};
  for (int i = 1; i <= 4; ++i)
    c << ColumnDef::date(u"DATE_FIELD" % QString::number(i));
  // TEXT_FIELD1 to TEXT_FIELD10 are always 50 wide. Only TEXT_FIELD11 and TEXT_FIELD12 take the
  // caller's width.
  for (int i = 1; i <= 10; ++i)
    c << ColumnDef::text(u"TEXT_FIELD" % QString::number(i), 50);
  c << ColumnDef::text(QStringLiteral("TEXT_FIELD11"), longTextWidth)
    << ColumnDef::text(QStringLiteral("TEXT_FIELD12"), longTextWidth) << T(u"TEXT_NOTE", 255);
  for (int i = 1; i <= 6; ++i)
    c << ColumnDef::real(u"NUMBER_FIELD" % QString::number(i));
  c << audit();
  if (withTypeName)
    c << T(u"ARCHIVE_TYPE_NAME", 20);
  return c;
}

QList<TableDef> build() {
  QList<TableDef> t;
  // A. users, rights, organisation
  t << TableDef{
      s(u"SYS_USER_TABLE"),
      QList<ColumnDef>{T(u"USE_ID", 6), T(u"USE_NAME", 20), T(u"USE_PASSWORD", 10), T(u"SYS_USER", 2),
                       T(u"STOP_RIGHT", 4), T(u"NOTE", 30)} +
          audit() +
          // added later, so last: the password's salted hash, and "是" while the
          // password an administrator set waits to be changed at the next logon
          QList<ColumnDef>{T(u"USE_PASSWORD_HASH", kWidthPasswordHash), T(u"PASSWORD_CHANGE", kWidthRight)},
      keys({u"USE_ID"}),
      {}};
  // every logon tried: the text typed as user (a number, a name, or nothing known), when, where
  t << TableDef{
      s(u"SYS_LOGON_TABLE"),
      {T(u"USE_ID", 20), T(u"LOGON_TIME", 19), T(u"WORKSTATION", kWidthWorkstation), T(u"LOGON_RESULT", 4)},
      {},
      {keys({u"USE_ID", u"LOGON_TIME"})}};
  // the programs logged on now: a row counts while its holder holds the programs' lock (db/sessions.h)
  t << TableDef{s(u"SYS_SESSION_TABLE"),
                {T(u"SESSION_HOLDER", 40), T(u"USE_ID", 6), T(u"USE_NAME", 20),
                 T(u"WORKSTATION", kWidthWorkstation), T(u"LOGON_TIME", 19)},
                keys({u"SESSION_HOLDER"}),
                {}};
  // Program groups, keyed by their integer id. SYS_PROGRAM_TABLE and SYS_RIGHT_TABLE refer to them
  // by COMPOSE_ID.
  t << TableDef{s(u"SYS_COMPOSE_TABLE"),
                {I(u"COMPOSE_ID"), T(u"COMPOSE_NAME", kWidthComposeName)},
                keys({u"COMPOSE_ID"}),
                {}};
  // One row per program within a group. Its five right columns are a subset of the seven in
  // SYS_RIGHT_TABLE, which also has EDIT_RIGHT and DELETE_RIGHT.
  t << TableDef{s(u"SYS_PROGRAM_TABLE"),
                {I(u"COMPOSE_ID"), I(u"PROGRAM_ID"), T(u"PROGRAM_NAME", kWidthProgramName),
                 T(u"ADD_RIGHT", kWidthRight), T(u"BROWSE_RIGHT", kWidthRight),
                 T(u"PRINT_RIGHT", kWidthRight), T(u"VERIFY_RIGHT", kWidthRight),
                 T(u"CURRENCY_RIGHT", kWidthRight)},
                keys({u"COMPOSE_ID", u"PROGRAM_ID"}),
                {}};
  // A user has at most one row per program. readRight and writeRight find that row by exactly
  // these three key columns.
  t << TableDef{s(u"SYS_RIGHT_TABLE"),
                {T(u"USE_ID", 6), I(u"COMPOSE_ID"), I(u"PROGRAM_ID"), T(u"ADD_RIGHT", kWidthRight),
                 T(u"EDIT_RIGHT", kWidthRight), T(u"DELETE_RIGHT", kWidthRight),
                 T(u"BROWSE_RIGHT", kWidthRight), T(u"PRINT_RIGHT", kWidthRight),
                 T(u"VERIFY_RIGHT", kWidthRight), T(u"CURRENCY_RIGHT", kWidthRight)},
                keys({u"USE_ID", u"COMPOSE_ID", u"PROGRAM_ID"}),
                {}};
  // There is no key, so nothing here makes a user's entry unique. One user can be listed against
  // several categories.
  t << TableDef{s(u"SYS_USER_REGION_RIGHT_TABLE"),
                {T(u"USE_ID", 6), T(u"ARCHIVE_TYPE_ID", 16)},
                {},
                {keys({u"USE_ID"})}};
  // The organisation's details, with the audit columns appended.
  t << TableDef{s(u"SYS_COMPANY_TABLE"),
                QList<ColumnDef>{T(u"COMPANY_ID", 6), T(u"COMPANY_NAME", 40), T(u"COMPANY_ADDRESS", 50),
                                 T(u"COMPANY_POSTCODE", 10), T(u"COMPANY_PHONE", 20), T(u"NOTE", 40)} +
                    audit(),
                keys({u"COMPANY_ID"}),
                {}};
  // Named counters: each NAME_ID keyed row holds an AUTO_ID text.
  t << TableDef{
      s(u"SYS_ID_TABLE"), {T(u"NAME_ID", kWidthNameId), T(u"AUTO_ID", kWidthAutoId)}, keys({u"NAME_ID"}), {}};

  // B. catalogue
  t << TableDef{s(u"ZR_ARCHIVE_TYPE_TABLE"),
                QList<ColumnDef>{T(u"ARCHIVE_TYPE_ID", 16), T(u"ARCHIVE_TYPE_NAME", 20), I(u"ORDER_ID"),
                                 T(u"PRIOR_ID", 16), T(u"NOTE", 40)} +
                    audit(),
                keys({u"ARCHIVE_TYPE_ID"}),
                {keys({u"PRIOR_ID", u"ORDER_ID"})}};
  // Has neither a key nor further column sets.
  t << TableDef{
      s(u"ZR_ARCHIVE_NODE_NAME_TABLE"), {I(u"ORDER_ID"), T(u"NODE_NAME", 100), T(u"NOTE", 80)}, {}, {}};
  // The master and detail field descriptions share one shape: per category and field, its display
  // name, type, widths, find and sort settings, and order.
  for (const char16_t *name : {u"SYS_ARCHIVE_FIELD_TABLE", u"SYS_ARCHIVE_DETAIL_FIELD_TABLE"})
    t << TableDef{s(name),
                  {T(u"ARCHIVE_TYPE_ID", 16), T(u"FIELD_NAME", 30), T(u"FIELD_DISPLAY_NAME", 20),
                   T(u"FIELD_TYPE", 10), I(u"FIELD_WIDTH"), I(u"FIELD_DISPLAY_WIDTH"),
                   T(u"FIELD_FIND_TYPE", 10), T(u"FIELD_ORDER_TYPE", 10), I(u"FIELD_ORDER"),
                   I(u"FIELD_ITERATION")},
                  keys({u"ARCHIVE_TYPE_ID", u"FIELD_NAME"}),
                  {}};

  // C. records
  t << TableDef{s(u"ZR_ARCHIVE_MASTER_TABLE"),
                volumeColumns(160, false),
                keys({u"ARCHIVE_RECORD_ID"}),
                // the number within a category: the per-category year counter walks it backwards
                {keys({u"ARCHIVE_TYPE_ID", u"ARCHIVE_NAME"}), keys({u"ARCHIVE_ID"}),
                 keys({u"ARCHIVE_TYPE_ID", u"ARCHIVE_ID"})}};
  // The staging table has the same 31 columns as the archive. It has only the (category, name)
  // column set, not the two ARCHIVE_ID ones.
  t << TableDef{s(u"ZR_TARCHIVE_MASTER_TABLE"),
                volumeColumns(160, false),
                keys({u"ARCHIVE_RECORD_ID"}),
                {keys({u"ARCHIVE_TYPE_ID", u"ARCHIVE_NAME"})}};
  // A keyless display copy. The long texts are cut to 50 wide and ARCHIVE_TYPE_NAME is appended.
  t << TableDef{s(u"ZR_ARCHIVE_MASTER_SHOW_TABLE"), volumeColumns(50, true), {}, {}};
  {
    // Twelve texts, ten of them 50 wide and two of them 160 wide, plus a note. The table has no
    // key, dates or numbers.
    QList<ColumnDef> c;
    for (int i = 1; i <= 12; ++i)
      c << ColumnDef::text(u"TEXT_FIELD" % QString::number(i), i <= 10 ? 50 : 160);
    c << T(u"TEXT_NOTE", 255);
    t << TableDef{s(u"ZR_INTO_ARCHIVE_SHOW_TABLE"), c, {}, {}};
  }
  {
    // Detail rows hang off a volume through ARCHIVE_RECORD_ID. This gives 31 columns: 4
    // identifying, 4 dates, 12 texts, the note, 6 numbers and the audit columns.
    QList<ColumnDef> c{T(u"ARCHIVE_RECORD_ID", 16), T(u"DETAIL_RECORD_ID", 16), T(u"DETAIL_ARCHIVE_ID", 30),
                       T(u"DETAIL_ARCHIVE_NAME", 180)};
    for (int i = 1; i <= 4; ++i)
      c << ColumnDef::date(u"DETAIL_DATE_FIELD" % QString::number(i));
    for (int i = 1; i <= 12; ++i)
      c << ColumnDef::text(u"DETAIL_TEXT_FIELD" % QString::number(i), i <= 10 ? 50 : 160);
    c << T(u"DETAIL_TEXT_NOTE", 255);
    for (int i = 1; i <= 6; ++i)
      c << ColumnDef::real(u"DETAIL_NUMBER_FIELD" % QString::number(i));
    c << audit();
    t << TableDef{s(u"ZR_ARCHIVE_DETAIL_TABLE"),
                  c,
                  keys({u"DETAIL_RECORD_ID"}),
                  {keys({u"ARCHIVE_RECORD_ID", u"DETAIL_ARCHIVE_ID"})}};
  }
  // Maps table columns to spreadsheet column names for master and detail imports. FIELD_ORDER here
  // is a real, not an integer.
  for (const char16_t *name : {u"ZR_INTO_ARCHIVE_FIELD_TABLE", u"ZR_INTO_ARCHIVE_DETAIL_FIELD_TABLE"})
    t << TableDef{s(name),
                  {T(u"ARCHIVE_TYPE_ID", 16), T(u"TABLE_FIELD_NAME", 30), T(u"EXCEL_FIELD_NAME", 30),
                   F(u"FIELD_ORDER")},
                  keys({u"ARCHIVE_TYPE_ID", u"TABLE_FIELD_NAME"}),
                  {}};

  // D. attachments
  t << TableDef{s(u"ZR_MARCHIVE_MASTER_FILE_TABLE"),
                QList<ColumnDef>{T(u"FILE_RECORD_ID", 16), T(u"ARCHIVE_RECORD_ID", 16),
                                 T(u"FILE_TITLE_NAME", 255), I(u"FILE_ORDER"), T(u"NOTE", 255)} +
                    audit(),
                keys({u"FILE_RECORD_ID", u"ARCHIVE_RECORD_ID"}),
                {keys({u"ARCHIVE_RECORD_ID"})}};
  // The picture tables list the owner id first, so their key reads owner then picture.
  t << TableDef{s(u"ZR_MARCHIVE_MASTER_PICTURE_TABLE"),
                QList<ColumnDef>{T(u"ARCHIVE_RECORD_ID", 16), T(u"PICTURE_RECORD_ID", 16),
                                 T(u"PICTURE_TITLE_NAME", 255), I(u"PICTURE_ORDER"), T(u"NOTE", 255)} +
                    audit(),
                keys({u"ARCHIVE_RECORD_ID", u"PICTURE_RECORD_ID"}),
                {}};
  // The detail file titles are keyed by FILE_RECORD_ID alone, unlike the volume side above.
  t << TableDef{s(u"ZR_DARCHIVE_MASTER_FILE_TABLE"),
                QList<ColumnDef>{T(u"FILE_RECORD_ID", 16), T(u"DETAIL_RECORD_ID", 16),
                                 T(u"FILE_TITLE_NAME", 255), I(u"FILE_ORDER"), T(u"NOTE", 255)} +
                    audit(),
                keys({u"FILE_RECORD_ID"}),
                {keys({u"DETAIL_RECORD_ID"})}};
  t << TableDef{s(u"ZR_DARCHIVE_MASTER_PICTURE_TABLE"),
                QList<ColumnDef>{T(u"DETAIL_RECORD_ID", 16), T(u"PICTURE_RECORD_ID", 16),
                                 T(u"PICTURE_TITLE_NAME", 255), I(u"PICTURE_ORDER"), T(u"NOTE", 255)} +
                    audit(),
                keys({u"DETAIL_RECORD_ID", u"PICTURE_RECORD_ID"}),
                {}};
  // These tables hold the attachment contents as blobs, one per file or picture record id.
  t << TableDef{s(u"ZR_MARCHIVE_DETAIL_FILE_TABLE"),
                {T(u"FILE_RECORD_ID", 16), B(u"FILE_SAVE_NAME")},
                keys({u"FILE_RECORD_ID"}),
                {}};
  // There is no key, only FILE_RECORD_ID as a further column set.
  t << TableDef{s(u"ZR_DARCHIVE_DETAIL_FILE_TABLE"),
                {T(u"FILE_RECORD_ID", 16), B(u"FILE_SAVE_NAME")},
                {},
                {keys({u"FILE_RECORD_ID"})}};
  t << TableDef{s(u"ZR_DARCHIVE_DETAIL_PICTURE_TABLE"),
                {T(u"PICTURE_RECORD_ID", 16), B(u"PICTURE_SAVE_NAME")},
                {},
                {keys({u"PICTURE_RECORD_ID"})}};

  // E. lending
  t << TableDef{s(u"ZR_ARCHIVE_LEND_TABLE"),
                QList<ColumnDef>{T(u"ARCHIVE_RECORD_ID", 16), T(u"LEND_ID", 16), D(u"LEND_DATE"),
                                 T(u"LEND_NAME", 20), D(u"RETURN_LIMIT_DATE"), D(u"RETURN_DATE"),
                                 T(u"NOTE", 160)} +
                    audit(),
                keys({u"LEND_ID", u"ARCHIVE_RECORD_ID"}),
                {keys({u"ARCHIVE_RECORD_ID"})}};
  // Borrower names, one row per name. The name is the key.
  t << TableDef{s(u"ZR_LEND_NAME_TABLE"),
                QList<ColumnDef>{T(u"LEND_NAME", kWidthLendName)} + audit(),
                keys({u"LEND_NAME"}),
                {}};

  // F. value lists
  for (const bool detail : {false, true})
    for (int i = 1; i <= 12; ++i) {
      const QString col =
          (detail ? QStringLiteral("DETAIL_TEXT_FIELD") : QStringLiteral("TEXT_FIELD")) + QString::number(i);
      const QString name =
          (detail ? QStringLiteral("ZR_DETAIL_TEXT_FIELD") : QStringLiteral("ZR_TEXT_FIELD")) +
          QString::number(i) + QStringLiteral("_TABLE");
      t << TableDef{name,
                    QList<ColumnDef>{T(u"ARCHIVE_TYPE_ID", 16), ColumnDef::text(col, i <= 10 ? 50 : 160)} +
                        audit(),
                    QStringList{QStringLiteral("ARCHIVE_TYPE_ID"), col},
                    {}};
    }

  // G. printing
  t << TableDef{s(u"SYS_PRINT_NAME_TABLE"),
                {T(u"PRINT_INDEX", 80), T(u"PRINT_ID", 26), T(u"PRINT_NAME", 180), T(u"PRINT_TYPE", 2)},
                keys({u"PRINT_INDEX", u"PRINT_ID"}),
                {keys({u"PRINT_ID"})}};
  // Both tables share one shape: a report id and its blob, with no key.
  for (const char16_t *name : {u"SYS_PRINT_DATA_TABLE", u"SYS_PRINT_ARCHIVE_MASTER_TABLE"})
    t << TableDef{s(name), {T(u"PRINT_ID", 26), B(u"PRINT_TABLE")}, {}, {keys({u"PRINT_ID"})}};
  // Page margins for each report name. BUTTOM_MARGIN is spelled as the column is named in the
  // database.
  t << TableDef{s(u"SYS_PRINT_TABLE"),
                {T(u"PRINT_NAME", kWidthMarginReport), F(u"TOP_MARGIN"), F(u"BUTTOM_MARGIN"),
                 F(u"LEFT_MARGIN"), F(u"RIGHT_MARGIN")},
                keys({u"PRINT_NAME"}),
                {}};

  // H. per-user grid layouts
  for (const char16_t *name :
       {u"SYS_ARCHIVE_DBGRID_TABLE", u"SYS_ARCHIVE_DETAIL_TABLE", u"SYS_ARCHIVE_LEND_TABLE",
        u"SYS_QUERY_ARCHIVE_DETAIL_TABLE", u"SYS_QUERY_ARCHIVE_LEND_TABLE",
        u"SYS_SELECT_ARCHIVE_DETAIL_FILE_TABLE", u"SYS_SELECT_ARCHIVE_FILE_TABLE",
        u"SYS_SELECT_ARCHIVE_MASTER_FILE_TABLE", u"SYS_SELECT_ARCHIVE_PICTURE_TABLE"})
    t << TableDef{s(name),
                  {T(u"USE_ID", 6), T(u"FORM_NAME", kWidthFormName), T(u"DBGRID_NAME", kWidthGridName),
                   T(u"FIELD_NAME", kWidthGridField), I(u"FIELD_WIDTH"), I(u"FIELD_ORDER")},
                  keys({u"USE_ID", u"FORM_NAME", u"DBGRID_NAME", u"FIELD_NAME"}),
                  {}};

  // I. maintenance: no statement reads or writes it; its columns are ours to choose.
  t << TableDef{s(u"SYS_BACK_TABLE"), {T(u"BACK_ID", 16), T(u"BACK_NAME", 255), D(u"BACK_DATE")}, {}, {}};
  // J. places the whole database names, longer than SYS_ID_TABLE's values: the folder of the
  // attachments that the workstations of a server share
  t << TableDef{s(u"SYS_PATH_TABLE"),
                {T(u"PATH_NAME", kWidthNameId), T(u"PATH_VALUE", kWidthPath)},
                keys({u"PATH_NAME"}),
                {}};
  // Definitions keep this order. Callers that walk archiveSchema() see the tables in the order
  // they are appended above.
  return t;
}

} // namespace

const QList<zr::sql::TableDef> &archiveSchema() {
  // A function-local static is initialised once, even with concurrent first calls, and lives to
  // the program's end. That is why the pointers archiveTable returns stay valid.
  static const QList<zr::sql::TableDef> t = build();
  return t;
}

const zr::sql::TableDef *archiveTable(QStringView name) {
  // A linear scan that ignores case. The first match wins, and an unknown name gives nullptr.
  for (const auto &t : archiveSchema())
    if (name.compare(t.name, Qt::CaseInsensitive) == 0)
      return &t;
  return nullptr;
}

} // namespace zr::db
