// Shows one scene of the program's windows on a real display for a few seconds, so a screen grab
// (under a window manager) can check what a person sees. Not a test: nothing is asserted.
//   windows_shot order     the item query closes and the browser under it comes back in front
//   windows_shot picture   a scanned TIFF of three pages, zoomed in, on its second page
//   windows_shot dialogs   a question with its whole caption, a success, the about window and the
//                          find dialog's date picker, in Chinese
//   windows_shot folder    the folder chooser: Qt's own, wide, with "新建文件夹"
//   windows_shot lists     the delivered 保密等级 list and a pasted title cut to its width
#include "app/taboutform.h"
#include "app/tzrmain.h"
#include "catalogue/tselectvalueform.h"
#include "catalogue/valuelists.h"
#include "controls/zredits.h"
#include "db/globals.h"
#include "db/installer.h"
#include "framework/zrquery.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/common.h"
#include "platform/ui/locale.h"
#include "platform/ui/prompter.h"
#include "platform/ui/tdateform.h"
#include "records/tshowpictureform.h"
#include "tests/support/testenv.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMessageBox>
#include <unistd.h>

namespace {

// A grey TIFF of several pages, one strip a page.
QByteArray tiffOf(const QList<QImage> &pages) {
  QByteArray out("II*\0", 4);
  auto u16 = [&out](quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
  auto u32 = [&out](quint32 v) {
    for (int i = 0; i < 4; ++i)
      out.append(char((v >> (8 * i)) & 0xff));
  };
  u32(8);
  for (qsizetype i = 0; i < pages.size(); ++i) {
    const QImage &img = pages[i];
    const quint32 pixels = quint32(out.size()) + 2 + 9 * 12 + 4;
    const quint32 bytes = quint32(img.width() * img.height());
    u16(9);
    auto entry = [&](quint16 tag, quint16 type, quint32 value) {
      u16(tag);
      u16(type);
      u32(1);
      if (type == 3) {
        u16(quint16(value));
        u16(0);
      } else {
        u32(value);
      }
    };
    entry(256, 3, img.width());
    entry(257, 3, img.height());
    entry(258, 3, 8);
    entry(259, 3, 1);
    entry(262, 3, 1);
    entry(273, 4, pixels);
    entry(277, 3, 1);
    entry(278, 3, img.height());
    entry(279, 4, bytes);
    u32(i + 1 == pages.size() ? 0 : pixels + bytes + (bytes & 1));
    for (int y = 0; y < img.height(); ++y)
      out.append(reinterpret_cast<const char *>(img.constScanLine(y)), img.width());
    if (bytes & 1)
      out.append('\0');
  }
  return out;
}

QImage scannedPage(int n) {
  QImage img(1240, 1754, QImage::Format_Grayscale8);
  img.fill(250);
  QPainter p(&img);
  p.setPen(QPen(Qt::black, 3));
  p.drawRect(80, 80, 1080, 1594);
  QFont f(u"Noto Sans CJK SC"_qs, 48);
  p.setFont(f);
  p.drawText(QRect(80, 120, 1080, 120), Qt::AlignCenter, u"会议纪要  第 "_qs + QString::number(n) + u" 页");
  f.setPointSize(20);
  p.setFont(f);
  for (int line = 0; line < 30; ++line)
    p.drawText(140, 330 + line * 44,
               u"第"_qs + QString::number(line + 1) + u"条  关于档案库房管理的若干规定。");
  return img;
}

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  zr::ui::UseChineseLocale(app);
  const QString scene = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"order"_qs;
  const int seconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 8;
  // a modal box has a loop of its own: the scene ends however deep it is
  QTimer::singleShot(seconds * 1000, [] { ::_exit(0); });
  // each window as Qt draws it, a second before the scene ends (argv[3]: the folder)
  const QString grabs = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
  if (!grabs.isEmpty())
    QTimer::singleShot(seconds * 1000 - 1500, [grabs, scene] {
      int n = 0;
      for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QMainWindow *>(w))
          w->grab().save(grabs + u'/' + scene + u"-window" + QString::number(++n) + u".png");
    });
  zr::test::TestEnv env;

  QMainWindow main;
  main.setWindowTitle(u"市档案馆典藏库房管理系统"_qs);
  main.setGeometry(0, 0, 1270, 900);
  auto *back = new QLabel(u"主窗口"_qs, &main);
  back->setAlignment(Qt::AlignCenter);
  back->setStyleSheet(u"background: #3a6ea5; color: white; font-size: 40px"_qs);
  main.setCentralWidget(back);
  main.show();

