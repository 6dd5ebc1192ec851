/*
 * Translates one SQL statement, written in SQLite's dialect, either for SQLite itself or for the
 * Postgres server, and reports what the caller needs in order to run it. tokenize splits the text
 * into tokens that keep every space and comment, so joining them gives the statement back. A
 * Translator edits that token list in place, pass by pass: it collects the statement's tables and
 * aliases, fits literals and named parameters to the catalog columns they are written into or
 * compared with, applies the dialect's own rewrites, rewrites SUBSTRING and EXTRACT, and on the
 * server numbers the parameters. translate logs each distinct statement to a file named by an
 * environment variable before it runs a Translator.
 */
#include "platform/sql/translator.h"

#include "platform/sql/errors.h"
#include "platform/sql/values.h"

#include <QtCore/QFile>
#include <QtCore/QMutex>
#include <QtCore/QSet>

#include <sqlite3.h>

namespace zr::sql {
namespace {

// Letters, digits, '_', '$' and every code unit at or above 0x80 count, so a name or a ":NAME"
// parameter holding non-ASCII letters is read as one token.
bool isWordChar(QChar c) {
  return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80;
}

// Never returns. It throws an EngineError with SQLite's generic error code and the whole
// statement, so a statement this code cannot read fails the way an engine error does.
[[noreturn]] void syntax(const QString &what, QStringView sql) {
  throw EngineError(records::other(SQLITE_ERROR, what), sql.toString());
}

// Matches only Word tokens, ignoring case, so a quoted name spelled like a keyword is never taken
// for one.
bool kw(const Token &t, QStringView word) {
  return t.kind == Token::Word && t.text.compare(word, Qt::CaseInsensitive) == 0;
}

// Only these operators make a literal count as compared with a column. '||' and arithmetic do not,
// so "C || 'x'" leaves 'x' as written.
bool isComparison(const Token &t) {
  if (t.kind != Token::Op)
    return false;
  return t.text == u"=" || t.text == u"<>" || t.text == u"!=" || t.text == u"<" || t.text == u">" ||
         t.text == u"<=" || t.text == u">=" || t.text == u"==";
}

// Words that end a table reference rather than name its alias.
bool isClauseWord(const Token &t) {
  // A word in this list never becomes an alias: in "FROM T WHERE ..." T gets no alias, and in
  // "FROM T X WHERE ..." X does.
  static const char16_t *words[] = {u"WHERE",  u"ORDER",     u"GROUP", u"HAVING", u"LEFT",    u"RIGHT",
                                    u"INNER",  u"OUTER",     u"CROSS", u"JOIN",   u"ON",      u"SET",
                                    u"VALUES", u"UNION",     u"LIMIT", u"SELECT", u"NATURAL", u"USING",
                                    u"EXCEPT", u"INTERSECT", u"FULL",  u"DEFAULT"};
  for (const char16_t *w : words)
    if (kw(t, w))
      return true;
  return false;
}

// Every pass reads and edits m_t. A pass that adds text appends to a token's before or after,
// which keeps every index valid. A pass that inserts or replaces tokens works from the right, or
// from the last SELECT back, so the positions it has not reached yet do not move.
class Translator {
public:
  // The catalog is held by reference and the statement as a view, so both must outlive the
  // Translator, which translate uses only for one call. m_sql is read only for error messages.
  Translator(QStringView sql, const Catalog &cat, Dialect dialect)
      : m_sql(sql), m_cat(cat), m_t(tokenize(sql)), m_pg(dialect == Dialect::Postgres) {}

  // The order of the passes matters. Tables must be known before any column can be resolved, and
  // literals are fitted to their columns before the dialect passes look at them.
  Translation run() {
    collectTables();
    markWrites();
    markComparisons();
    // The SQLite branch names rewritten select items while their SUBSTRING and EXTRACT are still
    // written out, because rewriteFunctions replaces those calls afterwards.
    if (m_pg)
      postgres();
    else
      nameRewrittenColumns();
    // Runs after the server's passes, so orderTextAsGbk and orderBy still see the SUBSTRING word
    // when they decide whether an operand is text.
    rewriteFunctions(0, m_t.size());
    // Runs last, once markWrites and markComparisons have recorded in m_params the column each
    // named parameter meets, which decides the cast written after each $n.
    if (m_pg)
      numberParameters();
    Translation tr;
    // Spaces and comments are tokens too, so the statement keeps its layout apart from what the
    // passes changed.
    for (const Token &t : m_t)
      tr.sql += t.before % t.text % t.after;
    tr.params = m_params;
    tr.positional = m_positional;
    tr.returningRowid = m_returningRowid;
    tr.longResultNames = m_longNames;
    tr.tables = m_tableList;
    for (const QString &t : m_tableList)
      tr.tableKeys << t.toUpper();
    // next(-1) is the first token that is not a space. For an empty or blank statement it equals
    // the size, and readsRows is then false.
    const qsizetype first = next(-1);
    tr.readsRows = first < m_t.size() && (kw(m_t[first], u"SELECT") || kw(m_t[first], u"WITH"));
    return tr;
  }

private:
  QStringView m_sql;
  const Catalog &m_cat;
  QList<Token> m_t;
  // Both a table's own name and its alias map to the catalog spelling. A later alias with the same
  // key replaces the earlier one.
  QHash<QString, QString> m_alias; // alias or table name (upper) -> table name
  QStringList m_tableList;
  QHash<QString, ParamTarget> m_params;
  bool m_pg = false;
  // Parameter names in the order of their server numbers: the name at index k is sent as $k+1.
  QStringList m_positional;
  bool m_returningRowid = false;
  // The name as the server cuts it to 63 bytes, mapped to the full name, so a result column can be
  // found under its full name again.
  QHash<QString, QString> m_longNames;
  QHash<QString, QString> m_resultAliases; // result names as defined, by upper case
  QSet<QString> m_aliasNames;              // names that stand for a table in this statement

  // Skips Space tokens, comments included. Returns the size when nothing follows, so callers test
  // the result with at() before they read the token.
  qsizetype next(qsizetype i) const {
    ++i;
    while (i < m_t.size() && m_t[i].kind == Token::Space)
      ++i;
    return i;
  }
  // Returns -1 when nothing but spaces comes before i.
  qsizetype prev(qsizetype i) const {
    --i;
    while (i >= 0 && m_t[i].kind == Token::Space)
      --i;
    return i;
  }
  // Both check bounds, so -1 and the size are accepted and simply fail.
  bool at(qsizetype i, Token::Kind k) const { return i >= 0 && i < m_t.size() && m_t[i].kind == k; }
  bool atKw(qsizetype i, QStringView w) const { return i >= 0 && i < m_t.size() && kw(m_t[i], w); }

  // A quoted name is looked up by its unquoted value, a word by its text as written.
  static QString nameOf(const Token &t) {
    if (t.kind == Token::QuotedName)
      return t.value;
    return t.text;
  }

  // m_tableList gets the catalog's spelling when the catalog knows the table, and otherwise the
  // name as written. Each table is listed once, whatever its case.
  void addTable(const QString &name, const QString &alias) {
    const TableDef *td = m_cat.table(name);
    const QString real = td ? td->name : name;
    m_alias.insert(name.toUpper(), real);
    if (!alias.isEmpty())
      m_alias.insert(alias.toUpper(), real);
    if (!m_tableList.contains(real, Qt::CaseInsensitive))
      m_tableList.append(real);
  }

  // Reads "name [AS] [alias]" at i; returns the index after it.
  qsizetype tableRef(qsizetype i) {
    // Returns i unchanged when no table name stands there. collectTables takes that as the end of
    // a FROM list.
    if (!(at(i, Token::Word) || at(i, Token::QuotedName)) || isClauseWord(m_t[i]))
      return i;
    const QString name = nameOf(m_t[i]);
    qsizetype j = next(i);
    QString alias;
    if (atKw(j, u"AS"))
      j = next(j);
    // An alias may follow with or without AS. Example: "orders o, items" adds orders under alias
    // o, and tableRef stops at the comma.
    if ((at(j, Token::Word) && !isClauseWord(m_t[j])) || at(j, Token::QuotedName)) {
      alias = nameOf(m_t[j]);
      j = next(j);
    }
    addTable(name, alias);
    return j;
  }

