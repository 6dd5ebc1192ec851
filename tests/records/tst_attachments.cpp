#include "catalogue/fieldlayout.h"
#include "platform/os/files.h"
#include "records/attachments.h"
#include "records/showlayout.h"
#include "tests/support/refuse.h"
#include "tests/support/testenv.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <unistd.h>

using namespace zr::records;

namespace {

void writeFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
    qFatal("fixture file");
}

QByteArray readFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList entries(const QString &dir) {
  return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

void setModified(const QString &path, const QDateTime &when) {
  QFile f(path);
  if (!f.open(QIODevice::ReadWrite) || !f.setFileTime(when, QFileDevice::FileModificationTime))
    qFatal("fixture time");
}

} // namespace

class TestAttachments : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  QString folder() const { return m_env->root() + u"/DataFile"; }

private slots:
  void init() { m_env = std::make_unique<zr::test::TestEnv>(); }
  void cleanup() { m_env.reset(); }

  // A name with * or ? is a name: only that file is copied, its neighbours are not.
  void copyTakesNamesLiterally() {
    const QString dir = m_env->root() + u"/src";
    writeFile(dir + u"/a*.txt", "star");
    writeFile(dir + u"/ab.txt", "neighbour");
    const QString to = m_env->root() + u"/out/copy";
    QCOMPARE(zr::os::CopyOneFile(dir + u"/a*.txt", to), zr::os::CopyOutcome::Copied);
    QCOMPARE(readFile(to), QByteArray("star"));
    QCOMPARE(entries(m_env->root() + u"/out"), QStringList{u"copy"_qs});
    QCOMPARE(zr::os::CopyOneFile(dir + u"/a?.txt", to), zr::os::CopyOutcome::Failed);
    QCOMPARE(readFile(to), QByteArray("star"));
  }

  // A stopped or failed copy leaves the target as it was and no temporary file.
  void copyStoppedOrFailedKeepsTarget() {
    const QString src = m_env->root() + u"/big";
    writeFile(src, QByteArray(3 << 20, 'x'));
    const QString to = m_env->root() + u"/out/t";
    writeFile(to, "old");
    int calls = 0;
    QCOMPARE(
        zr::os::CopyOneFile(src, to, [&](qint64 done, qint64 total) { return ++calls < 2 && total > done; }),
        zr::os::CopyOutcome::Stopped);
    QCOMPARE(readFile(to), QByteArray("old"));
    QCOMPARE(entries(m_env->root() + u"/out"), QStringList{u"t"_qs});
    QCOMPARE(zr::os::CopyOneFile(m_env->root() + u"/none", to), zr::os::CopyOutcome::Failed);
    QCOMPARE(readFile(to), QByteArray("old"));
    QCOMPARE(zr::os::CopyOneFile(src, to), zr::os::CopyOutcome::Copied);
    QCOMPARE(readFile(to).size(), 3 << 20);
  }

  void titleRefusal_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("refusal");
    const int files = int(AttachmentKind::VolumeFiles), pictures = int(AttachmentKind::ItemPictures);
    QTest::newRow("file any extension") << files << u"报告.docx"_qs << QString();
    QTest::newRow("file no name") << files << QString() << u"必须选择要保存的电子文档"_qs;
    QTest::newRow("picture no name") << pictures << QString() << u"必须选择要保存的图片文件"_qs;
    QTest::newRow("picture jpeg lower case") << pictures << u"照片.jpeg"_qs << QString();
    QTest::newRow("picture BMP") << pictures << u"scan.BMP"_qs << QString();
    QTest::newRow("picture png") << pictures << u"scan.png"_qs << QString();
    QTest::newRow("picture TIF") << pictures << u"扫描件.TIF"_qs << QString();
    QTest::newRow("picture tiff") << pictures << u"扫描件.tiff"_qs << QString();
    QTest::newRow("picture gif") << pictures << u"scan.gif"_qs
                                 << u"图片格式必须是: BMP 、JPG 、JPEG 、PNG 或 TIFF 格式"_qs;
    QTest::newRow("255 bytes") << files << QString(u"档"_qs.repeated(125) + u"a.txt") << QString();
    QTest::newRow("256 bytes") << files << QString(u"档"_qs.repeated(125) + u"ab.txt")
                               << u"文件名称太长,不能超过255个字节"_qs;
    QTest::newRow("not GBK") << files << u"a😀.txt"_qs << u"文字\"😀\"不能按GBK编码保存,请改用其它字符"_qs;
  }
  void titleRefusal() {
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, refusal);
    QCOMPARE(zr::records::titleRefusal(attachmentTable(AttachmentKind(kind)), title), refusal);
  }

  // A key held by a row or by a file in DataFile is skipped for the next free second.
  void freeKeys() {
    auto &db = m_env->installAndOpen();
    const AttachmentTable &t = attachmentTable(AttachmentKind::VolumeFiles);
    db.exec(u"INSERT INTO ZR_MARCHIVE_MASTER_FILE_TABLE(FILE_RECORD_ID,ARCHIVE_RECORD_ID) "
            u"VALUES('A241231235959','A1')"_qs);
    writeFile(folder() + u"/A250101000000", "someone's");
    QCOMPARE(freeAttachmentKey(db, t, u"A241231235958"_qs, folder()), u"A241231235958"_qs);
    QCOMPARE(freeAttachmentKey(db, t, u"A241231235959"_qs, folder()), u"A250101000001"_qs);
    QCOMPARE(freeAttachmentKey(db, t, u"../x"_qs, folder()), QString());
    // another table's key does not count
    QVERIFY(
        !attachmentKeyInUse(db, attachmentTable(AttachmentKind::ItemFiles), u"A241231235959"_qs, folder()));
  }

  // Staged content takes its place only when asked, and goes back or away without touching the
  // content that was there.
  void stagedContent() {
    const QString src = m_env->root() + u"/in.txt";
    writeFile(src, "new");
    writeFile(contentPath(folder(), u"C1"_qs), "old");
    StagedContent s;
    QCOMPARE(stageContent(src, folder(), u"C1"_qs, &s), zr::os::CopyOutcome::Copied);
    QCOMPARE(readFile(contentPath(folder(), u"C1"_qs)), QByteArray("old"));
    QVERIFY(!placeContent(s, false)); // as a new record's content: never over another file
    QCOMPARE(readFile(contentPath(folder(), u"C1"_qs)), QByteArray("old"));
    QVERIFY(placeContent(s, true));
    QCOMPARE(readFile(contentPath(folder(), u"C1"_qs)), QByteArray("new"));
    QVERIFY(unplaceContent(s));
    QVERIFY(!QFileInfo::exists(contentPath(folder(), u"C1"_qs)));
    discardContent(s);
    QCOMPARE(entries(folder()), QStringList());
    QCOMPARE(stageContent(src, folder(), u"C2"_qs, &s), zr::os::CopyOutcome::Copied);
    QVERIFY(placeContent(s, false));
    QCOMPARE(readFile(contentPath(folder(), u"C2"_qs)), QByteArray("new"));
    QCOMPARE(entries(folder()), QStringList{u"C2"_qs});
    s = {};
    QCOMPARE(stageContent(src, folder(), u"../C2"_qs, &s), zr::os::CopyOutcome::Failed);
    QVERIFY(s.isEmpty());
  }

  // Two records given the same key (on two workstations, or in two windows): the first placed
  // keeps the name, the second fails and leaves the first's content whole. A claim that cannot
  // be filled is taken away; another's claim is not.
  void placingClaimsTheName() {
    const QString a = m_env->root() + u"/a.txt", b = m_env->root() + u"/b.txt";
    writeFile(a, "first");
    writeFile(b, "second");
    const QString k1 = contentPath(folder(), u"K1"_qs);
    StagedContent s1, s2;
    QCOMPARE(stageContent(a, folder(), u"K1"_qs, &s1), zr::os::CopyOutcome::Copied);
    QCOMPARE(stageContent(b, folder(), u"K1"_qs, &s2), zr::os::CopyOutcome::Copied);
    QVERIFY(s1.temp != s2.temp);
    QVERIFY(placeContent(s1, false));
    QVERIFY(!placeContent(s2, false));
    QVERIFY(!s2.placed);
    QCOMPARE(readFile(k1), QByteArray("first"));
    QVERIFY(unplaceContent(s2)); // never placed: nothing to take back, the first's stays
    discardContent(s2);
    QCOMPARE(entries(folder()), QStringList{u"K1"_qs});
    QCOMPARE(readFile(k1), QByteArray("first"));

    StagedContent s3;
    QCOMPARE(stageContent(a, folder(), u"K2"_qs, &s3), zr::os::CopyOutcome::Copied);
    QVERIFY(QFile::remove(s3.temp)); // the copy is gone before its place is taken
    QVERIFY(!placeContent(s3, false));
    QCOMPARE(entries(folder()), QStringList{u"K1"_qs});

    writeFile(contentPath(folder(), u"K3"_qs), {}); // another's claim, not yet filled
    StagedContent s4;
    QCOMPARE(stageContent(b, folder(), u"K3"_qs, &s4), zr::os::CopyOutcome::Copied);
    QVERIFY(!placeContent(s4, false));
    discardContent(s4);
    QCOMPARE(entries(folder()), (QStringList{u"K1"_qs, u"K3"_qs}));
    QCOMPARE(readFile(contentPath(folder(), u"K3"_qs)), QByteArray());
  }

  // "Now" by the folder's file system is the time a file made there gets; nothing of the probe
  // stays. A folder that takes no file has no clock, and nothing is swept by it.
  void folderClockIsTheTimeOfAFileMadeThere() {
    writeFile(folder() + u"/before", "x");
    const QDateTime now = folderClock(folder());
    writeFile(folder() + u"/after", "x");
    QVERIFY(now.isValid());
    QVERIFY(QFileInfo(folder() + u"/before").lastModified() <= now);
    QVERIFY(now <= QFileInfo(folder() + u"/after").lastModified());
    QCOMPARE(entries(folder()), (QStringList{u"after"_qs, u"before"_qs}));
    QVERIFY(!folderClock(m_env->root() + u"/none").isValid());
    QCOMPARE(sweepStagedContent(m_env->root() + u"/none"), QStringList());
  }

  // On a share the file server's clock may be far from this workstation's: leftovers are old or
  // fresh by the folder's clock, whatever the local clock says.
  void sweepJudgesByTheFolderClock_data() {
    QTest::addColumn<int>("offsetDays"); // the folder's clock against this workstation's
    QTest::newRow("folder's clock behind") << -10;
    QTest::newRow("folder's clock ahead") << 10;
  }
  void sweepJudgesByTheFolderClock() {
    QFETCH(int, offsetDays);
    const QDateTime folderNow = QDateTime::currentDateTime().addDays(offsetDays);
    const QString fresh = u".A240101000001.new-0123abcd"_qs, old = u".A240101000002.new-89abcdef"_qs,
                  probe = u".zr-clock-0123abcd"_qs; // a probe left by a run that died
    for (const QString &n : {fresh, old, probe})
      writeFile(folder() + u'/' + n, "x");
    setModified(folder() + u'/' + fresh, folderNow.addSecs(-1800));
    setModified(folder() + u'/' + old, folderNow.addSecs(-7200));
    setModified(folder() + u'/' + probe, folderNow.addSecs(-7200));
    QStringList removed = sweepStagedContent(folder(), folderNow);
    removed.sort();
    QCOMPARE(removed, (QStringList{old, probe}));
    QCOMPARE(entries(folder()), QStringList{fresh});
  }

  // Left-over copies older than an hour go; fresh ones, contents and other files stay.
  void sweepStaged() {
    const QStringList names{u".A240101000001.new-0123abcd"_qs,
                            u"..A240101000002.new-89abcdef.part-00ff00ff"_qs,
                            u".B240101000003.new-fedcba98"_qs, u"A240101000004"_qs, u".zr-removals"_qs};
    for (const QString &n : names)
      writeFile(folder() + u'/' + n, "x");
    const QDateTime old = QDateTime::currentDateTime().addSecs(-7200);
    for (const QString &n : names.mid(0, 2) + names.mid(3)) {
      QFile f(folder() + u'/' + n);
      QVERIFY(f.open(QIODevice::ReadWrite));
      QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    QStringList removed = sweepStagedContent(folder());
    removed.sort();
    QCOMPARE(removed, (QStringList{names[1], names[0]}));
    QCOMPARE(entries(folder()), (QStringList{names[2], names[4], names[3]}));
  }

  // One workstation, and a server nobody named a share for, keep "DataFile" beside the data
  // directory; the embedded file never takes a share, whatever its table holds.
  void folderBesideTheData() {
    auto &db = m_env->installAndOpen();
    const AttachmentFolder f = attachmentFolderFor(db);
    QCOMPARE(f.path, folder());
    QVERIFY(!f.shared);
    if (!m_env->server().isEmpty())
      return;
    QVERIFY(QDir().mkpath(m_env->root() + u"/share"));
    QCOMPARE(
        nameSharedFolder(db, m_env->root() + u"/share", {}, m_env->store()),
        u"数据不在数据库服务器上,电子文档保存在数据目录旁的DataFile目录中,不需要设置共享的电子文档目录"_qs);
    db.exec(u"INSERT INTO SYS_PATH_TABLE(PATH_NAME, PATH_VALUE) VALUES('电子文档目录', '/elsewhere')"_qs);
    QCOMPARE(attachmentFolderFor(db).path, folder());
    QCOMPARE(zr::test::column(db, u"SELECT COUNT(*) FROM SYS_PATH_TABLE"_qs), QStringList{u"1"_qs});
  }

  // The server names the shared folder once for every workstation; each reaches it as named or
  // at the local path it maps the share to (a mapping made for another share does not apply),
  // and content placed by one is there for the other.
  void sharedFolderOfEveryWorkstation() {
    if (m_env->server().isEmpty())
      QSKIP("only a server's data has a shared folder");
    auto &db = m_env->installAndOpen();
    const QString share = m_env->root() + u"/share", mount = m_env->root() + u"/mnt/archive";
    QVERIFY(QDir().mkpath(share));
    QVERIFY(QDir().mkpath(m_env->root() + u"/mnt"));
    QVERIFY(QFile::link(share, mount));
    QCOMPARE(nameSharedFolder(db, share, {}, m_env->store()), QString());
    zr::sql::Database other;
    other.open(m_env->dataDir());
    QCOMPARE(sharedFolderName(other), share);
    const AttachmentFolder f = attachmentFolderFor(other);
    QCOMPARE(f.path, share);
    QVERIFY(f.shared);
    QVERIFY(ensureAttachmentFolder(f, nullptr));

    // another workstation, whose settings map the share to where it mounts it
    zr::os::SettingsStore mapped(m_env->root() + u"/pc2/ZRSOFTWARE.ini");
    QVERIFY(mapped.write(QString::fromUtf16(kLocalFolderSetting), mount));
    QVERIFY(mapped.write(QString::fromUtf16(kLocalFolderShareSetting), share));
    QCOMPARE(attachmentFolderFor(other, mapped).path, mount);
    writeFile(m_env->root() + u"/in.txt", "shared");
    StagedContent s;
    QCOMPARE(stageContent(m_env->root() + u"/in.txt", attachmentFolderFor(other, mapped).path, u"A1"_qs, &s),
             zr::os::CopyOutcome::Copied);
    QVERIFY(placeContent(s, false));
    QCOMPARE(readFile(contentPath(attachmentFolderFor(db).path, u"A1"_qs)), QByteArray("shared"));
    QVERIFY(mapped.write(QString::fromUtf16(kLocalFolderShareSetting), u"\\\\old\\archive"_qs));
    QCOMPARE(attachmentFolderFor(other, mapped).path, share);

    // named as the office names it, reached here at a local path
    QCOMPARE(nameSharedFolder(db, u"\\\\srv\\archive"_qs, mount + u'/', m_env->store()), QString());
    QCOMPARE(sharedFolderName(other), u"\\\\srv\\archive"_qs);
    QCOMPARE(attachmentFolderFor(db).path, mount);
    QCOMPARE(attachmentFolderFor(other, mapped).path, u"\\\\srv\\archive"_qs);
    // a share not reached is said, never made
    QString message;
    QVERIFY(!ensureAttachmentFolder(attachmentFolderFor(other, mapped), &message));
    QVERIFY2(message.contains(u"不存在或不能访问"), qPrintable(message));
    QVERIFY(!QFileInfo::exists(u"\\\\srv\\archive"_qs));

    // named no more: beside the data again, and this workstation's mapping goes
    QCOMPARE(nameSharedFolder(db, {}, {}, m_env->store()), QString());
    QCOMPARE(attachmentFolderFor(other).path, folder());
    QVERIFY(!m_env->store().read(QString::fromUtf16(kLocalFolderSetting)));
  }

  // A folder this workstation cannot keep attachments in is refused in the system's words, and
  // nothing is stored: neither the database's share nor this workstation's path.
  void namingASharedFolderIsChecked_data() {
    QTest::addColumn<QString>("share"); // "<root>" stands for the test's folder
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("missing") << u"<root>/none"_qs << QString()
                             << u"电子文档目录 <root>/none 不存在,设置没有保存"_qs;
    QTest::newRow("a file") << u"<root>/file"_qs << QString()
                            << u"电子文档目录 <root>/file 不存在,设置没有保存"_qs;
    QTest::newRow("local path missing")
        << u"\\\\srv\\archive"_qs << u"<root>/none"_qs << u"电子文档目录 <root>/none 不存在,设置没有保存"_qs;
    QTest::newRow("not a whole path")
        << u"share"_qs << QString() << u"电子文档目录必须是完整的路径: share"_qs;
    QTest::newRow("root") << u"/"_qs << QString() << u"不能用根目录作为电子文档目录: /"_qs;
    QTest::newRow("root spelled long")
        << u"<root>/x"_qs << u"/tmp/.."_qs << u"不能用根目录作为电子文档目录: /"_qs;
    QTest::newRow("local path without a share")
        << QString() << u"<root>/new"_qs << u"必须输入共享的电子文档目录"_qs;
    QTest::newRow("too long") << QString(u"<root>/" + QString(250, u'a')) << QString()
                              << u"电子文档目录太长,不能超过255个字节"_qs;
    QTest::newRow("not GBK") << u"<root>/😀"_qs << QString()
                             << u"文字\"😀\"不能按GBK编码保存,请改用其它字符"_qs;
    if (::geteuid() != 0) // the superuser writes anywhere
      QTest::newRow("read-only") << u"<root>/locked"_qs << QString()
                                 << u"电子文档目录 <root>/locked 不能写入文件,设置没有保存"_qs;
  }
  void namingASharedFolderIsChecked() {
    if (m_env->server().isEmpty())
      QSKIP("only a server's data has a shared folder");
    QFETCH(QString, share);
    QFETCH(QString, local);
    QFETCH(QString, refusal);
    auto &db = m_env->installAndOpen();
    const QString root = m_env->root();
    for (const char16_t *dir : {u"/share", u"/new", u"/locked", u"/😀"})
      QVERIFY(QDir().mkpath(root + QString::fromUtf16(dir)));
    writeFile(root + u"/file", "x");
    QVERIFY(QFile(root + u"/locked").setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QCOMPARE(nameSharedFolder(db, root + u"/share", root + u"/new", m_env->store()), QString());
    share.replace(u"<root>"_qs, root);
    local.replace(u"<root>"_qs, root);
    QCOMPARE(nameSharedFolder(db, share, local, m_env->store()),
             QString(refusal).replace(u"<root>"_qs, root));
    QCOMPARE(sharedFolderName(db), root + u"/share");
    QCOMPARE(attachmentFolderFor(db).path, root + u"/new");
    QCOMPARE(m_env->store().read(QString::fromUtf16(kLocalFolderShareSetting)), root + u"/share");
  }

  // A database from before the table names no share (its folder stays beside the data) and gets
  // the table when one is named; a database that refuses the write keeps its share, and this
  // workstation's path stays as it was.
  void sharedFolderStoredWhole() {
    if (m_env->server().isEmpty())
      QSKIP("only a server's data has a shared folder");
    auto &db = m_env->installAndOpen();
    db.exec(u"DROP TABLE SYS_PATH_TABLE"_qs);
    db.exec(u"DELETE FROM zr_dictionary WHERE table_name = 'SYS_PATH_TABLE'"_qs);
    db.close();
    db.open(m_env->dataDir());
    QCOMPARE(sharedFolderName(db), QString());
    QCOMPARE(attachmentFolderFor(db).path, folder());
    const QString root = m_env->root();
    for (const char16_t *dir : {u"/share", u"/new", u"/other"})
      QVERIFY(QDir().mkpath(root + QString::fromUtf16(dir)));
    QCOMPARE(nameSharedFolder(db, root + u"/share", root + u"/new", m_env->store()), QString());
    QCOMPARE(sharedFolderName(db), root + u"/share");
    QCOMPARE(zr::test::refuseWrites(db, zr::test::Write::Insert, u"SYS_PATH_TABLE"_qs), QString());
    QVERIFY_THROWS_EXCEPTION(zr::sql::EngineError,
                             nameSharedFolder(db, root + u"/other", {}, m_env->store()));
    QCOMPARE(sharedFolderName(db), root + u"/share");
    QCOMPARE(attachmentFolderFor(db).path, root + u"/new");
  }

  // Copies for browsing stay in the browse folder whatever the title says; a missing content is
  // reported, never made.
  void browseCopies() {
    writeFile(contentPath(folder(), u"A1"_qs), "content");
    clearBrowseFolder();
    QString path;
    QCOMPARE(browseCopy(folder(), u"A1"_qs, u"..\\..\\evil.txt"_qs, &path), FetchOutcome::Copied);
    QCOMPARE(path, QDir(browseFolder()).filePath(u"evil.txt"_qs));
    QCOMPARE(browseCopy(folder(), u"A1"_qs, u".."_qs, &path), FetchOutcome::Copied);
    QCOMPARE(path, QDir(browseFolder()).filePath(u"A1"_qs));
    QCOMPARE(browseCopy(folder(), u"A2"_qs, u"x.txt"_qs, &path), FetchOutcome::Missing);
    QVERIFY(!QFileInfo::exists(contentPath(folder(), u"A2"_qs)));
    clearBrowseFolder();
    QVERIFY(!QFileInfo::exists(browseFolder()));
  }

  void fit_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("panel");
    QTest::addColumn<QRect>("shown");
    QTest::newRow("wide, centred vertically")
        << QSize(2000, 1000) << QSize(1000, 800) << QRect(0, 135, 1000, 500);
    QTest::newRow("fits: kept and centred")
        << QSize(400, 300) << QSize(1000, 800) << QRect(300, 235, 400, 300);
    QTest::newRow("tall: to height less 30")
        << QSize(500, 2000) << QSize(1000, 800) << QRect(404, 0, 193, 770);
    QTest::newRow("wide then still too high")
        << QSize(2000, 3000) << QSize(1000, 800) << QRect(244, 0, 513, 770);
    QTest::newRow("exactly the panel less 30")
        << QSize(1000, 770) << QSize(1000, 800) << QRect(0, 0, 1000, 770);
  }
  void fit() {
    QFETCH(QSize, picture);
    QFETCH(QSize, panel);
    QFETCH(QRect, shown);
    QCOMPARE(fitPicture(picture, panel), shown);
  }

  void showLayout_data() {
    QTest::addColumn<QList<int>>("used");
    QTest::addColumn<QString>("movedField"); // the field of slot 13 or 17
    QTest::addColumn<int>("editorTop");
    QTest::addColumn<int>("labelOfMoved");
    QTest::addColumn<int>("noteTop");
    // slot 13 moves to slot 5 (step a); the note then to 50 (step e)
    QTest::newRow("1 2 13 21") << QList<int>{1, 2, 13, 21} << u"TEXT_FIELD3"_qs << 30 << 5 << 50;
    // slot 17 moves to 5, nothing is left for 9 or 13
    QTest::newRow("1 2 17 21") << QList<int>{1, 2, 17, 21} << u"TEXT_FIELD3"_qs << 30 << 5 << 50;
    // row 2 used: slot 13 moves up to 9 (step b), the note to 70 (step f)
    QTest::newRow("1 2 5 13 21") << QList<int>{1, 2, 5, 13, 21} << u"TEXT_FIELD3"_qs << 50 << 9 << 70;
    // only row 4 empty: 17 moves to 13, the note to 90
    QTest::newRow("1 5 9 17 21") << QList<int>{1, 5, 9, 17, 21} << u"TEXT_FIELD3"_qs << 70 << 13 << 90;
    // rows 2 and 3 empty with nothing below: the note goes right under the first row
    QTest::newRow("1 2 21") << QList<int>{1, 2, 21} << QString() << 0 << 0 << 30;
  }
  void showLayout() {
    QFETCH(QList<int>, used);
    QFETCH(QString, movedField);
    QFETCH(int, editorTop);
    QFETCH(int, labelOfMoved);
    QFETCH(int, noteTop);
    zr::catalogue::Layout layout;
    int other = 0;
    for (int s : used) {
      zr::catalogue::LayoutField f;
      f.order = s;
      f.findType = u"T"_qs;
      f.field = s == 1    ? u"ARCHIVE_ID"_qs
                : s == 2  ? u"ARCHIVE_NAME"_qs
                : s == 21 ? u"TEXT_NOTE"_qs
                          : QString();
      if (f.field.isEmpty())
        f.field = u"TEXT_FIELD" + QString::number(++other);
      f.caption = u"栏" + QString::number(s);
      layout.fields << f;
    }
    if (!movedField.isEmpty())
      movedField = u"TEXT_FIELD" + QString::number(other);
    const ShowLayout l = ShowArchivesLayout(layout);
    if (!movedField.isEmpty()) {
      const ShownEditor *e = l.editorOf(movedField);
      QVERIFY(e);
      QCOMPARE(e->rect.top(), editorTop);
      QCOMPARE(e->rect.left(), 63);
      QCOMPARE(l.captions[size_t(labelOfMoved)], u"栏" + QString::number(used[used.size() - 2]));
      QVERIFY(l.labelVisible[size_t(labelOfMoved)]);
      QCOMPARE(l.labelRects[size_t(labelOfMoved)].top(), editorTop + 4);
      for (int s : {13, 17})
        if (s != labelOfMoved)
          QVERIFY(!l.labelVisible[size_t(s)]);
    }
    QCOMPARE(l.editorOf(u"TEXT_NOTE"_qs)->rect.top(), noteTop);
    QCOMPARE(l.labelRects[21].top(), noteTop + 4);
  }

  // Without layout rows: number, name and note under their default captions; the name widens
  // over the empty row, the number does not (slot 2 is used).
  void showLayoutDefault() {
    const ShowLayout l = ShowArchivesLayout({});
    QCOMPARE(l.captions[1], u"资料编号"_qs);
    QCOMPARE(l.captions[2], u"资料名称"_qs);
    QCOMPARE(l.captions[21], u"备注"_qs);
    QCOMPARE(l.editorOf(u"ARCHIVE_ID"_qs)->rect.width(), 135);
    QCOMPARE(l.editorOf(u"ARCHIVE_NAME"_qs)->rect.width(), 537);
    QCOMPARE(l.editorOf(u"TEXT_NOTE"_qs)->rect.top(), 110); // the note is not in a layout
    QCOMPARE(l.idCaption, u"资料编号"_qs);
    QCOMPARE(l.nameCaption, u"资料名称"_qs);
  }
};

QTEST_GUILESS_MAIN(TestAttachments)
#include "tst_attachments.moc"
