/*
 * Wraps every event delivery in a try block: an escaping exception goes to the exception handler
 * with the receiver, and the event then counts as not handled.
 */
#include "app/zrapplication.h"

#include "db/exceptionhandler.h"
#include "platform/os/version.h"
#include "platform/ui/locale.h"

namespace zr::app {

TZRApplication::TZRApplication(int &argc, char **argv) : QApplication(argc, argv) {
  setApplicationVersion(zr::os::programVersion());
  zr::ui::UseChineseLocale(*this);
}

bool TZRApplication::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    zr::db::HandleException(receiver, std::current_exception());
    return false;
  }
}

} // namespace zr::app
