#pragma once
// One call per fixed list: reads its rows, lays the list out with its stored margins and shows
// the preview window over it, "导到Excel" included. Each returns the window shown (it frees itself
// when closed), or null when nothing was shown.
#include <QtCore/QString>

namespace zr::fw {
struct TLinkedWindowArgs;
}

class QWidget;

namespace zr::printing {

class TPrevForm;
struct FixedList;

// The users of the statement (all users by number when empty).
TPrevForm *PreviewUserList(QWidget *owner, const QString &statement = {});
// The organisation record.
TPrevForm *PreviewCompanyList(QWidget *owner);
// The category list from a category down, "打印序号" or not; "没有数据" when it has no line.
TPrevForm *PreviewCategoryList(QWidget *owner, const QString &categoryId, bool numbered);
// The category window's print button: asks "打印选择窗口" first; closing it prints nothing.
TPrevForm *PrintCategoryList(QWidget *owner, const QString &categoryId);
// The same as the linked window "PrintCategoryList" of the category window, which is built below
// printing: the category is extra["categoryId"].
void OpenPrintCategoryList(const zr::fw::TLinkedWindowArgs &args);

// Shows a list in a new preview window, which keeps the list's rows for its life.
TPrevForm *showFixedList(QWidget *owner, FixedList list);

} // namespace zr::printing