  // Scans the whole statement, sub-selects included, so the tables of every level share one alias
  // map. The tables of a FROM list are followed across commas, a JOIN or UPDATE names one table,
  // and INTO or CREATE INDEX ... ON name a table without an alias.
  void collectTables() {
    for (qsizetype i = 0; i < m_t.size(); ++i) {
      if (m_t[i].kind != Token::Word)
        continue;
      if (kw(m_t[i], u"FROM")) {
        qsizetype j = next(i);
        while (true) {
          const qsizetype after = tableRef(j);
          // Stops when no table was read or when no comma follows it.
          if (after == j || !at(after, Token::Comma))
            break;
          j = next(after);
        }
      } else if (kw(m_t[i], u"JOIN") || kw(m_t[i], u"UPDATE")) {
        tableRef(next(i));
      } else if (kw(m_t[i], u"INTO") || (kw(m_t[i], u"ON") && createsIndex())) {
        const qsizetype j = next(i);
        if (at(j, Token::Word) || at(j, Token::QuotedName))
          addTable(nameOf(m_t[j]), {});
      }
    }
  }

  // CREATE [UNIQUE] INDEX ... ON table(columns)
  bool createsIndex() const {
    // Looks only at the start of the statement, so its answer is the same for every ON the
    // statement holds.
    const qsizetype c = next(-1);
    if (!atKw(c, u"CREATE"))
      return false;
    const qsizetype k = atKw(next(c), u"UNIQUE") ? next(next(c)) : next(c);
    return atKw(k, u"INDEX");
  }

  // The column a reference ending at i names ("COL" or "ALIAS.COL"), or nullptr.
  const ColumnDef *columnAt(qsizetype i, qsizetype *start = nullptr) const {
    if (!(at(i, Token::Word) || at(i, Token::QuotedName)))
      return nullptr;
    const QString col = nameOf(m_t[i]);
    const qsizetype d = prev(i);
    if (at(d, Token::Dot)) {
      const qsizetype q = prev(d);
      if (!(at(q, Token::Word) || at(q, Token::QuotedName)))
        return nullptr;
      if (start)
        *start = q;
      const QString table = m_alias.value(nameOf(m_t[q]).toUpper(), nameOf(m_t[q]));
      const TableDef *td = m_cat.table(table);
      return td ? td->column(col) : nullptr;
    }
    if (start)
      *start = i;
    for (const QString &tn : m_tableList)
      if (const TableDef *td = m_cat.table(tn))
        if (const ColumnDef *c = td->column(col))
          return c;
    return nullptr;
  }

  // A column reference starting at i: returns the column and sets end to its last token.
  const ColumnDef *columnFrom(qsizetype i, qsizetype *end) const {
    if (!(at(i, Token::Word) || at(i, Token::QuotedName)))
      return nullptr;
    const qsizetype d = next(i);
    if (at(d, Token::Dot)) {
      const qsizetype c = next(d);
      *end = c;
      return columnAt(c);
    }
    *end = i;
    const qsizetype p = prev(i);
    if (at(p, Token::Dot))
      return nullptr;
    return columnAt(i);
  }

  // On SQLite the token becomes Other, so no later pass treats it as a literal again. On the
  // server it keeps a literal kind, because the passes that follow still look for literals.
  void setLiteral(qsizetype i, const QVariant &v) {
    Token &t = m_t[i];
    t.kind = Token::Other;
    if (m_pg) // the server's rewrites still see a literal here
      t.kind = (!v.isValid() || v.isNull())                                             ? Token::Word
               : (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong) ? Token::Number
                                                                                        : Token::String;
    // A null or invalid value becomes NULL, a double takes shortestNumber's text, an integer its
    // digits, and anything else a quoted string.
    if (!v.isValid() || v.isNull())
      t.text = QStringLiteral("NULL");
    else if (v.typeId() == QMetaType::Double)
      t.text = shortestNumber(v.toDouble());
    else if (v.typeId() == QMetaType::LongLong)
      t.text = QString::number(v.toLongLong());
    else
      t.text = sqlQuote(v.toString());
    // On the server value is set to the literal's unquoted text, which is what the later passes
    // read.
    if (m_pg)
      t.value = v.toString();
  }

  // A single-token value written into a column.
  void writeValue(qsizetype i, qsizetype end, const ColumnDef &c) {
    if (next(i) != end)
      return; // an expression: the column's own checks still apply when it is stored
    const Token &t = m_t[i];
    // On the server a number written into a text or date column becomes that column's text form of
    // the number.
    if (m_pg && t.kind == Token::Number && (c.kind == ColumnKind::Text || c.kind == ColumnKind::Date)) {
      // the server takes no number into a text column
      setLiteral(i, normaliseForColumn(c, t.text));
      return;
    }
    if (t.kind == Token::String) {
      if (c.kind == ColumnKind::Blob)
        return;
      setLiteral(i, normaliseForColumn(c, t.value));
    } else if (t.kind == Token::Param && t.text != u"?") {
      m_params.insert(t.text.mid(1).toUpper(), ParamTarget{c, true});
    }
  }

  // Value items between open (a '(' or a word) and the matching close, split at commas.
  QList<std::pair<qsizetype, qsizetype>> items(qsizetype open, qsizetype *close) const {
    QList<std::pair<qsizetype, qsizetype>> out;
    int depth = 0;
    qsizetype start = next(open);
    for (qsizetype i = open + 1; i < m_t.size(); ++i) {
      const Token &t = m_t[i];
      if (t.kind == Token::LParen)
        ++depth;
      else if (t.kind == Token::RParen) {
        if (depth == 0) {
          out.append({start, i});
          *close = i;
          return out;
        }
        --depth;
      } else if (t.kind == Token::Comma && depth == 0) {
        out.append({start, i});
        start = next(i);
      }
    }
    *close = m_t.size();
    return out;
  }

  // Only a statement that starts with INSERT or UPDATE is looked at. A write inside a
  // sub-statement is not.
  void markWrites() {
    const qsizetype first = next(-1);
    if (atKw(first, u"INSERT"))
      markInsert(first);
    else if (atKw(first, u"UPDATE"))
      markUpdate(first);
  }

  // Pairs each value with its column by position. An entry in the column list that is more than
  // one token gets nullptr, so the positions after it still line up. Without a column list the
  // catalog's column order is used. Every row of a multi-row VALUES is read, and INSERT ... SELECT
  // stops at the VALUES test.
  void markInsert(qsizetype i) {
    qsizetype j = next(i);
    if (!atKw(j, u"INTO"))
      return;
    j = next(j);
    if (!(at(j, Token::Word) || at(j, Token::QuotedName)))
      return;
    const TableDef *td = m_cat.table(nameOf(m_t[j]));
    if (!td)
      return;
    j = next(j);
    QList<const ColumnDef *> cols;
    if (at(j, Token::LParen)) {
      qsizetype close = 0;
      for (auto [s, e] : items(j, &close)) {
        // end is exclusive, so next(s) == e means the item is a single token.
        const ColumnDef *c = (next(s) == e) ? td->column(nameOf(m_t[s])) : nullptr;
        cols.append(c);
      }
      j = next(close);
    } else {
      for (const ColumnDef &c : td->columns)
        cols.append(&c);
    }
    if (!atKw(j, u"VALUES"))
      return;
    j = next(j);
    while (at(j, Token::LParen)) {
      qsizetype close = 0;
      const auto vals = items(j, &close);
      for (qsizetype k = 0; k < vals.size() && k < cols.size(); ++k)
        if (cols[k])
          writeValue(vals[k].first, vals[k].second, *cols[k]);
      j = next(close);
      if (!at(j, Token::Comma))
        break;
      j = next(j);
    }
  }

  // Skips to the SET that follows the table and reads each "column = value" up to a comma, WHERE
  // or ';' at depth 0. A qualified column is looked up by the name after the dot. The first
  // assignment that lacks '=' ends the walk.
  void markUpdate(qsizetype i) {
    qsizetype j = next(i);
    if (!(at(j, Token::Word) || at(j, Token::QuotedName)))
      return;
    const TableDef *td = m_cat.table(nameOf(m_t[j]));
    while (j < m_t.size() && !atKw(j, u"SET"))
      j = next(j);
    if (!td || j >= m_t.size())
      return;
    j = next(j);
    while (j < m_t.size()) {
      // col = value, up to a comma or WHERE at depth 0
      qsizetype colEnd = j;
      const qsizetype d = next(j);
      if (at(d, Token::Dot))
        colEnd = next(d);
      const ColumnDef *c = td->column(nameOf(m_t[colEnd]));
      const qsizetype eq = next(colEnd);
      if (!(at(eq, Token::Op) && m_t[eq].text == u"="))
        return;
      const qsizetype vs = next(eq);
      int depth = 0;
      qsizetype k = vs;
      for (; k < m_t.size(); ++k) {
        const Token &t = m_t[k];
        if (t.kind == Token::LParen)
          ++depth;
        else if (t.kind == Token::RParen)
          --depth;
        else if (depth == 0 && (t.kind == Token::Comma || kw(t, u"WHERE") || t.kind == Token::Semicolon))
          break;
      }
      // An unknown column still has its value skipped, so the assignments after it are read.
      if (c)
        writeValue(vs, k, *c);
      if (k >= m_t.size() || m_t[k].kind != Token::Comma)
        return;
      j = next(k);
    }
  }

