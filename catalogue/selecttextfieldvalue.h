#pragma once
// The find dialogs' value pop-up of a generic text column: the values of the column's list that
// contain the typed text, read-only, in "数据选择窗口".
#include <QtCore/QString>
#include <functional>

class QWidget;

namespace zr::catalogue {

// text: the typed text in, the chosen value out; chosen is set to "0" when a value was chosen.
// Nothing found: "不能找到符合查找条件的" + caption. False when nothing was chosen (or the column
// has no list).
bool SelectTextFieldValue(QWidget *parent, const QString &column, const QString &caption,
                          const QString &owner, QString *text, QString *chosen = nullptr);

// The value pop-up a volume or item window gives its find dialog: for TEXT_FIELDn (or
// DETAIL_TEXT_FIELDn) the look-up above with the caption the layout gave the column and the
// owner the window names at the time of the click; other columns offer nothing.
std::function<bool(QString &display, QString &condition, QString &field)>
TextFieldValuePopup(QWidget *parent, std::function<QString()> owner);

} // namespace zr::catalogue
