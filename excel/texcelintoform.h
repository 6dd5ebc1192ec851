#pragma once
// What both workbook import windows share: the file chooser and the reader behind it, a look at
// the first rows of the sheet, the progress bar, "开始导入" and "关闭". The row import itself is
// the importer's; the window adds the questions, the progress and the list of failed rows.
#include "excel/tselectexcelfieldform.h"

#include <QtWidgets/QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QVBoxLayout;

namespace zr::controls {
class TZRComboEdit;
}

namespace zr::excel {

class TExcelIntoForm : public QDialog {
  Q_OBJECT
public:
  zr::controls::TZRComboEdit *ZRComboEdit1;
  QStackedWidget *GridPages;
  QTableWidget *DBGrid1;    // the first rows of the open sheet
  QTableWidget *DBGridShow; // the empty placeholder while no workbook is open
  QProgressBar *ProgressBar1;
  QPushButton *Button_ok, *Button_Close;
  QLabel *Label1;

  void ZRComboEdit1ButtonClick();
  // Opens a workbook as the chooser does after the file dialog.
  void OpenWorkbook(const QString &path);
  void Button_okClick();

  bool SheetOpen() const { return m_open; }
  qint64 SheetRowCount() const { return m_rowCount; }
  const QStringList &Headings() const { return m_headings; }
  // What the last import did (for the window's opener and tests).
  const Outcome &LastOutcome() const { return m_outcome; }

  // Rows of the sheet shown in the grid; the import reads them all.
  static constexpr int kPreviewRows = 500;

protected:
  TExcelIntoForm(QWidget *parent, Target target);
  QVBoxLayout *m_top; // the variant's own rows go here, above the file chooser

  // The variant's own start check after the shared ones; false stops.
  virtual bool checkTarget() { return true; }
  // Mapping key and the dialog that sets it up.
  virtual QString mappingKey() const = 0;
  virtual QDialog *mappingDialog(const QList<ArchiveColumn> &columns) = 0;
  virtual QList<ArchiveColumn> columns() const = 0;
  // The question before the rows are written; false leaves everything as it was.
  virtual bool confirm() = 0;
  virtual Outcome run(zr::workbook::SheetReader &sheet, const Mapping &m, const Options &o) = 0;
  // After the import, before the window closes.
  virtual void imported() {}

private:
  void showGrid(bool sheet);
  void report();
  Target m_target;
  QString m_path;
  QStringList m_headings;
  qint64 m_rowCount = 0;
  bool m_open = false;
  Outcome m_outcome;
};

} // namespace zr::excel