  // A literal or parameter meeting a column in a comparison, BETWEEN or IN list.
  void compared(qsizetype i, const ColumnDef &c) {
    Token &t = m_t[i];
    if (t.kind == Token::Param && t.text != u"?") {
      const QString n = t.text.mid(1).toUpper();
      if (!m_params.contains(n))
        m_params.insert(n, ParamTarget{c, false});
      return;
    }
    // On the server a number compared with a text column is turned into a string literal.
    if (m_pg && t.kind == Token::Number && c.kind == ColumnKind::Text) {
      setLiteral(i, t.text); // compared as text, as SQLite compares a number with a text column
      return;
    }
    if (t.kind != Token::String)
      return;
    // On the server a string compared with a numeric column becomes a number when parseNumberText
    // accepts it, and otherwise stays a string.
    if (m_pg && (c.kind == ColumnKind::Integer || c.kind == ColumnKind::Float)) {
      if (auto n = parseNumberText(t.value, c.kind == ColumnKind::Integer)) {
        t.kind = Token::Number;
        t.text = *n;
      }
      return;
    }
    if (c.kind == ColumnKind::Text) {
      // compared as it is stored: trailing blanks are never stored
      const QString trimmed = rtrimBlanks(t.value);
      if (trimmed.size() != t.value.size())
        setLiteral(i, trimmed);
      return;
    }
    if (c.kind != ColumnKind::Date)
      return;
    // A date the parser reads is rewritten to the form parseDate returns. Text that only
    // looksLikeDialectDate throws ConversionError rather than being compared as text.
    if (auto iso = parseDate(t.value))
      setLiteral(i, *iso); // any form of a date meets the column as it stores it
    else if (looksLikeDialectDate(t.value))
      throw ConversionError(u'\'' % t.value % u"' is not a valid date");
    // other text keeps its meaning: it is compared as written
  }

  // Reads both directions, "column op literal" and "literal op column", along with [NOT] BETWEEN a
  // AND b and [NOT] IN (...). For an IN list only single-token items are fitted.
  void markComparisons() {
    for (qsizetype i = 0; i < m_t.size(); ++i) {
      const Token::Kind k = m_t[i].kind;
      if (k == Token::Word || k == Token::QuotedName) {
        qsizetype end = 0;
        const ColumnDef *c = columnFrom(i, &end);
        if (!c)
          continue;
        qsizetype j = next(end);
        if (j < m_t.size() && isComparison(m_t[j])) {
          compared(next(j), *c);
        } else {
          if (atKw(j, u"NOT"))
            j = next(j);
          if (atKw(j, u"BETWEEN")) {
            const qsizetype a = next(j);
            compared(a, *c);
            const qsizetype andTok = next(a);
            if (atKw(andTok, u"AND"))
              compared(next(andTok), *c);
          } else if (atKw(j, u"IN") && at(next(j), Token::LParen)) {
            qsizetype close = 0;
            for (auto [s, e] : items(next(j), &close))
              if (next(s) == e)
                compared(s, *c);
          }
        }
        // Moves past the whole reference, so the column part of "A.C" is not read again on its
        // own.
        i = end;
      } else if (k == Token::String || k == Token::Param) {
        const qsizetype op = next(i);
        if (op < m_t.size() && isComparison(m_t[op])) {
          qsizetype end = 0;
          if (const ColumnDef *c = columnFrom(next(op), &end))
            compared(i, *c);
        }
      }
    }
  }

  // A select-list item that is rewritten keeps the name it was written with, so a dataset finds
  // "SUBSTRING(X FROM 1 FOR 3)" under that name.
  void nameRewrittenColumns() {
    const qsizetype first = next(-1);
    if (!atKw(first, u"SELECT"))
      return;
    QList<std::pair<qsizetype, qsizetype>> list;
    int depth = 0;
    qsizetype start = next(first);
    if (atKw(start, u"DISTINCT") || atKw(start, u"ALL"))
      start = next(start);
    qsizetype i = start;
    for (; i < m_t.size(); ++i) {
      const Token &t = m_t[i];
      if (t.kind == Token::LParen)
        ++depth;
      else if (t.kind == Token::RParen)
        --depth;
      else if (depth == 0 && t.kind == Token::Comma) {
        list.append({start, i});
        start = next(i);
      } else if (depth == 0 && kw(t, u"FROM"))
        break;
    }
    list.append({start, i});
    for (qsizetype k = list.size() - 1; k >= 0; --k) {
      auto [s, e] = list[k];
      // e is the separating comma, the FROM or the size, so last is the item's final token. An
      // empty item gives last < s.
      qsizetype last = prev(e);
      if (last < s)
        continue;
      bool rewritten = false;
      for (qsizetype j = s; j <= last; ++j)
        if (kw(m_t[j], u"SUBSTRING") || kw(m_t[j], u"EXTRACT"))
          rewritten = true;
      // an alias already names it: "... AS N" or "... N" after a closing parenthesis
      const bool named = at(last, Token::Word) && (atKw(prev(last), u"AS") || at(prev(last), Token::RParen));
      // Example: "SUBSTRING(X FROM 1 FOR 3)" without an alias gets AS "SUBSTRING(X FROM 1 FOR 3)",
      // with any '"' inside it doubled.
      if (!rewritten || named)
        continue;
      const QString original = joined(s, last + 1);
      m_t.insert(last + 1, Token{Token::Other,
                                 u" AS \"" % QString(original).replace(u'"', QStringLiteral("\"\"")) % u'"',
                                 {}});
    }
  }

  // ---- the server's dialect

  // Where one SELECT's parts are: its list, its FROM, and where it ends.
  struct Source {
    QString table;     // catalog table, or empty for a sub-select or an unknown name
    QString qualifier; // how the statement names it: its alias, else its name
    QString written;   // the same as the server reads it
  };
  // Token positions of one SELECT. items holds inclusive [first, last] pairs, and sources holds
  // its FROM sources in order.
  struct Select {
    qsizetype select = -1;
    qsizetype listStart = -1;
    qsizetype listEnd = -1; // FROM, or where the select ends
    qsizetype end = -1;     // one past its last token
    bool distinct = false;
    QList<std::pair<qsizetype, qsizetype>> items; // [first, last] of each list item
    QList<Source> sources;
  };

  bool endsSelect(const Token &t) const {
    return kw(t, u"UNION") || kw(t, u"EXCEPT") || kw(t, u"INTERSECT") || t.kind == Token::Semicolon;
  }

