#pragma once
// Page margins kept per report name in SYS_PRINT_TABLE, in millimetres. Each margin is its
// own: none is derived from another, and together they must leave room on the sheet.
#include <QtCore/QString>
#include <optional>

namespace zr::printing {

struct Margins {
  double top = 0, bottom = 0, left = 0, right = 0;
  bool operator==(const Margins &) const = default;
};

// Why four typed margins are refused, in the order a user meets the refusals, and which box
// (0 top, 1 bottom, 2 left, 3 right) takes the focus; no value when they are accepted.
struct MarginRefusal {
  QString message;
  int box = 0;
};
std::optional<MarginRefusal> checkMargins(const QString &top, const QString &bottom, const QString &left,
                                          const QString &right, double pageWidth, double pageHeight);
// Whether margins leave a printable area on a sheet of this size.
bool marginsFit(const Margins &m, double pageWidth, double pageHeight);

// The stored margins of a report, or none when it has no row. Errors pass on.
std::optional<Margins> loadMargins(const QString &database, const QString &reportName);
// Updates the report's row, or inserts it when there is none; false when the database refused.
bool saveMargins(const QString &database, const QString &reportName, const Margins &m);

} // namespace zr::printing
