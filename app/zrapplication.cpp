#include "app/zrapplication.h"

#include "db/exceptionhandler.h"
#include "platform/os/programinfo.h"

#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtCore/QTranslator>

namespace zr::app {

TZRApplication::TZRApplication(int &argc, char **argv) : QApplication(argc, argv) {
  setApplicationVersion(zr::os::programVersion());
  auto *qt = new QTranslator(this);
  // without the translations package the dialogs stay in English, which is all that is lost
  if (qt->load(QLocale(QLocale::Chinese, QLocale::China), u"qtbase"_qs, u"_"_qs,
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    installTranslator(qt);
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
