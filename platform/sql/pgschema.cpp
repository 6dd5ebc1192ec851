#include "platform/sql/pgschema.h"

#include "platform/sql/translator.h"

namespace zr::sql::pg {
namespace {

// Check constraints other than the width one carry a prefix, so that their kind survives the
// server cutting a long name at 63 bytes.
constexpr char16_t kBlankPrefix[] = u"blank:";
constexpr char16_t kDatePrefix[] = u"date:";

QString columnSql(const TableDef &t, const ColumnDef &c) {
  const QString q = quoteName(c.name);
  const QString where = t.name % u'.' % c.name;
  QString s = q;
  switch (c.kind) {
  case ColumnKind::Text:
    s += u" text";
    if (c.width > 0)
      s += u" CONSTRAINT " % quoteName(where) % u" CHECK (octet_length(zr.gbk(" % q % u")) <= " %
           QString::number(c.width) % u')';
    // blank text is NULL and trailing blanks are not stored, as on SQLite
    s += u" CONSTRAINT " % quoteName(QString::fromUtf16(kBlankPrefix) % where) % u" CHECK (" % q %
         u" <> '' AND right(" % q % u", 1) <> ' ')";
    break;
  case ColumnKind::Date:
    s += u" text CONSTRAINT " % quoteName(QString::fromUtf16(kDatePrefix) % where) %
         u" CHECK (zr.check_date(" % q % u"))";
    break;
  case ColumnKind::Float: s += u" double precision"; break;
  case ColumnKind::Integer: s += u" integer"; break; // four bytes: SQLite's check holds the same range
  case ColumnKind::Blob: s += u" bytea"; break;
  }
  if (t.key.contains(c.name, Qt::CaseInsensitive))
    s += u" NOT NULL";
  return s;
}

// Every committed change of a table tells the programs listening which table it was: once per
// statement, and the server sends a payload once per transaction however often it was raised (a
// chunk of an import is one notice, not one per row).
QString notifyFunction() {
  return QStringLiteral("CREATE OR REPLACE FUNCTION zr.notify_change() RETURNS trigger LANGUAGE plpgsql AS "
                        "$$BEGIN PERFORM pg_notify('") %
         QString::fromUtf16(kChangeChannel) % u"', TG_TABLE_NAME); RETURN NULL; END$$";
}

} // namespace

QString changeTriggerStatement(const QString &table) {
  return u"CREATE TRIGGER " % QString::fromUtf16(kChangeTrigger) %
         u" AFTER INSERT OR UPDATE OR DELETE OR "
         u"TRUNCATE ON " %
         quoteName(table) % u" FOR EACH STATEMENT EXECUTE FUNCTION zr.notify_change()";
}

QString stampFunction() {
  return QStringLiteral(
      "CREATE OR REPLACE FUNCTION zr.stamp_row() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
      "NEW.zr_stamp := coalesce(current_setting('zr.who', true), '') || '|' || "
      "to_char(clock_timestamp(), 'YYYY-MM-DD HH24:MI:SS'); RETURN NEW; END$$");
}

namespace {
QString stampTrigger(const QString &table) {
  return u"CREATE TRIGGER zr_stamp BEFORE UPDATE ON " % quoteName(table) %
         u" FOR EACH ROW EXECUTE FUNCTION zr.stamp_row()";
}
} // namespace

QStringList stampStatements(const QString &table) {
  return {stampFunction(), u"ALTER TABLE " % quoteName(table) % u" ADD COLUMN IF NOT EXISTS zr_stamp text",
          stampTrigger(table)};
}

QString missingStampTriggersQuery() {
  return QStringLiteral("SELECT c.relname FROM pg_class c WHERE c.relnamespace = 'public'::regnamespace AND "
                        "c.relkind IN ('r', 'p') AND c.relname <> 'zr_dictionary' AND NOT EXISTS (SELECT 1 "
                        "FROM pg_trigger t WHERE t.tgrelid = c.oid AND t.tgname = 'zr_stamp')");
}

QString missingChangeTriggersQuery() {
  return u"SELECT c.relname FROM pg_class c WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN "
         u"('r', 'p') AND c.relname <> 'zr_dictionary' AND NOT EXISTS (SELECT 1 FROM pg_trigger t WHERE "
         u"t.tgrelid = c.oid AND t.tgname = '" %
         QString::fromUtf16(kChangeTrigger) % u"')";
}

QStringList upgradeStatements(const QStringList &tablesWithoutTrigger) {
  QStringList out{notifyFunction()};
  for (const QString &t : tablesWithoutTrigger)
    out << changeTriggerStatement(t);
  return out;
}

QString quoteName(const QString &name) {
  return u'"' % QString(name).replace(u'"', QStringLiteral("\"\"")) % u'"';
}

QStringList setupStatements() {
  return {
      // Tables live in public whoever connects: a role named like the function schema would
      // otherwise create them there ("$user" comes first in the default path).
      QStringLiteral("SET search_path TO public"),
      QStringLiteral("DO $$BEGIN EXECUTE format('ALTER DATABASE %I SET search_path TO public', "
                     "current_database()); END$$"),
      QStringLiteral("CREATE SCHEMA IF NOT EXISTS zr"),
      // GBK bytes of a text: its width and its order. Immutable, so indexes may use it; text GBK
      // cannot encode raises the server's untranslatable-character error.
      QStringLiteral("CREATE OR REPLACE FUNCTION zr.gbk(t text) RETURNS bytea LANGUAGE sql IMMUTABLE STRICT "
                     "PARALLEL SAFE AS $$SELECT pg_catalog.convert_to(t, 'GBK')$$"),
      // SUBSTRING of the dialect: a start below 1 counts positions before the first character
      // and a negative length is an error.
      QStringLiteral("CREATE OR REPLACE FUNCTION zr.substring(t text, start bigint, len bigint) RETURNS text "
                     "LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$\n"
                     "DECLARE b bigint := greatest(start, 1); e bigint;\n"
                     "BEGIN\n"
                     "  IF len < 0 THEN\n"
                     "    RAISE EXCEPTION 'SUBSTRING with a negative length' USING ERRCODE = '22011';\n"
                     "  END IF;\n"
                     "  e := CASE WHEN start > 9223372036854775807 - len THEN 9223372036854775807 ELSE start "
                     "+ len END;\n"
                     "  IF e <= b OR b > 2147483647 THEN\n"
                     "    RETURN '';\n"
                     "  END IF;\n"
                     "  RETURN pg_catalog.substr(t, b::integer, least(e - b, 2147483647)::integer);\n"
                     "END $$"),
      QStringLiteral(
          "CREATE OR REPLACE FUNCTION zr.substring(t text, start bigint) RETURNS text LANGUAGE sql "
          "IMMUTABLE STRICT PARALLEL SAFE AS $$SELECT CASE WHEN start > 2147483647 THEN '' ELSE "
          "pg_catalog.substr(t, greatest(start, 1)::integer) END$$"),
      // A real date written 'YYYY-MM-DD', as date columns hold it.
      QStringLiteral(
          "CREATE OR REPLACE FUNCTION zr.is_date(d text) RETURNS boolean LANGUAGE sql IMMUTABLE STRICT "
          "PARALLEL SAFE AS $$SELECT CASE WHEN d ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}$' THEN\n"
          "  substr(d, 1, 4)::integer >= 1 AND substr(d, 6, 2)::integer BETWEEN 1 AND 12 AND\n"
          "  substr(d, 9, 2)::integer BETWEEN 1 AND CASE\n"
          "    WHEN substr(d, 6, 2)::integer IN (4, 6, 9, 11) THEN 30\n"
          "    WHEN substr(d, 6, 2)::integer = 2 THEN\n"
          "      CASE WHEN (substr(d, 1, 4)::integer % 4 = 0 AND substr(d, 1, 4)::integer % 100 <> 0)\n"
          "             OR substr(d, 1, 4)::integer % 400 = 0 THEN 29 ELSE 28 END\n"
          "    ELSE 31 END\n"
          "ELSE false END$$"),
      // A date column's check: text that is no date is refused with SQLite's words (the engine
      // raises a conversion error on 22007, as SQLite's check does).
      QStringLiteral(
          "CREATE OR REPLACE FUNCTION zr.check_date(d text) RETURNS boolean LANGUAGE plpgsql IMMUTABLE "
          "STRICT PARALLEL SAFE AS $$BEGIN\n"
          "  IF NOT zr.is_date(d) THEN\n"
          "    RAISE EXCEPTION USING ERRCODE = '22007', MESSAGE = format('''%s'' is not a valid date', d);\n"
          "  END IF;\n"
          "  RETURN true;\n"
          "END$$"),
      // MIN and MAX of text in GBK order (the server has no ordering of its own for GBK).
      QStringLiteral(
          "CREATE OR REPLACE FUNCTION zr.gbk_larger(a text, b text) RETURNS text LANGUAGE sql "
          "IMMUTABLE STRICT PARALLEL SAFE AS $$SELECT CASE WHEN zr.gbk(b) > zr.gbk(a) THEN b ELSE a "
          "END$$"),
      QStringLiteral(
          "CREATE OR REPLACE FUNCTION zr.gbk_smaller(a text, b text) RETURNS text LANGUAGE sql "
          "IMMUTABLE STRICT PARALLEL SAFE AS $$SELECT CASE WHEN zr.gbk(b) < zr.gbk(a) THEN b ELSE a "
          "END$$"),
      QStringLiteral("CREATE OR REPLACE AGGREGATE zr.max(text) (SFUNC = zr.gbk_larger, STYPE = text, "
                     "COMBINEFUNC = zr.gbk_larger, PARALLEL = SAFE)"),
      QStringLiteral("CREATE OR REPLACE AGGREGATE zr.min(text) (SFUNC = zr.gbk_smaller, STYPE = text, "
                     "COMBINEFUNC = zr.gbk_smaller, PARALLEL = SAFE)"),
      notifyFunction(),
      stampFunction(),
      dictionaryStatement(),
  };
}

QString dictionaryStatement() {
  return QStringLiteral(
      "CREATE TABLE IF NOT EXISTS zr_dictionary (table_name text NOT NULL, column_name text NOT "
      "NULL, kind text NOT NULL, width integer NOT NULL, rowid bigint GENERATED BY DEFAULT AS "
      "IDENTITY UNIQUE, PRIMARY KEY (table_name, column_name))");
}

QStringList createTableStatements(const TableDef &t, const QString &asName) {
  QStringList parts;
  for (const ColumnDef &c : t.columns)
    parts << columnSql(t, c);
  // SQLite's rowid: the bookmark of a row, last so that an INSERT without a column list fills
  // the table's own columns
  parts << (t.key.isEmpty() ? QStringLiteral("rowid bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                            : QStringLiteral("rowid bigint GENERATED BY DEFAULT AS IDENTITY UNIQUE"));
  parts << QStringLiteral("zr_stamp text");
  if (!t.key.isEmpty()) {
    QStringList k;
    for (const QString &c : t.key)
      k << quoteName(c);
    parts << u"PRIMARY KEY (" % k.join(u", ") % u')';
  }
  QStringList out{u"CREATE TABLE " % quoteName(asName) % u" (" % parts.join(u", ") % u')',
                  changeTriggerStatement(asName), stampTrigger(asName)};
  int n = 0;
  for (const QStringList &ix : t.indexes) {
    QStringList cols, ordered;
    bool text = false;
    for (const QString &c : ix) {
      cols << quoteName(c);
      const ColumnDef *d = t.column(c);
      const bool isText = d && d->kind == ColumnKind::Text;
      text = text || isText;
      ordered << (isText ? QString(u"zr.gbk(" % quoteName(c) % u") NULLS FIRST")
                         : quoteName(c) % u" NULLS FIRST");
    }
    const QString name = asName % u"_IX" % QString::number(++n);
    out << u"CREATE INDEX " % quoteName(name) % u" ON " % quoteName(asName) % u" (" % cols.join(u", ") % u')';
    // Lists sort text in GBK order, NULLs first: a twin in that order lets the first screen of a
    // sorted list come from the index rather than from sorting the whole table.
    if (text)
      out << u"CREATE INDEX " % quoteName(name % u"G") % u" ON " % quoteName(asName) % u" (" %
                 ordered.join(u", ") % u')';
  }
  return out;
}

QStringList addColumnStatements(const TableDef &t, const ColumnDef &c) {
  return {u"ALTER TABLE " % quoteName(t.name) % u" ADD COLUMN " % columnSql(t, c)};
}

std::optional<ErrorRecord> constraintRecord(const QString &name, const QString &message) {
  if (name.startsWith(QStringView(kBlankPrefix)) || name.startsWith(QStringView(kDatePrefix)))
    return records::validityCheck(message);
  if (name.contains(u'.'))
    return records::valueTooBig(u"Field value too big: " % name);
  return std::nullopt;
}

} // namespace zr::sql::pg
