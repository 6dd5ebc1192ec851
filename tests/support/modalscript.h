#pragma once
// What the user does in each modal window, in the order the windows come up: a test queues one
// step per window and installs run() as the modal handler. A window nobody expected is noted
// and closed.
#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>
#include <functional>

namespace zr::test {

using Step = std::function<int(QDialog &)>;

class Script {
public:
  QList<Step> steps;
  QStringList seen; // window titles, in order
  QStringList errors;
  int run(QDialog &d) {
    seen << d.windowTitle();
    if (steps.isEmpty()) {
      errors << u"unexpected window " + d.windowTitle();
      return QDialog::Rejected;
    }
    return steps.takeFirst()(d);
  }
};

} // namespace zr::test