  // Reads from the SELECT at sel. The scan stops at a ')' that closes an enclosing parenthesis or
  // at UNION, EXCEPT, INTERSECT or ';' at depth 0, and end is that stopping point. The list is
  // split at depth-0 commas until FROM.
  Select selectAt(qsizetype sel) const {
    Select s;
    s.select = sel;
    qsizetype i = next(sel);
    if (atKw(i, u"DISTINCT")) {
      s.distinct = true;
      i = next(i);
    } else if (atKw(i, u"ALL")) {
      i = next(i);
    }
    s.listStart = i;
    int depth = 0;
    qsizetype itemStart = i;
    qsizetype from = -1;
    for (; i < m_t.size(); ++i) {
      const Token &t = m_t[i];
      if (t.kind == Token::LParen)
        ++depth;
      else if (t.kind == Token::RParen) {
        if (--depth < 0)
          break;
      } else if (depth == 0 && endsSelect(t))
        break;
      else if (depth == 0 && from < 0 && t.kind == Token::Comma) {
        s.items.append({itemStart, prev(i)});
        itemStart = next(i);
      } else if (depth == 0 && from < 0 && kw(t, u"FROM"))
        from = i;
    }
    s.end = i;
    // Without FROM the list runs to the end of the select, and sources stays empty.
    s.listEnd = from >= 0 ? from : i;
    if (prev(s.listEnd) >= itemStart)
      s.items.append({itemStart, prev(s.listEnd)});
    if (from < 0)
      return s;
    // the sources of this FROM, at its own level
    qsizetype j = next(from);
    while (j < s.end) {
      Source src;
      qsizetype after = j;
      // A parenthesised source, a sub-select, keeps an empty table, and its qualifier and written
      // name stay empty unless an alias token follows.
      if (at(j, Token::LParen)) {
        after = next(matching(j));
      } else if (at(j, Token::Word) || at(j, Token::QuotedName)) {
        const QString name = nameOf(m_t[j]);
        if (const TableDef *td = m_cat.table(name))
          src.table = td->name;
        src.qualifier = name;
        // A catalog table is written as its quoted catalog name and an unknown name as written. An
        // alias after it replaces both the qualifier and the written form.
        src.written = src.table.isEmpty() ? m_t[j].text : quotedName(src.table);
        after = next(j);
      } else {
        break;
      }
      if (atKw(after, u"AS"))
        after = next(after);
      if ((at(after, Token::Word) && !isClauseWord(m_t[after])) || at(after, Token::QuotedName)) {
        src.qualifier = nameOf(m_t[after]);
        src.written = m_t[after].text;
        after = next(after);
      }
      s.sources.append(src);
      // on to the next source: after a comma or a JOIN of this level
      int d = 0;
      qsizetype k = after;
      for (; k < s.end; ++k) {
        if (m_t[k].kind == Token::LParen)
          ++d;
        else if (m_t[k].kind == Token::RParen)
          --d;
        else if (d == 0 && (m_t[k].kind == Token::Comma || kw(m_t[k], u"JOIN") || kw(m_t[k], u"WHERE") ||
                            kw(m_t[k], u"GROUP") || kw(m_t[k], u"ORDER") || kw(m_t[k], u"HAVING") ||
                            kw(m_t[k], u"LIMIT")))
          break;
      }
      if (k < s.end && (m_t[k].kind == Token::Comma || kw(m_t[k], u"JOIN")))
        j = next(k);
      else
        break;
    }
    return s;
  }

  // Every SELECT, outer ones first. Callers walk the list backwards, so the tokens they insert do
  // not move a select they have yet to read.
  QList<qsizetype> selectTokens() const {
    QList<qsizetype> out;
    for (qsizetype i = 0; i < m_t.size(); ++i)
      if (kw(m_t[i], u"SELECT"))
        out.append(i);
    return out;
  }

  // A list item that names a column as it stands: "C", "A.C", "*", "A.*".
  bool isPlainItem(qsizetype s, qsizetype e) const {
    if (s == e)
      return (at(s, Token::Word) && !isValueWord(m_t[s])) || at(s, Token::QuotedName) ||
             (at(s, Token::Op) && m_t[s].text == u"*");
    const qsizetype d = next(s);
    return next(d) == e && at(d, Token::Dot) && (at(s, Token::Word) || at(s, Token::QuotedName)) &&
           (at(e, Token::Word) || at(e, Token::QuotedName) || (at(e, Token::Op) && m_t[e].text == u"*"));
  }

  // Words that end an expression or stand for a value, never an alias.
  static bool isValueWord(const Token &t) {
    static const char16_t *words[] = {
        u"END", u"NULL",     u"TRUE", u"FALSE", u"CURRENT_DATE", u"CURRENT_TIME", u"CURRENT_TIMESTAMP",
        u"ASC", u"DESC",     u"THEN", u"ELSE",  u"AND",          u"OR",           u"NOT",
        u"IS",  u"DISTINCT", u"ALL"};
    for (const char16_t *w : words)
      if (kw(t, w))
        return true;
    return false;
  }

  // "... AS N", or "... N" after an expression: the index of N, or -1.
  qsizetype aliasOf(qsizetype s, qsizetype e) const {
    if (e <= s || !(at(e, Token::Word) || at(e, Token::QuotedName)) ||
        (at(e, Token::Word) && (isClauseWord(m_t[e]) || isValueWord(m_t[e]))))
      return -1;
    if (at(prev(e), Token::Word) && isValueWord(m_t[prev(e)]) && !atKw(prev(e), u"AS"))
      return -1;
    const qsizetype p = prev(e);
    if (atKw(p, u"AS"))
      return e;
    if (at(p, Token::Dot))
      return -1;
    if (at(p, Token::RParen) || at(p, Token::String) || at(p, Token::Number) || at(p, Token::Word) ||
        at(p, Token::QuotedName) || at(p, Token::Param))
      return e;
    return -1;
  }

  // Doubles every '"' in the name and quotes it, so the server keeps its spelling and case.
  static QString quotedName(const QString &n) {
    return u'"' % QString(n).replace(u'"', QStringLiteral("\"\"")) % u'"';
  }

  // The token becomes a quoted name: value holds the name and text its quoted form.
  void setName(qsizetype i, const QString &name) {
    m_t[i].kind = Token::QuotedName;
    m_t[i].value = name;
    m_t[i].text = quotedName(name);
  }

  // The server keeps 63 bytes of a name, cut at a character's end.
  void noteLongName(const QString &name) {
    const QByteArray utf8 = name.toUtf8();
    if (utf8.size() <= 63)
      return;
    qsizetype cut = 63;
    while (cut > 0 && (uchar(utf8[cut]) & 0xC0) == 0x80)
      --cut;
    m_longNames.insert(QString::fromUtf8(utf8.left(cut)), name);
  }

  // Every result column comes back under the name SQLite gives it: an alias as written, an
  // expression its text (the server would call it "count" or "?column?").
  void nameResultColumns() {
    const QList<qsizetype> sels = selectTokens();
    for (qsizetype n = sels.size() - 1; n >= 0; --n) {
      const Select s = selectAt(sels[n]);
      for (qsizetype k = s.items.size() - 1; k >= 0; --k) {
        auto [b, e] = s.items[k];
        if (const qsizetype a = aliasOf(b, e); a >= 0) {
          const QString name = nameOf(m_t[a]);
          // Aliases are kept by their upper case, so quoteNames can give a later reference the
          // alias's spelling.
          m_resultAliases.insert(name.toUpper(), name);
          setName(a, name);
          if (sels[n] == next(-1))
            noteLongName(name);
          continue;
        }
        if (isPlainItem(b, e))
          continue;
        const QString original = joined(b, e + 1);
        if (sels[n] == next(-1))
          noteLongName(original);
        m_t.insert(e + 1, Token{Token::Other, u" AS " % quotedName(original), {}});
      }
    }
  }

  // Catalog tables and columns in the catalog's spelling (the server folds unquoted names to
  // small letters), and result names as they were defined.
  void quoteNames() {
    for (qsizetype i = 0; i < m_t.size(); ++i) {
      if (!(at(i, Token::Word) || at(i, Token::QuotedName)))
        continue;
      const QString name = nameOf(m_t[i]);
      // a table's columns follow it in INSERT INTO t(...) and CREATE INDEX ... ON t(...)
      const bool tableBeforeColumns =
          (atKw(prev(i), u"INTO") || (atKw(prev(i), u"ON") && createsIndex())) && m_cat.table(name);
      // A word followed by '(' is taken for a function and skipped, except for the table in INSERT
      // INTO t(...) or CREATE INDEX ... ON t(...).
      if (at(i, Token::Word) && at(next(i), Token::LParen) && !tableBeforeColumns)
        continue; // a function
      if (at(prev(i), Token::Dot)) {
        if (const ColumnDef *c = columnAt(i))
          setName(i, c->name);
        else if (auto it = m_resultAliases.constFind(name.toUpper()); it != m_resultAliases.constEnd())
          setName(i, *it);
        continue;
      }
      if (at(next(i), Token::Dot)) {
        if (!m_aliasNames.contains(name.toUpper()))
          if (const TableDef *td = m_cat.table(name))
            setName(i, td->name);
        continue;
      }
      // an alias right after its table names no column
      qsizetype p = prev(i);
      if (atKw(p, u"AS"))
        p = prev(p);
      const bool tableAlias = (at(p, Token::Word) || at(p, Token::QuotedName)) &&
                              m_cat.table(nameOf(m_t[p])) && !at(prev(p), Token::Dot);
      if (const TableDef *td = m_cat.table(name)) {
        setName(i, td->name);
      } else if (tableAlias) {
        continue;
      } else if (const ColumnDef *c = columnAt(i)) {
        setName(i, c->name);
      } else if (auto it = m_resultAliases.constFind(name.toUpper()); it != m_resultAliases.constEnd()) {
        setName(i, *it);
      }
    }
  }

