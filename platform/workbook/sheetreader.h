#pragma once
// The first worksheet of a workbook (.xlsx or legacy .xls) as the import reads it: one heading per
// column, taken from the first row, then every further row as text fields, blank rows included.
#include "platform/os/numbertext.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <stdexcept>

namespace zr::workbook {

// A workbook that cannot be read. what() is a technical detail for logs and tests; users are shown
// openFailureMessage(path) instead.
class ReadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// "Excel文件:" + path + "\r\n" + "该文件打开过程发生错误,数据不能导入"
QString openFailureMessage(const QString &path);

// Limits that keep hostile files within bounded time and memory. A file beyond them is refused.
// An address-sanitized build's worker reserves terabytes of shadow memory as it starts, so there
// the worker's address space cannot be limited; its other limits hold.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kXlsMemoryLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kXlsMemoryLimited = false;
#else
inline constexpr bool kXlsMemoryLimited = true;
#endif
#else
inline constexpr bool kXlsMemoryLimited = true;
#endif

struct ReadLimits {
  qint64 maxPartBytes = 64ll << 20;          // workbook, relationships, styles
  qint64 maxSharedStringBytes = 512ll << 20; // inflated shared-strings part
  qint64 maxSharedStringChars = 128ll << 20; // characters of all shared strings, 12 more for each
  qint64 maxSheetBytes = 2ll << 30;          // inflated worksheet part, streamed
  qint64 maxFields = 64ll << 20;             // rows times columns the sheet may yield
  int maxEntries = 100000;                   // entries in the zip directory
  // The .xls worker process: its time, its address space and what it may write.
  int xlsSeconds = 120;
  qint64 xlsMemoryBytes = 2ll << 30;
  qint64 xlsOutputBytes = 512ll << 20;
  // The worker program; empty for the one beside the running program (tests run others).
  QString xlsWorker;
};

// The most characters a spreadsheet cell holds; a longer one marks a damaged or hostile file.
constexpr qsizetype kMaxCellChars = 32767;

class SheetReader {
public:
  virtual ~SheetReader() = default;

  // Opens the file and reads its headings; the format is told by the file's content, not its name.
  // Throws ReadError for anything that cannot be read, including files beyond the limits.
  static std::unique_ptr<SheetReader> open(const QString &path, const ReadLimits &limits = {});

  // One per column, left to right; an empty heading reads "F" + its 1-based column number.
  const QStringList &headings() const { return m_headings; }
  // Rows below the heading row, up to the last one that holds a value or a format.
  qint64 rowCount() const { return m_rowCount; }

  // The next row, one field per heading; false after the last. Throws ReadError when the file
  // turns out damaged on the way.
  virtual bool next(QStringList &fields) = 0;

protected:
  QStringList m_headings;
  qint64 m_rowCount = 0;
};

// Shortest decimal text of a number: 4567.5, 3, 0.1, never an exponent (the system's one
// number formatter).
using zr::os::shortestNumber;
// A spreadsheet date serial (days since 1899-12-30, or since 1904-01-01) as YYYY-MM-DD, or
// YYYY-MM-DD hh:mm:ss when it has a time of day; empty when it is no date a calendar holds.
QString serialDateText(double serial, bool date1904 = false);
// Whether a number format code shows a date or a time.
bool isDateFormatCode(QStringView code);
// Whether a built-in number format id is a date or time format.
bool isBuiltinDateFormat(int id);
// "B" -> 2, "AB" -> 28; 0 when the text does not start with a column reference.
int columnNumber(QStringView ref);

} // namespace zr::workbook
