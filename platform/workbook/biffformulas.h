#pragma once
// FreeXL reports a formula cell of a legacy .xls as empty. The cached results that the writing
// program stored with each formula are read here from the workbook stream itself, so that a
// formula column imports the values the user saw.
#include <QtCore/QHash>
#include <QtCore/QString>

namespace zr::workbook {

// Cell (row << 16 | column, both from 0) -> the cached result as text, for every formula of the
// first worksheet. Throws ReadError when the stream cannot be walked or a formula's result
// cannot be read; the message names the cells.
QHash<quint64, QString> xlsFormulaResults(const QString &path);

inline quint64 cellKey(quint32 row, quint32 col) {
  return quint64(row) << 16 | col;
}

} // namespace zr::workbook
