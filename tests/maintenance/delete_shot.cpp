// Saves pictures of the delete questions as the user sees them, with the real message boxes: the
// browser's single and batch delete, the deletion of outdated data by condition, delete-all and
// its typed name. Every question is answered "否" (or cancelled) after the picture, so nothing is
// deleted. Run under a display (Xvfb): delete_shot OUTPUT_FOLDER. Not a test.
#include "catalogue/archivetypes.h"
#include "catalogue/tselectarchivestyperootform.h"
#include "controls/find/findforms.h"
#include "controls/tselectform.h"
#include "controls/tzrtreeview.h"
#include "db/globals.h"
#include "framework/zrquery.h"
#include "maintenance/tdeletearchivesform.h"
#include "maintenance/tdeletedataform.h"
#include "platform/ui/modal.h"
#include "records/cascade.h"
#include "records/tarchiveform.h"
#include "tests/records/volumefixture.h"
#include "tests/support/testenv.h"

#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

using namespace zr::test::volumes;

namespace {

QString g_out;
QStringList g_names; // the picture of each question box, in the order they come up

// Waits for the next question box, takes a picture of the whole screen and answers no (or
// cancels the typed answer).
void answerNextWithPicture() {
  auto *timer = new QTimer;
  timer->setInterval(100);
  QObject::connect(timer, &QTimer::timeout, [timer] {
    QWidget *w = QApplication::activeModalWidget();
    auto *box = qobject_cast<QMessageBox *>(w);
    auto *input = qobject_cast<QInputDialog *>(w);
    if ((!box && !input) || !w->isVisible())
      return;
    timer->stop();
    QTest::qWait(400);
    const QString name = g_names.isEmpty() ? u"question.png"_qs : g_names.takeFirst();
    QGuiApplication::primaryScreen()->grabWindow(0).save(g_out + u'/' + name);
    if (box) {
      if (QAbstractButton *no = box->button(QMessageBox::No))
        no->click();
      else
        box->accept();
    } else {
      input->setTextValue(u"某市档案馆"_qs);
      QTest::qWait(200);
      QGuiApplication::primaryScreen()->grabWindow(0).save(g_out + u"/delete-all-typed.png");
      input->reject();
    }
    timer->deleteLater();
  });
  timer->start();
}

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"."_qs;
  zr::test::TestEnv env;
  zr::sql::Database &db = env.installAndOpen();
  zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), &db);
  zr::db::CurrentUserId = u"U01"_qs;
  zr::db::CurrentUserName = u"管理员"_qs;
  zr::db::CurrentUserIsSystem = true;
  zr::db::WorkingDate = u"2026-12-12"_qs;
  zr::db::ProgramDirectory = env.root();
  zr::db::DataDirectory = env.dataDir();
  zr::db::MainClientWidth = 1200;
  zr::db::MainClientHeight = 760;
  db.exec(u"INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME) VALUES('1','某市档案馆')"_qs);
  const QString folder = zr::records::attachmentFolder(env.root());
  QDir().mkpath(folder);
  QList<Volume> v;
  for (int i = 0; i < 4; ++i)
    v << addVolume(db, folder, i + 1, 3);
  lendOut(db, v[3]);

  // the choosers of the browser as the user answers them: 文书档案, all data, the first order,
  // then the batch delete
  zr::ui::ModalHandlerGuard modal([](QDialog &d) {
    d.show();
    if (auto *r = qobject_cast<zr::catalogue::TSelectArchivesTypeRootForm *>(&d)) {
      r->ZRTreeView->setCurrentItem(r->ZRTreeView->FindNode(u"201"_qs));
      r->Button_ok->click();
    } else if (auto *f = qobject_cast<zr::ctl::TZRFindForm *>(&d)) {
      f->ButtonAll->click();
    } else if (auto *s = qobject_cast<zr::ctl::TSelectItemForm *>(&d)) {
      s->RadioGroup->button(1)->setChecked(true);
      s->ButtonOk->click();
    } else if (auto *o = qobject_cast<zr::ctl::TSelectReportForm *>(&d)) {
      o->RadioButton2->setChecked(true);
      o->ButtonOk->click();
    } else if (auto *a = qobject_cast<zr::maintenance::TDeleteArchivesForm *>(&d)) {
      a->chooseCategory = [](QString *id, QString *name) {
        *id = u"201"_qs;
        *name = u"文书档案"_qs;
        return true;
      };
      a->findCondition = [](QString *c) {
        c->clear();
        return true;
      };
      a->resize(900, 400);
      QTest::mouseClick(a->Button_find, Qt::LeftButton);
      QTest::qWait(300);
      a->grab().save(g_out + u"/purge-list.png");
      g_names = {u"purge-by-condition.png"_qs};
      answerNextWithPicture();
      QTest::mouseClick(a->Button_ok, Qt::LeftButton);
      return int(QDialog::Rejected);
    } else {
      return int(QDialog::Rejected);
    }
    return d.result();
  });

  auto *browser = new zr::records::TArchiveForm;
  browser->resize(1150, 650);
  browser->show();
  if (!QTest::qWaitFor([browser] { return browser->ShowDone; }, 10000))
    return 1;
  QTest::qWait(500);
  browser->grab().save(g_out + u"/browser-list.png");
  // the first volume: the single delete's question
  browser->Query->first();
  g_names = {u"browser-delete-one.png"_qs};
  answerNextWithPicture();
  browser->button_deleteClick();
  // the lent volume alone is refused before any question
  browser->Query->last();
  g_names = {u"browser-delete-lent.png"_qs};
  answerNextWithPicture();
  browser->button_deleteClick();
  // the batch: the list's count, what goes with it, the volume out
  g_names = {u"browser-delete-batch.png"_qs};
  answerNextWithPicture();
  browser->button_saveClick();
  browser->close();
  delete browser;

  // 过时数据删除: by condition, then everything (asked twice: the second time the name typed)
  zr::maintenance::TDeleteDataForm purge;
  purge.show();
  purge.RadioButtons->button(1)->click();
  purge.Button_ok->click();
  db.exec(u"UPDATE ZR_ARCHIVE_LEND_TABLE SET RETURN_DATE = '2026-12-01' WHERE RETURN_DATE IS NULL"_qs);
  purge.RadioButtons->button(2)->click();
  // yes to the first question this time, so that the typed answer comes up
  g_names = {u"delete-all-first.png"_qs};
  auto *timer = new QTimer;
  timer->setInterval(100);
  QObject::connect(timer, &QTimer::timeout, [timer] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
      return;
    timer->stop();
    QTest::qWait(400);
    QGuiApplication::primaryScreen()->grabWindow(0).save(g_out + u"/delete-all-first.png");
    g_names = {u"delete-all-name.png"_qs};
    answerNextWithPicture();
    box->button(QMessageBox::Yes)->click();
    timer->deleteLater();
  });
  timer->start();
  purge.Button_ok->click();
  zr::sql::Database::unregisterNamed(QString::fromUtf16(zr::sql::kDatabaseName));
  return 0;
}
