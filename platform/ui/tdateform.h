#pragma once
// The date picker every date input opens: a month grid with month and year steps and the
// chosen date shown above it as YYYY-MM-DD.
#include <QtCore/QDate>
#include <QtWidgets/QDialog>

class QCalendarWidget;
class QLabel;
class QPushButton;

namespace zr::ui {

class TDateForm : public QDialog {
  Q_OBJECT
public:
  explicit TDateForm(QWidget *parent = nullptr);
  QDate date() const;
  void setDate(const QDate &d);
  // The find dialogs' wording: "确认[F3]" and "关闭[F12]", F12 closing as their own windows do.
  void UseFindCaptions();

  QLabel *TitleLabel;
  QPushButton *PrevMonthBtn, *NextMonthBtn, *SpeedButton1, *SpeedButton2;
  QCalendarWidget *Calendar;
  QPushButton *button_ok, *button_close;

protected:
  void keyPressEvent(QKeyEvent *e) override;
  void showEvent(QShowEvent *e) override;

private:
  void showTitle();
  int m_closeKey = Qt::Key_F4;
};

// Opens the picker on `current` (a time of day after the date is ignored; an invalid date
// leaves the calendar where it was) or, when current is empty, on `fallback`. The chosen date
// as YYYY-MM-DD, or empty when cancelled.
// forFind: the picker of a find dialog (TDateForm::UseFindCaptions).
QString PickDate(const QString &current, const QString &fallback, bool forFind = false);

// "2024-03-05" (or with "/") as a date; invalid when it is not one.
QDate parseDate(const QString &text);

} // namespace zr::ui
