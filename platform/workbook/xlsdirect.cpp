#include "platform/workbook/xlsdirect.h"
#include "platform/workbook/biffformulas.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <freexl.h>

namespace zr::workbook {
namespace {

[[noreturn]] void fail(const QString &what) {
  throw ReadError(what.toStdString());
}

// Legacy .xls through FreeXL, which holds the sheet's cells itself; we read them row by row.
class XlsReader final : public SheetReader {
public:
  XlsReader(const QString &path, const ReadLimits &limits) {
    const int rc = freexl_open(QFile::encodeName(path).constData(), &m_handle);
    // The handle is owned from here on, whatever follows: a constructor that throws runs no
    // destructor, so the guard closes it.
    m_guard.reset(m_handle);
    // FreeXL can report success without a handle when a record fails to parse.
    if (rc != FREEXL_OK || !m_handle)
      fail(u"not a readable .xls file (FreeXL error " % QString::number(rc) % u")");
    if (freexl_select_active_worksheet(m_handle, 0) != FREEXL_OK)
      fail(QStringLiteral("the workbook holds no worksheet"));
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(m_handle, &rows, &cols) != FREEXL_OK)
      fail(QStringLiteral("worksheet without dimensions"));
    if (double(rows) * double(cols) > double(limits.maxFields))
      fail(QStringLiteral("worksheet beyond the import's limits"));
    m_rows = rows;
    m_cols = cols;
    m_formulas = xlsFormulaResults(path);
    m_rowCount = rows > 0 ? rows - 1 : 0;
    QStringList heads;
    if (rows > 0)
      readRow(0, heads);
    for (int i = 0; i < heads.size(); ++i)
      if (heads[i].isEmpty())
        heads[i] = u'F' % QString::number(i + 1);
    m_headings = heads;
  }
  bool next(QStringList &fields) override {
    if (m_next >= m_rows)
      return false;
    readRow(m_next++, fields);
    return true;
  }

private:
  void readRow(unsigned row, QStringList &fields) {
    fields.resize(m_cols);
    for (unsigned short c = 0; c < m_cols; ++c) {
      FreeXL_CellValue v;
      if (freexl_get_cell_value(m_handle, row, c, &v) != FREEXL_OK)
        fail(QStringLiteral("unreadable cell"));
      // FreeXL yields formula cells as empty; their cached results come from the stream.
      fields[c] = v.type == FREEXL_CELL_NULL ? m_formulas.value(cellKey(row, c)) : text(v);
    }
  }
  static QString text(const FreeXL_CellValue &v) {
    switch (v.type) {
    case FREEXL_CELL_INT: return QString::number(v.value.int_value);
    case FREEXL_CELL_DOUBLE: return shortestNumber(v.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE: return QString::fromUtf8(v.value.text_value);
    case FREEXL_CELL_DATETIME: {
      // Midnight reads as the date alone, as it does from .xlsx.
      QString s = QString::fromUtf8(v.value.text_value);
      if (s.endsWith(u" 00:00:00"))
        s.chop(9);
      return s;
    }
    case FREEXL_CELL_TIME: return u"1899-12-30 " % QString::fromUtf8(v.value.text_value);
    default: return {};
    }
  }

  struct Closer {
    void operator()(const void *h) const { freexl_close(h); }
  };
  const void *m_handle = nullptr;
  std::unique_ptr<const void, Closer> m_guard;
  QHash<quint64, QString> m_formulas;
  unsigned m_rows = 0;
  unsigned short m_cols = 0;
  unsigned m_next = 1;
};

} // namespace

std::unique_ptr<SheetReader> openXlsDirect(const QString &path, const ReadLimits &limits) {
  return std::make_unique<XlsReader>(path, limits);
}

} // namespace zr::workbook
