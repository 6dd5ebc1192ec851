#include "records/tarchiveform.h"

#include "catalogue/tselectarchivestypeform.h"
#include "catalogue/tselectarchivestyperootform.h"
#include "controls/find/findforms.h"
#include "controls/tselectform.h"
#include "controls/tzrndbgrid.h"
#include "controls/tzrtreeview.h"
#include "controls/zredits.h"
#include "db/globals.h"
#include "db/sqltext.h"
#include "framework/forms/linkedwindows.h"
#include "framework/zrquery.h"
#include "platform/dataset/datasetmodel.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "platform/ui/terrormsgform.h"
#include "printing/tselectprinttableform.h"
#include "records/cascade.h"
#include "records/teditarchivesform.h"
#include "tests/records/volumefixture.h"
#include "tests/support/modalscript.h"
#include "tests/support/otherworkstation.h"
#include "tests/support/refuse.h"
#include "tests/support/testenv.h"

#include <QtCore/QScopeGuard>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

using namespace zr::records;
using namespace zr::test::volumes;
using zr::ui::Answer;

namespace {

using zr::test::Script;
using zr::test::Step;

template <typename T> T &as(QDialog &d) {
  T *t = qobject_cast<T *>(&d);
  if (!t)
    qFatal("unexpected window %s", qPrintable(d.windowTitle()));
  return *t;
}

Step chooseRoot(const QString &id) {
  return [id](QDialog &d) {
    auto &f = as<zr::catalogue::TSelectArchivesTypeRootForm>(d);
    f.ZRTreeView->setCurrentItem(f.ZRTreeView->FindNode(id));
    f.Button_ok->click();
    return f.result();
  };
}
Step findAll() {
  return [](QDialog &d) {
    as<zr::ctl::TZRFindForm>(d).ButtonAll->click();
    return d.result();
  };
}
Step cancel() {
  return [](QDialog &) { return int(QDialog::Rejected); };
}
// One condition: the column by caption, the relation by word, the value typed.
Step findWhere(const QString &caption, const QString &relation, const QString &value) {
  return [=](QDialog &d) {
    auto &f = as<zr::ctl::TZRFindForm>(d);
    f.ComboBoxField->setCurrentIndex(f.ComboBoxField->findText(caption));
    f.ComboBoxRelation->setCurrentIndex(f.ComboBoxRelation->findText(relation));
    f.EditValue->setText(value);
    f.ButtonAdd->click();
    f.ButtonOk->click();
    return f.result();
  };
}
Step pick(int radio) { // sort and operation choosers: the n-th option (1-based)
  return [radio](QDialog &d) {
    if (auto *s = qobject_cast<zr::ctl::TSelectItemForm *>(&d)) {
      s->RadioGroup->button(radio)->setChecked(true);
      s->ButtonOk->click();
    } else {
      auto &r = as<zr::ctl::TSelectReportForm>(d);
      (radio == 1 ? r.RadioButton1 : r.RadioButton2)->setChecked(true);
      r.ButtonOk->click();
    }
    return d.result();
  };
}
Step moveTo(const QString &id) {
  return [id](QDialog &d) {
    auto &f = as<zr::catalogue::TSelectArchivesTypeForm>(d);
    if (id.size() > 3)
      f.ZRTreeView->expandItem(f.ZRTreeView->FindNode(id.left(3)));
    f.ZRTreeView->setCurrentItem(f.ZRTreeView->FindNode(id));
    f.Button_ok->click();
    return f.result();
  };
}
Step keepLines(QStringList *lines) {
  return [lines](QDialog &d) {
    *lines = as<zr::ui::TErrorMsgForm>(d).lines();
    return int(QDialog::Accepted);
  };
}

// Answers from the script, and lets another workstation act while the clerk reads the first
// question.
class ActingPrompter final : public zr::ui::Prompter {
public:
  ActingPrompter(zr::ui::Prompter &script, std::function<void()> act)
      : m_script(script), m_act(std::move(act)) {}
  Answer message(const zr::ui::MessageRequest &r) override {
    if (m_act && r.buttons != zr::ui::Buttons::Ok)
      std::exchange(m_act, {})();
    return m_script.message(r);
  }
  QString file(const zr::ui::FileRequest &r) override { return m_script.file(r); }

private:
  zr::ui::Prompter &m_script;
  std::function<void()> m_act;
};

// Captions of the grid's shown columns, left to right.
QStringList captions(zr::controls::TZRNDBGrid *g) {
  QStringList out;
  QHeaderView *h = g->horizontalHeader();
  for (int v = 0; v < h->count(); ++v) {
    const int logical = h->logicalIndex(v);
    if (!g->isColumnHidden(logical))
      out << g->model()->headerData(logical, Qt::Horizontal).toString();
  }
  return out;
}

} // namespace

