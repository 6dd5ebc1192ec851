/*
 * Drives start-up from the screen check to a running main window, and can stop at any stage. run
 * checks the display, shows the splash, creates the data module and builds the main window. It
 * then shows logon when a system user exists, or enrolment when none does, and finally opens the
 * session. zr::db::StartupFailed is the shared failure flag: it is cleared before the data module
 * and checked after each stage that can set it. Any failure or cancel makes run return nullptr,
 * and runProgram then returns 0 without entering the message loop.
 */
#include "app/startup.h"

#include "app/mainwindow.h"
#include "app/tenrolform.h"
#include "app/tlogonform.h"
#include "app/tshowform.h"
#include "app/zrapplication.h"
#include "db/exceptionhandler.h"
#include "db/globals.h"
#include "db/queries.h"
#include "platform/os/screen.h"
#include "platform/os/version.h"
#include "platform/ui/common.h"
#include "platform/ui/locale.h"
#include "platform/ui/modal.h"

#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

namespace zr::app {

bool ScreenCheck(int screenWidth, zr::os::DisplayModes &modes) {
  // Nothing changes at 1024 pixels or wider, or when the display modes cannot be listed, so the
  // warning appears only when a change is possible.
  if (screenWidth >= 1024 || !modes.canEnumerate())
    return false;
  zr::ui::ShowWarning(
      QStringLiteral("系统需要1024 × 768的屏幕分辨率才能正常显示,系统要调整分辨率到1024 × "
                     "768，您以后在运行本软件前请将屏幕分辨率设定为：1024 × 768,此时屏幕会闪一下出现黑屏"));
  return modes.change({1024, 768, 24});
}

TStartup::TStartup(zr::os::DisplayModes &modes) : m_modes(modes) {}
TStartup::~TStartup() = default;

TMainForm *TStartup::run() {
  if (const QScreen *s = QGuiApplication::primaryScreen())
    ScreenCheck(s->geometry().width(), m_modes);
  {
    // The splash has its own scope, so it is destroyed before the data module starts work.
    TShowForm splash(splashMs);
    splash.showAndWait();
  }
  zr::db::StartupFailed = false;
  QApplication::setApplicationName(QStringLiteral("卓睿典藏库房管理系统"));
  QApplication::setApplicationVersion(zr::os::programVersion());
  dm.DataModuleCreate();
  if (zr::db::StartupFailed)
    return nullptr;
  main = std::make_unique<TMainForm>(dm);
  if (zr::db::StartupFailed)
    return nullptr;
  double systemUsers = 0;
  try {
    systemUsers = zr::db::QueryNumber(QString::fromUtf16(zr::sql::kDatabaseName),
                                      u"SELECT  Count(USE_ID) from SYS_USER_TABLE WHERE  SYS_USER ='是'"_qs);
  } catch (...) {
    // Without the count neither logon nor setup can be trusted: say why and end.
    zr::db::HandleException(nullptr, std::current_exception());
    zr::db::StartupFailed = true;
    return nullptr;
  }
  int result = QDialog::Rejected;
  // A count above zero means a system user exists, which leads to logon; zero means a first run,
  // which leads to enrolment.
  if (systemUsers > 0) {
    TLogonForm logon;
    result = zr::ui::execModal(logon);
  } else {
    TEnrolForm enrol;
    result = zr::ui::execModal(enrol);
  }
  if (result != QDialog::Accepted)
    return nullptr;
  // on from here to the end of the run; refused while maintenance holds the data alone
  if (!dm.StartSession())
    return nullptr;
  main->refreshCaption();
  return main.get();
}

int runProgram(int &argc, char **argv, const std::function<void()> &prepare) {
  zr::ui::PreferChineseDates();
  TZRApplication app(argc, argv);
  if (prepare)
    prepare();
  TStartup startup(zr::os::systemDisplayModes());
  TMainForm *w = startup.run();
  // A cancelled logon also returns 0, so it is not reported as an error exit.
  if (!w)
    return 0;
  w->show();
  return app.exec();
}

} // namespace zr::app