  if (scene == u"order") {
    zr::app::TZRMain zrmain(&main);
    auto window = [&main, &zrmain](const QString &name, const QString &title, QRect at, const char *color) {
      auto *w = new QLabel(title, &main);
      w->setObjectName(name);
      w->setWindowFlag(Qt::Window, true);
      w->setAttribute(Qt::WA_DeleteOnClose, true);
      w->setWindowTitle(title);
      w->setAlignment(Qt::AlignCenter);
      w->setStyleSheet(QString::fromLatin1("background: %1; font-size: 28px").arg(QLatin1String(color)));
      w->setGeometry(at);
      zrmain.RegisterWindow(
          name, w, [] {}, title);
      w->show();
      w->raise();
      w->activateWindow();
      return w;
    };
    window(u"ArchiveForm"_qs, u"档案资料录入编辑窗口"_qs, QRect(60, 80, 900, 620), "#f0f0e0");
    QTest::qWait(800);
    QWidget *query = window(u"QueryArchiveDetailForm"_qs, u"档案明细资料查询窗口"_qs,
                            QRect(300, 260, 900, 560), "#e0f0f0");
    QTimer::singleShot(2500, query, &QWidget::close);
    return app.exec();
  }

  if (scene == u"picture") {
    const QString path = env.root() + u"/扫描件.tif";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(tiffOf({scannedPage(1), scannedPage(2), scannedPage(3)}));
    f.close();
    auto *viewer = new zr::records::TShowPictureForm(&main);
    viewer->setWindowTitle(u"图片显示窗口"_qs);
    if (!viewer->LoadPicture(path, u"扫描件.tif"_qs))
      return 1;
    viewer->show();
    QTimer::singleShot(1000, viewer, [viewer] {
      viewer->ShowPage(1);
      viewer->Zoom(1.25);
      viewer->Zoom(1.25);
    });
    return app.exec();
  }

  if (scene == u"dialogs") {
    zr::db::CurrentUserIsSystem = true;
    auto *ask = new QMessageBox(&main);
    zr::ui::QtPrompter::prepareMessageBox(
        *ask, {nullptr, QString::fromUtf16(zr::ui::kInfoCaption),
               u"没有可以打开此文件的程序: 总平面图.dwg\n是否将它另存到其他位置 ?"_qs, zr::ui::Icon::Question,
               zr::ui::Buttons::YesNo, false});
    ask->move(20, 40);
    ask->show();
    auto *done = new QMessageBox(&main);
    zr::ui::QtPrompter::prepareMessageBox(*done, {nullptr, QString::fromUtf16(zr::ui::kInfoCaption),
                                                  u"口令改变成功"_qs, zr::ui::Icon::Information,
                                                  zr::ui::Buttons::Ok, false});
    done->move(20, 260);
    done->show();
    auto *about = new zr::app::TAboutForm(&main);
    about->move(600, 40);
    about->show();
    auto *date = new zr::ui::TDateForm(&main);
    date->UseFindCaptions();
    date->setDate(QDate(2026, 12, 13));
    date->move(600, 420);
    date->show();
    return app.exec();
  }

  if (scene == u"folder") {
    QDir().mkpath(QDir::homePath() + u"/Documents/备份"_qs);
    auto *d = new QFileDialog(&main);
    zr::ui::QtPrompter::prepareFileDialog(
        *d, {nullptr, zr::ui::FileDialogKind::Directory, u"选择备份文件夹"_qs, {}, {}, u"backup"_qs});
    d->move(40, 40);
    d->show();
    return app.exec();
  }

  if (scene == u"lists") {
    const QString dir = env.root() + u"/seeded";
    if (!zr::db::install(dir, env.store(), env.root() + u"/no-seeds", zr::catalogue::SeedDeliveredValueLists)
             .ok)
      return 1;
    zr::sql::Database db;
    db.open(dir);
    zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), &db);
    zr::db::CurrentUserName = u"管理员"_qs;
    zr::db::WorkingDate = u"2026-12-13"_qs;
    auto *list = new zr::catalogue::TSelectNewEditForm(&main);
    list->Prepare(zr::catalogue::TextFieldValueList(u"TEXT_FIELD1"_qs), u"保密等级"_qs, u"201"_qs);
    list->Query->OpenData();
    list->setGeometry(20, 40, 640, 420);
    list->show();
    // a title of 91 bytes pasted into the 90 of its column
    auto *form = new QWidget(&main, Qt::Window);
    form->setWindowTitle(u"档案资料录入编辑窗口"_qs);
    auto *rows = new QFormLayout(form);
    zr::data::Dataset ds;
    ds.setDatabase(&db);
    ds.setSql(u"SELECT * FROM ZR_ARCHIVE_TYPE_TABLE"_qs);
    ds.open();
    auto *name = new zr::controls::TZRDBEdit(form);
    name->setDataSource(&ds, u"ARCHIVE_TYPE_NAME"_qs);
    rows->addRow(u"档案类别"_qs, name);
    form->setGeometry(700, 40, 520, 120);
    form->show();
    ds.append();
    QTimer::singleShot(1200, name, [name] {
      name->setFocus();
      QGuiApplication::clipboard()->setText(u"关于加强档案库房温湿度管理的通知"_qs);
      QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    });
    return app.exec();
  }
  return 2;
}
