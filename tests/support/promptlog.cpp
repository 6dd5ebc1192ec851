/*
 * Logs each message's text as one appended line and answers it from its buttons alone; a file
 * request gets an empty path, as if none was chosen.
 */
#include "tests/support/promptlog.h"

#include <QtCore/QFile>

namespace zr::test {

zr::ui::Answer LogPrompter::message(const zr::ui::MessageRequest &request) {
  QFile f(m_path);
  if (f.open(QIODevice::Append | QIODevice::Text))
    f.write(request.text.toUtf8() + '\n');
  switch (request.buttons) {
  case zr::ui::Buttons::Ok: return zr::ui::Answer::Ok;
  // An Ok/Cancel question is always declined.
  case zr::ui::Buttons::OkCancel: return zr::ui::Answer::Cancel;
  default: return zr::ui::Answer::No;
  }
}

QString LogPrompter::file(const zr::ui::FileRequest &) {
  return {};
}

} // namespace zr::test
