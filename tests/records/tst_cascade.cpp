#include "db/sessions.h"
#include "records/cascade.h"
#include "tests/records/volumefixture.h"
#include "tests/support/killrun.h"
#include "tests/support/otherworkstation.h"
#include "tests/support/testenv.h"
#include "tools/zradmin/commands.h"

#include <QtTest/QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using zr::records::Cascade;
using zr::records::CascadeOutcome;
using namespace zr::test::volumes;

class TestCascade : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  QString m_folder;
  QList<Volume> m_volumes;

  zr::sql::Database &db() { return m_env->db(); }
  void fixture(int volumes, int items) {
    m_volumes.clear();
    zr::sql::Transaction tx(db());
    for (int i = 0; i < volumes; ++i)
      m_volumes << addVolume(db(), m_folder, i, items);
    tx.commit();
  }
  // The removal journals in the folder.
  QStringList journals() const {
    return QDir(m_folder).entryList({u".zr-removals*"_qs}, QDir::Files | QDir::Hidden);
  }
  QString journalOf(zr::sql::Database &db) const {
    return m_folder % u'/' % zr::records::removalJournalName(zr::records::workstationOf(db));
  }
  void writeFile(const QString &name, const QByteArray &bytes, const QDateTime &modified = {}) {
    QFile f(m_folder % u'/' % name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
    QVERIFY(f.flush()); // a write still buffered would set the time again
    if (modified.isValid())
      QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
  }
  QStringList keys(qsizetype from, qsizetype n) const {
    QStringList k;
    for (qsizetype i = from; i < from + n; ++i)
      k << m_volumes[i].key;
    return k;
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_env->installAndOpen();
    m_folder = zr::records::attachmentFolder(m_env->root());
    QVERIFY(QDir().mkpath(m_folder));
  }
  void cleanup() { m_env.reset(); }

  void programDirectoryIsTheDataDirectorysParent() {
    QCOMPARE(zr::records::programDirectoryOf(u"/srv/zr/data/"_qs), u"/srv/zr"_qs);
    QCOMPARE(zr::records::attachmentFolder(u"/srv/zr"_qs), u"/srv/zr/DataFile"_qs);
  }

  void volumeGoesWithEverythingItHolds() {
    fixture(3, 4);
    Cascade c(db(), u"卷内文件"_qs);
    const QList<CascadeOutcome> out = c.deleteVolumes({m_volumes[1].key});
    QCOMPARE(out.size(), 1);
    QVERIFY2(out[0].deleted, qPrintable(out[0].message));
    QCOMPARE(out[0].count.volumes, 1);
    QCOMPARE(out[0].count.items, 4);
    QCOMPARE(out[0].count.files, 2 + 4 * 2);
    QCOMPARE(out[0].count.loans, 2);
    QVERIFY(left(db(), m_folder, m_volumes[1]).gone());
    // Its neighbours, their items' attachments included, are untouched.
    QVERIFY(left(db(), m_folder, m_volumes[0]).whole(m_volumes[0]));
    QVERIFY(left(db(), m_folder, m_volumes[2]).whole(m_volumes[2]));
    QCOMPARE(journals(), QStringList());
  }

  // Volumes deleted together still each report their own rows, in the order asked, however
  // many there are and whatever else the list holds: a key not found or a key given twice is
  // reported kept, and the volumes around it go.
  void eachVolumeReportsItsOwnRows_data() {
    QTest::addColumn<int>("volumes");
    QTest::addColumn<QString>("extra");
    QTest::newRow("a few") << 5 << QString();
    QTest::newRow("more than one batch") << 150 << QString();
    QTest::newRow("a key not found among them") << 70 << u"unknown"_qs;
    QTest::newRow("a key given twice") << 70 << u"twice"_qs;
  }
  void eachVolumeReportsItsOwnRows() {
    QFETCH(int, volumes);
    QFETCH(QString, extra);
    m_volumes.clear();
    {
      zr::sql::Transaction tx(db());
      for (int i = 0; i < volumes; ++i)
        m_volumes << addVolume(db(), m_folder, i, i % 4); // 0 to 3 items each
      tx.commit();
    }
    QStringList asked = keys(0, volumes);
    const qsizetype odd = volumes / 2;
    if (extra == u"unknown")
      asked.insert(odd, u"A9999999999"_qs);
    else if (extra == u"twice")
      asked.insert(odd, m_volumes[1].key);
    Cascade c(db(), u"卷内文件"_qs);
    const QList<CascadeOutcome> out = c.deleteVolumes(asked);
    QCOMPARE(out.size(), asked.size());
    qsizetype v = 0;
    for (qsizetype i = 0; i < out.size(); ++i) {
      QCOMPARE(out[i].key, asked[i]);
      if (!extra.isEmpty() && i == odd) {
        QVERIFY(!out[i].deleted);
        QCOMPARE(out[i].message, u"没有档案记录"_qs);
        continue;
      }
      const Volume &vol = m_volumes[v++];
      QVERIFY2(out[i].deleted, qPrintable(out[i].message));
      QCOMPARE(out[i].count.volumes, 1);
      QCOMPARE(out[i].count.items, vol.items.size());
      QCOMPARE(out[i].count.files, vol.attachments.size());
      QCOMPARE(out[i].count.loans, vol.loans.size());
      QVERIFY2(left(db(), m_folder, vol).gone(), qPrintable(vol.key));
    }
    QCOMPARE(v, m_volumes.size());
    QCOMPARE(journals(), QStringList());
  }

  // A failure at any step keeps that volume whole (rows and files) with the step's message;
  // the volumes around it in the same run are deleted.
  void failureAtEachStepKeepsTheVolumeWhole_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("message");
    QTest::newRow("files") << u"files"_qs << u"该档案的电子文档记录删除过程发生错误"_qs;
    QTest::newRow("pictures") << u"pictures"_qs << u"该档案的图片资料删除过程发生错误"_qs;
    QTest::newRow("item files") << u"item files"_qs << u"该档案的卷内文件的电子文档记录删除过程发生错误"_qs;
    QTest::newRow("item pictures") << u"item pictures"_qs << u"该档案的卷内文件的图片资料删除过程发生错误"_qs;
    QTest::newRow("items") << u"items"_qs << u"该档案的卷内文件删除过程发生错误"_qs;
    QTest::newRow("loans") << u"loans"_qs << u"该档案借阅记录删除过程发生错误"_qs;
    QTest::newRow("volume") << u"volume"_qs << u"数据删除过程发生错误"_qs;
  }
  void failureAtEachStepKeepsTheVolumeWhole() {
    QFETCH(QString, step);
    QFETCH(QString, message);
    fixture(3, 2);
    Cascade c(db(), u"卷内文件"_qs);
    const QString victim = m_volumes[1].key;
    c.setStepHook([&](const QString &s, const QString &key) {
      if (key == victim && s == step)
        throw std::runtime_error("injected");
    });
    const QList<CascadeOutcome> out = c.deleteVolumes(keys(0, 3));
    QCOMPARE(out.size(), 3);
    QVERIFY(out[0].deleted && out[2].deleted);
    QVERIFY(!out[1].deleted);
    QVERIFY2(out[1].message.startsWith(message), qPrintable(out[1].message));
    QVERIFY(left(db(), m_folder, m_volumes[0]).gone());
    QVERIFY(left(db(), m_folder, m_volumes[1]).whole(m_volumes[1]));
    QVERIFY(left(db(), m_folder, m_volumes[2]).gone());
  }

  // A volume that is out (a loan without a return date) is kept whole with its borrower named,
  // alone or among others, in a batch or deleted one at a time; the others go.
  void volumeThatIsOutIsKept_data() {
    QTest::addColumn<int>("volumes");
    QTest::addColumn<int>("chunk");
    QTest::newRow("alone") << 1 << 2000;
    QTest::newRow("among others, in a batch") << 5 << 2000;
    QTest::newRow("among others, one transaction each") << 5 << 1;
  }
  void volumeThatIsOutIsKept() {
    QFETCH(int, volumes);
    QFETCH(int, chunk);
    fixture(volumes, 2);
    const int out = volumes / 2;
    lendOut(db(), m_volumes[out]);
    Cascade c(db(), u"卷内文件"_qs);
    c.setChunkSize(chunk);
    const QList<CascadeOutcome> res = c.deleteVolumes(keys(0, volumes));
    QCOMPARE(res.size(), volumes);
    for (int i = 0; i < volumes; ++i) {
      QCOMPARE(res[i].deleted, i != out);
      const Left l = left(db(), m_folder, m_volumes[i]);
      QVERIFY2(i == out ? l.whole(m_volumes[i]) : l.gone(), qPrintable(m_volumes[i].key));
    }
    QCOMPARE(res[out].message, u"该档案已借出未归还（借阅人员 李四，借阅编号 O"_qs %
                                   m_volumes[out].key.mid(1) % u"，借阅日期 2024-03-04），不能删除");
    // once it is back it goes like any other
    db().exec(u"UPDATE ZR_ARCHIVE_LEND_TABLE SET RETURN_DATE = '2024-04-01'"_qs);
    QVERIFY(c.deleteVolumes({m_volumes[out].key}).value(0).deleted);
  }

  // Volumes read before they are deleted (a batch's count, a purge's chunk): one another
  // workstation changed, deleted or lent between the read and the delete is kept, whole, and says
  // why (on a server naming who and when); the others go, in set-based batches or unit by unit.
  void changedAfterTheRead_data() {
    QTest::addColumn<QString>("theirs"); // what the other workstation does to the middle volume (%1)
    QTest::addColumn<int>("chunk");
    QTest::addColumn<QString>("told"); // its outcome's message; empty: it is deleted all the same
    const QString changed = u"已被其它用户修改,没有删除"_qs;
    const QString renamed =
        u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = '改名' WHERE ARCHIVE_RECORD_ID = '%1'"_qs;
    QTest::newRow("renamed") << renamed << 2000 << changed;
    QTest::newRow("renamed, a transaction each") << renamed << 1 << changed;
    QTest::newRow("refiled") << u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET ARCHIVE_TYPE_ID = '202' WHERE "
                                u"ARCHIVE_RECORD_ID = '%1'"_qs
                             << 2000 << changed;
    QTest::newRow("a blank column filled") << u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET TEXT_FIELD1 = '新' WHERE "
                                              u"ARCHIVE_RECORD_ID = '%1'"_qs
                                           << 2000 << changed;
    QTest::newRow("a number") << u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET NUMBER_FIELD1 = 2.5 WHERE "
                                 u"ARCHIVE_RECORD_ID = '%1'"_qs
                              << 2000 << changed;
    QTest::newRow("a date") << u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET DATE_FIELD1 = '2024-05-06' WHERE "
                               u"ARCHIVE_RECORD_ID = '%1'"_qs
                            << 1 << changed;
    // written again with what it held: nothing another would lose
    QTest::newRow("saved unchanged")
        << u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = ARCHIVE_NAME WHERE "
           u"ARCHIVE_RECORD_ID = '%1'"_qs
        << 2000 << QString();
    QTest::newRow("deleted") << u"DELETE FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = '%1'"_qs
                             << 2000 << u"已被其它用户删除"_qs;
    QTest::newRow("lent")
        << u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_NAME,LEND_DATE) "
           u"VALUES('%1','O1','王五','2024-03-04')"_qs
        << 2000 << u"该档案已借出未归还（借阅人员 王五，借阅编号 O1，借阅日期 2024-03-04），不能删除"_qs;
  }
  void changedAfterTheRead() {
    QFETCH(QString, theirs);
    QFETCH(int, chunk);
    QFETCH(QString, told);
    fixture(5, 2);
    const zr::records::VolumesAsRead read = zr::records::ReadVolumes(db(), u"ARCHIVE_TYPE_ID = '201'"_qs);
    QCOMPARE(read.keys, keys(0, 5));
    Volume &victim = m_volumes[2];
    auto other = zr::test::otherWorkstation(m_env->dataDir());
    other->exec(theirs.arg(victim.key));
    if (theirs.contains(u"LEND"))
      victim.loans << u"O1"_qs;
    Cascade c(db(), u"卷内文件"_qs);
    c.setChunkSize(chunk);
    const QList<CascadeOutcome> out = c.deleteVolumes(read);
    QCOMPARE(out.size(), 5);
    for (int i = 0; i < 5; ++i) {
      if (i == 2 && !told.isEmpty())
        continue;
      QVERIFY2(out[i].deleted, qPrintable(out[i].message));
      QVERIFY(left(db(), m_folder, m_volumes[i]).gone());
    }
    if (told.isEmpty())
      return;
    QVERIFY(!out[2].deleted);
    QCOMPARE(zr::test::timeless(out[2].message), zr::test::asTold(told));
    QCOMPARE(out[2].meanwhile, !theirs.contains(u"LEND"));
    Left l = left(db(), m_folder, victim);
    if (theirs.startsWith(u"DELETE")) // what hung on it is still there
      l.volume += 1;
    QVERIFY(l.whole(victim));
  }

  // What a delete would take, counted before it is asked, and the volumes that are out.
  void holdingsAndOpenLoans() {
    fixture(3, 2);
    lendOut(db(), m_volumes[2]);
    const zr::records::VolumeHoldings all = zr::records::CountHoldings(db(), {});
    QCOMPARE(all.volumes, 3);
    QCOMPARE(all.items, 6);
    QCOMPARE(all.documents, 3 + 6);
    QCOMPARE(all.pictures, 3 + 6);
    QCOMPARE(all.loans, 7);
    QCOMPARE(all.describe(u"卷内文件"_qs), u"6 个卷内文件、9 个电子文档、9 个图片资料、7 个借阅记录"_qs);
    const zr::records::VolumeHoldings going =
        zr::records::CountHoldings(db(), zr::records::NotLentCondition(u"ARCHIVE_ID >= '00001'"_qs));
    QCOMPARE(going.volumes, 1);
    QCOMPARE(going.loans, 2);
    const QList<zr::records::OpenLoan> out = zr::records::OpenLoans(db(), {});
    QCOMPARE(out.size(), 1);
    QCOMPARE(out[0].volumeKey, m_volumes[2].key);
    QCOMPARE(out[0].archiveId, u"00002"_qs);
    QVERIFY(zr::records::OpenLoans(db(), u"ARCHIVE_ID < '00002'"_qs).isEmpty());
    QVERIFY(zr::records::OpenLoanOf(db(), m_volumes[2].key).has_value());
    QVERIFY(!zr::records::OpenLoanOf(db(), m_volumes[2].key, u"O"_qs % m_volumes[2].key.mid(1)).has_value());
  }

  void unknownKeyIsReportedAndChangesNothing() {
    fixture(1, 1);
    Cascade c(db(), u"卷内文件"_qs);
    const QList<CascadeOutcome> out = c.deleteVolumes({u"A0000000000'1"_qs});
    QCOMPARE(out.size(), 1);
    QVERIFY(!out[0].deleted);
    QCOMPARE(out[0].message, u"没有档案记录"_qs);
    QVERIFY(left(db(), m_folder, m_volumes[0]).whole(m_volumes[0]));
  }

  // Stopping ends the run at a volume's boundary: the processed volumes are gone, whatever the
  // chunk size, and the rest are whole.
  void stopLeavesWholeVolumes_data() {
    QTest::addColumn<int>("chunk");
    QTest::newRow("one transaction") << 0;
    QTest::newRow("chunks of 2") << 2;
  }
  void stopLeavesWholeVolumes() {
    QFETCH(int, chunk);
    fixture(6, 1);
    Cascade c(db(), u"卷内文件"_qs);
    c.setChunkSize(chunk);
    c.setProgress([](int done) { return done < 3; });
    const QList<CascadeOutcome> out = c.deleteVolumes(keys(0, 6));
    QCOMPARE(out.size(), 3);
    for (int i = 0; i < 6; ++i) {
      const Left l = left(db(), m_folder, m_volumes[i]);
      QVERIFY2(i < 3 ? l.gone() : l.whole(m_volumes[i]), qPrintable(m_volumes[i].key));
    }
  }

  void itemsOneByOneAndAllAtOnce() {
    fixture(2, 3);
    Cascade c(db(), u"卷内文件"_qs);
    const QList<CascadeOutcome> one = c.deleteItems({m_volumes[0].items[1]});
    QCOMPARE(one.size(), 1);
    QVERIFY(one[0].deleted);
    QCOMPARE(one[0].count.items, 1);
    QCOMPARE(one[0].count.files, 2);
    const QString e = u'E' % m_volumes[0].items[1].mid(1);
    QVERIFY(!QFile::exists(m_folder % u'/' % e));
    QCOMPARE(count(db(), u"SELECT COUNT(*) FROM ZR_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = '" %
                             m_volumes[0].key % u"'"),
             2);

    // A failure while deleting all items of a volume deletes none of them.
    c.setStepHook([](const QString &s, const QString &) {
      if (s == u"items")
        throw std::runtime_error("injected");
    });
    CascadeOutcome all = c.deleteAllItems(m_volumes[1].key);
    QVERIFY(!all.deleted);
    QVERIFY(left(db(), m_folder, m_volumes[1]).whole(m_volumes[1]));

    c.setStepHook({});
    all = c.deleteAllItems(m_volumes[1].key);
    QVERIFY(all.deleted);
    QCOMPARE(all.count.items, 3);
    QCOMPARE(all.count.files, 6);
    const Left l = left(db(), m_folder, m_volumes[1]);
    QCOMPARE(l.volume, 1);
    QCOMPARE(l.items, 0);
    QCOMPARE(l.attachments, 2); // the volume's own file and picture stay
    QCOMPARE(l.files, 2);
    QCOMPARE(l.loans, 2);
  }

  // A run killed at any moment leaves every volume whole or, once the next run has swept the
  // files its commit left behind, wholly gone. "held" stops the run inside its progress call so
  // the kill lands at a known unit; otherwise it runs on freely until the kill.
  void killedRunLeavesWholeOrGoneVolumes_data() {
    QTest::addColumn<int>("killAfter");
    QTest::addColumn<bool>("held");
    QTest::newRow("held early") << 7 << true;
    QTest::newRow("held at a chunk's end") << 100 << true;
    QTest::newRow("held late") << 611 << true;
    QTest::newRow("free 1") << 120 << false;
    QTest::newRow("free 2") << 480 << false;
  }
  void killedRunLeavesWholeOrGoneVolumes() {
    QFETCH(int, killAfter);
    QFETCH(bool, held);
    fixture(1000, 2);
    const QStringList all = keys(0, 1000);
    const QString dir = m_env->dataDir();
    m_env->db().close();
    const int seen = zr::test::runAndKill(
        [&](const std::function<bool()> &step) {
          zr::sql::Database child;
          child.open(dir);
          Cascade c(child, u"卷内文件"_qs);
          c.setChunkSize(50);
          c.setProgress([&](int) { return step(); });
          c.deleteVolumes(all);
        },
        killAfter, held);
    QCOMPARE(seen, killAfter);

    m_env->db().open(dir);
    Cascade(db(), u"卷内文件"_qs).sweep();
    int gone = 0;
    for (const Volume &v : std::as_const(m_volumes)) {
      const Left l = left(db(), m_folder, v);
      QVERIFY2(l.whole(v) || l.gone(), qPrintable(v.key));
      gone += l.gone() ? 1 : 0;
    }
    if (held) // held inside unit k: the chunks committed before it stay deleted, nothing else
      QCOMPARE(gone, (killAfter - 1) / 50 * 50);
    else
      QVERIFY(gone >= (killAfter - 1) / 50 * 50);
  }

  // Files a committed run could not remove before it died are removed by the next run; a
  // listed file whose row still exists (its unit never committed) stays. The journal is this
  // workstation's, or the single one of a folder the versions before wrote.
  void sweepRemovesOnlyUnreferencedFiles_data() {
    QTest::addColumn<bool>("oldSingle");
    QTest::newRow("this workstation's journal") << false;
    QTest::newRow("the old single journal") << true;
  }
  void sweepRemovesOnlyUnreferencedFiles() {
    QFETCH(bool, oldSingle);
    fixture(1, 0);
    const QString kept = m_volumes[0].attachments[0];
    writeFile(u"F0000000000001"_qs, {});
    QFile journal(oldSingle ? m_folder + u"/.zr-removals" : journalOf(db()));
    QVERIFY(journal.open(QIODevice::WriteOnly));
    journal.write("F0000000000001\n" + kept.toUtf8() + "\n../escape\n");
    journal.close();
    Cascade(db(), u"卷内文件"_qs).sweep();
    QVERIFY(!QFile::exists(m_folder + u"/F0000000000001"));
    QVERIFY(QFile::exists(m_folder % u'/' % kept));
    QVERIFY(!journal.exists());
  }

  // A workstation's name made a file name: nothing of it can leave the folder, two names never
  // share a journal, and no journal looks like a temporary copy to the sweep.
  void journalNames_data() {
    QTest::addColumn<QString>("workstation");
    QTest::addColumn<QString>("journal");
    QTest::newRow("plain") << u"PC-1"_qs << u".zr-removals-PC-1"_qs;
    QTest::newRow("dots") << u"pc.office"_qs << u".zr-removals-pc%2Eoffice"_qs;
    QTest::newRow("like a copy") << u"x.new-0123abcd"_qs << u".zr-removals-x%2Enew-0123abcd"_qs;
    QTest::newRow("separators") << u"../a\\b"_qs << u".zr-removals-%2E%2E%2Fa%5Cb"_qs;
    QTest::newRow("blank and percent") << u"PC 1%"_qs << u".zr-removals-PC%201%25"_qs;
    QTest::newRow("Chinese") << u"档案室"_qs << u".zr-removals-%E6%A1%A3%E6%A1%88%E5%AE%A4"_qs;
    QTest::newRow("nameless") << QString() << u".zr-removals-%"_qs;
  }
  void journalNames() {
    QFETCH(QString, workstation);
    QFETCH(QString, journal);
    QCOMPARE(zr::records::removalJournalName(workstation), journal);
  }
  void longWorkstationNamesStayApart() {
    const QString a = QString(200, u'档'), b = QString(199, u'档') + u'案';
    const QString ja = zr::records::removalJournalName(a), jb = zr::records::removalJournalName(b);
    QVERIFY(ja != jb);
    QVERIFY(ja.toUtf8().size() <= 255);
    // the folder takes it as a file name
    writeFile(ja, "x");
    QVERIFY(QFile::exists(m_folder % u'/' % ja));
  }

  // Two workstations deleting at once each keep their own journal: neither writes over the
  // other's keys, and each sweeps only its own.
  void workstationsKeepTheirOwnJournals() {
    fixture(2, 0);
    zr::sql::Database other;
    other.open(m_env->dataDir());
    const auto first = zr::db::logon(db(), u"1"_qs, u"张三"_qs, u"PC-1"_qs);
    const auto second = zr::db::logon(other, u"2"_qs, u"李四"_qs, u"PC 2"_qs);
    QCOMPARE(journalOf(db()), QString(m_folder + u"/.zr-removals-PC-1"));
    QCOMPARE(journalOf(other), QString(m_folder + u"/.zr-removals-PC%202"));
    const QString k1 = m_volumes[0].attachments[0], k2 = m_volumes[1].attachments[0];
    const auto readJournal = [](const QString &path) {
      QFile f(path);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    const auto deleteRow = [](zr::sql::Database &db, const QString &key) {
      return db.exec(u"DELETE FROM ZR_MARCHIVE_MASTER_FILE_TABLE WHERE FILE_RECORD_ID = '"_qs % key %
                     u'\'') == 1;
    };
    QByteArray seen1, seen2;
    Cascade c1(db(), u"卷内文件"_qs), c2(other, u"卷内文件"_qs);
    const CascadeOutcome o1 = c1.deleteAttachment(k1, [&] {
      // the second workstation deletes while the first's key stands in its journal
      const CascadeOutcome o2 = c2.deleteAttachment(k2, [&] {
        seen1 = readJournal(journalOf(db()));
        seen2 = readJournal(journalOf(other));
        return deleteRow(other, k2);
      });
      return o2.deleted && deleteRow(db(), k1);
    });
    QVERIFY2(o1.deleted, qPrintable(o1.message));
    QCOMPARE(seen1, k1.toUtf8() + '\n');
    QCOMPARE(seen2, k2.toUtf8() + '\n');
    QVERIFY(!QFile::exists(m_folder % u'/' % k1));
    QVERIFY(!QFile::exists(m_folder % u'/' % k2));
    QCOMPARE(journals(), QStringList());
  }

  // The start-up sweep takes, besides its own and the old single journal, the journal of a
  // workstation that has not written it for a day by the folder's clock (a workstation that is
  // gone), whatever this workstation's clock says; a fresher one is left to its workstation.
  // Temporary copies an hour old by the same clock go in the same pass.
  void startupSweepJudgesByTheFolderClock_data() {
    QTest::addColumn<QString>("journal");     // whose: "own", "old single" or another's name
    QTest::addColumn<int>("ageHours");        // by the folder's clock
    QTest::addColumn<int>("clockOffsetDays"); // the folder's clock against this workstation's
    QTest::addColumn<bool>("swept");
    QTest::newRow("own, fresh") << u"own"_qs << 0 << 0 << true;
    QTest::newRow("old single, fresh") << u"old single"_qs << 0 << 0 << true;
    QTest::newRow("another's, fresh") << u"PC-9"_qs << 2 << 0 << false;
    QTest::newRow("another's, a day old") << u"PC-9"_qs << 25 << 0 << true;
    QTest::newRow("another's, fresh by a clock behind") << u"PC-9"_qs << 2 << -10 << false;
    QTest::newRow("another's, a day old by a clock behind") << u"PC-9"_qs << 25 << -10 << true;
    QTest::newRow("another's, a day old by a clock ahead") << u"PC-9"_qs << 25 << 10 << true;
  }
  void startupSweepJudgesByTheFolderClock() {
    QFETCH(QString, journal);
    QFETCH(int, ageHours);
    QFETCH(int, clockOffsetDays);
    QFETCH(bool, swept);
    fixture(1, 0);
    const QString kept = m_volumes[0].attachments[0];
    // the folder's own clock when it agrees with this workstation's; else as a file server's
    const QDateTime folderNow =
        clockOffsetDays ? QDateTime::currentDateTime().addDays(clockOffsetDays) : QDateTime();
    const QDateTime now = folderNow.isValid() ? folderNow : QDateTime::currentDateTime();
    const QString name = journal == u"own" ? zr::records::removalJournalName(zr::records::workstationOf(db()))
                         : journal == u"old single" ? u".zr-removals"_qs
                                                    : zr::records::removalJournalName(journal);
    writeFile(u"F0000000000001"_qs, {});
    writeFile(name, "F0000000000001\n" + kept.toUtf8() + '\n', now.addSecs(-3600 * ageHours));
    writeFile(u".F0000000000002.new-0123abcd"_qs, "x", now.addSecs(-7200));
    const QStringList removed = Cascade(db(), u"卷内文件"_qs).sweepFolder(folderNow);
    QVERIFY(removed.contains(u".F0000000000002.new-0123abcd"_qs));
    QCOMPARE(removed.contains(name), swept);
    QCOMPARE(QFile::exists(m_folder % u'/' % name), !swept);
    QCOMPARE(QFile::exists(m_folder + u"/F0000000000001"), !swept);
    QVERIFY(QFile::exists(m_folder % u'/' % kept));
    QCOMPARE(QDir(m_folder).entryList({u".zr-clock-*"_qs}, QDir::Files | QDir::Hidden), QStringList());
  }

  // A shared folder that this workstation does not reach is never made here: a delete that has
  // files to remove keeps its volume whole and says why, rather than journal into a local
  // folder nobody else sees.
  void unreachedShareKeepsVolumesWhole() {
    if (m_env->server().isEmpty())
      QSKIP("only a server's data has a shared folder");
    fixture(1, 0);
    const QString share = m_env->root() + u"/share";
    QVERIFY(QDir().mkpath(share));
    QCOMPARE(zr::records::nameSharedFolder(db(), share, {}, m_env->store()), QString());
    QVERIFY(QDir(share).removeRecursively());
    const QList<CascadeOutcome> out = Cascade(db(), u"卷内文件"_qs).deleteVolumes({m_volumes[0].key});
    QCOMPARE(out.size(), 1);
    QVERIFY(!out[0].deleted);
    QVERIFY2(out[0].message.startsWith(u"文件删除清单不能写入"), qPrintable(out[0].message));
    QVERIFY(!QFileInfo::exists(share));
    QVERIFY(left(db(), m_folder, m_volumes[0]).whole(m_volumes[0]));
  }

  // One attachment deleted from its list: its key stands in the removal journal across the
  // row's commit, and its file goes only when the row went.
  void attachmentDeleteJournalsItsFile_data() {
    QTest::addColumn<bool>("rowGoes");
    QTest::newRow("row deleted") << true;
    QTest::newRow("row kept") << false;
  }
  void attachmentDeleteJournalsItsFile() {
    QFETCH(bool, rowGoes);
    fixture(1, 0);
    const QString key = m_volumes[0].attachments[0];
    const QString journal = journalOf(db());
    Cascade c(db(), u"卷内文件"_qs);
    QByteArray journalled;
    const CascadeOutcome o = c.deleteAttachment(key, [&] {
      QFile j(journal);
      if (j.open(QIODevice::ReadOnly))
        journalled = j.readAll();
      if (rowGoes)
        db().exec(u"DELETE FROM ZR_MARCHIVE_MASTER_FILE_TABLE WHERE FILE_RECORD_ID = '"_qs % key % u'\'');
      return rowGoes;
    });
    QCOMPARE(journalled, key.toUtf8() + '\n');
    QCOMPARE(o.deleted, rowGoes);
    QCOMPARE(QFile::exists(m_folder % u'/' % key), !rowGoes);
    QVERIFY(!QFile::exists(journal));
    QVERIFY(left(db(), m_folder, m_volumes[0]).whole(m_volumes[0]) != rowGoes);
  }

  void zradminVolumeDelete() {
    fixture(2, 1);
    QString o, e;
    QTextStream out(&o), err(&e);
    const int rc = zr::admin::run(
        {u"volume"_qs, u"delete"_qs, u"--data"_qs, m_env->dataDir(), m_volumes[0].key, u"A999"_qs}, out, err);
    out.flush();
    err.flush();
    QCOMPARE(rc, 1);
    QCOMPARE(o, m_volumes[0].key % u"\t1\t4\t2\n");
    QCOMPARE(e, u"A999\t没有档案记录\n"_qs);
    QVERIFY(left(db(), m_folder, m_volumes[0]).gone());
    QVERIFY(left(db(), m_folder, m_volumes[1]).whole(m_volumes[1]));
    o.clear();
    e.clear();
    // a volume that is out stays, and says who has it
    lendOut(db(), m_volumes[1]);
    QCOMPARE(zr::admin::run({u"volume"_qs, u"delete"_qs, u"--data"_qs, m_env->dataDir(), m_volumes[1].key},
                            out, err),
             1);
    err.flush();
    QVERIFY2(e.startsWith(m_volumes[1].key % u"\t该档案已借出未归还（借阅人员 李四"), qPrintable(e));
    QVERIFY(left(db(), m_folder, m_volumes[1]).whole(m_volumes[1]));
    db().exec(u"UPDATE ZR_ARCHIVE_LEND_TABLE SET RETURN_DATE = '2024-04-01'"_qs);
    QCOMPARE(zr::admin::run({u"volume"_qs, u"delete"_qs, u"--data"_qs, m_env->dataDir(), m_volumes[1].key},
                            out, err),
             0);
    QCOMPARE(zr::admin::run({u"volume"_qs, u"remove"_qs}, out, err), 2);
    QCOMPARE(zr::admin::run({u"volume"_qs, u"delete"_qs}, out, err), 2);
  }
};

QTEST_GUILESS_MAIN(TestCascade)
#include "tst_cascade.moc"
