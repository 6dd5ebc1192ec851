#pragma once
// ItemTitle + "从Excel文件导入窗口": items of a workbook into one volume, opened from the item list.
#include "excel/texcelintoform.h"

#include <QtCore/QPointer>

namespace zr::fw {
class TZRQuery;
}

namespace zr::excel {

class TSelectArchivesDetailExcelIntoForm : public TExcelIntoForm {
  Q_OBJECT
public:
  // query: the item list's rows, reopened after an import; volumeKey: the volume the items go
  // into; topCategoryId: whose item layout and mapping apply.
  TSelectArchivesDetailExcelIntoForm(QWidget *parent, zr::fw::TZRQuery *query, const QString &volumeKey,
                                     const QString &topCategoryId);

  QPointer<zr::fw::TZRQuery> Query;
  QString VolumeKey, TopCategoryId;

protected:
  bool checkTarget() override;
  QString mappingKey() const override;
  QDialog *mappingDialog(const QList<ArchiveColumn> &columns) override;
  QList<ArchiveColumn> columns() const override;
  bool confirm() override;
  Outcome run(zr::workbook::SheetReader &sheet, const Mapping &m, const Options &o) override;
  void imported() override;
};

} // namespace zr::excel
