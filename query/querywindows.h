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

// A list printed through the print selection window.
struct PrintRequest {
  QString title;
  zr::fw::TPrintFieldsArray printFields;
  QString templateOwner; // category + report kind letter
  bool masterDetail = false;
  QString masterRef, detailRef;
  QString reportName;
  QStringList excelHeader;
};
void PrintList(QWidget *owner, zr::data::Dataset *ds, const PrintRequest &request);

// Colours the rows of a loan grid by the state of each loan (overdue, out without due date).
void ColourLoanRows(zr::controls::TZRNDBGrid *grid, zr::data::Dataset *loans);

} // namespace zr::query
