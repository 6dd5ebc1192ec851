// A records office's day, as its people work through the main window: the program starts on a
// fresh data directory and every step goes through the menu, the tool bar and keys. Questions and
// file dialogs are answered by the scripted prompter; each modal window is driven by the step
// that expects it. The steps run in order and build on each other.
#include "app/mainwindow.h"
#include "app/startup.h"
#include "app/tenrolform.h"
#include "app/tlogonform.h"
#include "app/tpasswordchangeform.h"
#include "app/tzrmain.h"
#include "catalogue/tarchivetypeform.h"
#include "catalogue/tselectarchivestypeeditform.h"
#include "catalogue/tselectarchivestypeform.h"
#include "catalogue/tselectarchivestyperootform.h"
#include "catalogue/tselectvalueform.h"
#include "catalogue/tsetarchivefieldform.h"
#include "catalogue/tsetautoidform.h"
#include "controls/find/findforms.h"
#include "controls/tselectform.h"
#include "controls/tzrdblistbox.h"
#include "controls/tzrndbgrid.h"
#include "controls/tzrpanel.h"
#include "controls/tzrtreeview.h"
#include "controls/zredits.h"
#include "db/globals.h"
#include "db/installer.h"
#include "excel/teditintoarchivesform.h"
#include "excel/tintoarchiveform.h"
#include "excel/tselectarchivesdetailexcelintoform.h"
#include "excel/tselectexcelfieldform.h"
#include "excel/tselectexcelintoform.h"
#include "framework/forms/tzrpagecontrol.h"
#include "framework/zrquery.h"
#include "maintenance/tdeletearchivesform.h"
#include "maintenance/tdeletedataform.h"
#include "maintenance/topendirdialog.h"
#include "maintenance/tyearform.h"
#include "platform/os/screen.h"
#include "platform/os/shellopen.h"
#include "platform/report/reportpreview.h"
#include "platform/sql/database.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "platform/ui/terrormsgform.h"
#include "platform/workbook/excelexport.h"
#include "platform/workbook/sheetreader.h"
#include "printing/tselectprinttableform.h"
#include "query/teditarchiveslendform.h"
#include "query/tqueryarchivedetailform.h"
#include "query/tqueryarchivelendform.h"
#include "query/tselectarchiveslendform.h"
#include "records/cascade.h"
#include "records/tarchiveform.h"
#include "records/teditarchivesdetailform.h"
#include "records/teditarchivesform.h"
#include "records/teditattachmentform.h"
#include "records/tselectarchivesdetailform.h"
#include "records/tselectattachmentform.h"
#include "records/tshowpictureform.h"
#include "tests/support/modalscript.h"
#include "tests/support/testenv.h"
#include "users/accounts.h"
#include "users/tcompanyform.h"
#include "users/tuserform.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtPrintSupport/QPrintDialog>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

using namespace zr::app;
using zr::ui::Answer;

namespace {

const QString kDb = QString::fromUtf16(zr::sql::kDatabaseName);

class NoModes : public zr::os::DisplayModes {
public:
  bool canEnumerate() const override { return false; }
  bool change(const zr::os::DisplayMode &) override { return false; }
};

using zr::test::Script;
using zr::test::Step;

// The dialog as the kind the step expects, or nullptr (the step then records the fault).
template <typename T> T *as(QDialog &d, Script &s) {
  T *t = qobject_cast<T *>(&d);
  if (!t)
    s.errors << u"expected another window than " + d.windowTitle();
  return t;
}

QList<QWidget *> windowsNamed(const QString &name) {
  QList<QWidget *> out;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible())
      out << w;
  for (QWidget *w : QApplication::allWidgets())
    if (w->objectName() == name && w->isVisible() && w->isWindow() && !out.contains(w))
      out << w;
  return out;
}

// ASCII as keys; Chinese as the input method commits it.
void type(QWidget *w, const QString &text) {
  QWidget *target = w;
  if (auto *c = qobject_cast<QComboBox *>(w); c && c->lineEdit())
    target = c->lineEdit();
  target->setFocus(Qt::OtherFocusReason);
  for (const QChar ch : text) {
    if (ch.unicode() < 128) {
      QTest::keyClick(target, ch.toLatin1());
    } else if (auto *e = qobject_cast<QLineEdit *>(target)) {
      e->insert(QString(ch));
    }
  }
}
// Replaces what a box holds with the text, as select-all then typing does.
void retype(QWidget *w, const QString &text) {
  if (auto *e = qobject_cast<QLineEdit *>(w)) {
    e->setFocus(Qt::OtherFocusReason);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
  }
  type(w, text);
}
// A key pressed where the keyboard is: the focused control of the window, else the window.
void press(QWidget *window, int key) {
  QWidget *f = QApplication::focusWidget();
  QTest::keyClick(f && f->window() == window->window() ? f : window, Qt::Key(key));
}
void clickRow(QAbstractItemView *view, int row) {
  int column = 0;
  if (auto *l = qobject_cast<QListView *>(view))
    column = l->modelColumn();
  const QModelIndex at = view->model()->index(row, column);
  view->scrollTo(at);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(at).center());
}

} // namespace

class TestRecordsDay : public QObject {
  Q_OBJECT
  QTemporaryDir m_tmp; // the single-instance lock of the program lives here
  std::unique_ptr<zr::test::TestEnv> m_env;
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompter;
  std::unique_ptr<zr::ui::ModalHandlerGuard> m_modal;
  Script m_script;
  NoModes m_modes;
  std::unique_ptr<TStartup> m_start;
  TMainForm *m_main = nullptr;
  QStringList m_opened; // what the desktop was asked to open
  zr::os::ShellOpener m_previousOpener;

  zr::ui::ScriptedPrompter &prompts() { return m_prompter->get(); }
  QStringList said() { return prompts().texts(); }
  zr::sql::Database &db() { return *zr::sql::Database::named(kDb); }
  QStringList rows(const QString &sql) { return zr::test::rows(db(), sql); }
  QString one(const QString &sql) { return rows(sql).value(0); }

  // Every window the step expected came up, and no other.
  void scriptDone() {
    QVERIFY2(m_script.errors.isEmpty(), qPrintable(m_script.errors.join(u'|')));
    QVERIFY2(m_script.steps.isEmpty(),
             qPrintable(u"a window did not come up after " + m_script.seen.join(u'|')));
  }

