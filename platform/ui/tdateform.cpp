/*
 * A modal date picker. TDateForm wraps a QCalendarWidget whose navigation bar is hidden and
 * replaced by year and month buttons and a label showing the selected date; every move of the date
 * goes through setDate, which keeps the selection, the visible month and the label together.
 * PickDate loads a text or a fallback into the form, runs it modal, and returns the chosen date as
 * 'yyyy-MM-dd', or empty when the form is closed.
 */
#include "platform/ui/tdateform.h"

#include "platform/ui/modal.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::ui {

TDateForm::TDateForm(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DateForm"));
  setWindowTitle(QStringLiteral("日期选择窗口"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  auto *layout = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  auto button = [this](const char16_t *name, const char16_t *text, const char16_t *tip) {
    auto *b = new QPushButton(QString::fromUtf16(text), this);
    b->setObjectName(QString::fromUtf16(name));
    b->setToolTip(QString::fromUtf16(tip));
    b->setAutoDefault(false);
    // With no focus, the arrow keys stay with the calendar, and with autoDefault off, Enter never
    // presses these buttons.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
  };
  SpeedButton1 = button(u"SpeedButton1", u"<<", u"上一年");
  PrevMonthBtn = button(u"PrevMonthBtn", u"<", u"上一月");
  TitleLabel = new QLabel(this);
  TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
  TitleLabel->setAlignment(Qt::AlignCenter);
  NextMonthBtn = button(u"NextMonthBtn", u">", u"下一月");
  SpeedButton2 = button(u"SpeedButton2", u">>", u"下一年");
  top->addWidget(SpeedButton1);
  top->addWidget(PrevMonthBtn);
  top->addWidget(TitleLabel, 1);
  top->addWidget(NextMonthBtn);
  top->addWidget(SpeedButton2);
  layout->addLayout(top);
  Calendar = new QCalendarWidget(this);
  Calendar->setObjectName(QStringLiteral("Calendar"));
  Calendar->setFirstDayOfWeek(Qt::Sunday);
  Calendar->setNavigationBarVisible(false);
  Calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  Calendar->setStyleSheet(QStringLiteral("QCalendarWidget QAbstractItemView { background: white; }"));
  layout->addWidget(Calendar);
  auto *buttons = new QHBoxLayout;
  button_ok = new QPushButton(QStringLiteral("确定[F3]"), this);
  button_ok->setObjectName(QStringLiteral("button_ok"));
  button_ok->setDefault(true);
  button_close = new QPushButton(QStringLiteral("关闭[F4]"), this);
  button_close->setObjectName(QStringLiteral("button_close"));
  buttons->addStretch();
  buttons->addWidget(button_ok);
  buttons->addWidget(button_close);
  layout->addLayout(buttons);

  connect(button_ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(button_close, &QPushButton::clicked, this, &QDialog::reject);
  // Activating a day, by double-click or Enter, does the same as pressing OK.
  connect(Calendar, &QCalendarWidget::activated, this, [this] { button_ok->click(); });
  connect(Calendar, &QCalendarWidget::selectionChanged, this, &TDateForm::showTitle);
  // addMonths clamps the day: 31 March minus a month is the last day of February.
  connect(PrevMonthBtn, &QPushButton::clicked, this, [this] { setDate(date().addMonths(-1)); });
  connect(NextMonthBtn, &QPushButton::clicked, this, [this] { setDate(date().addMonths(1)); });
  // addYears turns 29 February into 28 February in a common year.
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { setDate(date().addYears(-1)); });
  connect(SpeedButton2, &QPushButton::clicked, this, [this] { setDate(date().addYears(1)); });
  showTitle();
}

QDate TDateForm::date() const {
  return Calendar->selectedDate();
}

void TDateForm::setDate(const QDate &d) {
  // An invalid date, such as a text parseDate rejects, leaves the calendar where it was, which for
  // a new form is its own default selection.
  if (!d.isValid())
    return;
  Calendar->setSelectedDate(d);
  // The page is also set, so the month shown always holds the selected day.
  Calendar->setCurrentPage(d.year(), d.month());
  showTitle();
}

void TDateForm::UseFindCaptions() {
  button_ok->setText(QStringLiteral("确认[F3]"));
  button_close->setText(QStringLiteral("关闭[F12]"));
  // keyPressEvent reads this key, so the close shortcut follows the caption.
  m_closeKey = Qt::Key_F12;
}

void TDateForm::showTitle() {
  TitleLabel->setText(date().toString(QStringLiteral("yyyy-MM-dd")));
}

void TDateForm::showEvent(QShowEvent *e) {
  // The label is refreshed in case the date was set before the form was shown.
  showTitle();
  QDialog::showEvent(e);
}

void TDateForm::keyPressEvent(QKeyEvent *e) {
  // F3 always presses OK and the close key presses Close; any other key goes to QDialog, so Esc
  // still rejects.
  if (e->key() == Qt::Key_F3)
    button_ok->click();
  else if (e->key() == m_closeKey)
    button_close->click();
  else
    QDialog::keyPressEvent(e);
}

QDate parseDate(const QString &text) {
  const QString t = text.trimmed();
  // Single-digit parts are accepted, so "2024-5-6" and "2024/05/06" both parse; any other form
  // gives an invalid QDate.
  for (const QString &f : {QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d")}) {
    const QDate d = QDate::fromString(t, f);
    if (d.isValid())
      return d;
  }
  return {};
}

QString PickDate(const QString &current, const QString &fallback, bool forFind) {
  QString text = current;
  const qsizetype colon = text.indexOf(u':');
  if (colon >= 0)
    text = text.left(qMax<qsizetype>(0, colon - 2)).trimmed(); // "2010-01-02 12:30" -> the date
  TDateForm form;
  if (forFind)
    form.UseFindCaptions();
  // A non-empty current text that does not parse sets nothing, and the fallback is not tried.
  if (!text.isEmpty())
    form.setDate(parseDate(text));
  else
    form.setDate(parseDate(fallback));
  form.raise();
  form.activateWindow();
  if (execModal(form) != QDialog::Accepted)
    return {};
  return form.date().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace zr::ui
