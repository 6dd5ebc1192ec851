#pragma once
// Legacy .xls workbooks are read by FreeXL, a library we cannot trust with a hostile file (a
// fuzzer found it reading far outside its buffers). It runs in a worker process of its own, under
// limits of time, memory and output; the worker writes the sheet as a stream of frames that this
// side checks before anything of it is believed. A worker that fails costs that one file.
#include "platform/workbook/sheetreader.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdio>
#include <memory>

namespace zr::workbook {

// The worker's program name; it is looked for beside the running program, installed or built.
inline constexpr char16_t kXlsWorkerName[] = u"zrxlsread";
// The directory of the running program and the worker in it.
QString xlsWorkerPath();

// The stream the worker writes: "ZRXL1\n", a heading frame 'H' (row count, column count, the
// headings), one 'R' frame per row (one text per column), and 'E' at the end; or 'X' with the
// reason the file could not be read. Numbers are 32-bit little-endian, texts a byte length and
// UTF-8.
class XlsStreamWriter {
public:
  explicit XlsStreamWriter(std::FILE *out);
  void headings(quint32 rows, const QStringList &headings);
  void row(const QStringList &fields);
  void end();
  void failure(const QString &why);
  bool ok() const;

private:
  void u32(quint32 v);
  void text(const QString &s);
  std::FILE *m_out;
};

// A sheet from the worker's stream; the whole stream is checked when it is opened, so a sheet
// that opens reads to its end. Throws ReadError for a stream that is not well formed and for the
// failure the worker reported.
std::unique_ptr<SheetReader> sheetFromXlsStream(QByteArray stream);

// Runs the worker on the file within the limits and returns the sheet it wrote.
std::unique_ptr<SheetReader> openXlsInWorker(const QString &path, const ReadLimits &limits);

} // namespace zr::workbook