  // "*" and "A.*" become the catalog's columns, so the hidden rowid never comes back; a sub-select
  // in FROM gets the alias the server requires.
  void expandStars() {
    const QList<qsizetype> sels = selectTokens();
    for (qsizetype n = sels.size() - 1; n >= 0; --n) {
      const Select s = selectAt(sels[n]);
      for (qsizetype k = s.items.size() - 1; k >= 0; --k) {
        auto [b, e] = s.items[k];
        if (!(at(e, Token::Op) && m_t[e].text == u"*"))
          continue;
        QStringList cols;
        if (b == e) {
          // With more than one source each column is qualified by its source's written name. A
          // source the catalog does not describe keeps "q.*", or "*" when it has no written name.
          const bool qualify = s.sources.size() > 1;
          for (const Source &src : s.sources) {
            const TableDef *td = src.table.isEmpty() ? nullptr : m_cat.table(src.table);
            const QString &q = src.written;
            if (!td) {
              cols << (q.isEmpty() ? QStringLiteral("*") : q % u".*");
              continue;
            }
            const QString prefix = qualify ? q % u'.' : QString();
            for (const ColumnDef &c : td->columns)
              cols << prefix % quotedName(c.name);
          }
          if (s.sources.isEmpty())
            continue;
        } else {
          const QString q = nameOf(m_t[b]);
          const TableDef *td = nullptr;
          for (const Source &src : s.sources)
            if (src.qualifier.compare(q, Qt::CaseInsensitive) == 0 && !src.table.isEmpty())
              td = m_cat.table(src.table);
          if (!td)
            continue;
          for (const ColumnDef &c : td->columns)
            cols << m_t[b].text % u'.' % quotedName(c.name);
        }
        replace(b, e, cols.join(u", "));
      }
    }
  }

  // Appends " AS zr_subN" after the ')' of each unaliased sub-select that follows FROM, JOIN or a
  // comma of a FROM list, numbering them 1, 2, ... in statement order. A sub-select elsewhere, as
  // in WHERE X IN (SELECT ...), is not touched.
  void aliasSubselects() {
    int n = 0;
    for (qsizetype i = 0; i < m_t.size(); ++i) {
      if (!(atKw(i, u"FROM") || atKw(i, u"JOIN") || at(i, Token::Comma)))
        continue;
      const qsizetype open = next(i);
      if (!at(open, Token::LParen) || !atKw(next(open), u"SELECT"))
        continue;
      if (at(i, Token::Comma)) {
        // only a comma between sources of a FROM
        bool inFrom = false;
        // Walks back from the comma, skipping whole parenthesised groups. Reaching FROM first
        // means a FROM list, while reaching '(' or SELECT first means a select list or an argument
        // list.
        for (qsizetype k = prev(i); k >= 0; k = prev(k)) {
          if (at(k, Token::RParen)) {
            int d = 0;
            for (; k >= 0; --k) {
              if (m_t[k].kind == Token::RParen)
                ++d;
              else if (m_t[k].kind == Token::LParen && --d == 0)
                break;
            }
            continue;
          }
          if (at(k, Token::LParen) || atKw(k, u"SELECT"))
            break;
          if (atKw(k, u"FROM")) {
            inFrom = true;
            break;
          }
        }
        if (!inFrom)
          continue;
      }
      const qsizetype close = matching(open);
      qsizetype a = next(close);
      if (atKw(a, u"AS"))
        continue;
      if ((at(a, Token::Word) && !isClauseWord(m_t[a])) || at(a, Token::QuotedName))
        continue;
      m_t[close].after += u" AS zr_sub" % QString::number(++n);
    }
  }

  // The end (inclusive) of the operand that starts at i: a literal, a parameter, a column, a
  // call or a parenthesis; -1 for anything longer.
  qsizetype operandForward(qsizetype i) const {
    if (at(i, Token::String) || at(i, Token::Number) || at(i, Token::Param))
      return i;
    if (at(i, Token::LParen))
      return matching(i);
    if (at(i, Token::Word) && at(next(i), Token::LParen))
      return matching(next(i));
    if (at(i, Token::Word) || at(i, Token::QuotedName)) {
      const qsizetype d = next(i);
      if (at(d, Token::Dot) && (at(next(d), Token::Word) || at(next(d), Token::QuotedName)))
        return next(d);
      return i;
    }
    return -1;
  }

  // Counts the ')' at close itself, so it returns the '(' that matches it, or -1 when there is
  // none.
  qsizetype matchingBack(qsizetype close) const {
    int depth = 0;
    for (qsizetype i = close; i >= 0; --i) {
      if (m_t[i].kind == Token::RParen)
        ++depth;
      else if (m_t[i].kind == Token::LParen && --depth == 0)
        return i;
    }
    return -1;
  }

  // The start of the operand that ends at i, as operandForward.
  qsizetype operandBackward(qsizetype i) const {
    if (at(i, Token::String) || at(i, Token::Number) || at(i, Token::Param))
      return i;
    if (at(i, Token::RParen)) {
      const qsizetype open = matchingBack(i);
      if (open < 0)
        return -1;
      const qsizetype f = prev(open);
      // A word before the '(' is taken as a function name, and the operand starts there. After
      // AND, OR, NOT, IN, EXISTS or a clause word the operand is the parenthesis alone.
      if (at(f, Token::Word) && !isClauseWord(m_t[f]) && !atKw(f, u"AND") && !atKw(f, u"OR") &&
          !atKw(f, u"NOT") && !atKw(f, u"IN") && !atKw(f, u"EXISTS"))
        return f;
      return open;
    }
    if (at(i, Token::Word) || at(i, Token::QuotedName)) {
      const qsizetype d = prev(i);
      if (at(d, Token::Dot) && (at(prev(d), Token::Word) || at(prev(d), Token::QuotedName)))
        return prev(d);
      return i;
    }
    return -1;
  }

  // Text that must compare as GBK: a text column, or a piece of text cut by SUBSTRING.
  bool isTextOperand(qsizetype s, qsizetype e) const {
    if (s < 0 || e < 0)
      return false;
    if (at(s, Token::Word) && (kw(m_t[s], u"SUBSTRING") || kw(m_t[s], u"zr_substring")) &&
        at(next(s), Token::LParen))
      return matching(next(s)) == e;
    if (at(e, Token::Word) || at(e, Token::QuotedName)) {
      qsizetype st = -1;
      const ColumnDef *c = columnAt(e, &st);
      return c && st == s && c->kind == ColumnKind::Text;
    }
    return false;
  }

  // Adds text only to the first token's before and the last one's after, so no token index
  // changes.
  void wrap(qsizetype s, qsizetype e, const QString &fn) {
    m_t[s].before = fn % u'(' % m_t[s].before;
    m_t[e].after += u')';
  }

  // <, >, <=, >=, BETWEEN and MIN/MAX on text compare GBK bytes.
  void orderTextAsGbk() {
    for (qsizetype i = 0; i < m_t.size(); ++i) {
      const Token &t = m_t[i];
      if (t.kind == Token::Op && (t.text == u"<" || t.text == u">" || t.text == u"<=" || t.text == u">=")) {
        const qsizetype le = prev(i), ls = operandBackward(le);
        const qsizetype rs = next(i), re = operandForward(rs);
        if (ls < 0 || re < 0 || !(isTextOperand(ls, le) || isTextOperand(rs, re)))
          continue;
        wrap(ls, le, QStringLiteral("zr.gbk"));
        wrap(rs, re, QStringLiteral("zr.gbk"));
      } else if (kw(t, u"BETWEEN")) {
        // For BETWEEN the left operand must be text, and then it and both bounds are wrapped. A
        // bound longer than one operand leaves the whole BETWEEN as written.
        qsizetype le = prev(i);
        if (atKw(le, u"NOT"))
          le = prev(le);
        const qsizetype ls = operandBackward(le);
        if (!isTextOperand(ls, le))
          continue;
        const qsizetype as = next(i), ae = operandForward(as);
        const qsizetype andTok = next(ae);
        if (ae < 0 || !atKw(andTok, u"AND"))
          continue;
        const qsizetype bs = next(andTok), be = operandForward(bs);
        if (be < 0)
          continue;
        wrap(ls, le, QStringLiteral("zr.gbk"));
        wrap(as, ae, QStringLiteral("zr.gbk"));
        wrap(bs, be, QStringLiteral("zr.gbk"));
      } else if ((kw(t, u"MIN") || kw(t, u"MAX")) && at(next(i), Token::LParen)) {
        const qsizetype open = next(i), close = matching(open);
        const qsizetype s = next(open), e = prev(close);
        if (isTextOperand(s, e))
          m_t[i].text = kw(t, u"MIN") ? QStringLiteral("zr.min") : QStringLiteral("zr.max");
      }
    }
  }

