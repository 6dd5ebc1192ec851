// libFuzzer target for the .xls path's own readers: the same bytes as a legacy workbook into the
// reader of formula results, and as a worker's output into the stream the program checks (the
// worker runs FreeXL on a hostile file, so its output is hostile too). Each must read or refuse
// with ReadError, never crash or hang. FreeXL itself runs only in the worker, under its limits.
#include "platform/workbook/biffformulas.h"
#include "platform/workbook/xlsworker.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const QString path =
      QDir::tempPath() + u"/zr_fuzz_xls_" + QString::number(qint64(::getpid())) + u".xls";
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return 0;
    f.write(reinterpret_cast<const char *>(data), qint64(size));
  }
  try {
    (void)zr::workbook::xlsFormulaResults(path);
  } catch (const zr::workbook::ReadError &) {
  }
  try {
    auto sheet =
        zr::workbook::sheetFromXlsStream(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    QStringList row;
    qint64 rows = 0;
    while (sheet->next(row)) {
      if (row.size() != sheet->headings().size())
        __builtin_trap(); // every row has one field per heading
      ++rows;
    }
    if (rows != sheet->rowCount())
      __builtin_trap(); // the count given out is the rows there are
  } catch (const zr::workbook::ReadError &) {
  }
  return 0;
}
