#include "catalogue/fieldlayout.h"
#include "platform/os/files.h"
#include "records/attachments.h"
#include "records/showlayout.h"
#include "tests/support/testenv.h"

#include <QtCore/QDir>
#include <QtTest/QTest>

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
    QCOMPARE(freeAttachmentKey(db, t, u"A241231235958"_qs, m_env->root()), u"A241231235958"_qs);
    QCOMPARE(freeAttachmentKey(db, t, u"A241231235959"_qs, m_env->root()), u"A250101000001"_qs);
    QCOMPARE(freeAttachmentKey(db, t, u"../x"_qs, m_env->root()), QString());
    // another table's key does not count
    QVERIFY(!attachmentKeyInUse(db, attachmentTable(AttachmentKind::ItemFiles), u"A241231235959"_qs,
                                m_env->root()));
  }

  // Staged content takes its place only when asked, and goes back or away without touching the
  // content that was there.
  void stagedContent() {
    const QString src = m_env->root() + u"/in.txt";
    writeFile(src, "new");
    writeFile(contentPath(m_env->root(), u"C1"_qs), "old");
    StagedContent s;
    QCOMPARE(stageContent(src, m_env->root(), u"C1"_qs, &s), zr::os::CopyOutcome::Copied);
    QCOMPARE(readFile(contentPath(m_env->root(), u"C1"_qs)), QByteArray("old"));
    QVERIFY(!placeContent(s, false)); // as a new record's content: never over another file
    QCOMPARE(readFile(contentPath(m_env->root(), u"C1"_qs)), QByteArray("old"));
    QVERIFY(placeContent(s, true));
    QCOMPARE(readFile(contentPath(m_env->root(), u"C1"_qs)), QByteArray("new"));
    QVERIFY(unplaceContent(s));
    QVERIFY(!QFileInfo::exists(contentPath(m_env->root(), u"C1"_qs)));
    discardContent(s);
    QCOMPARE(entries(folder()), QStringList());
    QCOMPARE(stageContent(src, m_env->root(), u"C2"_qs, &s), zr::os::CopyOutcome::Copied);
    QVERIFY(placeContent(s, false));
    QCOMPARE(readFile(contentPath(m_env->root(), u"C2"_qs)), QByteArray("new"));
    QCOMPARE(entries(folder()), QStringList{u"C2"_qs});
    s = {};
    QCOMPARE(stageContent(src, m_env->root(), u"../C2"_qs, &s), zr::os::CopyOutcome::Failed);
    QVERIFY(s.isEmpty());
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
    QStringList removed = sweepStagedContent(m_env->root());
    removed.sort();
    QCOMPARE(removed, (QStringList{names[1], names[0]}));
    QCOMPARE(entries(folder()), (QStringList{names[2], names[4], names[3]}));
  }

  // Copies for browsing stay in the browse folder whatever the title says; a missing content is
  // reported, never made.
  void browseCopies() {
    writeFile(contentPath(m_env->root(), u"A1"_qs), "content");
    clearBrowseFolder();
    QString path;
    QCOMPARE(browseCopy(m_env->root(), u"A1"_qs, u"..\\..\\evil.txt"_qs, &path), FetchOutcome::Copied);
    QCOMPARE(path, QDir(browseFolder()).filePath(u"evil.txt"_qs));
    QCOMPARE(browseCopy(m_env->root(), u"A1"_qs, u".."_qs, &path), FetchOutcome::Copied);
    QCOMPARE(path, QDir(browseFolder()).filePath(u"A1"_qs));
    QCOMPARE(browseCopy(m_env->root(), u"A2"_qs, u"x.txt"_qs, &path), FetchOutcome::Missing);
    QVERIFY(!QFileInfo::exists(contentPath(m_env->root(), u"A2"_qs)));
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