  // ORDER BY: text by GBK bytes, NULL first ascending and last descending as SQLite sorts it.
  void orderBy() {
    for (qsizetype i = 0; i < m_t.size(); ++i) {
      if (!(atKw(i, u"ORDER") && atKw(next(i), u"BY")))
        continue;
      // the SELECT this ORDER BY belongs to
      int depth = 0;
      qsizetype sel = -1;
      for (qsizetype k = i - 1; k >= 0; --k) {
        if (m_t[k].kind == Token::RParen)
          ++depth;
        else if (m_t[k].kind == Token::LParen) {
          if (--depth < 0)
            break;
        } else if (depth == 0 && kw(m_t[k], u"SELECT")) {
          sel = k;
          break;
        }
      }
      QList<std::pair<qsizetype, qsizetype>> terms;
      qsizetype start = next(next(i));
      depth = 0;
      qsizetype k = start;
      // The terms end at LIMIT, OFFSET, UNION, EXCEPT, INTERSECT, ';' or a ')' that closes the
      // sub-select.
      for (; k < m_t.size(); ++k) {
        const Token &t = m_t[k];
        if (t.kind == Token::LParen)
          ++depth;
        else if (t.kind == Token::RParen) {
          if (--depth < 0)
            break;
        } else if (depth == 0 && (t.kind == Token::Comma)) {
          terms.append({start, prev(k)});
          start = next(k);
        } else if (depth == 0 && (kw(t, u"LIMIT") || kw(t, u"OFFSET") || endsSelect(t)))
          break;
      }
      if (prev(k) >= start)
        terms.append({start, prev(k)});
      bool gbkTerm = false;
      for (auto [s, e] : terms) {
        qsizetype x = e;
        bool desc = false;
        if (atKw(x, u"DESC") || atKw(x, u"ASC")) {
          desc = atKw(x, u"DESC");
          x = prev(x);
        }
        // A term that already says NULLS FIRST or NULLS LAST is left entirely as written, and is
        // not ordered by GBK either.
        if (atKw(x, u"FIRST") || atKw(x, u"LAST"))
          continue; // NULLS already said
        if (x < s)
          continue;
        // a position or a result name (SQLite looks for one first) that stands for text
        qsizetype item = -1;
        Select sl;
        if (sel >= 0 && s == x && (at(s, Token::Number) || at(s, Token::Word) || at(s, Token::QuotedName))) {
          sl = selectAt(sel);
          if (at(s, Token::Number)) {
            // The position is 1-based. 0 or a position past the list fails the range test below
            // and is then handled like any other term, which a number never matches.
            item = m_t[s].text.toLongLong() - 1;
          } else {
            for (qsizetype n = 0; n < sl.items.size(); ++n) {
              const qsizetype a = aliasOf(sl.items[n].first, sl.items[n].second);
              if (a >= 0 && nameOf(m_t[a]).compare(nameOf(m_t[s]), Qt::CaseInsensitive) == 0)
                item = n;
            }
          }
        }
        if (item >= 0 && item < sl.items.size()) {
          auto [is, ie] = sl.items[item];
          const qsizetype a = aliasOf(is, ie);
          qsizetype ee = ie;
          if (a >= 0)
            ee = atKw(prev(a), u"AS") ? prev(prev(a)) : prev(a);
          // the server takes no result name inside an expression: the item itself is ordered. (A
          // sub-select's value has no collation on SQLite: it sorts by its bytes, here as well.)
          if (isTextOperand(is, ee)) {
            // Example: "ORDER BY 2 DESC", where item 2 is NAME AS N on a text column, becomes
            // "zr.gbk(NAME) DESC NULLS LAST".
            m_t[s].text = u"zr.gbk(" % joined(is, ee + 1) % u')';
            m_t[s].kind = Token::Other;
            gbkTerm = true;
          }
        } else if (isTextOperand(s, x)) {
          wrap(s, x, QStringLiteral("zr.gbk"));
          gbkTerm = true;
        }
        // SQLite puts NULL first when ascending. Stating NULLS for every term keeps that order on
        // the server.
        m_t[e].after += desc ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
      }
      // the server orders DISTINCT rows only by what they show: the same rows come from grouping
      if (gbkTerm && sel >= 0) {
        const Select sl = selectAt(sel);
        bool grouped = false;
        for (qsizetype n = sel; n < i; ++n)
          if (kw(m_t[n], u"GROUP"))
            grouped = true;
        // DISTINCT is dropped by clearing its text, and "GROUP BY 1, 2, ..., n" over all n items
        // is put before ORDER. This happens only when no GROUP word stands anywhere between the
        // SELECT and this ORDER.
        if (sl.distinct && !grouped) {
          QStringList cols;
          for (qsizetype n = 1; n <= sl.items.size(); ++n)
            cols << QString::number(n);
          m_t[next(sel)].text.clear(); // DISTINCT
          m_t[i].before = u"GROUP BY " % cols.join(u", ") % u' ' % m_t[i].before;
        }
      }
    }
  }

  // LIKE takes no escape character on SQLite; the server's default one is the backslash.
  void likeWithoutEscape() {
    for (qsizetype i = 0; i < m_t.size(); ++i) {
      if (!kw(m_t[i], u"LIKE"))
        continue;
      int depth = 0;
      qsizetype k = next(i);
      qsizetype last = k;
      for (; k < m_t.size(); ++k) {
        const Token &t = m_t[k];
        if (t.kind == Token::Space)
          continue;
        if (t.kind == Token::LParen)
          ++depth;
        else if (t.kind == Token::RParen) {
          if (--depth < 0)
            break;
        } else if (depth == 0 && (t.kind == Token::Comma || t.kind == Token::Semicolon || kw(t, u"AND") ||
                                  kw(t, u"OR") || kw(t, u"ESCAPE") || kw(t, u"THEN") || kw(t, u"ELSE") ||
                                  kw(t, u"END") || kw(t, u"WHEN") || isClauseWord(t) || endsSelect(t)))
          break;
        last = k;
      }
      if (atKw(k, u"ESCAPE"))
        continue;
      m_t[last].after += QStringLiteral(" ESCAPE ''");
    }
  }

  // '*' becomes ".*", '?' becomes '.', a "[...]" set is copied as a class, and regex characters
  // are escaped. The search for ']' starts two places on, so in "[]a]" the first ']' is a member.
  // A '[' without a close is matched literally.
  static QString globToRegex(QStringView glob) {
    QString re = QStringLiteral("^");
    for (qsizetype i = 0; i < glob.size(); ++i) {
      const QChar c = glob[i];
      if (c == u'*')
        re += u".*";
      else if (c == u'?')
        re += u'.';
      else if (c == u'[') {
        const qsizetype close = glob.indexOf(u']', i + 2);
        if (close < 0) {
          re += u"\\[";
          continue;
        }
        re += glob.mid(i, close - i + 1);
        i = close;
      } else if (QStringView(u"\\.^$|()+{}").contains(c)) {
        re += u'\\' % QString(c);
      } else {
        re += c;
      }
    }
    re += u'$';
    // The anchored form is shortened at a leading or trailing ".*". Example: "abc*" gives "^abc",
    // and "*x*" gives "x".
    if (re.startsWith(u"^.*"))
      re.remove(0, 3);
    if (re.endsWith(u".*$"))
      re.chop(3);
    return re;
  }

  void otherFunctions() {
    for (qsizetype i = 0; i < m_t.size(); ++i) {
      Token &t = m_t[i];
      // GLOB with a string pattern becomes the server's '~' with the pattern turned into a regex.
      // A GLOB against anything else is left as written.
      if (kw(t, u"GLOB") && at(next(i), Token::String)) {
        t.text = QStringLiteral("~");
        t.kind = Token::Op;
        setLiteral(next(i), globToRegex(m_t[next(i)].value));
      } else if (kw(t, u"IFNULL") && at(next(i), Token::LParen)) {
        t.text = QStringLiteral("COALESCE");
      } else if (kw(t, u"zr_substring") && at(next(i), Token::LParen)) {
        t.text = QStringLiteral("zr.substring");
      } else if (kw(t, u"AS") && at(next(i), Token::Word)) {
        Token &type = m_t[next(i)];
        if (kw(type, u"REAL"))
          type.text = QStringLiteral("double precision");
        else if (kw(type, u"BLOB"))
          type.text = QStringLiteral("bytea");
      }
    }
  }

