#include "maintenance/purge.h"
#include "platform/sql/pgbackend.h"
#include "platform/sql/tablemaintenance.h"
#include "tests/support/killrun.h"
#include "tests/support/otherworkstation.h"
#include "tests/support/refuse.h"
#include "tests/support/testenv.h"
#include "tools/zradmin/commands.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace zr::maintenance;

namespace {

// A volume of the fixture with the keys of everything hanging on it.
struct Volume {
  QString key;
  int items = 0;
  QStringList attachments; // every attachment key, of the volume and of its items
  int loans = 2;
};

int count(zr::sql::Database &db, const QString &sql) {
  zr::sql::Query q(db, sql);
  return q.next() ? q.value(0).toInt() : -1;
}

// How much of a volume is left: its rows in every table and its files on disk.
struct Left {
  int volume = 0, items = 0, attachments = 0, details = 0, files = 0, loans = 0;
  bool whole(const Volume &v) const {
    return volume == 1 && items == v.items && attachments == v.attachments.size() &&
           files == v.attachments.size() && loans == v.loans && details == 2 * v.items;
  }
  bool gone() const { return volume + items + attachments + files + loans + details == 0; }
};

} // namespace

class TestPurge : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  QString m_folder;
  QList<Volume> m_volumes;

  zr::sql::Database &db() { return m_env->db(); }

  void attach(Volume &v, const QString &table, const QString &keyCol, const QString &ownerCol,
              const QString &owner, const QString &key, const QString &titleCol) {
    db().exec(u"INSERT INTO " % table % u'(' % keyCol % u',' % ownerCol % u',' % titleCol % u") VALUES('" %
              key % u"','" % owner % u"','文件" % key % u"')");
    QFile f(m_folder % u'/' % key);
    if (!f.open(QIODevice::WriteOnly))
      qFatal("fixture file");
    f.write(key.toUtf8());
    v.attachments << key;
  }
  // Volume n of a category with `items` items: a file and a picture on the volume and on each
  // item (each item's with a row in the detail tables), two returned loans.
  Volume addVolume(const QString &category, int n, int items) {
    Volume v;
    const QString num = QStringLiteral("%1").arg(n, 5, 10, QChar(u'0'));
    v.key = u"A" % category.left(3) % num;
    v.items = items;
    db().exec(
        u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
        u"VALUES('" %
        v.key % u"','" % category % u"','" % num % u"','卷" % num % u"')");
    const QString tail = category.left(3) % num;
    attach(v, u"ZR_MARCHIVE_MASTER_FILE_TABLE"_qs, u"FILE_RECORD_ID"_qs, u"ARCHIVE_RECORD_ID"_qs, v.key,
           u"F" % tail, u"FILE_TITLE_NAME"_qs);
    attach(v, u"ZR_MARCHIVE_MASTER_PICTURE_TABLE"_qs, u"PICTURE_RECORD_ID"_qs, u"ARCHIVE_RECORD_ID"_qs, v.key,
           u"B" % tail, u"PICTURE_TITLE_NAME"_qs);
    for (int i = 0; i < items; ++i) {
      const QString item = u"C" % tail % QString::number(i);
      db().exec(u"INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(ARCHIVE_RECORD_ID,DETAIL_RECORD_ID,DETAIL_ARCHIVE_ID) "
                u"VALUES('" %
                v.key % u"','" % item % u"','000" % QString::number(i) % u"')");
      attach(v, u"ZR_DARCHIVE_MASTER_FILE_TABLE"_qs, u"FILE_RECORD_ID"_qs, u"DETAIL_RECORD_ID"_qs, item,
             u"E" % item.mid(1), u"FILE_TITLE_NAME"_qs);
      attach(v, u"ZR_DARCHIVE_MASTER_PICTURE_TABLE"_qs, u"PICTURE_RECORD_ID"_qs, u"DETAIL_RECORD_ID"_qs, item,
             u"D" % item.mid(1), u"PICTURE_TITLE_NAME"_qs);
      db().exec(u"INSERT INTO ZR_DARCHIVE_DETAIL_FILE_TABLE(FILE_RECORD_ID) VALUES('E" % item.mid(1) % u"')");
      db().exec(u"INSERT INTO ZR_DARCHIVE_DETAIL_PICTURE_TABLE(PICTURE_RECORD_ID) VALUES('D" % item.mid(1) %
                u"')");
    }
    for (int i = 0; i < 2; ++i) // both back: a volume that is out is never deleted
      db().exec(
          u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_NAME,LEND_DATE,RETURN_DATE) "
          u"VALUES('" %
          v.key % u"','L" % tail % QString::number(i) % u"','张三','2024-01-02','2024-02-03')");
    return v;
  }
  // Volumes 0-5 in 201 (3-5 in its sub-category 201001), 6-9 in 202; two items each.
  void fixture(int perCategory = 5, int items = 2) {
    m_volumes.clear();
    zr::sql::Transaction tx(db());
    for (int i = 0; i < perCategory; ++i)
      m_volumes << addVolume(i < perCategory / 2 ? u"201"_qs : u"201001"_qs, i, items);
    for (int i = 0; i < perCategory; ++i)
      m_volumes << addVolume(u"202"_qs, perCategory + i, items);
    tx.commit();
  }
  Left left(const Volume &v) {
    Left l;
    const QString &r = v.key;
    l.volume =
        count(db(), u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = '" % r % u"'");
    l.items =
        count(db(), u"SELECT COUNT(*) FROM ZR_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = '" % r % u"'");
    l.loans =
        count(db(), u"SELECT COUNT(*) FROM ZR_ARCHIVE_LEND_TABLE WHERE ARCHIVE_RECORD_ID = '" % r % u"'");
    for (const QString &k : v.attachments) {
      l.attachments +=
          count(db(),
                u"SELECT COUNT(*) FROM ZR_MARCHIVE_MASTER_FILE_TABLE WHERE FILE_RECORD_ID = '" % k % u"'") +
          count(db(), u"SELECT COUNT(*) FROM ZR_MARCHIVE_MASTER_PICTURE_TABLE WHERE PICTURE_RECORD_ID = '" %
                          k % u"'") +
          count(db(),
                u"SELECT COUNT(*) FROM ZR_DARCHIVE_MASTER_FILE_TABLE WHERE FILE_RECORD_ID = '" % k % u"'") +
          count(db(), u"SELECT COUNT(*) FROM ZR_DARCHIVE_MASTER_PICTURE_TABLE WHERE PICTURE_RECORD_ID = '" %
                          k % u"'");
      l.details +=
          count(db(),
                u"SELECT COUNT(*) FROM ZR_DARCHIVE_DETAIL_FILE_TABLE WHERE FILE_RECORD_ID = '" % k % u"'") +
          count(db(), u"SELECT COUNT(*) FROM ZR_DARCHIVE_DETAIL_PICTURE_TABLE WHERE PICTURE_RECORD_ID = '" %
                          k % u"'");
      l.files += QFile::exists(m_folder % u'/' % k) ? 1 : 0;
    }
    return l;
  }
  int admin(const QStringList &args, QString *output = nullptr, QString *errors = nullptr) {
    QString o, e;
    QTextStream out(&o), err(&e);
    const int rc = zr::admin::run(args, out, err);
    out.flush();
    err.flush();
    if (output)
      *output = o;
    if (errors)
      *errors = e;
    return rc;
  }
  // The volumes of the fixture gone after a run, as a string of their numbers ("0 1 2").
  QString goneSet() {
    QStringList gone;
    for (qsizetype i = 0; i < m_volumes.size(); ++i) {
      const Left l = left(m_volumes[i]);
      if (l.gone())
        gone << QString::number(i);
      else if (!l.whole(m_volumes[i]))
        return u"broken " % m_volumes[i].key;
    }
    return gone.join(u' ');
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_env->installAndOpen();
    m_folder = zr::records::attachmentFolder(m_env->root());
    QDir().mkpath(m_folder);
  }
  void cleanup() { m_env.reset(); }

  // Only four digits pass, so nothing else can reach the statement.
  void yearIsANumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("year");
    QTest::newRow("plain") << u"2000"_qs << 2000;
    QTest::newRow("blanks around") << u" 1999 "_qs << 1999;
    QTest::newRow("three digits") << u"200"_qs << -1;
    QTest::newRow("five digits") << u"20001"_qs << -1;
    QTest::newRow("statement") << u"2000 OR 1=1"_qs << -1;
    QTest::newRow("four characters, not digits") << u"20'0"_qs << -1;
    QTest::newRow("full-width digits") << u"２０００"_qs << -1;
    QTest::newRow("empty") << QString() << -1;
  }
  void yearIsANumber() {
    QFETCH(QString, text);
    QFETCH(int, year);
    QCOMPARE(parseYear(text).value_or(-1), year);
  }

  // Returned loans of the year go; loans of the year still out, and other years, stay.
  void loansOfAYear() {
    db().exec(u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_NAME,LEND_DATE,RETURN_DATE) "
              u"VALUES('A1','L1','x','03/04/2000','04/04/2000')"_qs);
    db().exec(u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_NAME,LEND_DATE) "
              u"VALUES('A1','L2','x','05/04/2000')"_qs);
    db().exec(u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_NAME,LEND_DATE,RETURN_DATE) "
              u"VALUES('A1','L3','x','12/31/2001','01/04/2002')"_qs);
    QString out, err;
    QCOMPARE(
        admin({u"purge"_qs, u"loans"_qs, u"--data"_qs, m_env->dataDir(), u"--year"_qs, u"2000 OR 1=1"_qs},
              &out, &err),
        1);
    QVERIFY(err.contains(u"错误的年份"));
    QCOMPARE(zr::test::column(db(), u"SELECT LEND_ID FROM ZR_ARCHIVE_LEND_TABLE ORDER BY LEND_ID"_qs).size(),
             3);
    QCOMPARE(
        admin({u"purge"_qs, u"loans"_qs, u"--data"_qs, m_env->dataDir(), u"--year"_qs, u"2000"_qs}, &out), 0);
    QCOMPARE(out, u"volumes 0\nitems 0\nfiles 0\nloans 1\n"_qs);
    QCOMPARE(zr::test::column(db(), u"SELECT LEND_ID FROM ZR_ARCHIVE_LEND_TABLE ORDER BY LEND_ID"_qs),
             QStringList({u"L2"_qs, u"L3"_qs}));
    if (!m_env->server().isEmpty()) {
      // on a server the space goes back by a VACUUM of the loans table
      const auto vacuumed = zr::sql::serverRows(
          db().backend(),
          "SELECT last_vacuum IS NOT NULL FROM pg_stat_user_tables WHERE relname = 'ZR_ARCHIVE_LEND_TABLE'");
      QCOMPARE(vacuumed->value(0).value(0), QByteArray("t"));
    }
  }

  // The volumes of a category (sub-categories included), narrowed by a find condition, go with
  // everything on them; the rest stays whole. The root and an unknown category delete nothing.
  void volumesByCondition_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("gone");
    QTest::newRow("category") << QStringList{u"--category"_qs, u"201"_qs} << 0 << u"0 1 2 3 4"_qs;
    QTest::newRow("unknown category") << QStringList{u"--category"_qs, u"201001"_qs} << 1 << QString();
    QTest::newRow("find condition") << QStringList{u"--category"_qs, u"201"_qs, u"--where"_qs,
                                                   u"ARCHIVE_ID >= '00002'"_qs}
                                    << 0 << u"2 3 4"_qs;
    QTest::newRow("condition matching another category")
        << QStringList{u"--category"_qs, u"202"_qs, u"--where"_qs, u"ARCHIVE_ID < '00002'"_qs} << 0
        << QString();
    QTest::newRow("quote in the condition's value")
        << QStringList{u"--category"_qs, u"202"_qs, u"--where"_qs,
                       u"ARCHIVE_NAME = 'O''K' OR ARCHIVE_ID = '00009'"_qs}
        << 0 << u"9"_qs;
    QTest::newRow("root") << QStringList{u"--category"_qs, u"G001"_qs} << 1 << QString();
  }
  void volumesByCondition() {
    QFETCH(QStringList, options);
    QFETCH(int, exit);
    QFETCH(QString, gone);
    fixture();
    // A row of the detail tables whose item document was already gone: deleted by the run too.
    db().exec(u"INSERT INTO ZR_DARCHIVE_DETAIL_FILE_TABLE(FILE_RECORD_ID) VALUES('E0')"_qs);
    QString out, err;
    QCOMPARE(
        admin(QStringList{u"purge"_qs, u"volumes"_qs, u"--data"_qs, m_env->dataDir()} + options, &out, &err),
        exit);
    QCOMPARE(goneSet(), gone);
    const int n = gone.isEmpty() ? 0 : int(gone.split(u' ').size());
    if (exit == 0) {
      QCOMPARE(out, u"volumes %1\nitems %2\nfiles %3\nloans %4\n"_qs.arg(n).arg(2 * n).arg(6 * n).arg(2 * n));
      QCOMPARE(
          count(db(), u"SELECT COUNT(*) FROM ZR_DARCHIVE_DETAIL_FILE_TABLE WHERE FILE_RECORD_ID = 'E0'"_qs),
          0);
    } else {
      QVERIFY2(err.contains(u"必须选择一个档案类别"), qPrintable(err));
    }
  }

  // A condition that was left out is never "every volume".
  void emptyConditionIsRefused() {
    fixture();
    VolumePurge purge(db(), u"卷内文件"_qs);
    QVERIFY_THROWS_EXCEPTION(PurgeRefused, purge.run(QString()));
    QVERIFY_THROWS_EXCEPTION(PurgeRefused, purge.run(u"  "_qs));
    QCOMPARE(goneSet(), QString());
    // The root's condition selects nothing.
    QCOMPARE(purge.run(volumeCondition(u"G001"_qs, QString())).count.volumes, 0);
    QCOMPARE(goneSet(), QString());
  }

  // Stopping after k volumes: those k are wholly gone (chunks committed), every other whole.
  void stopKeepsVolumesWhole_data() {
    QTest::addColumn<int>("stopAt");
    QTest::addColumn<int>("chunk");
    QTest::newRow("inside the first chunk") << 2 << 3;
    QTest::newRow("at a chunk's end") << 3 << 3;
    QTest::newRow("in a later chunk") << 7 << 3;
  }
  void stopKeepsVolumesWhole() {
    QFETCH(int, stopAt);
    QFETCH(int, chunk);
    fixture();
    VolumePurge purge(db(), u"卷内文件"_qs);
    purge.setChunkSize(chunk);
    qint64 calls = 0;
    purge.setProgress([&](qint64 done) {
      calls = done;
      return done < stopAt;
    });
    const VolumePurge::Result r = purge.run(u"ARCHIVE_TYPE_ID IS NOT NULL"_qs);
    QVERIFY(r.stopped);
    QCOMPARE(calls, stopAt);
    QCOMPARE(r.count.volumes, stopAt);
    QStringList expected;
    for (int i = 0; i < stopAt; ++i)
      expected << QString::number(i); // keys sort as the fixture numbers them
    QCOMPARE(goneSet(), expected.join(u' '));
  }

  // A volume that fails is kept whole; the others go on.
  void failingVolumeIsKept() {
    fixture();
    VolumePurge purge(db(), u"卷内文件"_qs);
    purge.setChunkSize(4);
    purge.cascade().setStepHook([](const QString &step, const QString &key) {
      if (step == u"loans" && key == u"A20100001")
        throw std::runtime_error("disk gone");
    });
    const VolumePurge::Result r = purge.run(zr::maintenance::volumeCondition(u"201"_qs, QString()));
    QCOMPARE(r.kept.size(), 1);
    QCOMPARE(r.kept[0].key, u"A20100001"_qs);
    QCOMPARE(r.count.volumes, 4);
    QCOMPARE(goneSet(), u"0 2 3 4"_qs);
  }

  // A volume another workstation changes, deletes or lends after its chunk was read is kept and
  // said so; the rest of its chunk and the later chunks go.
  void changedAfterItsChunkWasRead_data() {
    QTest::addColumn<QString>("theirs"); // done to one volume of the first chunk (%1)
    QTest::addColumn<QString>("told");
    QTest::addColumn<bool>("meanwhile");
    QTest::newRow("renamed") << u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = '改名' WHERE "
                                u"ARCHIVE_RECORD_ID = '%1'"_qs
                             << u"已被其它用户修改,没有删除"_qs << true;
    QTest::newRow("deleted") << u"DELETE FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = '%1'"_qs
                             << u"已被其它用户删除"_qs << true;
    QTest::newRow("lent")
        << u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_NAME,LEND_DATE) "
           u"VALUES('%1','O1','王五','2024-03-04')"_qs
        << u"该档案已借出未归还（借阅人员 王五，借阅编号 O1，借阅日期 2024-03-04），不能删除"_qs << false;
  }
  void changedAfterItsChunkWasRead() {
    QFETCH(QString, theirs);
    QFETCH(QString, told);
    QFETCH(bool, meanwhile);
    fixture();
    VolumePurge purge(db(), u"卷内文件"_qs);
    purge.setChunkSize(3);
    auto other = zr::test::otherWorkstation(m_env->dataDir());
    QString victim;
    purge.setChunkRead([&](const QStringList &keys) {
      if (!victim.isEmpty())
        return;
      victim = keys.value(1);
      other->exec(theirs.arg(victim));
    });
    const VolumePurge::Result r = purge.run(zr::maintenance::volumeCondition(u"201"_qs, QString()));
    QCOMPARE(r.kept.size(), 1);
    QCOMPARE(r.kept[0].key, victim);
    QCOMPARE(zr::test::timeless(r.kept[0].message), zr::test::asTold(told));
    QCOMPARE(r.kept[0].meanwhile, meanwhile);
    QCOMPARE(r.count.volumes, 4);
    for (qsizetype i = 0; i < 5; ++i) {
      Volume v = m_volumes[i];
      if (v.key != victim) {
        QVERIFY2(left(v).gone(), qPrintable(v.key));
        continue;
      }
      Left l = left(v);
      if (theirs.startsWith(u"DELETE")) // what hung on it is still there
        l.volume += 1;
      v.loans += theirs.contains(u"LEND") ? 1 : 0;
      QVERIFY(l.whole(v));
    }
  }

  // Everything goes in one transaction, then the documents folder itself.
  void deleteAll() {
    fixture();
    QString out, err;
    QCOMPARE(admin({u"purge"_qs, u"all"_qs, u"--data"_qs, m_env->dataDir()}, &out, &err), 2);
    QCOMPARE(goneSet(), QString());
    QCOMPARE(admin({u"purge"_qs, u"all"_qs, u"--data"_qs, m_env->dataDir(), u"--yes"_qs}, &out, &err), 0);
    QCOMPARE(out, u"volumes 10\nitems 20\nfiles 60\nloans 20\n"_qs);
    for (const char16_t *t :
         {u"ZR_ARCHIVE_MASTER_TABLE", u"ZR_ARCHIVE_DETAIL_TABLE", u"ZR_MARCHIVE_MASTER_FILE_TABLE",
          u"ZR_MARCHIVE_MASTER_PICTURE_TABLE", u"ZR_DARCHIVE_MASTER_FILE_TABLE",
          u"ZR_DARCHIVE_MASTER_PICTURE_TABLE", u"ZR_DARCHIVE_DETAIL_FILE_TABLE",
          u"ZR_DARCHIVE_DETAIL_PICTURE_TABLE", u"ZR_ARCHIVE_LEND_TABLE"})
      QCOMPARE(count(db(), u"SELECT COUNT(*) FROM " % QString::fromUtf16(t)), 0);
    QVERIFY(!QFileInfo::exists(m_folder));
    QVERIFY(QFileInfo::exists(m_env->dataDir()));
  }

  // While a volume is out nothing is deleted by delete-all, and the refusal names each volume
  // out; by condition, the volume out is kept with its borrower named and the others go.
  void volumesOutAreNotDeleted() {
    fixture(2, 1);
    db().exec(u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_NAME,LEND_DATE) VALUES('" %
              m_volumes[3].key % u"','OUT','王五','2024-05-06')");
    m_volumes[3].loans = 3;
    QString out, err;
    QCOMPARE(admin({u"purge"_qs, u"all"_qs, u"--data"_qs, m_env->dataDir(), u"--yes"_qs}, &out, &err), 1);
    QCOMPARE(err,
             u"有 1 个档案已借出未归还，不能删除全部档案资料：\n档案编号 00003：借阅人员 王五，借阅编号 OUT，"
             u"借阅日期 2024-05-06\n"_qs);
    QCOMPARE(goneSet(), QString());
    QVERIFY(QFileInfo::exists(m_folder));

    VolumePurge purge(db(), u"卷内文件"_qs);
    const VolumePurge::Result r = purge.run(volumeCondition(u"202"_qs, {}));
    QCOMPARE(r.count.volumes, 1);
    QCOMPARE(r.kept.size(), 1);
    QCOMPARE(r.kept[0].key, m_volumes[3].key);
    QVERIFY2(r.kept[0].message.startsWith(u"该档案已借出未归还（借阅人员 王五"),
             qPrintable(r.kept[0].message));
    QCOMPARE(goneSet(), u"2"_qs);
  }

  // A shared folder is the office's: its documents go, the folder stays for every workstation.
  void deleteAllEmptiesASharedFolder() {
    if (m_env->server().isEmpty())
      QSKIP("only a server's data has a shared folder");
    fixture(2, 1);
    QFile(m_folder + u"/.hidden").open(QIODevice::WriteOnly);
    QVERIFY(QDir().mkpath(m_folder + u"/sub"));
    QCOMPARE(zr::records::nameSharedFolder(db(), m_folder, {}, m_env->store()), QString());
    QCOMPARE(purgeAll(db()).volumes, 4);
    QCOMPARE(goneSet(), u"0 1 2 3"_qs);
    QVERIFY(QFileInfo(m_folder).isDir());
    QCOMPARE(QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
  }

  // A workstation whose path of the shared folder was set by hand to a root would empty the
  // whole disk: refused before any row is touched.
  void deleteAllRefusesARootFolder_data() {
    QTest::addColumn<QString>("local");
    QTest::newRow("root") << QDir::rootPath();
    QTest::newRow("root spelled long") << u"/tmp/.."_qs;
  }
  void deleteAllRefusesARootFolder() {
    if (m_env->server().isEmpty())
      QSKIP("only a server's data has a shared folder");
    QFETCH(QString, local);
    fixture(2, 1);
    QCOMPARE(zr::records::nameSharedFolder(db(), m_folder, {}, m_env->store()), QString());
    QVERIFY(m_env->store().write(QString::fromUtf16(zr::records::kLocalFolderSetting), local));
    QVERIFY_THROWS_EXCEPTION(PurgeRefused, purgeAll(db()));
    QCOMPARE(goneSet(), QString());
  }

  // A failing statement in the middle leaves every table as it was, and the files in place.
  void deleteAllIsOneTransaction() {
    fixture(2, 1);
    QCOMPARE(zr::test::refuseWrites(db(), zr::test::Write::Delete, u"ZR_ARCHIVE_LEND_TABLE"_qs), QString());
    QVERIFY_THROWS_EXCEPTION(zr::sql::EngineError, purgeAll(db()));
    QCOMPARE(goneSet(), QString());
  }

  // Giving pages back moves only what lies beyond the new end of the file, not the whole file.
  void packingDoesNotRewriteTheDatabase() {
    ZR_SQLITE_ONLY("counts the pages of the database file");
    {
      zr::sql::Transaction tx(db());
      zr::sql::Query ins(db(),
                         u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_NAME,LEND_DATE,"
                         u"RETURN_DATE,NOTE) VALUES(:A,:L,'x',:D,:D,:N)"_qs);
      for (int i = 0; i < 20000; ++i) {
        ins.reset();
        ins.bind(u":A"_qs, QString(u"A" % QString::number(i)));
        ins.bind(u":L"_qs, QString(u"L" % QString::number(i)));
        ins.bind(u":D"_qs, i < 4000 ? u"2000-03-01"_qs : u"2001-03-01"_qs);
        ins.bind(u":N"_qs, QString(100, u'x'));
        ins.exec();
      }
      tx.commit();
    }
    db().checkpoint();
    const qint64 sizeBefore = QFileInfo(db().filePath()).size();
    db().exec(u"DELETE FROM ZR_ARCHIVE_LEND_TABLE WHERE EXTRACT(YEAR FROM LEND_DATE) = 2000"_qs);
    const zr::sql::FreePagesReport r = zr::sql::releaseFreePages(db());
    QVERIFY2(r.pagesAfter < r.pagesBefore * 9 / 10,
             qPrintable(u"%1 -> %2"_qs.arg(r.pagesBefore).arg(r.pagesAfter)));
    QVERIFY2(r.pagesWritten < r.pagesBefore / 2,
             qPrintable(u"%1 of %2"_qs.arg(r.pagesWritten).arg(r.pagesBefore)));
    QVERIFY(QFileInfo(db().filePath()).size() < sizeBefore);
    QCOMPARE(count(db(), u"SELECT COUNT(*) FROM ZR_ARCHIVE_LEND_TABLE"_qs), 16000);
    QCOMPARE(zr::sql::verifyTable(db(), u"ZR_ARCHIVE_LEND_TABLE"_qs).ok, true);
  }

  // kill -9 at any moment of a volume purge leaves every volume whole or, once the next run
  // has swept the files the commit left behind, wholly gone.
  void killedPurgeLeavesWholeOrGoneVolumes_data() {
    QTest::addColumn<int>("killAfter");
    QTest::addColumn<bool>("held");
    QTest::newRow("held early") << 7 << true;
    QTest::newRow("held at a chunk's end") << 50 << true;
    QTest::newRow("held late") << 163 << true;
    QTest::newRow("free") << 90 << false;
  }
  void killedPurgeLeavesWholeOrGoneVolumes() {
    QFETCH(int, killAfter);
    QFETCH(bool, held);
    fixture(100, 1);
    const QString dir = m_env->dataDir();
    db().close();
    const int seen = zr::test::runAndKill(
        [&](const std::function<bool()> &step) {
          zr::sql::Database child;
          child.open(dir);
          VolumePurge purge(child, u"卷内文件"_qs);
          purge.setChunkSize(25);
          purge.setProgress([&](qint64) { return step(); });
          purge.run(u"ARCHIVE_TYPE_ID IS NOT NULL"_qs);
        },
        killAfter, held);
    QCOMPARE(seen, killAfter);

    db().open(dir);
    zr::records::Cascade(db(), u"卷内文件"_qs).sweep();
    int gone = 0;
    for (const Volume &v : std::as_const(m_volumes)) {
      Left l = left(v);
      l.details = l.gone() || l.volume == 0 ? 0 : l.details; // detail rows go with the next run
      QVERIFY2(l.whole(v) || (l.volume + l.items + l.attachments + l.files + l.loans) == 0,
               qPrintable(v.key));
      gone += l.volume == 0 ? 1 : 0;
    }
    if (held)
      QCOMPARE(gone, (killAfter - 1) / 25 * 25);
    else
      QVERIFY(gone >= (killAfter - 1) / 25 * 25);
    // The next run finishes the job, detail rows included.
    VolumePurge(db(), u"卷内文件"_qs).run(u"ARCHIVE_TYPE_ID IS NOT NULL"_qs);
    for (const Volume &v : std::as_const(m_volumes))
      QVERIFY2(left(v).gone(), qPrintable(v.key));
  }
};

QTEST_MAIN(TestPurge)
#include "tst_purge.moc"