  // The program's start: logon (or setup) through the script, then the main window shown.
  bool start() {
    m_start = std::make_unique<TStartup>(m_modes);
    m_start->splashMs = 0;
    m_main = m_start->run();
    if (!m_main)
      return false;
    m_main->show();
    QApplication::setActiveWindow(m_main);
    return QTest::qWaitForWindowActive(m_main);
  }
  // 退出 from the system menu; the program ends as it does after its message loop.
  void exitProgram() {
    QVERIFY(m_main);
    m_main->EXITMENU->trigger();
    QVERIFY2(!m_main->isVisible(), qPrintable(said().join(u'|')));
    m_start.reset();
    m_main = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  Step logon(const QString &user, const QString &password) {
    return [=, this](QDialog &d) {
      auto *l = as<TLogonForm>(d, m_script);
      if (!l)
        return int(QDialog::Rejected);
      l->show();
      l->UserIDBox->setFocus();
      QTest::keyClicks(l->UserIDBox->lineEdit(), user);
      QTest::keyClick(l->UserIDBox, Qt::Key_Return);
      QTest::keyClicks(l->PasswordEdit, password);
      QTest::keyClick(l->PasswordEdit, Qt::Key_F3);
      return l->result();
    };
  }
  // Chooses a menu entry, or clicks a tool button of the main window's tool bar.
  static void trigger(QObject *entry) {
    if (auto *a = qobject_cast<QAction *>(entry))
      a->trigger();
    else if (auto *b = qobject_cast<QAbstractButton *>(entry))
      QTest::mouseClick(b, Qt::LeftButton);
  }
  // Opens a function window from its menu entry or tool button and waits until it holds the
  // keyboard.
  template <typename T> T *openFrom(QObject *entry, const QString &name) {
    trigger(entry);
    const auto found = windowsNamed(name);
    if (found.size() != 1) {
      qWarning("%s: %d windows", qPrintable(name), int(found.size()));
      return nullptr;
    }
    auto *w = qobject_cast<T *>(found.first());
    if (w) {
      QApplication::setActiveWindow(w);
      if (!QTest::qWaitForWindowActive(w))
        qWarning("%s not active", qPrintable(name));
    }
    return w;
  }
  void closeWindow(QWidget *w) {
    QApplication::setActiveWindow(w);
    press(w, Qt::Key_F12);
    QTRY_VERIFY(m_main->ZRMain->entries().isEmpty());
  }

  // ---- the browser ----

  Step chooseTop(const QString &id) {
    return [=, this](QDialog &d) {
      auto *f = as<zr::catalogue::TSelectArchivesTypeRootForm>(d, m_script);
      if (!f)
        return int(QDialog::Rejected);
      f->ZRTreeView->setCurrentItem(f->ZRTreeView->FindNode(id));
      f->Button_ok->click();
      return f->result();
    };
  }
  Step findAll() {
    return [this](QDialog &d) {
      auto *f = as<zr::ctl::TZRFindForm>(d, m_script);
      if (!f)
        return int(QDialog::Rejected);
      f->ButtonAll->click();
      return d.result();
    };
  }
  // The n-th choice (from 1) of a sort or operation chooser.
  Step pick(int choice) {
    return [=, this](QDialog &d) {
      auto *s = as<zr::ctl::TSelectItemForm>(d, m_script);
      if (!s)
        return int(QDialog::Rejected);
      s->RadioGroup->button(choice)->setChecked(true);
      s->ButtonOk->click();
      return d.result();
    };
  }
  zr::records::TArchiveForm *openBrowser(const QString &top = u"201"_qs) {
    m_script.steps << chooseTop(top) << findAll() << pick(1);
    auto *f = openFrom<zr::records::TArchiveForm>(m_main->ToolButton2, u"ArchiveForm"_qs); // 档案管理
    if (f && !QTest::qWaitFor([f] { return f->ShowDone; }, 5000))
      qWarning("the browser did not finish showing");
    return f;
  }
  void selectNode(zr::controls::TZRTreeView *tree, const QString &id) {
    for (int n = 3; n < id.size(); n += 3)
      tree->expandItem(tree->FindNode(id.left(n)));
    QTreeWidgetItem *node = tree->FindNode(id);
    QVERIFY2(node, qPrintable(id));
    tree->scrollToItem(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
  }

  // ---- the volume editor and the windows it opens ----

  // The editor as the clerk uses it: shown, driven, then closed with 关闭.
  Step inEditor(std::function<void(zr::records::TEditArchivesForm &)> drive) {
    return [=, this](QDialog &d) {
      auto *e = as<zr::records::TEditArchivesForm>(d, m_script);
      if (!e)
        return int(QDialog::Rejected);
      e->show();
      QApplication::setActiveWindow(e);
      if (!QTest::qWaitFor([e] { return QApplication::focusWidget() == e->ZRDBEdit41; }, 2000))
        e->ZRDBEdit41->setFocus();
      drive(*e);
      e->close();
      return int(QDialog::Accepted);
    };
  }
  // The value list of a column: a new value added and confirmed, or the row holding `value`.
  Step fromValueList(const QString &value, bool add) {
    return [=, this](QDialog &d) {
      auto *v = as<zr::catalogue::TSelectNewEditForm>(d, m_script);
      if (!v)
        return int(QDialog::Rejected);
      v->show();
      QApplication::setActiveWindow(v);
      if (add) {
        press(v, Qt::Key_F5);
        v->ZRDBEdit1->setFocus();
        v->ZRDBEdit1->insert(value);
        press(v, Qt::Key_F8);
      } else if (!v->Query->locate({u"TEXT_FIELD3"_qs}, {value})) {
        m_script.errors << u"no value " + value;
      }
      press(v, Qt::Key_F3);
      return v->result();
    };
  }
  static QLineEdit *box(zr::records::TEditArchivesForm &e, const QString &name) {
    return qobject_cast<QLineEdit *>(e.editorNamed(name));
  }
  // A new volume: its name, 责任者 from the list (added to it first when new), two dates typed.
  Step newVolume(const QString &name, const QString &by, bool newValue, const QString &date,
                 const QString &filed) {
    return inEditor([=, this](zr::records::TEditArchivesForm &e) {
      box(e, u"ZRDBEdit_ARCHIVE_NAME"_qs)->setFocus();
      box(e, u"ZRDBEdit_ARCHIVE_NAME"_qs)->insert(name);
      m_script.steps.prepend(fromValueList(by, newValue));
      auto *list =
          qobject_cast<zr::controls::TZRDBComboEdit *>(e.editorNamed(u"ZRDBComboEdit_TEXT_FIELD3"_qs));
      list->setFocus();
      list->clickButton();
      for (const auto &[field, value] : {std::pair{u"ZRDBComboEdit_DATE_FIELD1"_qs, date},
                                         std::pair{u"ZRDBComboEdit_DATE_FIELD2"_qs, filed}}) {
        QLineEdit *d = box(e, field);
        d->setFocus();
        QTest::keyClicks(d, value);
      }
      press(&e, Qt::Key_F8);
      if (e.DataSet->isEditing())
        m_script.errors << u"volume not saved: " + said().join(u'|');
    });
  }
  // A list window that comes up from a speed button: driven, then closed.
  template <typename T> Step inList(std::function<void(T &)> drive) {
    return [=, this](QDialog &d) {
      auto *f = as<T>(d, m_script);
      if (!f)
        return int(QDialog::Rejected);
      f->show();
      QApplication::setActiveWindow(f);
      drive(*f);
      f->close();
      return int(QDialog::Accepted);
    };
  }
  // An attachment added through its editor: the file chosen with the title's button, saved.
  void attach(zr::records::TSelectAttachmentForm &list, const QString &path) {
    m_script.steps.prepend([=, this](QDialog &d) {
      auto *e = as<zr::records::TEditAttachmentForm>(d, m_script);
      if (!e)
        return int(QDialog::Rejected);
      e->show();
      prompts().queueFile(path);
      e->ZRDBComboEdit1->clickButton();
      e->button_save->click();
      e->button_close->click();
      return e->result();
    });
    list.button_add->click();
  }
  Step choose(int option) {
    return [=, this](QDialog &d) {
      auto *c = as<zr::ctl::TSelectReportForm>(d, m_script);
      if (!c)
        return int(QDialog::Rejected);
      (option == 1 ? c->RadioButton1 : c->RadioButton2)->setChecked(true);
      return int(QDialog::Accepted);
    };
  }
  // The browser's volumes as the grid holds them: one field of every row.
  static QStringList listed(zr::records::TArchiveForm *b, const QString &field) {
    QStringList out;
    const int c = b->Query->fieldByName(field)->index();
    for (qint64 r = 0; r < b->Query->recordCount(); ++r)
      out << b->Query->valueAt(r, c).toString();
    return out;
  }
  QString sampleFile(const QString &name, const QByteArray &bytes) {
    const QString path = m_env->root() + u"/clerk/" + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
      qFatal("sample file");
    return path;
  }
  QString dataFiles() { return zr::records::attachmentFolder(zr::db::ProgramDirectory); }

  // ---- Excel ----

  // A workbook as another office sends it: the heading row, then the rows.
  QString workbook(const QString &name, const QStringList &headings, const QList<QStringList> &data) {
    const QString path = m_env->root() + u"/clerk/" + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    zr::workbook::ListRowSource source(headings, data);
    zr::workbook::TZRExcel x;
    x.setDataSet(&source);
    x.setReportName(u"移交清单"_qs);
    x.setFileName(path);
    zr::workbook::TExcelFieldArray columns;
    for (const QString &h : headings)
      columns << zr::workbook::TExcelFieldName{h, {}, h};
    if (!x.ExportDataSet(columns, {}, {}))
      qFatal("workbook");
    return path;
  }
  // The pairs dialog: worksheet heading to layout caption, each added, then OK (the question
  // that follows is answered yes).
  Step pairs(const QList<std::pair<QString, QString>> &pairs) {
    return [=, this](QDialog &d) {
      auto *f = as<zr::excel::TSelectExcelFieldForm>(d, m_script);
      if (!f)
        return int(QDialog::Rejected);
      f->show();
      for (const auto &[heading, caption] : pairs) {
        f->ZRComboBox1->setCurrentIndex(f->ZRComboBox1->findText(heading));
        f->ZRComboBox2->setCurrentIndex(f->ZRComboBox2->findText(caption));
        if (f->ZRComboBox1->currentIndex() < 0 || f->ZRComboBox2->currentIndex() < 0)
          m_script.errors << u"no pair " + heading + u"/" + caption;
        QTest::mouseClick(f->Button_Right1, Qt::LeftButton);
      }
      prompts().queueAnswer(Answer::Yes);
      QTest::mouseClick(f->Button_ok, Qt::LeftButton);
      return f->result();
    };
  }
  Step keepLines(QStringList *lines) {
    return [=, this](QDialog &d) {
      if (auto *l = as<zr::ui::TErrorMsgForm>(d, m_script))
        *lines = l->lines();
      return int(QDialog::Accepted);
    };
  }

  // ---- finding, printing, lending ----

  // One find line: the column by caption, the relation by word, the value typed.
  Step findWhere(const QString &caption, const QString &relation, const QString &value) {
    return [=, this](QDialog &d) {
      auto *f = as<zr::ctl::TZRFindForm>(d, m_script);
      if (!f)
        return int(QDialog::Rejected);
      f->ComboBoxField->setCurrentIndex(f->ComboBoxField->findText(caption));
      f->ComboBoxRelation->setCurrentIndex(f->ComboBoxRelation->findText(relation));
      if (f->ComboBoxField->currentIndex() < 0 || f->ComboBoxRelation->currentIndex() < 0)
        m_script.errors << u"no find line " + caption + u" " + relation;
      f->EditValue->setText(value);
      f->ButtonAdd->click();
      f->ButtonOk->click();
      return f->result();
    };
  }
  // The sort chooser's choice of that caption.
  Step sortBy(const QString &text) {
    return [=, this](QDialog &d) {
      auto *s = as<zr::ctl::TSelectItemForm>(d, m_script);
      if (!s)
        return int(QDialog::Rejected);
      for (QAbstractButton *b : s->RadioGroup->buttons())
        if (b->text() == text) {
          b->setChecked(true);
          s->ButtonOk->click();
          return d.result();
        }
      m_script.errors << u"no sort choice " + text;
      return int(QDialog::Rejected);
    };
  }
  static QString pdfText(const QString &pdf) {
    QProcess p;
    p.start(u"pdftotext"_qs, {u"-layout"_qs, pdf, u"-"_qs});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
  }
  // The loan editor as the loan list opens it with a key: filled, saved with F8 from the box
  // that fill returns, closed.
  Step inLoanList(Qt::Key key, const QString &what,
                  std::function<QWidget *(zr::query::TEditArchivesLendForm &)> fill) {
    return inList<zr::query::TSelectArchivesLendForm>([=, this](zr::query::TSelectArchivesLendForm &f) {
      m_script.steps.prepend([=, this](QDialog &d) {
        auto *e = as<zr::query::TEditArchivesLendForm>(d, m_script);
        if (!e)
          return int(QDialog::Rejected);
        e->show();
        QApplication::setActiveWindow(e);
        QTest::keyClick(fill(*e), Qt::Key_F8);
        if (e->DataSet->isEditing())
          m_script.errors << what + u" not saved: " + said().join(u'|');
        e->button_close->click();
        return e->result();
      });
      f.DBGrid->setFocus();
      press(&f, key);
    });
  }
  // A loan of the current volume: number, borrower, lent and due dates.
  Step lend(const QString &number, const QString &borrower, const QString &lent, const QString &due) {
    return inLoanList(Qt::Key_F5, u"loan"_qs, [=](zr::query::TEditArchivesLendForm &e) {
      retype(e.ZRDBEdit1, number);
      retype(e.ZRDBComboEdit1, borrower);
      retype(e.ZRDBComboEdit2, lent);
      retype(e.ZRDBComboEdit4, due);
      return e.ZRDBComboEdit4;
    });
  }
  // The return of the list's current loan: the return date typed.
  Step giveBack(const QString &returned) {
    return inLoanList(Qt::Key_F6, u"return"_qs, [=](zr::query::TEditArchivesLendForm &e) {
      retype(e.ZRDBComboEdit3, returned);
      return e.ZRDBComboEdit3;
    });
  }
  // Archive number n of this year's series, as the system counts them (the year, then six digits).
  static QString num(int n) {
    return QString::number(QDate::currentDate().year()) + QString::number(n).rightJustified(6, u'0');
  }
  static QString day(int fromToday) {
    return QDate::currentDate().addDays(fromToday).toString(u"yyyy-MM-dd"_qs);
  }

  // ---- the system user's maintenance ----

  // Every row of the tables a records office fills, as text, table by table.
  QStringList snapshot() {
    QStringList out;
    for (const char16_t *t :
         {u"ZR_ARCHIVE_TYPE_TABLE", u"ZR_ARCHIVE_MASTER_TABLE", u"ZR_ARCHIVE_DETAIL_TABLE",
          u"ZR_MARCHIVE_MASTER_FILE_TABLE", u"ZR_MARCHIVE_MASTER_PICTURE_TABLE", u"ZR_ARCHIVE_LEND_TABLE",
          u"ZR_TARCHIVE_MASTER_TABLE", u"ZR_TEXT_FIELD3_TABLE", u"SYS_USER_TABLE", u"SYS_RIGHT_TABLE",
          u"SYS_ARCHIVE_FIELD_TABLE", u"SYS_COMPANY_TABLE", u"SYS_PRINT_NAME_TABLE"}) {
      const QString table = QString::fromUtf16(t);
      QStringList r = rows(u"SELECT * FROM " + table);
      r.sort();
      out << table + u": " + QString::number(r.size()) << r;
    }
    return out;
  }
  Step chooseCategory(const QString &id) {
    return [=, this](QDialog &d) {
      auto *c = as<zr::catalogue::TSelectArchivesTypeForm>(d, m_script);
      if (!c)
        return int(QDialog::Rejected);
      c->show();
      for (int n = 3; n < id.size(); n += 3)
        c->ZRTreeView->expandItem(c->ZRTreeView->FindNode(id.left(n)));
      if (QTreeWidgetItem *root = c->ZRTreeView->topLevelItem(0))
        c->ZRTreeView->expandItem(root);
      c->ZRTreeView->setCurrentItem(c->ZRTreeView->FindNode(id));
      c->Button_ok->click();
      return c->result();
    };
  }

private slots:
  void initTestCase() {
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_tmp.path()));
    m_env = std::make_unique<zr::test::TestEnv>();
    // what the set-up command leaves: a fresh data directory with the delivered templates
    const auto installed =
        zr::db::install(m_env->dataDir(), m_env->store(), zr::db::defaultSeedDirectory(), {}, m_env->server());
    QVERIFY2(installed.ok, qPrintable(installed.message));
    m_prompter = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    m_modal = std::make_unique<zr::ui::ModalHandlerGuard>([this](QDialog &d) { return m_script.run(d); });
    m_previousOpener = zr::os::setShellOpener([this](const QString &p) {
      m_opened << p;
      return true;
    });
  }
  void init() {
    prompts().clear();
    m_script = {};
  }
  void cleanup() { scriptDone(); }
  void cleanupTestCase() {
    if (m_main) {
      for (QWidget *w : QApplication::topLevelWidgets())
        if (w != m_main && w->isVisible() && w->parent() == m_main)
          w->close();
      m_start.reset();
    }
    zr::os::setShellOpener(m_previousOpener);
    m_modal.reset();
    m_prompter.reset();
    m_env.reset();
  }

