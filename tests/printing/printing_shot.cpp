// Previews the delivered item list, item query and loan query reports over rows, as a clerk
// opens them (F11 in the window, the template, "打印预览"), saves a grab of the screen with each
// preview and writes each report into a PDF through "打印到PDF文件". Run under Xvfb. Not a test:
// nothing is asserted.
//   printing_shot OUTDIR
#include "catalogue/tselectarchivestyperootform.h"
#include "controls/find/findforms.h"
#include "controls/tzrtreeview.h"
#include "framework/zrquery.h"
#include "platform/report/reportpreview.h"
#include "platform/ui/prompter.h"
#include "printing/tselectprinttableform.h"
#include "query/tqueryarchivedetailform.h"
#include "query/tqueryarchivelendform.h"
#include "records/tarchiveform.h"
#include "tests/printing/deliveredfixture.h"
#include "tests/support/testenv.h"

#include <QtCore/QThread>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <cstdio>

namespace {

void shoot(const QString &file) {
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    QThread::msleep(25);
  }
  QGuiApplication::primaryScreen()->grabWindow(0).save(file);
}

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: printing_shot OUTDIR\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  zr::test::TestEnv env;
  zr::sql::Database &db = env.installAndOpen();
  zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), &db);
  zr::ui::ScriptedPrompterGuard prompts;
  if (!zr::test::delivered::fill(db, env.dataDir(), env.root()))
    return 1;
  zr::test::delivered::registerLinkedWindows();
  zr::report::setPdfPrinter({});

  QString shot;           // the name of the report being shown
  bool pdfButton = false; // the preview's grab shows its "打印到PDF文件" button pressed down
  zr::ui::ModalHandlerGuard modal([&](QDialog &d) {
    d.show();
    if (auto *root = qobject_cast<zr::catalogue::TSelectArchivesTypeRootForm *>(&d)) {
      root->ZRTreeView->setCurrentItem(root->ZRTreeView->FindNode(u"201"_qs));
      root->Button_ok->click();
    } else if (auto *find = qobject_cast<zr::ctl::TZRFindForm *>(&d)) {
      find->ButtonAll->click();
    } else if (auto *sort = qobject_cast<zr::ctl::TSelectItemForm *>(&d)) {
      sort->RadioGroup->button(1)->setChecked(true);
      sort->ButtonOk->click();
    } else if (auto *p = qobject_cast<zr::printing::TSelectPrintTableForm *>(&d)) {
      for (QAbstractButton *r : p->RadioGroup->buttons())
        if (r->isVisible() && r->text() == shot)
          r->click();
      shoot(out + u'/' + shot + u"-选择.png");
      p->Button_Pre->click();
      prompts->queueFile(out + u'/' + shot + u".pdf");
      p->Button_Pdf->click();
      p->Button_Close->click();
    } else if (auto *preview = qobject_cast<zr::report::ReportPreview *>(&d)) {
      preview->resize(1100, 960);
      preview->move(60, 20);
      QApplication::setActiveWindow(preview);
      preview->zoomActual();
      if (pdfButton) {
        auto *b = preview->findChild<QToolButton *>(u"PdfSB"_qs);
        b->setFocus();
        b->setDown(true);
      }
      shoot(out + u'/' + shot + u"-预览.png");
      d.reject();
    } else if (qobject_cast<zr::records::TSelectArchivesDetailForm *>(&d)) {
      QApplication::setActiveWindow(&d);
      static_cast<zr::records::TSelectArchivesDetailForm &>(d).Button_Print->click();
      d.reject();
    } else {
      d.reject();
    }
    return d.result();
  });

  QWidget main;
  main.resize(1240, 1000);
  main.show();

  shot = u"档案明细资料报表"_qs;
  auto *browser = new zr::records::TArchiveForm(&main);
  browser->resize(1200, 900);
  browser->show();
  for (int i = 0; i < 200 && !browser->ShowDone; ++i) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
  browser->Query->first();
  browser->SpeedButton1->click();
  browser->close();

  shot = u"档案明细资料查询报表"_qs;
  auto *items = new zr::query::TQueryArchiveDetailForm(&main);
  items->resize(1200, 900);
  items->show();
  items->button_print->click();
  items->close();

  shot = u"档案借阅资料"_qs;
  pdfButton = true; // no printer here: the file is the way to paper
  auto *loans = new zr::query::TQueryArchiveLendForm(&main);
  loans->resize(1200, 900);
  loans->show();
  loans->button_print->click();
  loans->close();

  std::printf("printer installed: %s\n", zr::report::printerInstalled() ? "yes" : "no");
  for (const QString &t : prompts->texts())
    std::printf("said: %s\n", qPrintable(t));
  zr::test::delivered::unregisterLinkedWindows();
  zr::sql::Database::unregisterNamed(QString::fromUtf16(zr::sql::kDatabaseName));
  return 0;
}
