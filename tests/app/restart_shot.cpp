// Shows the main window restoring a backup and leaves the question that offers to start the
// program again on the screen (a real message box), so that it can be photographed. Every
// other question is answered as the user would. Not a test; end it when the picture is taken.
#include "app/mainwindow.h"
#include "app/tdm.h"
#include "db/globals.h"
#include "db/idsettings.h"
#include "maintenance/datamaintenance.h"
#include "platform/ui/prompter.h"
#include "tests/support/testenv.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

namespace {

class ShotPrompter final : public zr::ui::Prompter {
public:
  explicit ShotPrompter(QString file) : m_file(std::move(file)) {}
  zr::ui::Answer message(const zr::ui::MessageRequest &r) override {
    if (r.text.contains(u"重新启动程序"))
      return m_real.message(r);
    return r.buttons == zr::ui::Buttons::Ok ? zr::ui::Answer::Ok : zr::ui::Answer::Yes;
  }
  QString file(const zr::ui::FileRequest &) override { return m_file; }

private:
  QString m_file;
  zr::ui::QtPrompter m_real;
};

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(u"卓睿典藏库房管理系统"_qs);
  zr::test::TestEnv env;
  zr::sql::Database &db = env.installAndOpen();
  zr::db::WriteIdSetting(db, u"不自动数据备份"_qs, u"是"_qs);
  db.exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,USE_PASSWORD,SYS_USER,STOP_RIGHT) "
          u"VALUES('S','管理员','pw','是','有效')"_qs);
  db.exec(u"INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME) VALUES('1','某市档案馆')"_qs);
  zr::db::CurrentUserId = u"S"_qs;
  zr::db::CurrentUserName = u"管理员"_qs;
  zr::db::CurrentUserIsSystem = true;
  const QString file = env.root() + u"/某市档案馆典藏库房单机版2026-12-13 14.00备份文件.zrbak";
  zr::maintenance::TZRBackupFile engine;
  if (!zr::maintenance::backupDataDirectory(db, file, engine).isEmpty())
    return 1;
  zr::ui::setPrompter(std::make_unique<ShotPrompter>(file));
  zr::app::TDM dm;
  zr::app::TMainForm main(dm);
  main.Restarter = [] { QCoreApplication::quit(); };
  main.show();
  QTimer::singleShot(1500, &main, [&main] { main.N22->trigger(); });
  return app.exec();
}
