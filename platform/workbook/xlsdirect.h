#pragma once
// The .xls reader that runs FreeXL in the calling process. Only the worker program calls it: the
// program itself reads .xls through the worker (xlsworker.h).
#include "platform/workbook/sheetreader.h"

namespace zr::workbook {

std::unique_ptr<SheetReader> openXlsDirect(const QString &path, const ReadLimits &limits);

} // namespace zr::workbook
