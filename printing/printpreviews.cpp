/*
 * Opens preview windows for the fixed lists. Each entry point builds its FixedList from the
 * application database and hands it to showFixedList. A failure goes to the system exception
 * handler and gives a null result.
 */
#include "printing/printpreviews.h"

#include "controls/find/findforms.h"
#include "db/exceptionhandler.h"
#include "framework/forms/linkedwindows.h"
#include "platform/sql/database.h"
#include "platform/ui/common.h"
#include "printing/fixedlists.h"
#include "printing/tprevform.h"

namespace zr::printing {

namespace {

QString database() {
  return QString::fromUtf16(zr::sql::kDatabaseName);
}

// Reads a list, showing a database failure as the system shows every other.
template <typename F> TPrevForm *previewOf(QWidget *owner, F read) {
  try {
    // read() runs inside the try, so statement errors while building the list also reach the
    // handler.
    return showFixedList(owner, read());
  } catch (...) {
    zr::db::HandleException(owner, std::current_exception());
    return nullptr;
  }
}

} // namespace

TPrevForm *showFixedList(QWidget *owner, FixedList list) {
  auto *f = new TPrevForm(owner);
  // Released from the FixedList, whose unique_ptr would otherwise delete the rows when list leaves
  // scope on return, while the window still reads them.
  auto *rows = list.rows.release();
  // The window's rows live as long as the window.
  QObject::connect(f, &QObject::destroyed, [rows] { delete rows; });
  f->setReport(list.report, rows, list.name, list.organisation);
  f->ExcelColumns = list.excelColumns;
  f->setExcelEnabled(true);
  f->show();
  return f;
}

TPrevForm *PreviewUserList(QWidget *owner, const QString &statement) {
  return previewOf(owner, [&] { return userList(database(), statement); });
}

TPrevForm *PreviewCompanyList(QWidget *owner) {
  return previewOf(owner, [&] { return companyList(database()); });
}

TPrevForm *PreviewCategoryList(QWidget *owner, const QString &categoryId, bool numbered) {
  try {
    FixedList list = categoryList(database(), categoryId, numbered);
    // Checked before showFixedList, so no window is created for an empty list.
    if (list.rows->rowCount() == 0) {
      zr::ui::ShowWarning(QStringLiteral("没有数据"));
      return nullptr;
    }
    return showFixedList(owner, std::move(list));
  } catch (...) {
    zr::db::HandleException(owner, std::current_exception());
    return nullptr;
  }
}

TPrevForm *PrintCategoryList(QWidget *owner, const QString &categoryId) {
  const int choice = zr::ctl::OperationChooser(owner, QStringLiteral("打印选择窗口"),
                                               QStringLiteral("不打印序号"), QStringLiteral("打印序号"));
  // The chooser gives 0 when closed and 2 for 打印序号; any other value prints without numbers.
  if (choice == 0)
    return nullptr;
  return PreviewCategoryList(owner, categoryId, choice == 2);
}

void OpenPrintCategoryList(const zr::fw::TLinkedWindowArgs &args) {
  PrintCategoryList(args.owner, args.extra.value(QStringLiteral("categoryId")).toString());
}

} // namespace zr::printing