class TestArchiveForm : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  zr::sql::Database *m_db = nullptr;
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;
  std::unique_ptr<zr::ui::ModalHandlerGuard> m_modal;
  std::unique_ptr<QWidget> m_main;
  Script m_script;
  QString m_folder;

  QStringList rows(const QString &sql) { return zr::test::rows(*m_db, sql); }
  QStringList texts() { return m_prompts->get().texts(); }
  void volume(const QString &key, const QString &type, const QString &number, const QString &name,
              const QString &text1 = {}) {
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME,"
        u"TEXT_FIELD1) VALUES('" +
        key + u"','" + type + u"','" + number + u"','" + name + u"'," +
        (text1.isEmpty() ? u"NULL"_qs : zr::db::quote(text1)) + u")");
  }
  void category(const QString &id, const QString &prior, const QString &name) {
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID,PRIOR_ID) VALUES('" +
        id + u"','" + name + u"',1,'" + prior + u"')");
  }
  // Opens the window on a top-level category, the whole list, in the order of the sort choice.
  TArchiveForm *open(const QString &top = u"201"_qs, Step find = findAll(), int sortChoice = 1) {
    m_script.steps << chooseRoot(top) << find;
    if (sortChoice > 0)
      m_script.steps << pick(sortChoice);
    auto *f = new TArchiveForm(m_main.get());
    f->resize(1100, 600);
    f->show();
    QApplication::setActiveWindow(f);
    if (!QTest::qWaitFor([f] { return f->ShowDone; }, 5000))
      qFatal("the window did not finish showing");
    return f;
  }
  // A function key as the user presses it, over the list.
  void press(TArchiveForm *f, Qt::Key key) {
    QApplication::setActiveWindow(f);
    f->DBGrid1->setFocus();
    QWidget *w = QApplication::focusWidget();
    QTest::keyClick(w && w->window() == f ? w : f->DBGrid1, key);
  }
  QStringList column(TArchiveForm *f, const QString &field) {
    QStringList out;
    const int c = f->Query->fieldByName(field)->index();
    for (qint64 r = 0; r < f->Query->recordCount(); ++r)
      out << f->Query->valueAt(r, c).toString();
    return out;
  }
  QTreeWidgetItem *node(TArchiveForm *f, const QString &id) {
    if (id.size() > 3)
      f->ZRTreeView->expandItem(f->ZRTreeView->FindNode(id.left(3)));
    return f->ZRTreeView->FindNode(id);
  }
  void select(TArchiveForm *f, const QString &id) {
    QTreeWidgetItem *n = node(f, id);
    f->ZRTreeView->scrollToItem(n);
    QTest::mouseClick(f->ZRTreeView->viewport(), Qt::LeftButton, {},
                      f->ZRTreeView->visualItemRect(n).center());
  }
  void rights(const QString &currency) {
    m_db->exec(u"DELETE FROM SYS_RIGHT_TABLE"_qs);
    m_db->exec(u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,BROWSE_RIGHT,PRINT_RIGHT,"
               u"CURRENCY_RIGHT) VALUES('U01',1,2,'是','是','是','" +
               currency + u"')");
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), m_db);
    m_prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    m_script = {};
    m_modal = std::make_unique<zr::ui::ModalHandlerGuard>([this](QDialog &d) { return m_script.run(d); });
    zr::db::CurrentUserId = u"U01"_qs;
    zr::db::CurrentUserName = u"管理员"_qs;
    zr::db::CurrentUserIsSystem = true;
    zr::db::DataDirectory = m_env->dataDir();
    zr::db::ProgramDirectory = m_env->root();
    zr::db::ArchiveNumberingMode = 0;
    zr::db::WorkingDate = u"2026-12-12"_qs;
    m_folder = attachmentFolder(m_env->root());
    QVERIFY(QDir().mkpath(m_folder));
    rights(u"是"_qs);
    category(u"201001"_qs, u"201"_qs, u"收文"_qs);
    m_main = std::make_unique<QWidget>();
    m_main->resize(1200, 700);
    m_main->show();
  }
  void cleanup() {
    m_main.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_modal.reset();
    QVERIFY2(m_script.errors.isEmpty(), qPrintable(m_script.errors.join(u'|')));
    QVERIFY2(m_script.steps.isEmpty(), "a window the test expected did not come up");
    zr::sql::Database::unregisterNamed(QString::fromUtf16(zr::sql::kDatabaseName));
    m_prompts.reset();
    m_env.reset();
  }

  // A category without a layout gets the default rows; the grid shows their captions with the
  // category name first and the stamps last, counts under the number, and sorts as chosen.
  void opensWithTheDefaultLayout() {
    volume(u"A1"_qs, u"201"_qs, u"003"_qs, u"乙卷"_qs);
    volume(u"A2"_qs, u"201001"_qs, u"001"_qs, u"丙卷"_qs);
    volume(u"A3"_qs, u"202"_qs, u"002"_qs, u"甲卷"_qs);
    TArchiveForm *f = open(u"201"_qs, findAll(), 2); // 按档案名称排序
    QCOMPARE(f->windowTitle(), u"档案资料录入编辑窗口"_qs);
    QCOMPARE(m_script.seen, (QStringList{u"档案类别选择窗口"_qs, u"档案查找窗口"_qs, u"排序方式选择"_qs}));
    QCOMPARE(rows(u"SELECT FIELD_NAME FROM SYS_ARCHIVE_FIELD_TABLE WHERE ARCHIVE_TYPE_ID = '201' ORDER BY "
                  u"FIELD_ORDER"_qs),
             (QStringList{u"ARCHIVE_ID"_qs, u"ARCHIVE_NAME"_qs, u"DATE_FIELD1"_qs, u"TEXT_FIELD1"_qs,
                          u"TEXT_FIELD2"_qs, u"TEXT_NOTE"_qs}));
    QCOMPARE(captions(f->DBGrid1),
             (QStringList{u"档案类别"_qs, u"档案编号"_qs, u"档案名称"_qs, u"档案日期"_qs, u"保密等级"_qs,
                          u"存放位置"_qs, u"档案备注"_qs, u"建档人员"_qs, u"建档日期"_qs, u"修改人员"_qs,
                          u"修改日期"_qs}));
    QCOMPARE(column(f, u"ARCHIVE_NAME"_qs), (QStringList{u"丙卷"_qs, u"乙卷"_qs})); // GBK order
    QCOMPARE(column(f, u"ARCHIVE_TYPE_NAME"_qs), (QStringList{u"收文"_qs, u"文书档案"_qs}));
    QTRY_VERIFY(f->DBGrid1->totalsKnown());
    QCOMPARE(f->DBGrid1->footerText(f->DBGrid1->columnOf(u"ARCHIVE_ID"_qs)), u"2"_qs);
    QCOMPARE(f->DBGrid1->footerText(f->DBGrid1->columnOf(u"ARCHIVE_TYPE_NAME"_qs)), u"合计"_qs);
    QCOMPARE(f->ZR3DLabel1->text(), u"查找条件："_qs);
    QCOMPARE(f->SpeedButton1->text(), zr::db::ItemTitle);
    QVERIFY(f->Button_Other->isVisible());
    QCOMPARE(f->Button_Other->text(), u"设 置"_qs);
    QVERIFY(f->button_save->isEnabled() && f->button_cancel->isEnabled());
    // "移动F9" shows the move picture, not the cancel picture of the button it took over
    QCOMPARE(f->button_cancel->text(), u"移动F9"_qs);
    const QImage move = f->button_cancel->icon().pixmap(24, 24).toImage();
    QCOMPARE(move, zr::fw::TZRAppForm::MoveIcon().pixmap(24, 24).toImage());
    QVERIFY(move != f->style()->standardIcon(QStyle::SP_DialogCancelButton).pixmap(24, 24).toImage());
    QVERIFY(!f->button_close->isVisible());
    QCOMPARE(zr::db::VolumeFieldCaptions.value(u"TEXT_FIELD1"_qs), u"保密等级"_qs);
    QPointer<TArchiveForm> closing(f);
    press(f, Qt::Key_F12);
    QTRY_VERIFY(!closing || !closing->isVisible());
  }

  // Cancelling the find at opening lists nothing; a sub-category keeps the find and the order, a
  // node of another top-level category starts afresh with its own layout.
  void findAndNodes() {
    volume(u"A1"_qs, u"201"_qs, u"001"_qs, u"一卷"_qs);
    volume(u"A2"_qs, u"201001"_qs, u"002"_qs, u"二卷"_qs);
    volume(u"A3"_qs, u"201001"_qs, u"003"_qs, u"三卷"_qs);
    volume(u"A4"_qs, u"202"_qs, u"004"_qs, u"四卷"_qs);
    TArchiveForm *f = open(u"201"_qs, cancel(), 0); // nothing listed: no order asked
    QCOMPARE(f->ZR3DLabel1->text(), u"查找条件：不显示资料"_qs);
    QVERIFY(f->Query->isActive() && f->Query->isEmpty());

    m_script.steps << findWhere(u"档案编号"_qs, u"大于等于"_qs, u"002"_qs) << pick(1);
    press(f, Qt::Key_F10);
    QCOMPARE(column(f, u"ARCHIVE_ID"_qs), (QStringList{u"002"_qs, u"003"_qs}));
    QVERIFY2(f->ZR3DLabel1->text().startsWith(u"查找条件： 档案编号 大于等于 002"),
             qPrintable(f->ZR3DLabel1->text()));
    select(f, u"201001"_qs);
    QCOMPARE(column(f, u"ARCHIVE_ID"_qs), (QStringList{u"002"_qs, u"003"_qs}));
    QVERIFY2(f->ZR3DLabel1->text().startsWith(u"查找条件： 档案编号 大于等于 002"),
             qPrintable(f->ZR3DLabel1->text()));
    // another top-level category: no find, a new sort choice, its own layout written
    m_script.steps << pick(1);
    select(f, u"202"_qs);
    QCOMPARE(f->ZR3DLabel1->text(), u"查找条件："_qs);
    QCOMPARE(column(f, u"ARCHIVE_ID"_qs), QStringList{u"004"_qs});
    QCOMPARE(f->DBGrid1->LayoutFormName, u"202"_qs);
    QCOMPARE(rows(u"SELECT COUNT(*) FROM SYS_ARCHIVE_FIELD_TABLE WHERE ARCHIVE_TYPE_ID = '202'"_qs),
             QStringList{u"6"_qs});
  }

  // One sortable column: no chooser, the archive number orders the list. Numeric columns are
  // summed in the footer.
  void oneSortableColumn() {
    m_db->exec(
        u"INSERT INTO SYS_ARCHIVE_FIELD_TABLE(ARCHIVE_TYPE_ID,FIELD_NAME,FIELD_DISPLAY_NAME,FIELD_TYPE,"
        u"FIELD_WIDTH,FIELD_DISPLAY_WIDTH,FIELD_FIND_TYPE,FIELD_ORDER_TYPE,FIELD_ORDER) VALUES "
        u"('201','ARCHIVE_ID','案卷号','String',30,20,'T','否',1),"
        u"('201','ARCHIVE_NAME','题名','String',180,60,'T','是',2),"
        u"('201','NUMBER_FIELD1','页数','Float',0,10,'T','否',3)"_qs);
    volume(u"A1"_qs, u"201"_qs, u"002"_qs, u"甲"_qs);
    volume(u"A2"_qs, u"201"_qs, u"001"_qs, u"乙"_qs);
    m_db->exec(u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET NUMBER_FIELD1 = 12.5"_qs);
    TArchiveForm *f = open(u"201"_qs, findAll(), 0);
    QCOMPARE(column(f, u"ARCHIVE_ID"_qs), (QStringList{u"001"_qs, u"002"_qs}));
    QCOMPARE(f->ArchiveIdCaption, u"案卷号"_qs);
    QCOMPARE(f->ArchiveNameCaption, u"题名"_qs);
    QCOMPARE(captions(f->DBGrid1).mid(0, 4),
             (QStringList{u"档案类别"_qs, u"案卷号"_qs, u"题名"_qs, u"页数"_qs}));
    QTRY_VERIFY(f->DBGrid1->totalsKnown());
    QCOMPARE(f->DBGrid1->footerText(f->DBGrid1->columnOf(u"NUMBER_FIELD1"_qs)), u"25"_qs);
  }

  // Widths are remembered per user and top-level category.
  void columnMemoryPerTopCategory() {
    volume(u"A1"_qs, u"201"_qs, u"001"_qs, u"一卷"_qs);
    TArchiveForm *f = open();
    const int c = f->DBGrid1->columnOf(u"ARCHIVE_NAME"_qs);
    f->DBGrid1->horizontalHeader()->resizeSection(c, 333);
    m_script.steps << pick(1);
    select(f, u"202"_qs); // leaving 201 stores its widths under 201
    QCOMPARE(rows(u"SELECT DISTINCT USE_ID || '/' || FORM_NAME FROM SYS_ARCHIVE_DBGRID_TABLE"_qs),
             QStringList{u"U01/201"_qs});
    f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TArchiveForm *g = open();
    const int width = g->DBGrid1->horizontalHeader()->sectionSize(g->DBGrid1->columnOf(u"ARCHIVE_NAME"_qs));
    QVERIFY2(qAbs(width - 333) < 12, qPrintable(QString::number(width))); // stored in characters
  }

  // The find dialog's value look-up lists the category's values containing the typed text,
  // quotes and all; nothing found is said with the column's caption.
  void findValueLookUpQuotesTheText() {
    m_db->exec(u"INSERT INTO ZR_TEXT_FIELD1_TABLE(ARCHIVE_TYPE_ID,TEXT_FIELD1) VALUES('201','O''Neil 机密'),"
               u"('201','绝密'),('202','O''Neil 外类')"_qs);
    volume(u"A1"_qs, u"201"_qs, u"001"_qs, u"一卷"_qs, u"O'Neil 机密"_qs);
    volume(u"A2"_qs, u"201"_qs, u"002"_qs, u"二卷"_qs, u"绝密"_qs);
    TArchiveForm *f = open();
    QStringList offered;
    QString chosen;
    m_script.steps << [&](QDialog &d) {
      auto &find = as<zr::ctl::TZRFindForm>(d);
      find.ComboBoxField->setCurrentIndex(find.ComboBoxField->findText(u"保密等级"_qs));
      find.EditValue->setText(u"x'y"_qs);
      find.ButtonValue->click(); // nothing: told, the text stays
      find.EditValue->setText(u"O'N"_qs);
      m_script.steps.prepend([&](QDialog &s) {
        auto &sel = as<zr::controls::TSelectForm>(s);
        for (qint64 r = 0; r < sel.Query_Select->recordCount(); ++r)
          offered << sel.Query_Select->valueAt(r, 0).toString();
        return int(QDialog::Accepted);
      });
      find.ButtonValue->click();
      chosen = find.EditValue->text();
      find.ComboBoxRelation->setCurrentIndex(find.ComboBoxRelation->findText(u"等于"_qs));
      find.ButtonAdd->click();
      find.ButtonOk->click();
      return d.result();
    } << pick(1);
    press(f, Qt::Key_F10);
    QCOMPARE(texts(), QStringList{u"不能找到符合查找条件的保密等级"_qs});
    QCOMPARE(offered, QStringList{u"O'Neil 机密"_qs});
    QCOMPARE(chosen, u"O'Neil 机密"_qs);
    QCOMPARE(column(f, u"ARCHIVE_ID"_qs), QStringList{u"001"_qs});
  }

  // Moving one volume: the number is checked in the target's scope, a move out of the top-level
  // category is asked first, and the grid shows the new category at once.
  void moveOne_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("typeAfter");
    QTest::newRow("same number elsewhere in the archive, mode 0")
        << 0 << u"201001"_qs << QList<Answer>{} << QString() << u"201001"_qs;
    QTest::newRow("number taken in the target category")
        << 2 << u"201001"_qs << QList<Answer>{} << u"档案编号 001 在目标档案类别中已经存在，不能移动"_qs
        << u"201"_qs;
    QTest::newRow("taken per top-level, other top")
        << 1 << u"202"_qs << QList<Answer>{} << u"档案编号 001 在目标档案类别中已经存在，不能移动"_qs
        << u"201"_qs;
    QTest::newRow("other top, declined")
        << 0 << u"202"_qs << QList<Answer>{Answer::No} << QString() << u"201"_qs;
    QTest::newRow("other top, confirmed")
        << 0 << u"202"_qs << QList<Answer>{Answer::Yes} << QString() << u"202"_qs;
  }
  void moveOne() {
    QFETCH(int, mode);
    QFETCH(QString, target);
    QFETCH(QList<Answer>, answers);
    QFETCH(QString, message);
    QFETCH(QString, typeAfter);
    zr::db::ArchiveNumberingMode = mode;
    volume(u"A1"_qs, u"201"_qs, u"001"_qs, u"甲卷"_qs);
    volume(u"A2"_qs, u"201001"_qs, u"001"_qs, u"乙卷"_qs);
    volume(u"A3"_qs, u"202"_qs, u"001"_qs, u"丙卷"_qs);
    m_db->exec(u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET ARCHIVE_ID = '009' WHERE ARCHIVE_RECORD_ID = 'A3'"_qs);
    if (mode == 1)
      m_db->exec(u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET ARCHIVE_ID = '001' WHERE ARCHIVE_RECORD_ID = 'A3'"_qs);
    TArchiveForm *f = open(u"201"_qs, findAll(), 2); // by name: 甲卷 first
    QCOMPARE(f->Query->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString(), u"A1"_qs);
    for (Answer a : answers)
      m_prompts->get().queueAnswer(a);
    m_script.steps << moveTo(target);
    press(f, Qt::Key_F9);
    const QStringList said = texts();
    if (!message.isEmpty())
      QCOMPARE(said, QStringList{message});
    else
      QCOMPARE(said.size(), answers.size()); // only the question about the other top-level category
    QCOMPARE(rows(u"SELECT ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"_qs),
             QStringList{typeAfter});
    QCOMPARE(f->Query->fieldByName(u"ARCHIVE_TYPE_ID"_qs)->asString(), typeAfter);
    QVERIFY(!f->Query->isEditing());
  }

  // A batch move lists the volumes whose number the target holds and those the database refused,
  // together, and moves the rest.
  void batchMoveListsFailures() {
    zr::db::ArchiveNumberingMode = 2;
    for (int i = 1; i <= 5; ++i)
      volume(u"A" + QString::number(i), u"201"_qs, u"00" + QString::number(i), u"卷"_qs);
    volume(u"A9"_qs, u"202001"_qs, u"002"_qs, u"外卷"_qs);
    category(u"202001"_qs, u"202"_qs, u"外收"_qs);
    // the database refuses to move A4
    QCOMPARE(zr::test::refuseWrites(*m_db, zr::test::Write::Update, u"ZR_ARCHIVE_MASTER_TABLE"_qs,
                                    u"ARCHIVE_RECORD_ID"_qs, u"A4"_qs, u"locked"_qs),
             QString());
    TArchiveForm *f = open();
    QStringList lines;
    m_prompts->get().queueAnswer(Answer::Yes); // move the rest
    m_prompts->get().queueAnswer(Answer::Yes); // into another top-level category
    m_script.steps << pick(1) << moveTo(u"202001"_qs) << keepLines(&lines);
    press(f, Qt::Key_F8);
    QCOMPARE(texts().size(), 3);
    QVERIFY(texts().first().startsWith(u"1个档案的档案编号在目标档案类别中已经存在"));
    QCOMPARE(texts().last(), u"数据移动完成：移动了 3 个档案（共 5 个），2 个档案没有移动"_qs);
    QVERIFY2(lines.size() == 2, qPrintable(lines.join(u'|')));
    QVERIFY2(lines[0].startsWith(u"档案编号 002："), qPrintable(lines.join(u'|')));
    QVERIFY2(lines[1].startsWith(u"档案编号 004："), qPrintable(lines.join(u'|')));
    QCOMPARE(rows(u"SELECT ARCHIVE_RECORD_ID || '/' || ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY "
                  u"ARCHIVE_RECORD_ID"_qs),
             (QStringList{u"A1/202001"_qs, u"A2/201"_qs, u"A3/202001"_qs, u"A4/201"_qs, u"A5/202001"_qs,
                          u"A9/202001"_qs}));
    QCOMPARE(column(f, u"ARCHIVE_RECORD_ID"_qs), (QStringList{u"A2"_qs, u"A4"_qs}));
  }

  // Deleting the current volume takes its items, attachments, loans and files with it. The
  // question names the volume and counts what goes with it, and its default is no.
  void deleteOne() {
    const Volume a = addVolume(*m_db, m_folder, 1, 2);
    const Volume b = addVolume(*m_db, m_folder, 2, 2);
    TArchiveForm *f = open();
    QCOMPARE(f->Query->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString(), a.key);
    m_prompts->get().queueAnswer(Answer::No);
    press(f, Qt::Key_F7);
    QVERIFY(left(*m_db, m_folder, a).whole(a));
    m_prompts->get().queueAnswer(Answer::Yes);
    press(f, Qt::Key_F7);
    const QString question =
        u"请确认是否删除档案编号 00001“卷00001”，连同它的 2 个档案明细资料、3 个电子文档、"
        u"3 个图片资料、2 个借阅记录 ?"_qs;
    QCOMPARE(texts(), (QStringList{question, question}));
    QVERIFY(m_prompts->get().entries().first().defaultNo);
    QVERIFY(left(*m_db, m_folder, a).gone());
    QVERIFY(left(*m_db, m_folder, b).whole(b));
    QCOMPARE(column(f, u"ARCHIVE_RECORD_ID"_qs), QStringList{b.key});
    QTRY_COMPARE(f->DBGrid1->footerText(f->DBGrid1->columnOf(u"ARCHIVE_ID"_qs)), u"1"_qs);
  }

  // A volume that is out is not deleted: alone it is refused before any question, naming who
  // has it; in a batch the question names it, it stays and is listed, and the rest go.
  void volumeThatIsOutStays() {
    QList<Volume> v;
    for (int i = 0; i < 3; ++i)
      v << addVolume(*m_db, m_folder, i, 1);
    lendOut(*m_db, v[0]);
    TArchiveForm *f = open();
    QCOMPARE(f->Query->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString(), v[0].key);
    press(f, Qt::Key_F7);
    QCOMPARE(texts(),
             QStringList{u"档案编号 00000“卷00000”：该档案已借出未归还（借阅人员 李四，借阅编号 O240100000，"
                         u"借阅日期 2024-03-04），不能删除"_qs});
    QVERIFY(left(*m_db, m_folder, v[0]).whole(v[0]));

    m_prompts->get().clear();
    QStringList lines;
    m_prompts->get().queueAnswer(Answer::Yes);
    m_script.steps << pick(2) << keepLines(&lines);
    press(f, Qt::Key_F8);
    QCOMPARE(texts(),
             (QStringList{u"是否删除列表中“文书档案”的 2 个档案，连同它们的 2 个档案明细资料、4 个电子文档、"
                          u"4 个图片资料、4 个借阅记录\n其中 1 个档案已借出未归还，不删除：00000 ?"_qs,
                          u"数据删除完成：删除了 2 个档案（共 3 个），1 个档案没有删除"_qs}));
    QVERIFY(m_prompts->get().entries().first().defaultNo);
    QCOMPARE(lines,
             QStringList{u"档案编号 00000：该档案已借出未归还（借阅人员 李四，借阅编号 O240100000，借阅日期 "
                         u"2024-03-04），不能删除"_qs});
    QVERIFY(left(*m_db, m_folder, v[0]).whole(v[0]));
    QVERIFY(left(*m_db, m_folder, v[1]).gone());
    QVERIFY(left(*m_db, m_folder, v[2]).gone());
    QCOMPARE(column(f, u"ARCHIVE_RECORD_ID"_qs), QStringList{v[0].key});
    // a "no" to the batch question deletes nothing; a list of lent volumes only is refused
    m_prompts->get().clear();
    m_script.steps << pick(2);
    press(f, Qt::Key_F8);
    QCOMPARE(texts(), QStringList{u"列表中的 1 个档案都已借出未归还，不能删除"_qs});
  }

  // Another workstation changes, deletes or lends a volume of the list after the count and the
  // question: a batch keeps it and lists it, its summary counts those another changed, and the
  // rest go; deleting one volume as the list shows it keeps it too and shows it as it is now.
  void deleteAfterAnotherChangedIt_data() {
    QTest::addColumn<QString>("theirs"); // done to the first volume after the question (%1: its key)
    QTest::addColumn<bool>("batch");
    QTest::addColumn<QString>("told");    // its line (a batch) or the warning (one volume)
    QTest::addColumn<QString>("summary"); // how a batch ends
    const QString renamed =
        u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = '改名' WHERE ARCHIVE_RECORD_ID = '%1'"_qs;
    const QString another =
        u"数据删除完成：删除了 2 个档案（共 3 个），1 个档案没有删除（其中 1 个已被其它用户修改或删除）"_qs;
    QTest::newRow("renamed") << renamed << true << u"档案编号 00000：已被其它用户修改,没有删除"_qs << another;
    QTest::newRow("deleted") << u"DELETE FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = '%1'"_qs
                             << true << u"档案编号 A240100000：已被其它用户删除"_qs << another;
    QTest::newRow("lent")
        << u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_NAME,LEND_DATE) "
           u"VALUES('%1','O1','王五','2024-03-04')"_qs
        << true
        << u"档案编号 00000：该档案已借出未归还（借阅人员 王五，借阅编号 O1，借阅日期 2024-03-04），不能删除"_qs
        << u"数据删除完成：删除了 2 个档案（共 3 个），1 个档案没有删除"_qs;
    QTest::newRow("renamed, one volume") << renamed << false << u"已被其它用户修改,没有删除"_qs << QString();
  }
  void deleteAfterAnotherChangedIt() {
    QFETCH(QString, theirs);
    QFETCH(bool, batch);
    QFETCH(QString, told);
    QFETCH(QString, summary);
    QList<Volume> v;
    for (int i = 0; i < 3; ++i)
      v << addVolume(*m_db, m_folder, i, 1);
    TArchiveForm *f = open();
    auto other = zr::test::otherWorkstation(m_env->dataDir());
    f->PrepareCascade = [&](Cascade &) { other->exec(theirs.arg(v[0].key)); };
    QStringList lines;
    m_prompts->get().queueAnswer(Answer::Yes);
    if (batch)
      m_script.steps << pick(2) << keepLines(&lines);
    press(f, batch ? Qt::Key_F8 : Qt::Key_F7);
    QStringList said = texts();
    QCOMPARE(said.size(), 2); // the question, then how it ended
    if (batch) {
      QCOMPARE(said[1], summary);
      QCOMPARE(lines.size(), 1);
      QCOMPARE(zr::test::timeless(lines[0]), zr::test::asTold(told));
      QCOMPARE(column(f, u"ARCHIVE_RECORD_ID"_qs),
               theirs.startsWith(u"DELETE") ? QStringList() : QStringList{v[0].key});
    } else {
      QCOMPARE(zr::test::timeless(said[1]), zr::test::asTold(told));
      QCOMPARE(f->Query->fieldByName(u"ARCHIVE_NAME"_qs)->asString(), u"改名"_qs); // shown as it is now
      QVERIFY(left(*m_db, m_folder, v[1]).whole(v[1]));
    }
    Left l = left(*m_db, m_folder, v[0]);
    if (theirs.startsWith(u"DELETE"))
      l.volume += 1;
    if (theirs.contains(u"LEND"))
      v[0].loans << u"O1"_qs;
    QVERIFY(l.whole(v[0]));
    if (batch)
      QVERIFY(left(*m_db, m_folder, v[1]).gone() && left(*m_db, m_folder, v[2]).gone());
  }

  // A volume another workstation refiles while the clerk is asked about the move stays where that
  // workstation put it and is listed; the summary counts it; the rest move.
  void moveAfterAnotherChangedIt() {
    for (int i = 1; i <= 3; ++i)
      volume(u"A"_qs + QString::number(i), u"201"_qs, u"00"_qs + QString::number(i), u"卷"_qs);
    TArchiveForm *f = open();
    auto other = zr::test::otherWorkstation(m_env->dataDir());
    auto script = zr::ui::setPrompter(std::make_unique<ActingPrompter>(m_prompts->get(), [&] {
      other->exec(
          u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET ARCHIVE_TYPE_ID = '201001' WHERE ARCHIVE_RECORD_ID = 'A2'"_qs);
    }));
    const auto restore = qScopeGuard([&] { zr::ui::setPrompter(std::move(script)); });
    QStringList lines;
    m_prompts->get().queueAnswer(Answer::Yes); // into another top-level category
    m_script.steps << pick(1) << moveTo(u"202"_qs) << keepLines(&lines);
    press(f, Qt::Key_F8);
    QCOMPARE(texts().size(), 2);
    QCOMPARE(
        texts()[1],
        u"数据移动完成：移动了 2 个档案（共 3 个），1 个档案没有移动（其中 1 个已被其它用户修改或删除）"_qs);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(zr::test::timeless(lines[0]), zr::test::asTold(u"档案编号 002：已被其它用户修改,没有移动"_qs));
    QCOMPARE(rows(u"SELECT ARCHIVE_RECORD_ID || '/' || ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY "
                  u"ARCHIVE_RECORD_ID"_qs),
             (QStringList{u"A1/202"_qs, u"A2/201001"_qs, u"A3/202"_qs}));
  }

  // Numbering per category: moving the list of a parent into one of its children counts the
  // listed volumes already in the child, so no number comes twice there.
  void batchMoveIntoAChildKeepsNumbersApart() {
    zr::db::ArchiveNumberingMode = 2;
    volume(u"A1"_qs, u"201"_qs, u"001"_qs, u"父一"_qs);
    volume(u"A2"_qs, u"201"_qs, u"002"_qs, u"父二"_qs);
    volume(u"A3"_qs, u"201001"_qs, u"001"_qs, u"子一"_qs);
    TArchiveForm *f = open();
    QCOMPARE(f->Query->recordCount(), 3);
    QStringList lines;
    m_prompts->get().queueAnswer(Answer::Yes); // move the rest
    m_script.steps << pick(1) << moveTo(u"201001"_qs) << keepLines(&lines);
    press(f, Qt::Key_F8);
    QCOMPARE(
        texts(),
        (QStringList{u"1个档案的档案编号在目标档案类别中已经存在，这些档案不移动；是否移动其余1个档案 ?"_qs,
                     u"数据移动完成：移动了 1 个档案（共 2 个），1 个档案没有移动"_qs}));
    QCOMPARE(lines, QStringList{u"档案编号 001：档案编号 001 在目标档案类别中已经存在"_qs});
    QCOMPARE(rows(u"SELECT ARCHIVE_RECORD_ID || '/' || ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY "
                  u"ARCHIVE_RECORD_ID"_qs),
             (QStringList{u"A1/201"_qs, u"A2/201001"_qs, u"A3/201001"_qs}));
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = '201001' GROUP BY "
                  u"ARCHIVE_ID HAVING COUNT(*) > 1"_qs),
             QStringList());
  }

  // A failure at any step of one volume's cascade keeps that volume whole, rows and files; the
  // others of the batch go, and the kept one is listed.
  void batchDeleteFailureAtEachStep_data() {
    QTest::addColumn<QString>("step");
    for (const char *s : {"files", "pictures", "items", "item files", "item pictures", "loans", "volume"})
      QTest::newRow(s) << QString::fromLatin1(s);
  }
  void batchDeleteFailureAtEachStep() {
    QFETCH(QString, step);
    QList<Volume> v;
    for (int i = 0; i < 3; ++i)
      v << addVolume(*m_db, m_folder, i, 2);
    TArchiveForm *f = open();
    f->PrepareCascade = [&](Cascade &c) {
      c.setStepHook([&](const QString &s, const QString &key) {
        if (s == step && key == v[1].key)
          throw std::runtime_error("injected");
      });
    };
    QStringList lines;
    m_prompts->get().queueAnswer(Answer::Yes);
    m_script.steps << pick(2) << keepLines(&lines);
    press(f, Qt::Key_F8);
    QCOMPARE(texts(),
             (QStringList{u"是否删除列表中“文书档案”的 3 个档案，连同它们的 6 个档案明细资料、9 个电子文档、"
                          u"9 个图片资料、6 个借阅记录 ?"_qs,
                          u"数据删除完成：删除了 2 个档案（共 3 个），1 个档案没有删除"_qs}));
    QVERIFY(left(*m_db, m_folder, v[0]).gone());
    QVERIFY(left(*m_db, m_folder, v[1]).whole(v[1]));
    QVERIFY(left(*m_db, m_folder, v[2]).gone());
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(u"档案编号 00001："), qPrintable(lines.join(u'|')));
    QCOMPARE(column(f, u"ARCHIVE_RECORD_ID"_qs), QStringList{v[1].key});
  }

  // The speed buttons open their windows by name, the button disabled while it is open; a window
  // not installed is said so. The loan and picture buttons need the attachments right.
  void speedButtons() {
    volume(u"A1"_qs, u"201"_qs, u"001"_qs, u"一卷"_qs);
    TArchiveForm *f = open();
    QVERIFY(f->SpeedButton2->isEnabled() && f->SpeedButton4->isEnabled());
    f->SpeedButton3->click();
    QCOMPARE(texts(), QStringList{u"该功能尚未安装"_qs});
    QVERIFY(f->SpeedButton3->isEnabled());
    bool enabledWhileOpen = true;
    zr::fw::TLinkedWindowArgs got;
    zr::fw::RegisterLinkedWindow(u"SelectArchivesDetailForm"_qs, [&](const zr::fw::TLinkedWindowArgs &a) {
      got = a;
      enabledWhileOpen = f->SpeedButton1->isEnabled();
    });
    f->SpeedButton1->click();
    zr::fw::RegisterLinkedWindow(u"SelectArchivesDetailForm"_qs, {});
    QVERIFY(!enabledWhileOpen);
    QVERIFY(f->SpeedButton1->isEnabled());
    QCOMPARE(got.topCategoryId, u"201"_qs);
    QCOMPARE(got.idCaption, u"档案编号"_qs);
    QCOMPARE(got.volumeKey, u"A1"_qs);
    QCOMPARE(got.extra.value(u"speedButton"_qs).value<QObject *>(), f->SpeedButton1);
    QVERIFY(got.linkedPrintFields && got.linkedPrintFields->size() == 11);
    f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    rights(u"否"_qs);
    m_prompts->get().clear();
    TArchiveForm *g = open(u"201"_qs, cancel(), 0); // an empty list
    QVERIFY(!g->SpeedButton2->isEnabled() && !g->SpeedButton4->isEnabled());
    QVERIFY(g->SpeedButton1->isEnabled());
    g->SpeedButton1->click();
    QCOMPARE(texts(), QStringList{u"没有档案记录不能有档案的"_qs + zr::db::ItemTitle});
  }

  // F11 opens the print selection on the top-level category's single-table templates over the
  // list, its export enabled; the list is held still while it is open.
  void printOpensTheSelection() {
    volume(u"A1"_qs, u"201001"_qs, u"001"_qs, u"一卷"_qs);
    TArchiveForm *f = open();
    bool gridEnabled = true;
    QString index, title;
    qsizetype fields = 0;
    bool excel = false;
    m_script.steps << [&](QDialog &d) {
      auto &p = as<zr::printing::TSelectPrintTableForm>(d);
      index = p.PrintIndex;
      title = p.Title1;
      fields = p.PrintFields.size();
      excel = p.ExcelEnabled && p.ExcelDataSet == f->Query;
      gridEnabled = f->DBGrid1->isEnabled();
      return int(QDialog::Rejected);
    };
    press(f, Qt::Key_F11);
    QCOMPARE(index, u"201"_qs);
    QCOMPARE(title, u"设置档案资料报表(单表报表模版)"_qs);
    QCOMPARE(fields, 11);
    QVERIFY(excel);
    QVERIFY(!gridEnabled);
    QVERIFY(f->DBGrid1->isEnabled());
  }

  // The layout button is for system users only; the others do not see it.
  void layoutButtonForSystemUsers() {
    zr::db::CurrentUserIsSystem = false;
    TArchiveForm *f = open();
    QVERIFY(!f->Button_Other->isVisible());
    f->Button_OtherClick();
    QCOMPARE(texts(), QStringList{u"只有系统管理员才能设置"_qs});
  }

  // F5 adds through the volume editor, filed in the selected sub-category; the list shows the new
  // row at once. Double-click opens the editor on the current row without editing.
  void addAndShowThroughTheEditor() {
    TArchiveForm *f = open();
    select(f, u"201001"_qs);
    m_script.steps << [](QDialog &d) {
      auto &e = as<TEditArchivesForm>(d);
      e.show();
      QApplication::setActiveWindow(&e);
      if (!QTest::qWaitFor([&e] { return QApplication::focusWidget() == e.ZRDBEdit41; }, 2000))
        e.ZRDBEdit41->setFocus();
      QTest::keyClicks(e.ZRDBEdit41, u"2024-01"_qs);
      auto *name = qobject_cast<QLineEdit *>(e.editorNamed(u"ZRDBEdit_ARCHIVE_NAME"_qs));
      name->setFocus();
      name->insert(u"新卷"_qs);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
      e.close();
      return int(QDialog::Accepted);
    };
    press(f, Qt::Key_F5);
    QCOMPARE(
        rows(u"SELECT ARCHIVE_TYPE_ID || '|' || ARCHIVE_ID || '|' || ARCHIVE_NAME || '|' || CREATE_NAME FROM "
             u"ZR_ARCHIVE_MASTER_TABLE"_qs),
        QStringList{u"201001|2024-01|新卷|管理员"_qs});
    QCOMPARE(column(f, u"ARCHIVE_NAME"_qs), QStringList{u"新卷"_qs});
    QVERIFY(!f->Query->isEditing());
    bool editing = true;
    m_script.steps << [&](QDialog &d) {
      editing = as<TEditArchivesForm>(d).DataSet->isEditing();
      return int(QDialog::Rejected);
    };
    f->DBGrid1DblClick();
    QVERIFY(!editing);
  }

  // Without categories the list shows nothing and adding says where categories are made.
  void emptyTree() {
    m_db->exec(u"DELETE FROM ZR_ARCHIVE_TYPE_TABLE"_qs);
    auto *f = new TArchiveForm(m_main.get());
    f->show();
    QVERIFY(QTest::qWaitFor([f] { return f->ShowDone; }, 5000));
    QCOMPARE(f->ZR3DLabel1->text(), u"查找条件：不显示资料"_qs);
    press(f, Qt::Key_F5);
    QCOMPARE(texts(), QStringList{u"必须先关闭这个窗口，然后打开“档案类别录入编辑”窗口输入档案类别资料"_qs});
  }
};

QTEST_MAIN(TestArchiveForm)
#include "tst_archiveform.moc"
