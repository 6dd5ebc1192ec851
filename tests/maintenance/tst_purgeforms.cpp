#include "db/globals.h"
#include "framework/zrquery.h"
#include "maintenance/tdeletearchivesform.h"
#include "maintenance/tdeletedataform.h"
#include "maintenance/tyearform.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "records/cascade.h"
#include "tests/support/testenv.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <algorithm>

using namespace zr::maintenance;

class TestPurgeForms : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  zr::sql::Database *m_db = nullptr;
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;
  QString m_folder;

  QStringList texts() { return m_prompts->get().texts(); }
  QStringList column(const QString &sql) { return zr::test::column(*m_db, sql); }
  // Volume n of a category with one item; a file on each, one returned loan of 2000.
  void addVolume(const QString &category, int n) {
    const QString k = u"A%1"_qs.arg(n, 5, 10, QChar(u'0'));
    m_db->exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID) VALUES('" %
               k % u"','" % category % u"','" % k.mid(1) % u"')");
    m_db->exec(u"INSERT INTO ZR_MARCHIVE_MASTER_FILE_TABLE(FILE_RECORD_ID,ARCHIVE_RECORD_ID,FILE_TITLE_NAME) "
               u"VALUES('F" %
               k.mid(1) % u"','" % k % u"','x')");
    m_db->exec(u"INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(DETAIL_RECORD_ID,ARCHIVE_RECORD_ID,DETAIL_ARCHIVE_ID) "
               u"VALUES('C" %
               k.mid(1) % u"','" % k % u"','1')");
    m_db->exec(u"INSERT INTO ZR_DARCHIVE_MASTER_FILE_TABLE(FILE_RECORD_ID,DETAIL_RECORD_ID,FILE_TITLE_NAME) "
               u"VALUES('E" %
               k.mid(1) % u"','C" % k.mid(1) % u"','x')");
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_NAME,LEND_DATE,RETURN_DATE) "
        u"VALUES('" %
        k % u"','L" % k.mid(1) % u"','x','2000-05-01','2000-06-01')");
    for (const QString &f : QStringList{u"F" % k.mid(1), u"E" % k.mid(1)}) {
      QFile file(m_folder % u'/' % f);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
  }
  bool fileExists(const QString &key) { return QFile::exists(m_folder % u'/' % key); }
  void choose(TDeleteDataForm &f, int option) {
    f.RadioButtons->button(option)->click();
    QTest::mouseClick(f.Button_ok, Qt::LeftButton);
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), m_db);
    m_prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    m_folder = zr::records::attachmentFolder(m_env->root());
    QDir().mkpath(m_folder);
    for (int i = 0; i < 3; ++i)
      addVolume(u"201"_qs, i);
    for (int i = 3; i < 5; ++i)
      addVolume(u"202"_qs, i);
  }
  void cleanup() {
    m_prompts.reset();
    zr::sql::Database::unregisterNamed(QString::fromUtf16(zr::sql::kDatabaseName));
    m_env.reset();
  }

  void yearForm_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QString() << u"必须输入删除数据的年份"_qs;
    QTest::newRow("blanks") << u"  "_qs << u"必须输入删除数据的年份"_qs;
    QTest::newRow("three digits") << u"200"_qs << u"错误的年份,正确的年份如2000年是:\"2000\""_qs;
    QTest::newRow("four digits") << u"2000"_qs << QString();
  }
  void yearForm() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    TYearForm f;
    QCOMPARE(f.windowTitle(), u"删除年份输入窗口"_qs);
    f.show();
    QTest::keyClicks(f.YearEdit, typed);
    QTest::mouseClick(f.Button_ok, Qt::LeftButton);
    QCOMPARE(texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(f.result() == QDialog::Accepted, message.isEmpty());
    if (message.isEmpty())
      QCOMPARE(f.year(), 2000);
  }

  void noOptionChosen() {
    TDeleteDataForm f;
    QCOMPARE(f.windowTitle(), u"数据删除选择窗口"_qs);
    QTest::mouseClick(f.Button_ok, Qt::LeftButton);
    QCOMPARE(texts(), QStringList{u"必须选择删除选项"_qs});
  }

  // Option 1: the year typed, the warning, the loans of that year gone.
  void loansOfAYear() {
    m_db->exec(u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_NAME,LEND_DATE) "
               u"VALUES('A00000','OUT','x','2000-07-01')"_qs);
    zr::ui::ModalHandlerGuard modal([](QDialog &d) {
      auto *y = qobject_cast<TYearForm *>(&d);
      if (!y)
        return int(QDialog::Rejected);
      QTest::keyClicks(y->YearEdit, u"2000"_qs);
      QTest::mouseClick(y->Button_ok, Qt::LeftButton);
      return d.result();
    });
    TDeleteDataForm f;
    choose(f, 0);
    QCOMPARE(texts(),
             QStringList({u"如果借出的档案未归还，该档案借阅纪录就不能删除"_qs, u"数据成功删除"_qs}));
    QCOMPARE(column(u"SELECT LEND_ID FROM ZR_ARCHIVE_LEND_TABLE"_qs), QStringList{u"OUT"_qs});
  }

  // Option 2: "确定" before any find deletes nothing; a category with a find condition deletes
  // its volumes with everything on them.
  void volumesByCondition_data() {
    QTest::addColumn<bool>("find");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("left");
    const QStringList all{u"A00000"_qs, u"A00001"_qs, u"A00002"_qs, u"A00003"_qs, u"A00004"_qs};
    QTest::newRow("ok before any find")
        << false << QString() << QString() << QStringList{u"没有要被删除的档案记录"_qs} << all;
    QTest::newRow("root category") << true << u"G001"_qs << QString()
                                   << QStringList{u"必须选择一个档案类别"_qs, u"没有要被删除的档案记录"_qs}
                                   << all;
    QTest::newRow("category with a find condition")
        << true << u"201"_qs << u"ARCHIVE_ID >= '00001'"_qs
        << QStringList{u"是否要删除这些档案资料(包括档案电子文档资料、档案借阅资料,建议删除前先做个数据备份,在删除了不该删除的资料有用刚做的数据备份恢复) ?"_qs,
                       u"数据成功删除"_qs}
        << QStringList{u"A00000"_qs, u"A00003"_qs, u"A00004"_qs};
    QTest::newRow("category alone")
        << true << u"202"_qs << QString()
        << QStringList{u"是否要删除全部档案资料(包括档案电子文档资料、档案借阅资料,建议删除前先做个数据备份,在删除了不该删除的资料有用刚做的数据备份恢复) ?"_qs,
                       u"数据成功删除"_qs}
        << QStringList{u"A00000"_qs, u"A00001"_qs, u"A00002"_qs};
  }
  void volumesByCondition() {
    QFETCH(bool, find);
    QFETCH(QString, category);
    QFETCH(QString, condition);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, left);
    const QStringList all{u"A00000"_qs, u"A00001"_qs, u"A00002"_qs, u"A00003"_qs, u"A00004"_qs};
    zr::ui::ModalHandlerGuard modal([&](QDialog &d) {
      auto *a = qobject_cast<TDeleteArchivesForm *>(&d);
      if (!a)
        return int(QDialog::Rejected);
      if (find)
        QTest::mouseClick(a->Button_find, Qt::LeftButton);
      // the list shows exactly the volumes OK would delete
      QStringList listed;
      if (a->Query->isActive())
        for (a->Query->first(); !a->Query->eof(); a->Query->next())
          listed << a->Query->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString();
      QStringList gone;
      for (const QString &k : all)
        if (!left.contains(k))
          gone << k;
      std::sort(listed.begin(), listed.end());
      [&] { QCOMPARE(listed, gone); }();
      QTest::mouseClick(a->Button_ok, Qt::LeftButton);
      if (d.result() != QDialog::Accepted)
        QTest::mouseClick(a->Button_Close, Qt::LeftButton);
      return d.result();
    });
    TDeleteDataForm f;
    f.prepareArchivesForm = [&](TDeleteArchivesForm &a) {
      a.chooseCategory = [&](QString *id, QString *name) {
        *id = category;
        *name = u"文书档案"_qs;
        return true;
      };
      a.findCondition = [&](QString *c) {
        *c = condition;
        return true;
      };
    };
    choose(f, 1);
    QCOMPARE(texts(), messages);
    QCOMPARE(column(u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"_qs),
             left);
    QCOMPARE(column(u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_LEND_TABLE ORDER BY ARCHIVE_RECORD_ID"_qs),
             left);
    QCOMPARE(column(u"SELECT COUNT(*) FROM ZR_ARCHIVE_DETAIL_TABLE"_qs),
             QStringList{QString::number(left.size())});
    QCOMPARE(column(u"SELECT COUNT(*) FROM ZR_DARCHIVE_MASTER_FILE_TABLE"_qs),
             QStringList{QString::number(left.size())});
    for (int i = 0; i < 5; ++i) {
      const QString n = u"%1"_qs.arg(i, 5, 10, QChar(u'0'));
      const bool kept = left.contains(u"A" % n);
      QCOMPARE(fileExists(u"F" % n), kept);
      QCOMPARE(fileExists(u"E" % n), kept);
    }
  }

  // Option 3: asked first; yes deletes every row and the documents folder itself.
  void deleteAll_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
  }
  void deleteAll() {
    QFETCH(bool, yes);
    m_prompts->get().queueAnswer(yes ? zr::ui::Answer::Yes : zr::ui::Answer::No);
    TDeleteDataForm f;
    choose(f, 2);
    QStringList expected{u"删除全部档案资料(包括档案电子文档资料、档案借阅资料) ?"_qs};
    if (yes)
      expected << u"数据成功删除"_qs;
    QCOMPARE(texts(), expected);
    QCOMPARE(column(u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE"_qs),
             QStringList{yes ? u"0"_qs : u"5"_qs});
    QCOMPARE(column(u"SELECT COUNT(*) FROM ZR_ARCHIVE_LEND_TABLE"_qs), QStringList{yes ? u"0"_qs : u"5"_qs});
    QCOMPARE(QFileInfo::exists(m_folder), !yes);
  }
};

QTEST_MAIN(TestPurgeForms)
#include "tst_purgeforms.moc"
