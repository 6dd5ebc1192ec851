// The .xls worker: reads the first worksheet of one legacy workbook with FreeXL and writes it to
// standard output as the stream the program checks (platform/workbook/xlsworker.h). It runs under
// the limits its caller sets, reads nothing but the file it is given and writes no file.
#include "platform/workbook/xlsdirect.h"
#include "platform/workbook/xlsworker.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
  zr::workbook::ReadLimits limits;
  const char *path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--max-fields") == 0 && i + 1 < argc) {
      limits.maxFields = std::strtoll(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--") == 0 && i + 1 < argc) {
      path = argv[++i];
    } else {
      path = argv[i];
    }
  }
  if (!path) {
    std::fputs("usage: zrxlsread [--max-fields N] [--] FILE\n", stderr);
    return 2;
  }
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  zr::workbook::XlsStreamWriter out(stdout);
  try {
    auto sheet = zr::workbook::openXlsDirect(QString::fromLocal8Bit(path), limits);
    out.headings(quint32(qMin<qint64>(sheet->rowCount(), UINT32_MAX)), sheet->headings());
    QStringList fields;
    while (sheet->next(fields))
      out.row(fields);
    out.end();
  } catch (const zr::workbook::ReadError &e) {
    out.failure(QString::fromUtf8(e.what()));
  }
  return out.ok() ? 0 : 1;
}
