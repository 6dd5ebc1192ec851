#pragma once
// What a grid asks of a dataset that keeps the window's column declarations (the record
// controller): the grid shows that list, hands the dataset its layout and totals refreshes, and
// reopens it through the dataset's own opening. A plain dataset shows the grid's own list.
#include "controls/columns.h"

#include <functional>

class QWidget;

namespace zr::controls {

class GridQuery {
public:
  virtual ~GridQuery() = default;

  virtual const TFieldsDataArray &gridColumns() const = 0;
  virtual void setGridColumns(const TFieldsDataArray &columns) = 0;
  // The grid showing the dataset: loadLayout reads its saved column layout before an opening,
  // refreshFooter brings its totals row up to date after a save or a cancel.
  virtual void attachGrid(QWidget *grid, std::function<void()> loadLayout,
                          std::function<void()> refreshFooter) = 0;
  // Whether the last save wrote the record (a cancelled insert leaves no row).
  virtual bool lastSaveWritten() const = 0;
  virtual bool reopen() = 0;
};

} // namespace zr::controls
