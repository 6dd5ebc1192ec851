#include "app/tdm.h"

#include "maintenance/datadirectory.h"

#include "app/programcleanup.h"

#include "catalogue/archivetypes.h"
#include "catalogue/valuelists.h"
#include "db/exceptionhandler.h"
#include "db/globals.h"
#include "db/installer.h"
#include "platform/os/settingsstore.h"
#include "platform/ui/common.h"
#include "users/accounts.h"

#include <QtCore/QDir>

namespace zr::app {

TDM::TDM() = default;

TDM::~TDM() {
  Session.reset();
  const QString name = QString::fromUtf16(zr::sql::kDatabaseName);
  if (zr::sql::Database::named(name) == &MainDatabase)
    zr::sql::Database::unregisterNamed(name);
}

void TDM::DataModuleCreate() {
  // A user's first start makes the data directory at the default place, as an installed
  // package creates none; what cannot be made there is said, and the program ends.
  zr::os::SettingsStore store;
  const auto made = zr::db::ensureDefaultDataDirectory(store, zr::catalogue::SeedDeliveredValueLists);
  if (!made.ok) {
    zr::ui::ShowWarning(made.message);
    zr::db::StartupFailed = true;
    return;
  }
  MainDatabase.close();
}

bool TDM::StartSession() {
  try {
    Session = zr::db::logon(MainDatabase, zr::db::CurrentUserId, zr::db::CurrentUserName,
                            zr::db::workstationName());
    return true;
  } catch (const zr::db::SessionRefused &r) {
    zr::ui::ShowWarning(r.message);
  } catch (...) {
    zr::db::HandleException(nullptr, std::current_exception());
  }
  return false;
}

void TDM::open() {
  // A restore or repair cut short is completed or undone before the directory is read.
  const QString dir =
      zr::sql::alias::directory(QString::fromUtf16(zr::sql::kAliasName), zr::os::SettingsStore());
  if (!dir.isEmpty())
    zr::maintenance::recoverDataDirectory(dir);
  MainDatabase.openAlias(QString::fromUtf16(zr::sql::kAliasName), zr::os::SettingsStore());
  zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), &MainDatabase);
  zr::db::DataDirectory = QDir::toNativeSeparators(MainDatabase.directory());
  zr::db::ProgramDirectory = programDirectoryOf(MainDatabase.directory());
  // Delivered templates nobody has changed follow the program's newer ones; a directory that
  // cannot take them keeps its own, which print as before.
  try {
    zr::catalogue::RefreshDeliveredTemplates(MainDatabase, MainDatabase.directory(),
                                             zr::db::defaultSeedDirectory());
  } catch (const std::exception &) {
  }
}

} // namespace zr::app
