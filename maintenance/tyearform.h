#pragma once
// "删除年份输入窗口": the year whose returned loans are deleted.
#include <QtWidgets/QDialog>

class QLineEdit;
class QPushButton;

namespace zr::maintenance {

class TYearForm : public QDialog {
  Q_OBJECT
public:
  explicit TYearForm(QWidget *parent = nullptr);
  QLineEdit *YearEdit;
  QPushButton *Button_ok, *Button_Close;
  // The year as a number once the dialog was confirmed.
  int year() const { return m_year; }

  void Button_okClick();

private:
  int m_year = 0;
};

} // namespace zr::maintenance