  static QString pgType(ColumnKind k) {
    switch (k) {
    case ColumnKind::Text:
    case ColumnKind::Date: return QStringLiteral("text");
    case ColumnKind::Float: return QStringLiteral("double precision");
    case ColumnKind::Integer: return QStringLiteral("integer");
    case ColumnKind::Blob: return QStringLiteral("bytea");
    }
    return {};
  }

  // :NAME becomes $n, one number for each name, cast to the column it meets.
  void numberParameters() {
    for (qsizetype i = 0; i < m_t.size(); ++i) {
      Token &t = m_t[i];
      if (t.kind != Token::Param)
        continue;
      const QString name = t.text == u"?"            ? QString::number(m_positional.size() + 1)
                           : t.text.startsWith(u'?') ? t.text.mid(1)
                                                     : t.text.mid(1).toUpper();
      qsizetype n = m_positional.indexOf(name);
      if (n < 0 || t.text == u"?") {
        m_positional.append(name);
        n = m_positional.size() - 1;
      }
      t.text = u'$' % QString::number(n + 1);
      if (auto it = m_params.constFind(name); it != m_params.constEnd())
        t.text += u"::" % pgType(it->column.kind);
    }
  }

  // Appends " RETURNING rowid" to an INSERT INTO a catalog table that has no RETURNING anywhere.
  // It goes after the last token that is neither a space nor ';', so a closing ';' stays last.
  void returningRowid() {
    const qsizetype first = next(-1);
    if (!atKw(first, u"INSERT"))
      return;
    const qsizetype into = next(first);
    const qsizetype table = next(into);
    if (!atKw(into, u"INTO") || !(at(table, Token::Word) || at(table, Token::QuotedName)) ||
        !m_cat.table(nameOf(m_t[table])))
      return;
    qsizetype last = m_t.size() - 1;
    while (last >= 0 && (m_t[last].kind == Token::Space || m_t[last].kind == Token::Semicolon))
      --last;
    if (last < 0)
      return;
    for (qsizetype k = 0; k <= last; ++k)
      if (kw(m_t[k], u"RETURNING"))
        return;
    m_t[last].after += QStringLiteral(" RETURNING rowid");
    m_returningRowid = true;
  }

  // Result names are set first, while each select item is still written as given. The aliases are
  // collected before quoteNames, which must not rename a qualifier that is an alias.
  void postgres() {
    nameResultColumns();
    for (qsizetype i = 0; i < m_t.size(); ++i)
      if (at(i, Token::Word) || at(i, Token::QuotedName)) {
        const qsizetype p = prev(i);
        // A name after AS, or right after another name that is not a clause word, counts as an
        // alias unless the catalog knows it as a table.
        if (atKw(p, u"AS") || ((at(p, Token::Word) || at(p, Token::QuotedName)) && !isClauseWord(m_t[p])))
          if (!m_cat.table(nameOf(m_t[i])))
            m_aliasNames.insert(nameOf(m_t[i]).toUpper());
      }
    aliasSubselects();
    expandStars();
    quoteNames();
    orderTextAsGbk();
    orderBy();
    likeWithoutEscape();
    otherFunctions();
    returningRowid();
  }

  // Starts at the '(' itself. A statement whose parentheses do not balance throws "missing )".
  qsizetype matching(qsizetype open) const {
    int depth = 0;
    for (qsizetype i = open; i < m_t.size(); ++i) {
      if (m_t[i].kind == Token::LParen)
        ++depth;
      else if (m_t[i].kind == Token::RParen && --depth == 0)
        return i;
    }
    syntax(QStringLiteral("missing ) in statement"), m_sql);
  }

  // Tokens [from, to) with the text attached before and after each, trimmed at both ends.
  QString joined(qsizetype from, qsizetype to) const {
    QString s;
    for (qsizetype i = from; i < to; ++i)
      s += m_t[i].before % m_t[i].text % m_t[i].after;
    return s.trimmed();
  }

  // Replaces tokens [from, to] by one token holding text.
  void replace(qsizetype from, qsizetype to, const QString &text) {
    Token t{Token::Other, text, {}, m_t[from].before, m_t[to].after};
    m_t.remove(from, to - from + 1);
    m_t.insert(from, t);
  }

  // Rightmost first, so an inner call is rewritten before the call around it.
  void rewriteFunctions(qsizetype, qsizetype) {
    for (qsizetype i = m_t.size() - 1; i >= 0; --i) {
      if (m_t[i].kind != Token::Word)
        continue;
      const bool sub = kw(m_t[i], u"SUBSTRING");
      const bool ext = kw(m_t[i], u"EXTRACT");
      if (!sub && !ext)
        continue;
      const qsizetype open = next(i);
      if (!at(open, Token::LParen))
        continue;
      const qsizetype close = matching(open);
      // split at FROM and FOR of this level
      qsizetype from = -1, forPos = -1;
      int depth = 0;
      for (qsizetype k = open + 1; k < close; ++k) {
        if (m_t[k].kind == Token::LParen)
          ++depth;
        else if (m_t[k].kind == Token::RParen)
          --depth;
        else if (depth == 0 && kw(m_t[k], u"FROM") && from < 0)
          from = k;
        else if (depth == 0 && kw(m_t[k], u"FOR") && forPos < 0)
          forPos = k;
      }
      // A SUBSTRING without FROM is left as written. A prefix test is tried first, and otherwise
      // the call becomes zr.substring(...) on the server, or zr_substring(...) COLLATE GBK in
      // parentheses on SQLite.
      if (sub) {
        if (from < 0)
          continue; // SUBSTRING(x, a, b) is already SQLite's form
        if (tryPrefixRange(i, open, from, forPos, close))
          continue;
        // the dialect's SUBSTRING, and a piece of text sorts and compares as text does: by GBK
        // (on the server the comparisons around it say so)
        QString text = (m_pg ? QStringLiteral("zr.substring(") : QStringLiteral("(zr_substring(")) %
                       joined(open + 1, from) % u", " % joined(from + 1, forPos < 0 ? close : forPos);
        if (forPos >= 0)
          text += u", " % joined(forPos + 1, close);
        replace(i, close, m_pg ? QString(text + u')') : QString(text + u") COLLATE GBK)"));
      } else {
        if (from < 0)
          syntax(QStringLiteral("EXTRACT needs FROM"), m_sql);
        // Reads the year, month and day as the characters at positions 1 to 4, 6 to 7 and 9 to 10
        // of the text. Example: EXTRACT(MONTH FROM D) becomes CAST(substr(D, 6, 2) AS INTEGER).
        // Any other unit throws.
        const QString unit = joined(open + 1, from).toUpper();
        const QString arg = joined(from + 1, close);
        QString text;
        if (unit == u"YEAR")
          text = u"CAST(substr(" % arg % u", 1, 4) AS INTEGER)";
        else if (unit == u"MONTH")
          text = u"CAST(substr(" % arg % u", 6, 2) AS INTEGER)";
        else if (unit == u"DAY")
          text = u"CAST(substr(" % arg % u", 9, 2) AS INTEGER)";
        else
          syntax(u"EXTRACT of " % unit % u" is not supported", m_sql);
        replace(i, close, text);
      }
    }
  }

