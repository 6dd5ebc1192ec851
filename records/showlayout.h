#pragma once
// Where the read-only display of a volume puts its editors and captions: the volume editor's
// slot grid and widening, then the display's own closing-up of empty rows.
#include "catalogue/fieldlayout.h"

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <array>

namespace zr::records {

struct ShownEditor {
  QString field;
  QString name; // ZRDBEdit41, ZRDBEdit_TEXT_FIELD3, ZRDBComboEdit_DATE_FIELD1 ...
  int slot = 0;
  QRect rect;
};

struct ShowLayout {
  // Captions of Label1..Label21 (index 0 unused); "未定义" marks an empty slot.
  std::array<QString, 22> captions;
  std::array<QRect, 22> labelRects;
  std::array<bool, 22> labelVisible{};
  QList<ShownEditor> editors;
  // The captions of the number and name columns, for the attachment lists.
  QString idCaption, nameCaption;
  const ShownEditor *editorOf(const QString &field) const;
};

ShowLayout ShowArchivesLayout(const zr::catalogue::Layout &layout);

} // namespace zr::records