  // 1. The first start sets the program up: the organisation, the system user, then the
  // numbering window (archive numbers filled in by the system, counted per top-level category,
  // the overdue reminder on). The organisation record is then completed in its window.
  void firstRunSetup() {
    m_script.steps << [this](QDialog &d) {
      auto *e = as<TEnrolForm>(d, m_script);
      if (!e)
        return int(QDialog::Rejected);
      e->show();
      const QStringList values{u"东城区档案馆"_qs, u"SYS"_qs, u"王主任"_qs, u"admin1"_qs, u"admin1"_qs};
      QLineEdit *edits[] = {e->ZREdit1, e->ZREdit4, e->ZREdit5, e->ZREdit2, e->ZREdit3};
      for (int i = 0; i < 5; ++i)
        type(edits[i], values[i]);
      QTest::mouseClick(e->Button_Ok, Qt::LeftButton);
      return e->result();
    };
    m_script.steps << [this](QDialog &d) {
      auto *s = as<zr::catalogue::TSetAutoIDForm>(d, m_script);
      if (!s)
        return int(QDialog::Rejected);
      s->show();
      s->CheckBox1->setChecked(true);  // 系统自动填写档案编号
      s->CheckBox2->setChecked(true);  // ... and the item numbers
      s->CheckBox5->setChecked(true);  // 启动借阅档案过期未还提醒
      s->CheckBox4->setChecked(false); // no backup offer at each start
      QTest::mouseClick(s->RadioItems[1], Qt::LeftButton, {}, QPoint(6, s->RadioItems[1]->height() / 2));
      QTest::mouseClick(s->Button_ok, Qt::LeftButton);
      return s->result();
    };
    QVERIFY(start());
    QCOMPARE(m_script.seen, (QStringList{u"注册窗口"_qs, u"编号方式设置窗口"_qs}));
    QCOMPARE(m_main->windowTitle(), u"东城区档案馆典藏库房管理系统"_qs);
    QCOMPARE(rows(u"SELECT USE_ID || '|' || USE_NAME || '|' || SYS_USER FROM SYS_USER_TABLE"_qs),
             QStringList{u"SYS|王主任|是"_qs});
    QCOMPARE(zr::db::ArchiveNumberingMode, 1);
    QCOMPARE(rows(u"SELECT COMPANY_NAME FROM SYS_COMPANY_TABLE"_qs), QStringList{u"东城区档案馆"_qs});
    // the new system user is told the number and password to log on with
    QCOMPARE(said().size(), 1);
    QVERIFY(said()[0].contains(u"用户编号是：SYS"_qs) && said()[0].contains(u"您的口令是：admin1"_qs));
    prompts().clear();

    // the organisation's full name, from its window; the caption follows at once
    auto *c = openFrom<zr::users::TCompanyForm>(m_main->N16, u"CompanyForm"_qs);
    QVERIFY(c);
    press(c, Qt::Key_F6);
    QVERIFY(c->Query->isEditing());
    retype(c->ZRDBEdit1, u"北京市东城区档案馆"_qs);
    press(c, Qt::Key_F8);
    QVERIFY2(!c->Query->isEditing(), qPrintable(said().join(u'|')));
    QCOMPARE(m_main->windowTitle(), u"北京市东城区档案馆典藏库房管理系统"_qs);
    closeWindow(c);
    QCOMPARE(rows(u"SELECT COMPANY_NAME FROM SYS_COMPANY_TABLE"_qs), QStringList{u"北京市东城区档案馆"_qs});
    QVERIFY2(said().isEmpty(), qPrintable(said().join(u'|')));
  }

