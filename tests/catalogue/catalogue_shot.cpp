// Shows the numbering window ("编号方式设置窗口") over a main window on a real display (run under
// Xvfb with a window manager) and reports, on standard output, where each of its radio buttons
// and check boxes lies on the screen and which mode is chosen after each click, so that clicks
// made on the display itself can be followed; saves a grab after each change. Not a test.
//   catalogue_shot OUTDIR [SECONDS]
#include "catalogue/tsetautoidform.h"
#include "db/globals.h"
#include "platform/sql/database.h"
#include "platform/ui/prompter.h"
#include "tests/support/testenv.h"

#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QRadioButton>
#include <cstdio>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"."_qs;
  const int seconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 20;
  zr::test::TestEnv env;
  zr::sql::Database &db = env.installAndOpen();
  zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), &db);
  zr::ui::ScriptedPrompterGuard prompts;
  QMainWindow main;
  main.setWindowTitle(u"典藏库房管理系统"_qs);
  main.resize(1000, 700);
  main.show();
  zr::catalogue::TSetAutoIDForm f(&main);
  int shot = 0;
  auto report = [&] {
    for (QAbstractButton *b : f.findChildren<QAbstractButton *>()) {
      const QPoint c = b->mapToGlobal(b->rect().center());
      std::printf("%s %d %d %d\n", qPrintable(b->objectName()), c.x(), c.y(), int(b->isChecked()));
    }
    std::printf("mode %d\n", f.itemIndex());
    std::fflush(stdout);
  };
  for (QRadioButton *r : f.RadioItems)
    QObject::connect(r, &QRadioButton::toggled, &f, [&, r](bool on) {
      if (!on)
        return;
      std::printf("chosen %s\n", qPrintable(r->objectName()));
      std::fflush(stdout);
      QTimer::singleShot(200, &f, [&] {
        QGuiApplication::primaryScreen()->grabWindow(0).save(out + u"/numbering-" + QString::number(++shot) +
                                                             u".png");
      });
    });
  QTimer::singleShot(1500, &f, report);
  QTimer::singleShot(seconds * 1000, &f, [&] {
    report();
    f.accept();
  });
  f.exec();
  return 0;
}
