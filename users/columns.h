#pragma once
// One entry of a window's column list, as the users' windows declare them.
#include "framework/records.h"

namespace zr::users {

inline zr::fw::TFieldsData column(const char16_t *field, const char16_t *caption, const char16_t *kind,
                                  bool required, const char16_t *find, bool visible,
                                  const char16_t *valueList = u"", int width = 0) {
  zr::fw::TFieldsData c;
  c.FieldName = QString::fromUtf16(field);
  c.Caption = QString::fromUtf16(caption);
  c.DataKind = QString::fromUtf16(kind);
  c.Required = required;
  c.FindKind = QString::fromUtf16(find);
  c.Visible = visible;
  c.ValueList = QString::fromUtf16(valueList);
  c.Width = width; // characters; 0 leaves it to the grid
  return c;
}

} // namespace zr::users