  // 2. The system user adds a clerk and grants the archive programs, and gives 文书档案 its
  // volume layout: a column picked from a value list and a date column. After 退出 the clerk
  // logs on with the new user's random password and must change it before getting in.
  void clerkEnrolled() {
    auto *u = openFrom<zr::users::TUserForm>(m_main->USERMENU, u"UserForm"_qs);
    QVERIFY(u);
    u->DBGrid1->setFocus();
    press(u, Qt::Key_F5);
    QVERIFY(u->Query->isEditing());
    type(u->ZRDBEdit1, u"c01"_qs);
    type(u->ZRDBEdit2, u"李文书"_qs);
    press(u, Qt::Key_F8);
    QCOMPARE(said().size(), 1);
    const QString shown = said()[0];
    QVERIFY2(shown.startsWith(u"新用户的口令是: ") && shown.endsWith(u' '), qPrintable(shown));
    const QString firstPassword = shown.mid(9).chopped(1);
    QCOMPARE(firstPassword.size(), 8);
    prompts().clear();
    // the rights page: every program of 档案管理 with every right it has
    QTabBar *bar = u->PageControl1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QCOMPARE(u->PageControl1->currentIndex(), 1);
    const int group = u->ZRDBComboBoxCompose->findText(u"档案管理"_qs);
    QVERIFY(group >= 0);
    u->ZRDBComboBoxCompose->setCurrentIndex(group);
    emit u->ZRDBComboBoxCompose->activated(group);
    clickRow(u->ZRDBListBoxUser, int(u->ZRDBListBoxUser->entries().indexOf(u"李文书"_qs)));
    const QStringList programs = u->ZRDBListBoxProgram->entries();
    QVERIFY(programs.contains(u"档案资料录入编辑管理"_qs));
    for (int p = 0; p < programs.size(); ++p) {
      clickRow(u->ZRDBListBoxProgram, p);
      QTest::mouseClick(u->SpeedButton3, Qt::LeftButton); // 全选
    }
    QCOMPARE(one(u"SELECT COUNT(*) FROM SYS_RIGHT_TABLE WHERE USE_ID = 'C01' AND BROWSE_RIGHT = '是'"_qs),
             QString::number(programs.size()));
    closeWindow(u);
    QCOMPARE(rows(u"SELECT USE_NAME || '|' || COALESCE(USE_PASSWORD, '-') || '|' || SYS_USER || '|' || "
                  u"STOP_RIGHT || '|' || PASSWORD_CHANGE FROM SYS_USER_TABLE WHERE USE_ID = 'C01'"_qs),
             QStringList{u"李文书|-|否|有效|是"_qs});

    // the layout of 文书档案, from the browser's 设 置: 责任者 picked from a list, 归档日期 a date
    auto *b = openBrowser();
    QVERIFY(b);
    auto slot = [this](int n, const QString &caption, const QString &field, bool fromList) {
      m_script.steps << [=, this](QDialog &d) {
        auto *s = as<zr::catalogue::TSelectArchiveFieldForm>(d, m_script);
        if (!s)
          return int(QDialog::Rejected);
        s->show();
        retype(s->ZREdit1, caption);
        s->ZRComboBox1->setCurrentIndex(s->ZRComboBox1->findData(field));
        if (fromList)
          s->ZRComboBox2->setCurrentIndex(1); // 选择输入
        QTest::mouseClick(s->Button_ok, Qt::LeftButton);
        return s->result();
      };
      return n;
    };
    m_script.steps << [=, this](QDialog &d) {
      auto *f = as<zr::catalogue::TSetArchiveFieldForm>(d, m_script);
      if (!f)
        return int(QDialog::Rejected);
      f->show();
      QTest::mouseClick(f->SpeedButtons[slot(9, u"责任者"_qs, u"TEXT_FIELD3"_qs, true) - 1], Qt::LeftButton);
      QTest::mouseClick(f->SpeedButtons[slot(10, u"归档日期"_qs, u"DATE_FIELD2"_qs, false) - 1],
                        Qt::LeftButton);
      QTest::mouseClick(f->Button_Close, Qt::LeftButton);
      return f->result();
    };
    QTest::mouseClick(b->Button_Other, Qt::LeftButton);
    QVERIFY2(said().isEmpty(), qPrintable(said().join(u'|')));
    QCOMPARE(
        rows(u"SELECT FIELD_NAME || '|' || FIELD_DISPLAY_NAME || '|' || FIELD_TYPE || '|' || FIELD_FIND_TYPE "
             u"FROM SYS_ARCHIVE_FIELD_TABLE WHERE ARCHIVE_TYPE_ID = '201' AND FIELD_ORDER IN (9,10) "
             u"ORDER BY FIELD_ORDER"_qs),
        (QStringList{u"TEXT_FIELD3|责任者|String|DT"_qs, u"DATE_FIELD2|归档日期|Date|D"_qs}));
    closeWindow(b);
    exitProgram();

    // the clerk's first logon asks at once for a password of the clerk's own
    m_script.steps << logon(u"C01"_qs, firstPassword) << [this](QDialog &d) {
      auto *p = as<TPasswordChangeForm>(d, m_script);
      if (!p)
        return int(QDialog::Rejected);
      p->show();
      QTest::keyClicks(p->ZREdit1, u"lw2026"_qs);
      QTest::keyClicks(p->ZREdit2, u"lw2026"_qs);
      QTest::keyClick(p->ZREdit2, Qt::Key_F3);
      return p->result();
    };
    QVERIFY(start());
    scriptDone();
    QCOMPARE(said(), QStringList{u"口令改变成功"_qs});
    QCOMPARE(zr::db::CurrentUserId, u"C01"_qs);
    QVERIFY(!zr::db::CurrentUserIsSystem);
    QCOMPARE(one(u"SELECT COALESCE(USE_PASSWORD, '-') || '|' || COALESCE(PASSWORD_CHANGE, '-') FROM "
                 u"SYS_USER_TABLE WHERE USE_ID = 'C01'"_qs),
             u"-|-"_qs);
    QVERIFY(zr::users::checkPassword(db(), u"C01"_qs, u"lw2026"_qs));
  }

