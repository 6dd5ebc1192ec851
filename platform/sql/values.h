#pragma once
// How a value becomes what its column stores: blank text is NULL, trailing blanks go, a date is
// 'YYYY-MM-DD' whatever form it came in, a number must be one.
#include "platform/os/numbertext.h"
#include "platform/sql/tabledef.h"

#include <QtCore/QVariant>
#include <optional>

namespace zr::sql {

// 'YYYY-MM-DD', 'YYYY/MM/DD', 'MM/DD/YYYY' (the dialect's literal), single-digit parts allowed,
// an optional time of day after a blank; nothing when it is not a real date.
std::optional<QString> parseDate(QStringView text);
// A date as people type it in an editor or an office's workbook: the forms above, and
// "2024年5月6日", "20240607", "2024.5.6"; 'YYYY-MM-DD', or nothing when it is not a real date.
std::optional<QString> readDate(QStringView text);
// Only the dialect's literal form 'MM/DD/YYYY' (with single-digit parts).
bool looksLikeDialectDate(QStringView text);

QString rtrimBlanks(QStringView text);

// A value as its column shows it: NULL and "" alike empty, a number in its shortest text (12, 12.0
// and "12" are one value). Rows read at different times are compared in it.
QString valueText(const QVariant &v);

// The value to store in a column; throws ConversionError for a date or number that is not one.
QVariant normaliseForColumn(const ColumnDef &column, const QVariant &value);

// The numeric text a numeric column takes from a literal, or nothing.
std::optional<QString> parseNumberText(QStringView text, bool integer);

// Shortest decimal text of a number: 4567.5, 3, 0.1 (the system's one number formatter).
using zr::os::shortestNumber;

} // namespace zr::sql
