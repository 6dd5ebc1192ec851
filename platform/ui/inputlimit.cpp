/*
 * Keeps a QLineEdit's text within a GBK byte width. The constructor follows the edit's text and
 * filters its events. eventFilter raises m_userInput only while a key, paste, input-method,
 * context-menu or middle-click event is being handled. validate uses that flag to choose between
 * refusing an over-wide text outright and cutting a user's insertion down to what fits, with the
 * warning posted to the event loop.
 */
#include "platform/ui/inputlimit.h"

#include "platform/os/gbk.h"
#include "platform/ui/common.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QLineEdit>

namespace zr::ui {

GbkLimitValidator::GbkLimitValidator(int maxBytes, bool upperCase, QObject *parent)
    : QValidator(parent), m_maxBytes(maxBytes), m_upper(upperCase),
      m_edit(qobject_cast<QLineEdit *>(parent)) {
  if (m_edit) {
    m_shown = m_edit->text();
    // textChanged fires only after a change has been taken, so while validate runs m_shown still
    // holds the text from before the change.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &t) { m_shown = t; });
    m_edit->installEventFilter(this);
  }
}

bool GbkLimitValidator::eventFilter(QObject *watched, QEvent *event) {
  bool user = false;
  switch (event->type()) {
  case QEvent::KeyPress: {
    auto *k = static_cast<QKeyEvent *>(event);
    user = k->matches(QKeySequence::Paste) || !k->text().isEmpty();
    break;
  }
  case QEvent::InputMethod:
  case QEvent::ContextMenu: user = true; break;
  case QEvent::MouseButtonRelease:
    user = static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton;
    break;
  default: break;
  }
  if (user) {
    // the edit handles the event right after this filter; the flag ends with it
    m_userInput = true;
    // A queued call runs after the current event has been fully handled, so the flag covers every
    // validate call the edit makes while processing this event.
    QMetaObject::invokeMethod(
        this, [this] { m_userInput = false; }, Qt::QueuedConnection);
  }
  return QValidator::eventFilter(watched, event);
}

QString fittingStart(const QString &inserted, int room) {
  int used = 0;
  qsizetype n = 0;
  while (n < inserted.size()) {
    // A surrogate pair is measured and kept as one character; a high surrogate at the very end is
    // taken alone.
    const qsizetype step = inserted.at(n).isHighSurrogate() && n + 1 < inserted.size() ? 2 : 1;
    const int bytes = zr::gbk::byteLength(inserted.mid(n, step));
    // Stops at the first character that does not fit, even if a later narrower one would: with
    // room 2, "a中" keeps "a" (1 byte) and stops at 中 (2 more); with room 3, "中a" keeps both.
    if (used + bytes > room)
      break;
    used += bytes;
    n += step;
  }
  return inserted.left(n);
}

QValidator::State GbkLimitValidator::validate(QString &input, int &pos) const {
  if (m_upper)
    input = input.toUpper();
  if (zr::gbk::firstUnencodable(input) >= 0)
    return Invalid;
  if (zr::gbk::byteLength(input) <= m_maxBytes)
    return Acceptable;
  // A text set by the program, or a validator with no edit, is refused whole rather than cut.
  if (!m_edit || !m_userInput)
    return Invalid;
  // The part that came in with this change: what the text has beyond the shown text's common
  // start and end (a selection it replaced is gone from both).
  const QString before = m_upper ? m_shown.toUpper() : m_shown;
  qsizetype head = 0;
  while (head < before.size() && head < input.size() && before.at(head) == input.at(head))
    ++head;
  qsizetype tail = 0;
  // The tail is limited to what lies past head, so the two never overlap: "aa" becoming "aaa"
  // gives head 2, tail 0 and the one-character insertion "a".
  while (tail < before.size() - head && tail < input.size() - head &&
         before.at(before.size() - 1 - tail) == input.at(input.size() - 1 - tail))
    ++tail;
  const QString inserted = input.mid(head, input.size() - head - tail);
  if (inserted.size() < 2)
    return Invalid; // a key typed past the width
  const QString rest = input.left(head) + input.right(tail);
  // When the rest alone is already too wide, room is negative and fittingStart keeps nothing.
  const QString kept = fittingStart(inserted, m_maxBytes - zr::gbk::byteLength(rest));
  const QString cut = inserted.mid(kept.size());
  input = input.left(head) + kept + input.right(tail);
  pos = int(head + kept.size());
  // Said once the edit has taken the text, not from inside its change.
  const QString text = u"输入的文字超过了宽度(" % QString::number(m_maxBytes) %
                       u"个字节,一个汉字占两个字节),没有输入的部分是: " % cut;
  QMetaObject::invokeMethod(
      m_edit.data(), [w = m_edit, text] { ShowWarningFor(w ? w->window() : nullptr, text); },
      Qt::QueuedConnection);
  // Invalid only when nothing of the insertion fits and the cut text equals the old one; otherwise
  // the shortened input is accepted.
  return kept.isEmpty() && before == input ? Invalid : Acceptable;
}

void limitInput(QLineEdit *edit, int maxBytes, bool upperCase) {
  edit->setValidator(new GbkLimitValidator(maxBytes, upperCase, edit));
}

} // namespace zr::ui
