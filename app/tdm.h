#pragma once
// The data module: the one connection of the program, known to every query by the name
// ZRRecordFolioDataBase over the alias ZRRecordFolioLink.
#include "db/sessions.h"
#include "platform/sql/database.h"

#include <memory>

namespace zr::app {

class TDM {
public:
  TDM();
  ~TDM();
  TDM(const TDM &) = delete;
  TDM &operator=(const TDM &) = delete;

  // Looks the alias up; without one, names (or first makes) the default data directory. What
  // cannot be made is reported and sets StartupFailed.
  void DataModuleCreate();
  // Opens the connection and registers its name; sets DataDirectory and ProgramDirectory.
  // Throws the engine's error when it cannot.
  void open();

  // Logs the run's user (zr::db::CurrentUserId, CurrentUserName) on through the connection, from
  // this workstation. False, after saying why, when the logon is refused.
  bool StartSession();

  zr::sql::Database MainDatabase;
  // The run's logon: declared after the connection, so it logs off before the connection closes.
  std::unique_ptr<zr::db::Session> Session;
};

} // namespace zr::app
