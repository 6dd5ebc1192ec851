#pragma once
// The find dialogs' value pop-up of a generic text column: the values of the column's list that
// contain the typed text, read-only, in "数据选择窗口".
#include <QtCore/QString>

class QWidget;

namespace zr::catalogue {

// text: the typed text in, the chosen value out; chosen is set to "0" when a value was chosen.
// Nothing found: "不能找到符合查找条件的" + caption. False when nothing was chosen (or the column
// has no list).
bool SelectTextFieldValue(QWidget *parent, const QString &column, const QString &caption,
                          const QString &owner, QString *text, QString *chosen = nullptr);

} // namespace zr::catalogue