  // SUBSTRING(col FROM 1 FOR n) = 'lit' with lit n characters long selects the strings that
  // start with lit: in the column's GBK order those are exactly [lit, upper) where upper is lit
  // with its last character replaced by the next one, or lit followed by the largest code point
  // (no stored text holds U+10FFFF: GBK cannot encode it). SQLite walks that range on the index.
  bool tryPrefixRange(qsizetype i, qsizetype open, qsizetype from, qsizetype forPos, qsizetype close) {
    if (forPos < 0)
      return false;
    const qsizetype c1 = next(open);
    qsizetype colEnd = c1;
    if (at(next(c1), Token::Dot))
      colEnd = next(next(c1));
    if (next(colEnd) != from)
      return false;
    const ColumnDef *col = columnAt(colEnd);
    if (!col || col->kind != ColumnKind::Text)
      return false;
    const qsizetype one = next(from);
    if (!(at(one, Token::Number) && m_t[one].text == u"1" && next(one) == forPos))
      return false;
    const qsizetype n = next(forPos);
    if (!at(n, Token::Number) || next(n) != close)
      return false;
    const qsizetype eq = next(close);
    if (!(at(eq, Token::Op) && m_t[eq].text == u"="))
      return false;
    const qsizetype lit = next(eq);
    if (!at(lit, Token::String))
      return false;
    const QString value = m_t[lit].value;
    bool ok = false;
    const int len = m_t[n].text.toInt(&ok);
    if (!ok || len <= 0 || value.isEmpty() || value.toUcs4().size() != len)
      return false;
    // the operators around must not bind tighter than the comparison
    const qsizetype before = prev(i);
    if (!(before < 0 || at(before, Token::LParen) || atKw(before, u"WHERE") || atKw(before, u"AND") ||
          atKw(before, u"OR") || atKw(before, u"NOT") || atKw(before, u"ON") || atKw(before, u"HAVING")))
      return false;
    const qsizetype after = next(lit);
    if (!(after >= m_t.size() || at(after, Token::RParen) || at(after, Token::Semicolon) ||
          atKw(after, u"AND") || atKw(after, u"OR") || atKw(after, u"ORDER") || atKw(after, u"GROUP")))
      return false;
    const QString colText = joined(c1, colEnd + 1);
    if (m_pg) {
      // the same rows by the text's prefix, which the server finds on the column's index
      QString pattern;
      // '\', '%' and '_' are escaped with a backslash, so the LIKE pattern matches the literal's
      // characters exactly.
      for (QChar c : value) {
        if (c == u'\\' || c == u'%' || c == u'_')
          pattern += u'\\';
        pattern += c;
      }
      replace(i, lit, u'(' % colText % u" LIKE " % sqlQuote(QString(pattern + u'%')) % u" ESCAPE '\\')");
      return true;
    }
    // A last character in ASCII has its successor right after it in GBK order ('201' -> '202'),
    // the tightest bound; any other takes the largest code point after the prefix.
    const QChar lastChar = value.back();
    // Characters from 0x20 up to 0x7D take their successor; '~' and any non-ASCII last character
    // append U+10FFFF instead. Example on SQLite: SUBSTRING(NAME FROM 1 FOR 3) = '201' becomes
    // (NAME >= '201' AND NAME < '202').
    const QString upper =
        (lastChar.unicode() >= 0x20 && lastChar.unicode() < 0x7E)
            ? QString(value.left(value.size() - 1) + QChar(char16_t(lastChar.unicode() + 1)))
            : QString(value + QString::fromUcs4(U"\U0010FFFF", 1));
    replace(i, lit,
            u'(' % colText % u" >= " % sqlQuote(value) % u" AND " % colText % u" < " % sqlQuote(upper) %
                u')');
    return true;
  }
};

} // namespace

// Doubles each single quote and wraps the text in single quotes. Example: it's becomes 'it''s'.
QString sqlQuote(QStringView v) {
  QString s;
  s.reserve(v.size() + 2);
  s += u'\'';
  for (QChar c : v) {
    if (c == u'\'')
      s += u'\'';
    s += c;
  }
  s += u'\'';
  return s;
}

QList<Token> tokenize(QStringView sql) {
  QList<Token> out;
  const qsizetype n = sql.size();
  qsizetype i = 0;
  auto push = [&](Token::Kind k, qsizetype from, qsizetype to, QString value = {}) {
    out.append(Token{k, sql.mid(from, to - from).toString(), std::move(value)});
  };
  while (i < n) {
    const QChar c = sql[i];
    const qsizetype s = i;
    if (c.isSpace()) {
      while (i < n && sql[i].isSpace())
        ++i;
      push(Token::Space, s, i);
    } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
      while (i < n && sql[i] != u'\n')
        ++i;
      push(Token::Space, s, i);
    } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
      const qsizetype e = sql.indexOf(u"*/", i + 2);
      i = e < 0 ? n : e + 2;
      push(Token::Space, s, i);
    } else if (c == u'\'') {
      QString value;
      ++i;
      while (true) {
        if (i >= n)
          syntax(QStringLiteral("unterminated string literal"), sql);
        // A doubled quote inside a string is one quote in value. A string with no closing quote
        // throws.
        if (sql[i] == u'\'') {
          if (i + 1 < n && sql[i + 1] == u'\'') {
            value += u'\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += sql[i++];
      }
      push(Token::String, s, i, value);
    } else if (c == u'"' || c == u'[' || c == u'`') {
      // "...", [...] and `...` names all come out in double quotes. A doubled closer is an escaped
      // closer, except for ']', where the first ']' always ends the name.
      const QChar close = c == u'[' ? u']' : c;
      QString value;
      ++i;
      while (true) {
        if (i >= n)
          syntax(QStringLiteral("unterminated quoted name"), sql);
        if (sql[i] == close) {
          if (close != u']' && i + 1 < n && sql[i + 1] == close) {
            value += close;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += sql[i++];
      }
      // SQLite quotes names with double quotes only
      out.append(Token{Token::QuotedName,
                       u'"' % QString(value).replace(QStringLiteral("\""), QStringLiteral("\"\"")) % u'"',
                       value});
    } else if (c.isDigit() || (c == u'.' && i + 1 < n && sql[i + 1].isDigit())) {
      while (i < n && (sql[i].isDigit() || sql[i] == u'.'))
        ++i;
      // An exponent is taken only when digits follow the e and its optional sign. In "1e" the e
      // starts the next token.
      if (i < n && (sql[i] == u'e' || sql[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (sql[j] == u'+' || sql[j] == u'-'))
          ++j;
        if (j < n && sql[j].isDigit()) {
          i = j;
          while (i < n && sql[i].isDigit())
            ++i;
        }
      }
      push(Token::Number, s, i);
    } else if (c == u':' && i + 1 < n && isWordChar(sql[i + 1])) {
      ++i;
      while (i < n && isWordChar(sql[i]))
        ++i;
      push(Token::Param, s, i);
    } else if (c == u'?') {
      ++i;
      while (i < n && sql[i].isDigit())
        ++i;
      push(Token::Param, s, i);
    } else if (isWordChar(c)) {
      while (i < n && isWordChar(sql[i]))
        ++i;
      push(Token::Word, s, i);
    } else if (c == u'(') {
      push(Token::LParen, s, ++i);
    } else if (c == u')') {
      push(Token::RParen, s, ++i);
    } else if (c == u',') {
      push(Token::Comma, s, ++i);
    } else if (c == u'.') {
      push(Token::Dot, s, ++i);
    } else if (c == u';') {
      push(Token::Semicolon, s, ++i);
    } else {
      // These pairs are read as one operator, and any other character as a one-character Op.
      static const char16_t *two[] = {u"<=", u">=", u"<>", u"!=", u"==", u"||"};
      for (const char16_t *op : two)
        if (sql.mid(i, 2) == QStringView(op)) {
          i += 2;
          break;
        }
      if (i == s)
        ++i;
      push(Token::Op, s, i);
    }
  }
  return out;
}

namespace {

// ZR_STATEMENT_LOG names a file that collects every distinct statement translated, one a line,
// so that a run of the suites shows what the other back end must prepare.
void logStatement(QStringView sql) {
  // The path is read once, on the first call. The mutex guards the set of statements seen and the
  // append to the file, so concurrent translations write whole lines. A file that cannot be opened
  // is skipped without an error.
  static const QString path = qEnvironmentVariable("ZR_STATEMENT_LOG");
  if (path.isEmpty())
    return;
  static QMutex mutex;
  static QSet<QString> seen;
  const QMutexLocker lock(&mutex);
  const QString text = sql.toString();
  // Only the first occurrence of an exact text is written, so statements that differ only in
  // spacing are each written.
  if (seen.contains(text))
    return;
  seen.insert(text);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
    return;
  f.write(escapeStatementLine(text).toUtf8() + '\n');
}

} // namespace

// Backslash becomes "\\", newline "\n" and carriage return "\r", so a statement fits on one line
// of the log, and unescapeStatementLine reverses it.
QString escapeStatementLine(QStringView sql) {
  QString out;
  out.reserve(sql.size());
  for (QChar c : sql) {
    if (c == u'\\')
      out += u"\\\\";
    else if (c == u'\n')
      out += u"\\n";
    else if (c == u'\r')
      out += u"\\r";
    else
      out += c;
  }
  return out;
}

// A backslash followed by n or r gives a newline or a carriage return. Followed by any other
// character it gives that character, so "\\" gives '\'. A lone backslash at the end is kept.
QString unescapeStatementLine(QStringView line) {
  QString out;
  out.reserve(line.size());
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i] == u'\\' && i + 1 < line.size()) {
      const QChar n = line[++i];
      out += n == u'n' ? QChar(u'\n') : n == u'r' ? QChar(u'\r') : n;
    } else {
      out += line[i];
    }
  }
  return out;
}

// The statement is logged before it is translated, so a statement that fails to translate is
// logged too.
Translation translate(QStringView sql, const Catalog &catalog, Dialect dialect) {
  logStatement(sql);
  return Translator(sql, catalog, dialect).run();
}

} // namespace zr::sql
