#pragma once
// Rules of the volume editor without widgets: the numbering scope a volume's category gives
// the duplicate checks and the archive-number counter.
#include "catalogue/numbering.h"
#include "framework/records.h"

namespace zr::records {

// Writes the scope of the numbering mode for a volume filed in categoryId: the number check and
// the repeat-warned text columns get it as their ExtraCondition, the check of the internal key
// none, and the ARCHIVE_ID counter gets it as its Condition. In mode 3 nothing is touched. When
// the mode needs a category and has none, nothing is changed and the refusal is returned
// ("错误的档案类别"); otherwise an empty text.
// previousCategoryId is the category the volume was stored under when it is being edited: when
// the scope moves with the category, the scoped checks are made due even though the number kept
// its value (a kept number is otherwise never checked again, and would pass as a duplicate in the
// new category).
QString ApplyNumberingScope(zr::fw::TCheckDataArray &checks, zr::fw::TInsertDataArray &defaults, int mode,
                            const QString &categoryId, const QString &previousCategoryId = {});

} // namespace zr::records
