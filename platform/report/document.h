#pragma once
// A laid-out report: the page count is known as soon as it exists; pages are drawn on demand,
// so the first page of a long report is ready without drawing the rest. The runtime makes it;
// the painter, the PDF writer and the preview only read it.
#include "platform/report/pages.h"

#include <memory>

namespace zr::report {

struct LaidOutReport;

// It reads its data sources while drawing: they must outlive it and keep their rows.
class Document {
public:
  Document();
  ~Document();
  Document(Document &&) noexcept;
  Document &operator=(Document &&) noexcept;
  int pageCount() const;
  Page page(int index) const; // 0-based
  // The sheet in mm, orientation applied; 0 for an empty document.
  double pageWidth() const;
  double pageHeight() const;

private:
  friend class TReportRunTime;
  std::unique_ptr<LaidOutReport> d;
};

} // namespace zr::report