  // 3. The clerk files a sub-category under 文书档案, enters three volumes with the volume
  // editor (责任者 from its value list, dates typed), copies one, enters items into one volume,
  // attaches a document and a picture to it and opens both.
  void clerkFilesVolumes() {
    auto *t = openFrom<zr::catalogue::TArchiveTypeForm>(m_main->MenuArchiveType, u"ArchiveTypeForm"_qs);
    QVERIFY(t);
    QTreeWidgetItem *root = t->ZRTreeView->topLevelItem(0);
    t->ZRTreeView->setCurrentItem(root);
    QTest::keyClick(t->ZRTreeView, Qt::Key_Right);
    selectNode(t->ZRTreeView, u"201"_qs);
    QTest::keyClick(t->ZRTreeView, Qt::Key_F5);
    QVERIFY(t->Query->isEditing());
    t->ZRDBEdit1->setFocus();
    t->ZRDBEdit1->insert(u"会议纪要"_qs);
    QTest::keyClick(t->ZRDBEdit1, Qt::Key_F8);
    QVERIFY2(!t->Query->isEditing(), qPrintable(said().join(u'|')));
    QCOMPARE(
        rows(u"SELECT ARCHIVE_TYPE_ID || '|' || PRIOR_ID || '|' || CREATE_NAME FROM ZR_ARCHIVE_TYPE_TABLE "
             u"WHERE ARCHIVE_TYPE_NAME = '会议纪要'"_qs),
        QStringList{u"201001|201|李文书"_qs});
    closeWindow(t);

    auto *b = openBrowser();
    QVERIFY(b);
    QCOMPARE(b->windowTitle(), u"档案资料录入编辑窗口"_qs);
    QVERIFY(!b->Button_Other->isVisible()); // the layout is the system user's
    selectNode(b->ZRTreeView, u"201001"_qs);
    m_script.steps << newVolume(u"第一次馆务会议纪要"_qs, u"办公室"_qs, true, u"2026-01-15"_qs,
                                u"2026-02-01"_qs);
    press(b->DBGrid1, Qt::Key_F5);
    m_script.steps << newVolume(u"第二次馆务会议纪要"_qs, u"办公室"_qs, false, u"2026-04-20"_qs,
                                u"2026-05-06"_qs);
    press(b->DBGrid1, Qt::Key_F5);
    m_script.steps << newVolume(u"档案安全检查记录"_qs, u"保管部"_qs, true, u"2026-06-30"_qs,
                                u"2026-07-10"_qs);
    press(b->DBGrid1, Qt::Key_F5);
    scriptDone();
    const QString volumes =
        u"SELECT ARCHIVE_TYPE_ID || '|' || ARCHIVE_ID || '|' || ARCHIVE_NAME || '|' || "
        u"TEXT_FIELD3 || '|' || DATE_FIELD1 || '|' || DATE_FIELD2 || '|' || CREATE_NAME FROM "
        u"ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"_qs;
    QCOMPARE(
        rows(volumes),
        (QStringList{
            QString(u"201001|"_qs + num(1) + u"|第一次馆务会议纪要|办公室|2026-01-15|2026-02-01|李文书"_qs),
            QString(u"201001|"_qs + num(2) + u"|第二次馆务会议纪要|办公室|2026-04-20|2026-05-06|李文书"_qs),
            QString(u"201001|"_qs + num(3) + u"|档案安全检查记录|保管部|2026-06-30|2026-07-10|李文书"_qs)}));
    QCOMPARE(
        rows(u"SELECT TEXT_FIELD3 FROM ZR_TEXT_FIELD3_TABLE WHERE ARCHIVE_TYPE_ID = '201' ORDER BY 1"_qs),
        (QStringList{u"办公室"_qs, u"保管部"_qs})); // in GBK order
    QCOMPARE(listed(b, u"ARCHIVE_ID"_qs), (QStringList{num(1), num(2), num(3)}));

    // a copy of the second volume, made from its editor
    QVERIFY(b->Query->locate({u"ARCHIVE_ID"_qs}, {num(2)}));
    m_script.steps << inEditor([this](zr::records::TEditArchivesForm &e) {
      QVERIFY(!e.DataSet->isEditing());
      e.Button_Copy->click();
      QVERIFY(e.DataSet->isEditing());
      // the system fills numbers in: the copy is offered the next one, as an added volume is
      QCOMPARE(e.ZRDBEdit41->text(), num(4));
      press(&e, Qt::Key_F8);
      QVERIFY2(!e.DataSet->isEditing(), qPrintable(said().join(u'|')));
      QCOMPARE(said(), QStringList());
    });
    b->DBGrid1->setFocus();
    b->DBGrid1DblClick();
    scriptDone();
    QCOMPARE(rows(volumes).value(3),
             QString(u"201001|"_qs + num(4) + u"|第二次馆务会议纪要|办公室|2026-04-20|2026-05-06|李文书"_qs));
    QTRY_VERIFY(b->DBGrid1->totalsKnown());
    QCOMPARE(b->DBGrid1->footerText(b->Query->fieldByName(u"ARCHIVE_ID"_qs)->index()), u"4"_qs);

    // two items in the first volume, numbered by the system
    QVERIFY(b->Query->locate({u"ARCHIVE_ID"_qs}, {num(1)}));
    const QString first = one(QString(
        u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID = '"_qs + num(1) + u"'"_qs));
    auto item = [this](const QString &name) {
      m_script.steps.prepend([=, this](QDialog &d) {
        auto *e = as<zr::records::TEditArchivesDetailForm>(d, m_script);
        if (!e)
          return int(QDialog::Rejected);
        e->show();
        QApplication::setActiveWindow(e);
        auto *n = qobject_cast<QLineEdit *>(e->placedEditor(u"DETAIL_ARCHIVE_NAME"_qs));
        n->setFocus();
        n->insert(name);
        press(e, Qt::Key_F8);
        if (e->DataSet->isEditing())
          m_script.errors << u"item not saved: " + said().join(u'|');
        e->button_close->click();
        return e->result();
      });
    };
    m_script.steps << inList<zr::records::TSelectArchivesDetailForm>(
        [&](zr::records::TSelectArchivesDetailForm &f) {
          item(u"会议议程"_qs);
          f.button_add->click();
          item(u"会议记录"_qs);
          f.button_add->click();
          QCOMPARE(f.Query->recordCount(), 2);
        });
    QTest::mouseClick(b->SpeedButton1, Qt::LeftButton);
    scriptDone();
    QCOMPARE(rows(u"SELECT ARCHIVE_RECORD_ID || '|' || DETAIL_ARCHIVE_ID || '|' || DETAIL_ARCHIVE_NAME FROM "
                  u"ZR_ARCHIVE_DETAIL_TABLE ORDER BY DETAIL_ARCHIVE_ID"_qs),
             (QStringList{first + u"|0001|会议议程"_qs, first + u"|0002|会议记录"_qs}));

    // a document and a picture attached to the volume, each opened again
    const QByteArray text("minutes of the first meeting\n");
    const QString doc = sampleFile(u"纪要 正文.txt"_qs, text);
    m_script.steps << inList<zr::records::TSelectAttachmentForm>([&](zr::records::TSelectAttachmentForm &f) {
      QCOMPARE(f.windowTitle(), u"档案电子文档保存浏览窗口"_qs);
      attach(f, doc);
      QCOMPARE(f.Query->recordCount(), 1);
      m_script.steps.prepend(choose(2)); // 打开
      f.button_find->click();
    });
    QTest::mouseClick(b->SpeedButton3, Qt::LeftButton);
    scriptDone();
    QCOMPARE(m_opened.size(), 1);
    QVERIFY(m_opened[0].endsWith(u"/纪要 正文.txt"_qs));
    QFile opened(m_opened[0]);
    QVERIFY(opened.open(QIODevice::ReadOnly));
    QCOMPARE(opened.readAll(), text);
    const QString fileKey =
        one(u"SELECT FILE_RECORD_ID FROM ZR_MARCHIVE_MASTER_FILE_TABLE WHERE ARCHIVE_RECORD_ID = '"_qs +
            first + u"'");
    QVERIFY(QFile::exists(dataFiles() + u'/' + fileKey));

    QImage img(240, 160, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    const QString picture = m_env->root() + u"/clerk/会场.jpg";
    QVERIFY(img.save(picture, "JPEG"));
    QSize shown;
    m_script.steps << inList<zr::records::TSelectAttachmentForm>([&](zr::records::TSelectAttachmentForm &f) {
      QCOMPARE(f.windowTitle(), u"档案图片保存浏览窗口"_qs);
      attach(f, picture);
      m_script.steps.prepend([&shown, this](QDialog &d) {
        if (auto *v = as<zr::records::TShowPictureForm>(d, m_script))
          shown = v->image().size();
        return int(QDialog::Accepted);
      });
      m_script.steps.prepend(choose(1));
      f.button_find->click();
    });
    QTest::mouseClick(b->SpeedButton4, Qt::LeftButton);
    scriptDone();
    QCOMPARE(shown, QSize(240, 160));
    const QString pictureKey = one(u"SELECT PICTURE_RECORD_ID FROM ZR_MARCHIVE_MASTER_PICTURE_TABLE WHERE "
                                   u"ARCHIVE_RECORD_ID = '"_qs +
                                   first + u"'");
    QVERIFY(QFile::exists(dataFiles() + u'/' + pictureKey));
    QVERIFY2(said().isEmpty(), qPrintable(said().join(u'|')));
    closeWindow(b);
  }

  // 4. A workbook of volumes from another office goes into staging (a row whose date is no date
  // is listed and left out; the row that came without a number takes the next one, as the system
  // numbers volumes); the clerk verifies that one from the staging editor and the rest with the
  // batch verify; then a workbook of items goes into a volume.
  void clerkImports() {
    const QString book = workbook(u"移交清单.xlsx"_qs, {u"档号"_qs, u"题名"_qs, u"形成日期"_qs, u"责任者"_qs},
                                  {{num(10), u"年度工作总结"_qs, u"2026-11-30"_qs, u"办公室"_qs},
                                   {num(11), u"档案移交清单"_qs, u"2026-12-01"_qs, u"保管部"_qs},
                                   {QString(), u"没有编号的来文"_qs, u"2026-12-02"_qs, u"办公室"_qs},
                                   {num(13), u"日期写错的来文"_qs, u"去年冬天"_qs, u"办公室"_qs}});
    // the staged list asks for its order as the browser's does
    m_script.steps << sortBy(u"按档案编号排序"_qs);
    auto *s = openFrom<zr::excel::TIntoArchiveForm>(m_main->EXCEL1, u"IntoArchiveForm"_qs);
    QVERIFY(s);
    scriptDone();
    selectNode(s->ZRTreeView, u"201001"_qs);
    QStringList refused;
    QString shownCategory;
    m_script.steps << [&](QDialog &d) {
      auto *into = as<zr::excel::TSelectExcelIntoForm>(d, m_script);
      if (!into)
        return int(QDialog::Rejected);
      into->show();
      shownCategory = into->ZRComboEdit2->text();
      prompts().queueFile(book);
      into->ZRComboEdit1->clickButton();
      QTest::mouseClick(into->Button_ok, Qt::LeftButton);
      return into->result();
    };
    m_script.steps << pairs({{u"档号"_qs, u"档案编号"_qs},
                             {u"题名"_qs, u"档案名称"_qs},
                             {u"形成日期"_qs, u"档案日期"_qs},
                             {u"责任者"_qs, u"责任者"_qs}})
                   << keepLines(&refused);
    s->DBGrid1->setFocus();
    press(s, Qt::Key_F5);
    scriptDone();
    QCOMPARE(shownCategory, u"文书档案 会议纪要"_qs);
    QCOMPARE(said().value(1), u"档案资料导入完成\n导入3条,失败1条,未读0行"_qs);
    QCOMPARE(refused.value(0), u"档案记录:第5行"_qs);
    QCOMPARE(s->Query->recordCount(), 3);
    QCOMPARE(
        rows(u"SELECT ARCHIVE_TYPE_ID || '|' || COALESCE(ARCHIVE_ID,'') || '|' || ARCHIVE_NAME || '|' || "
             u"DATE_FIELD1 || '|' || TEXT_FIELD3 FROM ZR_TARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"_qs),
        (QStringList{QString(u"201001|"_qs + num(10) + u"|年度工作总结|2026-11-30|办公室"_qs),
                     QString(u"201001|"_qs + num(11) + u"|档案移交清单|2026-12-01|保管部"_qs),
                     QString(u"201001|"_qs + num(12) + u"|没有编号的来文|2026-12-02|办公室"_qs)}));
    prompts().clear();

    // the one that came without a number has the next one; it is looked at in the staging
    // editor and verified from there
    QVERIFY(s->Query->locate({u"ARCHIVE_ID"_qs}, {num(12)}));
    m_script.steps << [this](QDialog &d) {
      auto *e = as<zr::excel::TEditIntoArchivesForm>(d, m_script);
      if (!e)
        return int(QDialog::Rejected);
      e->show();
      QApplication::setActiveWindow(e);
      if (e->button_Ok->text() != u"审核[F3]")
        m_script.errors << u"no verify button: " + e->button_Ok->text();
      if (e->ZRDBEdit41->text() != num(12))
        m_script.errors << u"staged volume without its number: " + e->ZRDBEdit41->text();
      press(e, Qt::Key_F8);
      if (e->DataSet->isEditing())
        m_script.errors << u"staged volume not saved: " + said().join(u'|');
      press(e, Qt::Key_F3);
      press(e, Qt::Key_F12);
      return e->result();
    };
    s->DBGrid1->setFocus();
    press(s, Qt::Key_F6);
    scriptDone();
    QVERIFY2(said().isEmpty(), qPrintable(said().join(u'|')));
    QCOMPARE(one(u"SELECT ARCHIVE_TYPE_ID || '|' || ARCHIVE_NAME || '|' || TEXT_FIELD3 FROM "
                 u"ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID = '"_qs +
                 num(12) + u"'"),
             u"201001|没有编号的来文|办公室"_qs);
    QCOMPARE(s->Query->recordCount(), 2);

    // the batch verify asks with the count and moves the other two
    m_script.steps << choose(1);
    QTest::mouseClick(s->Button_Other, Qt::LeftButton);
    scriptDone();
    QCOMPARE(said(),
             (QStringList{u"是否审核列表中“会议纪要”的 2 个临时档案，审核后移到正式的档案数据库中 ?"_qs,
                          u"数据导入审核完成：2 个临时档案移到了正式的档案数据库中"_qs}));
    prompts().clear();
    QCOMPARE(one(u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID IN ('"_qs + num(10) +
                 u"','" + num(11) + u"') AND ARCHIVE_TYPE_ID = '201001'"),
             u"2"_qs);
    QCOMPARE(one(u"SELECT COUNT(*) FROM ZR_TARCHIVE_MASTER_TABLE"_qs), u"0"_qs);
    QCOMPARE(s->Query->recordCount(), 0);
    closeWindow(s);

    // items from a workbook into the third volume, from its item list; the sheet's own numbers
    // are left out, so the system numbers them
    auto *b = openBrowser();
    QVERIFY(b);
    QVERIFY(b->Query->locate({u"ARCHIVE_ID"_qs}, {num(3)}));
    const QString third = one(QString(
        u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID = '"_qs + num(3) + u"'"_qs));
    QStringList itemRefusals;
    m_script.steps << inList<zr::records::TSelectArchivesDetailForm>(
        [&](zr::records::TSelectArchivesDetailForm &f) {
          m_script.steps.prepend(keepLines(&itemRefusals));
          m_script.steps.prepend(pairs({{u"文件题名"_qs, u"资料名称"_qs}, {u"说明"_qs, u"备注"_qs}}));
          m_script.steps.prepend([&](QDialog &d) {
            auto *into = as<zr::excel::TSelectArchivesDetailExcelIntoForm>(d, m_script);
            if (!into)
              return int(QDialog::Rejected);
            into->show();
            prompts().queueFile(qEnvironmentVariable("ZR_TEST_FIXTURES") + u"/excel/items.xlsx"_qs);
            into->ZRComboEdit1->clickButton();
            QTest::mouseClick(into->Button_ok, Qt::LeftButton);
            return into->result();
          });
          f.button_find->click(); // 导入Excel
          QCOMPARE(f.Query->recordCount(), 2);
        });
    QTest::mouseClick(b->SpeedButton1, Qt::LeftButton);
    scriptDone();
    QVERIFY2(itemRefusals.value(0) == u"档案明细:第4行"_qs, qPrintable(said().join(u'|')));
    QCOMPARE(
        rows(
            u"SELECT DETAIL_ARCHIVE_ID || '|' || DETAIL_ARCHIVE_NAME || '|' || COALESCE(DETAIL_TEXT_NOTE,'') "
            u"FROM ZR_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = '"_qs +
            third + u"' ORDER BY 1"),
        (QStringList{u"0001|请示报告|原件"_qs, u"0002|领导批示|"_qs})); // numbered as the list numbers
    prompts().clear();
    closeWindow(b);
  }

  // 5. The clerk finds the volumes of 办公室, sorts them by date, prints the list to PDF through
  // the print selection and exports it to a workbook; queries items across the category; lends a
  // volume with a due date already past. The next logon's reminder lists that loan, and the clerk
  // records its return.
  void clerkFindsPrintsAndLends() {
    auto *b = openBrowser();
    QVERIFY(b);
    QCOMPARE(b->Query->recordCount(), 7);
    m_script.steps << findWhere(u"责任者"_qs, u"等于"_qs, u"办公室"_qs) << sortBy(u"按档案日期排序"_qs);
    b->DBGrid1->setFocus();
    b->button_find->click();
    scriptDone();
    QCOMPARE(listed(b, u"ARCHIVE_ID"_qs).size(), 5);
    QCOMPARE(listed(b, u"DATE_FIELD1"_qs), (QStringList{u"2026-01-15"_qs, u"2026-04-20"_qs, u"2026-04-20"_qs,
                                                        u"2026-11-30"_qs, u"2026-12-02"_qs}));
    QCOMPARE(listed(b, u"ARCHIVE_ID"_qs).last(), num(12));
    QVERIFY(b->ZR3DLabel1->text().contains(u"办公室"_qs));
    QTRY_VERIFY(b->DBGrid1->totalsKnown());
    QCOMPARE(b->DBGrid1->footerText(b->Query->fieldByName(u"ARCHIVE_ID"_qs)->index()), u"5"_qs);

    // F11: the list printed with the delivered template, then exported
    const QString pdf = m_env->root() + u"/printed.pdf";
    const QString xlsx = m_env->root() + u"/办公室.xlsx";
    zr::report::setPdfPrinter(pdf);
    m_script.steps << [&](QDialog &d) {
      auto *p = as<zr::printing::TSelectPrintTableForm>(d, m_script);
      if (!p)
        return int(QDialog::Rejected);
      p->show();
      for (QAbstractButton *r : p->RadioGroup->buttons())
        if (r->isVisible() && r->text() == u"档案资料")
          r->click();
      m_script.steps.prepend([](QDialog &pd) {
        return qobject_cast<QPrintDialog *>(&pd) ? int(QDialog::Accepted) : int(QDialog::Rejected);
      });
      p->Button_Print->click();
      prompts().queueFile(xlsx);
      prompts().queueAnswer(Answer::No); // not opened now
      p->Button_Excel->click();
      p->Button_Close->click();
      return p->result();
    };
    press(b->DBGrid1, Qt::Key_F11);
    scriptDone();
    zr::report::setPdfPrinter({});
    QVERIFY(QFileInfo::exists(pdf));
    if (!QStandardPaths::findExecutable(u"pdftotext"_qs).isEmpty()) {
      const QString text = pdfText(pdf);
      for (const QString &s : {num(1), u"第一次馆务会议纪要"_qs, num(10), u"年度工作总结"_qs})
        QVERIFY2(text.contains(s), qPrintable(text));
      QVERIFY2(!text.contains(u"档案安全检查记录"_qs), qPrintable(text)); // not 办公室's
    }
    auto sheet = zr::workbook::SheetReader::open(xlsx);
    QVERIFY(sheet);
    const int number = int(sheet->headings().indexOf(u"档案编号"_qs));
    QVERIFY2(number >= 0, qPrintable(sheet->headings().join(u'|')));
    QStringList exported;
    QStringList fields;
    while (sheet->next(fields))
      if (!fields.value(number).isEmpty())
        exported << fields.value(number);
    QCOMPARE(exported, listed(b, u"ARCHIVE_ID"_qs));
    QCOMPARE(said(), QStringList{u"数据已导出到Excel文件:"_qs + xlsx + u"\n是否打开这个文件 ?"});
    prompts().clear();

    // a loan of the third volume, due ten days ago
    m_script.steps << findAll() << pick(1);
    b->button_find->click();
    QVERIFY(b->Query->locate({u"ARCHIVE_ID"_qs}, {num(3)}));
    m_script.steps << lend(u"JY-001"_qs, u"赵科长"_qs, day(-40), day(-10));
    QTest::mouseClick(b->SpeedButton2, Qt::LeftButton);
    scriptDone();
    const QString third = one(QString(
        u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID = '"_qs + num(3) + u"'"_qs));
    QCOMPARE(
        rows(u"SELECT ARCHIVE_RECORD_ID || '|' || LEND_ID || '|' || LEND_NAME || '|' || LEND_DATE || '|' || "
             u"RETURN_LIMIT_DATE || '|' || COALESCE(RETURN_DATE,'-') FROM ZR_ARCHIVE_LEND_TABLE"_qs),
        QStringList{third + u"|JY-001|赵科长|" + day(-40) + u'|' + day(-10) + u"|-"});
    closeWindow(b);

    // items across 文书档案: the two meeting papers
    m_script.steps << chooseTop(u"201"_qs) << findWhere(u"资料名称"_qs, u"相似"_qs, u"会议"_qs);
    auto *q = openFrom<zr::query::TQueryArchiveDetailForm>(m_main->ToolButton5, u"QueryArchiveDetailForm"_qs);
    QVERIFY(q);
    scriptDone();
    QCOMPARE(q->Query->recordCount(), 2);
    QTRY_COMPARE(q->DBGrid1->footerText(q->DBGrid1->columnOf(u"DETAIL_ARCHIVE_NAME"_qs)), u"2"_qs);
    closeWindow(q);
    exitProgram();

    // the next logon: the reminder lists the loan in the loan query
    m_script.steps << logon(u"C01"_qs, u"lw2026"_qs) << pick(1); // the loan query's sort chooser
    prompts().queueAnswer(Answer::Yes);
    QVERIFY(start());
    scriptDone();
    QCOMPARE(said().size(), 1);
    QVERIFY2(said()[0].contains(u"有 1 个借阅档案过借阅期限未归还"_qs), qPrintable(said()[0]));
    prompts().clear();
    const auto loans = windowsNamed(u"QueryArchiveLendForm"_qs);
    QCOMPARE(loans.size(), 1);
    auto *l = qobject_cast<zr::query::TQueryArchiveLendForm *>(loans.first());
    QVERIFY(l);
    QVERIFY2(l->ZR3DLabel1->text().startsWith(u"查找条件：归还期限 小于 "_qs),
             qPrintable(l->ZR3DLabel1->text()));
    QCOMPARE(l->Query->recordCount(), 1);
    QCOMPARE(l->Query->fieldByName(u"LEND_ID"_qs)->asString(), u"JY-001"_qs);
    closeWindow(l);

    // the volume comes back
    b = openBrowser();
    QVERIFY(b);
    QVERIFY(b->Query->locate({u"ARCHIVE_ID"_qs}, {num(3)}));
    m_script.steps << giveBack(day(0));
    QTest::mouseClick(b->SpeedButton2, Qt::LeftButton);
    scriptDone();
    QCOMPARE(one(u"SELECT RETURN_DATE FROM ZR_ARCHIVE_LEND_TABLE WHERE LEND_ID = 'JY-001'"_qs), day(0));
    closeWindow(b);
    QVERIFY2(said().isEmpty(), qPrintable(said().join(u'|')));
  }

  // 6. The system user backs up, deletes the returned loans of the year the loan was lent in and
  // a volume, restores the backup and, after starting again as the restore asks, finds
  // everything as it was.
  void systemUserBacksUpAndRestores() {
    // a server's data is refused by backup and restore (tst_maintenancewindows shows it)
    ZR_SQLITE_ONLY("backs up and restores the data file");
    exitProgram();
    m_script.steps << logon(u"SYS"_qs, u"admin1"_qs);
    QVERIFY(start());
    scriptDone();
    const QStringList before = snapshot();
    QVERIFY(before.contains(u"ZR_ARCHIVE_LEND_TABLE: 1"_qs));

    // 数据备份管理: the place chosen once, the documents copied as well
    const QString place = m_env->root() + u"/备份"_qs;
    QVERIFY(QDir().mkpath(place));
    m_script.steps << [=, this](QDialog &d) {
      auto *f = as<zr::maintenance::TDirOpenForm>(d, m_script);
      if (!f)
        return int(QDialog::Rejected);
      f->show();
      f->setDirectory(place);
      QTest::mouseClick(f->Button_ok, Qt::LeftButton);
      return f->result();
    };
    prompts().queueAnswer(Answer::Yes);                     // 是否备份电子文件
    QTest::mouseClick(m_main->ToolButton3, Qt::LeftButton); // 数据备份
    scriptDone();
    QCOMPARE(said().size(), 2);
    QCOMPARE(said()[0], u"是否备份电子文件 ?"_qs);
    QVERIFY2(said()[1].startsWith(u"数据库成功备份到："_qs + place + u"/北京市东城区档案馆典藏库房单机版"),
             qPrintable(said()[1]));
    const QString backup =
        said()[1].mid(QStringLiteral("数据库成功备份到：").size()).section(u"\r\n"_qs, 0, 0);
    QVERIFY2(QFileInfo::exists(backup), qPrintable(backup));
    prompts().clear();

    // 过时数据删除: this year's returned loans, then the copied volume
    const QString year = day(-40).left(4); // the year the loan was lent in
    const QString copied = one(QString(
        u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID = '"_qs + num(4) + u"'"_qs));
    QStringList listed;
    m_script.steps << [&](QDialog &d) {
      auto *f = as<zr::maintenance::TDeleteDataForm>(d, m_script);
      if (!f)
        return int(QDialog::Rejected);
      f->show();
      m_script.steps.prepend([&](QDialog &yd) {
        auto *y = as<zr::maintenance::TYearForm>(yd, m_script);
        if (!y)
          return int(QDialog::Rejected);
        y->show();
        QTest::keyClicks(y->YearEdit, year);
        QTest::mouseClick(y->Button_ok, Qt::LeftButton);
        return y->result();
      });
      f->RadioButtons->button(0)->click();
      QTest::mouseClick(f->Button_ok, Qt::LeftButton);
      m_script.steps.prepend([&](QDialog &ad) {
        auto *a = as<zr::maintenance::TDeleteArchivesForm>(ad, m_script);
        if (!a)
          return int(QDialog::Rejected);
        a->show();
        m_script.steps.prepend(findWhere(u"档案编号"_qs, u"等于"_qs, num(4)));
        m_script.steps.prepend(chooseCategory(u"201"_qs));
        QTest::mouseClick(a->Button_find, Qt::LeftButton);
        for (a->Query->first(); !a->Query->eof(); a->Query->next())
          listed << a->Query->fieldByName(u"ARCHIVE_ID"_qs)->asString();
        prompts().queueAnswer(Answer::Yes);
        QTest::mouseClick(a->Button_ok, Qt::LeftButton);
        if (a->isVisible())
          QTest::mouseClick(a->Button_Close, Qt::LeftButton);
        return a->result();
      });
      f->RadioButtons->button(1)->click();
      QTest::mouseClick(f->Button_ok, Qt::LeftButton);
      if (f->isVisible())
        QTest::mouseClick(f->Button_Close, Qt::LeftButton);
      return f->result();
    };
    m_main->N7->trigger();
    scriptDone();
    QCOMPARE(listed, QStringList{num(4)});
    QCOMPARE(said().value(0), u"如果借出的档案未归还，该档案借阅纪录就不能删除"_qs);
    QCOMPARE(said().value(1), u"是否删除"_qs + year + u"年的 1 条已归还的档案借阅纪录 ?");
    QCOMPARE(said().value(2), u"数据成功删除：删除了 1 条档案借阅纪录"_qs);
    QVERIFY2(said().value(3).startsWith(u"共 1 个档案，连同它们的 "_qs), qPrintable(said().value(3)));
    QVERIFY2(said().value(4).startsWith(u"数据成功删除：删除了 1 个档案、"_qs), qPrintable(said().value(4)));
    QCOMPARE(one(u"SELECT COUNT(*) FROM ZR_ARCHIVE_LEND_TABLE"_qs), u"0"_qs);
    QCOMPARE(
        one(u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = '"_qs + copied + u"'"),
        u"0"_qs);
    QCOMPARE(one(u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE"_qs), u"6"_qs);
    prompts().clear();

    // 数据恢复管理: the backup back, then a new start as the system asks
    prompts().queueFile(backup);
    prompts().queueAnswer(Answer::Yes);
    prompts().queueAnswer(Answer::Ok);
    prompts().queueAnswer(Answer::No); // not at once: the user ends the program himself below
    m_main->N22->trigger();
    QCOMPARE(said().size(), 3);
    QVERIFY2(said()[0].contains(backup), qPrintable(said()[0]));
    QVERIFY2(said()[1].startsWith(u"备份的数据库文件已成功恢复,请关闭软件再打开软件"_qs),
             qPrintable(said()[1]));
    QCOMPARE(said()[2], u"数据库已经恢复或修复,需要重新启动程序。\r\n是否现在重新启动程序 ?"_qs);
    prompts().clear();
    exitProgram();
    m_script.steps << logon(u"SYS"_qs, u"admin1"_qs);
    QVERIFY(start());
    scriptDone();
    QCOMPARE(snapshot(), before);
    // the documents of the first volume are still there and open as before
    for (const QString &key : rows(u"SELECT FILE_RECORD_ID FROM ZR_MARCHIVE_MASTER_FILE_TABLE UNION ALL "
                                   u"SELECT PICTURE_RECORD_ID FROM ZR_MARCHIVE_MASTER_PICTURE_TABLE"_qs))
      QVERIFY2(QFile::exists(dataFiles() + u'/' + key), qPrintable(key));
    QVERIFY2(said().isEmpty(), qPrintable(said().join(u'|')));
  }
};

QTEST_MAIN(TestRecordsDay)
#include "tst_recordsday.moc"
