#pragma once
// "档案资料从Excel文件导入临时中转库窗口": volumes of a workbook into the staging table under
// the chosen category.
#include "excel/texcelintoform.h"

namespace zr::excel {

class TSelectExcelIntoForm : public TExcelIntoForm {
  Q_OBJECT
public:
  // The category the staging window has selected.
  TSelectExcelIntoForm(QWidget *parent, const QString &categoryId, const QString &categoryName);

  zr::controls::TZRComboEdit *ZRComboEdit2;
  QLabel *Label2;
  QString CategoryId, CategoryName;

  void ZRComboEdit2ButtonClick();
  // Takes a category as the chooser's OK does.
  void SetCategory(const QString &id, const QString &name);

protected:
  bool checkTarget() override;
  QString mappingKey() const override;
  QDialog *mappingDialog(const QList<ArchiveColumn> &columns) override;
  QList<ArchiveColumn> columns() const override;
  bool confirm() override;
  Outcome run(zr::workbook::SheetReader &sheet, const Mapping &m, const Options &o) override;
};

} // namespace zr::excel
