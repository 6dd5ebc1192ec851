#pragma once
// "EXCEL导入字段设置窗口": which worksheet column feeds which archive column. The pairs are
// remembered per mapping key, so the next workbook of the same shape imports without asking.
#include "excel/importer.h"

#include <QtWidgets/QDialog>

class QLabel;
class QPushButton;
class QToolButton;

namespace zr::controls {
class TZRComboBox;
class TZRListBox;
} // namespace zr::controls

namespace zr::excel {

// An archive column the dialog offers: the caption the user sees and the column it names.
struct ArchiveColumn {
  QString displayName;
  QString column;
};

class TSelectExcelFieldForm : public QDialog {
  Q_OBJECT
public:
  // columns: the layout's columns; headings: the worksheet's; key: where the pairs are kept.
  TSelectExcelFieldForm(QWidget *parent, const QList<ArchiveColumn> &columns, const QStringList &headings,
                        const QString &key);

  zr::controls::TZRComboBox *ZRComboBox1, *ZRComboBox2;
  zr::controls::TZRListBox *ZRListBox1, *ZRListBox2;
  QToolButton *Button_Right1, *SpeedButton1;
  QPushButton *Button_ok, *Button_Close;
  QLabel *Label1, *Label2, *Label3, *Label4;

  void Button_Right1Click();
  void SpeedButton1Click();
  void Button_okClick();

  // The pairs as they stand in the two lists.
  Mapping mapping() const;

protected:
  TSelectExcelFieldForm(QWidget *parent, Target target, const QList<ArchiveColumn> &columns,
                        const QStringList &headings, const QString &key);

private:
  void build();
  void loadStored();
  Target m_target;
  QString m_key;
  QStringList m_displayNames, m_columns;
};

// The item variant: captions name the item level, its pairs live in the item mapping table.
class TSelectArchivesDetailExcelFieldForm : public TSelectExcelFieldForm {
  Q_OBJECT
public:
  TSelectArchivesDetailExcelFieldForm(QWidget *parent, const QList<ArchiveColumn> &columns,
                                      const QStringList &headings, const QString &key);
};

// The columns of a category's layout the dialog offers (the category name column left out).
QList<ArchiveColumn> MappableColumns(Target target, const QString &topCategory);

} // namespace zr::excel
