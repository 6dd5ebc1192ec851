#pragma once
// What the query and loan windows share beside their base form: opening a window of another
// subsystem by name, printing a list, and the loan colours of a grid.
#include "framework/forms/linkedwindows.h"
#include "framework/records.h"

class QWidget;

namespace zr::controls {
class TZRNDBGrid;
}
namespace zr::data {
class Dataset;
}

namespace zr::query {

// Opens a registered window; tells the user when none is installed. False when none was shown.
bool OpenLinked(const QString &name, const zr::fw::TLinkedWindowArgs &args);

// A list printed through the print selection window: its title, print fields, the template
// kind (category + report letter), the data references of a master-detail report, the Excel
// export (sheet name, columns, heading lines).
struct PrintRequest {
  QString title;
  zr::fw::TPrintFieldsArray printFields;
  QString templateOwner;
  bool masterDetail = false;
  QString masterRef, detailRef;
  zr::data::Dataset *master = nullptr;
  QString reportName;
  QList<std::pair<QString, QString>> excelColumns; // field, caption
  QList<std::pair<QString, QString>> excelTitles;  // value, caption
};
void PrintList(QWidget *owner, zr::data::Dataset *ds, const PrintRequest &request);

// Colours the rows of a loan grid by the state of each loan (overdue, out without due date).
void ColourLoanRows(zr::controls::TZRNDBGrid *grid, zr::data::Dataset *loans);

} // namespace zr::query
