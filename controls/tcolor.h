#pragma once
#include <QtGui/QColor>

namespace zr::controls {

// A colour as the stored settings give it: 0x00BBGGRR.
inline QColor fromTColor(int bgr) {
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

} // namespace zr::controls
