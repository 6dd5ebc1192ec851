#pragma once
// Turns a statement of the local dialect into SQLite's. It works on tokens, never on a pattern
// over the whole text: SUBSTRING(x FROM a FOR b) (the dialect's positions, sorting by GBK),
// EXTRACT(YEAR|MONTH|DAY FROM d), date literals of any form where they meet a date column, text
// literals compared with a text column as the column stores them (no trailing blanks), and the
// values written to columns (blank text becomes NULL, trailing blanks go, dates and numbers are
// checked). A category prefix SUBSTRING(col FROM 1 FOR n) = 'lit' becomes an index range on col.
#include "platform/sql/tabledef.h"

#include <QtCore/QHash>
#include <QtCore/QString>

namespace zr::sql {

struct Token {
  enum Kind {
    Space,
    Word,
    QuotedName,
    String,
    Number,
    Param,
    Op,
    LParen,
    RParen,
    Comma,
    Dot,
    Semicolon,
    Other
  };
  Kind kind;
  QString text; // as written; for String the unquoted value is in value
  QString value;
  // Text the translator writes around the token (a function wrapped around an operand).
  QString before;
  QString after;
};

// Splits a statement; throws EngineError on an unterminated string or name.
QList<Token> tokenize(QStringView sql);

// A named parameter and the column it meets: written into it, or compared with it.
struct ParamTarget {
  ColumnDef column;
  bool write = false;
};

// The server's dialect differs from SQLite's in names, parameters, text order and NULL order.
enum class Dialect { Sqlite, Postgres };

struct Translation {
  QString sql;
  QHash<QString, ParamTarget> params; // by upper-case name without ':'
  QStringList tables;                 // tables the statement names, as written in the catalog
  QStringList tableKeys;              // the same in upper case: the in-use count's keys
  bool readsRows = false;             // a SELECT
  // Postgres: the upper-case name of the parameter at $1, $2, ... (each name once).
  QStringList positional;
  // Postgres: an INSERT into a catalog table was given " RETURNING rowid".
  bool returningRowid = false;
  // Postgres: result names longer than the server keeps (63 bytes), by the cut name it returns.
  QHash<QString, QString> longResultNames;
};

// Throws ConversionError when a literal written to or compared with a date or number column is
// not one, EngineError on a malformed SUBSTRING or EXTRACT.
// With ZR_STATEMENT_LOG set, each distinct statement is appended to the file it names.
Translation translate(QStringView sql, const Catalog &catalog, Dialect dialect = Dialect::Sqlite);

// One statement as one line of the statement log: backslash, line feed and return escaped.
QString escapeStatementLine(QStringView sql);
QString unescapeStatementLine(QStringView line);

// A string literal of SQLite: single quotes, inner quotes doubled.
QString sqlQuote(QStringView value);

} // namespace zr::sql
