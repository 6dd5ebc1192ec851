#pragma once
// Input limits as users observe them: a width in GBK bytes (a Chinese character takes two),
// text GBK cannot encode refused as it is typed, optionally upper-case.
#include <QtCore/QPointer>
#include <QtGui/QValidator>

class QLineEdit;
class QComboBox;

namespace zr::ui {

class GbkLimitValidator : public QValidator {
  Q_OBJECT
public:
  // On a QLineEdit (the parent, or the edit given) a longer text put in at once (pasted, or an
  // input method's phrase) keeps what fits, and the user is told what was left out; a key typed
  // past the width is refused without a word, as it always was.
  GbkLimitValidator(int maxBytes, bool upperCase, QObject *parent = nullptr);
  State validate(QString &input, int &pos) const override;
  int maxBytes() const { return m_maxBytes; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  int m_maxBytes;
  bool m_upper;
  QPointer<QLineEdit> m_edit;
  QString m_shown;          // the edit's text before the change being validated
  bool m_userInput = false; // within a key, paste or input method event: a text set by the
                            // program (a record's value) is never cut
};

void limitInput(QLineEdit *edit, int maxBytes, bool upperCase = false);

// What a text that is too wide keeps of an insertion: the longest start of `inserted` that fits
// in `room` bytes (characters are never split).
QString fittingStart(const QString &inserted, int room);

} // namespace zr::ui
