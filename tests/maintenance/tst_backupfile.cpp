// The backup file: its bytes, its chunks and volumes, and what restore writes where.
#include "maintenance/backupfile.h"
#include "platform/os/fileflags.h"
#include "platform/os/gbk.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <zlib.h>

using namespace zr::maintenance;

namespace {

// Fixed modification time that writeFile gives every file unless told otherwise. Its seconds
// value, 26, is even, so it survives the two-second resolution of a DOS date-time unchanged.
// Expected backup bytes can therefore embed packDosDateTime(kStamp) directly.
const QDateTime kStamp(QDate(2021, 3, 14), QTime(15, 9, 26));

// The same seed always yields the same bytes, so a test can call randomBytes again to get the
// expected content of a restored file. The bytes barely compress, which pushes full blocks into
// raw chunks.
QByteArray randomBytes(int n, quint32 seed = 7) {
  QByteArray b(n, Qt::Uninitialized);
  QRandomGenerator g(seed);
  for (int i = 0; i < n; ++i)
    b[i] = char(g.generate() & 0xFF);
  return b;
}

// Numbered, repeating lines that zlib shrinks well, cut to exactly n bytes. For n of 0 the loop
// never runs and the result is empty.
QByteArray textBytes(int n) {
  QByteArray b;
  for (int i = 0; b.size() < n; ++i)
    b += "line " + QByteArray::number(i) + " of a register of archive volumes\n";
  return b.left(n);
}

// Creates the parent folders, writes the data, then sets the modification time. The flush comes
// first so that no buffered write reaches the disk after setFileTime and moves the time again when
// the file closes. A failing QVERIFY returns only from this helper, but the test is still marked
// as failed.
void writeFile(const QString &path, const QByteArray &data, const QDateTime &mtime = kStamp) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  QCOMPARE(f.write(data), data.size());
  f.flush();
  QVERIFY(f.setFileTime(mtime, QFileDevice::FileModificationTime));
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// content.
QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Four-byte little-endian encoding used for every length, count and marker of the format. For
// example, le(17) is 11 00 00 00 and le(-1) is FF FF FF FF.
QByteArray le(qint32 v) {
  QByteArray b(4, 0);
  for (int i = 0; i < 4; ++i)
    b[i] = char(quint32(v) >> (8 * i) & 0xFF);
  return b;
}

// Length prefix followed by the bytes. Titles, names, zlib chunks and continuation markers are
// framed this way.
QByteArray lenString(const QByteArray &s) {
  return le(qint32(s.size())) + s;
}

// Compresses into a buffer of compressBound size, then trims it to the length compress2 reports.
// At level 1 it gives the same stream as clFastest, so expected backup bytes can be built without
// the code under test.
QByteArray zlibStream(const QByteArray &data, int level) {
  uLongf n = compressBound(uLong(data.size()));
  QByteArray out(int(n), 0);
  compress2(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(data.constData()),
            uLong(data.size()), level);
  return out.left(int(n));
}

// Inverse of le: assembles the four bytes at the offset, lowest first. The caller must keep at + 3
// inside the array.
qint32 int32At(const QByteArray &b, qsizetype at) {
  return qint32(quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
                quint32(quint8(b[at + 3])) << 24);
}

// The chunk lengths of the first entry of a one-file backup with an empty title.
QList<qint32> chunkLengths(const QByteArray &backup) {
  qsizetype at = 4 + 4 + 4;          // title length 0, total, count
  at += 4 + int32At(backup, at) + 4; // name, date-time
  at += 4;                           // magic
  QList<qint32> lengths;
  // Reads length fields until the zero that ends the entry. A negative length marks a raw chunk
  // whose byte count is its absolute value, so both kinds are skipped by their size.
  for (;;) {
    const qint32 n = int32At(backup, at);
    at += 4;
    if (n == 0)
      break;
    lengths << n;
    at += n < 0 ? -n : n;
  }
  return lengths;
}

// A backup made by hand, each entry's data in one raw chunk, so names and header are free.
QByteArray handMade(const QList<std::pair<QByteArray, QByteArray>> &entries, qint32 total = 0) {
  // Header with an empty title, the given total and the entry count. progressStaysInRange passes
  // odd totals here to see how progress copes with them.
  QByteArray b = le(0) + le(total) + le(qint32(entries.size()));
  for (const auto &[name, data] : entries) {
    // Names go in as raw bytes, with no encoding step, so rows can store Windows paths, GBK bytes
    // or an embedded NUL.
    b += lenString(name) + le(qint32(packDosDateTime(kStamp))) + QByteArray("EC2\0", 4);
    // An empty file gets no chunk, only the zero terminator, matching what the backup itself
    // writes for one.
    if (!data.isEmpty())
      b += le(-qint32(data.size())) + data;
    b += le(0);
  }
  // The final zero after all entries is the trailer. Without it a backup counts as cut short (see
  // the "no trailer" row of damagedBackups).
  return b + le(0);
}

// Every file below dir, relative to it.
QStringList filesBelow(const QString &dir) {
  QStringList out;
  // Hidden files are included, so dot files and restore leftovers show up in comparisons.
  QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    out << QDir(dir).relativeFilePath(it.next());
  // Sorting removes any dependence on the order in which the directory is iterated.
  out.sort();
  return out;
}

// Lists only the top level of dir, sorted by name. Subfolders are not listed, which is why
// failedRestoreChangesNothing uses entryList with AllEntries where a folder matters.
QStringList filesIn(const QString &dir) {
  return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// QTest runs each private slot as one test, in declaration order. A slot with a _data partner runs
// once for every row that partner adds.
class TestBackupFile : public QObject {
  Q_OBJECT

private slots:
  void defaults();
  void dosDateTime_data();
  void dosDateTime();
  void changeFileExt_data();
  void changeFileExt();

  void bytesOfASmallBackup();
  void emptyFileIsEntryMagicAndZero();
  void chunks_data();
  void chunks();
  void roundTripKeepsContentAndTime();
  void volumesNeverExceedTheLimit();
  void floppyDriveSetsTheVolumeSize();
  void volumeTooSmallIsRefused();
  void threadsWriteTheSameBytes_data();
  void threadsWriteTheSameBytes();
  void restoreModes_data();
  void restoreModes();
  void equalNamesOverwriteInOrder();
  void fileListEntry();
  void restoreEventsRenameAndVeto();
  void restoreWithoutFolderUsesTheCurrentOne();
  void restoredNames_data();
  void restoredNames();
  void namesKeepTheirCase();
  void progressStaysInRange_data();
  void progressStaysInRange();
  void patterns();
  void backupSkipsItself();
  void incrementalTakesChangedFiles();
  void streams();
  void stoppedBackupLeavesNothing();
  void failedBackupLeavesNothing();
  void unencodableNameIsRefused();
  void stoppedRestoreLeavesNoHalfFile();
  void damagedBackups_data();
  void damagedBackups();
  void missingSourceFailsQuietly();
  void missingVolumeIsAskedFor();
  void nonAdvancingVolumeIsRefused();
  void failedVolumeBackupKeepsEarlierOne();
  void failedRestoreChangesNothing();
  void restoreSweepsLeftovers();
  void handlerCannotStartASecondOperation();
};

void TestBackupFile::defaults() {
  TZRBackupFile b;
  QCOMPARE(TZRBackupFile::version(), u"5.00"_qs);
  QCOMPARE(b.backupMode(), bmAll);
  QCOMPARE(b.compressionLevel(), clFastest);
  QCOMPARE(b.restoreMode(), rmAll);
  QCOMPARE(b.maxSize(), 0);
  QVERIFY(!b.setArchiveFlag());
  QVERIFY(!b.saveFileID());
  QVERIFY(b.backupTitle().isEmpty());
  // Switching to incremental mode also turns the archive flag on.
  b.setBackupMode(bmIncremental);
  QVERIFY(b.setArchiveFlag());
  // Each compression enum maps onto a zlib level; clDefault maps to zlib's own default of -1.
  QCOMPARE(zlibLevel(clFastest), 1);
  QCOMPARE(zlibLevel(clNone), 0);
  QCOMPARE(zlibLevel(clDefault), -1);
  QCOMPARE(zlibLevel(clMax), 9);
  QCOMPARE(backupErrorText(5), u"无效的备份文件"_qs);
  QCOMPARE(backupErrorText(7), u"不能建立临时文件去保存文件标示"_qs);
  // The drive letter is passed in lowercase, but the expected text ends in the capital letter.
  QCOMPARE(floppyWarningText(u'b'), u"请插入一个空白的软盘到驱动器B"_qs);
  QCOMPARE(needDiskText(u"2"_qs), u"请插入一个空白的磁盘2并且按《确定》按钮继续。"_qs);
}

void TestBackupFile::dosDateTime_data() {
  QTest::addColumn<QDateTime>("when");
  QTest::addColumn<quint32>("packed");
  QTest::addColumn<QDateTime>("back");
  // Packing kStamp: year 2021 - 1980 = 41 at bit 25, month 3 at bit 21, day 14 at bit 16, hour 15
  // at bit 11, minute 9 at bit 5, and second 26 / 2 = 13 in the low bits.
  QTest::newRow("ordinary") << kStamp
                            << quint32((41u << 25 | 3u << 21 | 14u << 16) | (15u << 11 | 9u << 5 | 13u))
                            << kStamp;
  // One second halves to 0, so the value unpacks as midnight.
  QTest::newRow("odd second rounds down")
      << QDateTime(QDate(2000, 1, 1), QTime(0, 0, 1)) << quint32(20u << 25 | 1u << 21 | 1u << 16)
      << QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0));
  // Years before 1980 clamp to 1980-01-01 00:00, which packs as month 1, day 1 and zero in every
  // other field.
  QTest::newRow("before 1980") << QDateTime(QDate(1970, 6, 1), QTime(12, 0)) << quint32(1u << 21 | 1u << 16)
                               << QDateTime(QDate(1980, 1, 1), QTime(0, 0));
  // 2050 - 1980 = 70 needs seven bits, so bit 31 is set. The row expects the value to unpack back
  // to 2050, not to be read as negative.
  QTest::newRow("after 2044 sets the top bit")
      << QDateTime(QDate(2050, 1, 2), QTime(0, 0)) << quint32(70u << 25 | 1u << 21 | 2u << 16)
      << QDateTime(QDate(2050, 1, 2), QTime(0, 0));
}

void TestBackupFile::dosDateTime() {
  QFETCH(QDateTime, when);
  QFETCH(quint32, packed);
  QFETCH(QDateTime, back);
  QCOMPARE(packDosDateTime(when), packed);
  QCOMPARE(unpackDosDateTime(packed), back);
  QVERIFY(!unpackDosDateTime(0).isValid()); // month 0
}

void TestBackupFile::changeFileExt_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("result");
  // The text after the last dot of the file-name part is replaced, or the extension is appended
  // when there is no dot. A dot in a folder name does not count.
  QTest::newRow("extension") << u"/b/x.bak"_qs << u"/b/x.002"_qs;
  QTest::newRow("none") << u"/b/x"_qs << u"/b/x.002"_qs;
  QTest::newRow("dot in folder") << u"/b.d/x"_qs << u"/b.d/x.002"_qs;
  // The last dot of this name sits inside "10.30", so everything after it is taken as the
  // extension, and the result ends in "10.002".
  QTest::newRow("last dot counts") << u"/b/单位典藏库房单机版2024-05-01 10.30备份文件"_qs
                                   << u"/b/单位典藏库房单机版2024-05-01 10.002"_qs;
}

void TestBackupFile::changeFileExt() {
  QFETCH(QString, path);
  QFETCH(QString, result);
  QCOMPARE(zr::maintenance::changeFileExt(path, u".002"_qs), result);
}

void TestBackupFile::bytesOfASmallBackup() {
  QTemporaryDir tmp;
  const QString file = tmp.filePath(u"src/档案.txt"_qs);
  writeFile(file, "hello hello hello");
  TZRBackupFile b;
  b.setBackupTitle(u"月度备份"_qs);
  QVERIFY(b.backup(tmp.filePath(u"src"_qs), tmp.filePath(u"x.bak"_qs), true));

  // Entry names are the absolute source path, encoded in GBK.
  const QByteArray name = zr::gbk::encode(QFileInfo(file).absoluteFilePath());
  // Expected layout in order: title with its length, total size 17 (the length of "hello hello
  // hello"), file count 1, name, DOS date-time, magic, one level-1 zlib chunk with its length, the
  // zero ending the entry, and the zero trailer.
  const QByteArray expected = lenString(zr::gbk::encode(u"月度备份")) + le(17) + le(1) + lenString(name) +
                              le(qint32(packDosDateTime(kStamp))) + QByteArray("EC2\0", 4) +
                              lenString(zlibStream("hello hello hello", 1)) + le(0) + le(0);
  QCOMPARE(readAll(tmp.filePath(u"x.bak"_qs)), expected);
  QCOMPARE(b.volumes(), QStringList{tmp.filePath(u"x.bak"_qs)});
  QCOMPARE(filesIn(tmp.path()), QStringList{u"x.bak"_qs}); // no temporary left beside it
}

void TestBackupFile::emptyFileIsEntryMagicAndZero() {
  QTemporaryDir tmp;
  writeFile(tmp.filePath(u"src/e"_qs), {});
  TZRBackupFile b;
  QVERIFY(b.backup(tmp.filePath(u"src/e"_qs), tmp.filePath(u"x.bak"_qs), false));
  const QByteArray name = QFileInfo(tmp.filePath(u"src/e"_qs)).absoluteFilePath().toUtf8();
  // Empty title, total 0 and one entry. The magic is followed directly by the entry's terminating
  // zero, then the trailer.
  const QByteArray expected = le(0) + le(0) + le(1) + lenString(name) + le(qint32(packDosDateTime(kStamp))) +
                              QByteArray("EC2\0", 4) + le(0) + le(0);
  QCOMPARE(readAll(tmp.filePath(u"x.bak"_qs)), expected);
}

void TestBackupFile::chunks_data() {
  QTest::addColumn<QByteArray>("data");
  QTest::addColumn<int>("level");
  QTest::addColumn<QList<qint32>>("lengths"); // 0 stands for "some positive length"
  const QByteArray text = textBytes(40000);
  // The 40000 bytes split as 16384 + 16384 + 7232, and each piece is stored compressed.
  QTest::newRow("text in three zlib chunks") << text << int(clFastest) << QList<qint32>{0, 0, 0};
  QTest::newRow("one byte") << QByteArray("x") << int(clMax) << QList<qint32>{0};
  // Exactly 16384 bytes make one chunk; one byte more makes a second, one-byte chunk.
  QTest::newRow("exactly one block") << text.left(16384) << int(clDefault) << QList<qint32>{0};
  QTest::newRow("one block and a byte") << text.left(16385) << int(clFastest) << QList<qint32>{0, 0};
  // Random 16384-byte blocks compress to more than a chunk can hold, so they are stored raw with
  // length -16384. The last 7232 bytes still fit as a zlib stream and get a positive length.
  QTest::newRow("random data is stored raw")
      << randomBytes(40000) << int(clFastest) << QList<qint32>{-16384, -16384, 0};
  // Without compression a full block does not fit with its zlib framing; a short one does,
  // as a stored zlib stream of its length + 11.
  QTest::newRow("level none") << text.left(20000) << int(clNone) << QList<qint32>{-16384, 20000 - 16384 + 11};
}

void TestBackupFile::chunks() {
  QFETCH(QByteArray, data);
  QFETCH(int, level);
  QFETCH(QList<qint32>, lengths);
  QTemporaryDir tmp;
  writeFile(tmp.filePath(u"f"_qs), data);
  TZRBackupFile b;
  b.setCompressionLevel(TCompressionLevel(level));
  QVERIFY(b.backup(tmp.filePath(u"f"_qs), tmp.filePath(u"x.bak"_qs), false));
  const QList<qint32> got = chunkLengths(readAll(tmp.filePath(u"x.bak"_qs)));
  QCOMPARE(got.size(), lengths.size());
  for (qsizetype i = 0; i < got.size(); ++i) {
    // A row value of 0 accepts any positive length up to kChunkSize, since the exact zlib output
    // is not fixed here.
    if (lengths[i] == 0)
      QVERIFY2(got[i] > 0 && got[i] <= kChunkSize, qPrintable(QString::number(got[i])));
    else
      QCOMPARE(got[i], lengths[i]);
  }
  // Every row is also restored, which checks that the chunks decode back to the input.
  QVERIFY(b.restore(tmp.filePath(u"x.bak"_qs), tmp.filePath(u"out"_qs)));
  QCOMPARE(readAll(tmp.filePath(u"out/f"_qs)), data);
}

void TestBackupFile::roundTripKeepsContentAndTime() {
  QTemporaryDir tmp;
  // The set includes an empty file and a hidden file, so both must be stored and come back.
  const QHash<QString, QByteArray> files{{u"卷宗目录.db"_qs, textBytes(70000)},
                                         {u"照片.jpg"_qs, randomBytes(33000)},
                                         {u"空"_qs, {}},
                                         {u".hidden"_qs, "h"}};
  // The seconds value, 58, is even, so this time survives the DOS date-time exactly.
  const QDateTime older(QDate(1999, 12, 31), QTime(23, 59, 58));
  for (auto it = files.begin(); it != files.end(); ++it)
    writeFile(tmp.filePath(u"src/"_qs + it.key()), it.value(), older);
  QList<int> percents;
  TZRBackupFile b;
  b.onProgress = [&](const QString &, int p, bool &) { percents << p; };
  QVERIFY(b.backup(tmp.filePath(u"src/"_qs), tmp.filePath(u"x.bak"_qs), true));
  QCOMPARE(b.filesDone(), 4);
  // The empty file adds nothing to the total: 70000 + 33000 + 0 + 1 = 103001.
  QCOMPARE(b.totalSize(), 70000 + 33000 + 1);
  QCOMPARE(percents.first(), 0);
  QCOMPARE(percents.last(), 100);
  // Progress never goes backward.
  QVERIFY(std::is_sorted(percents.begin(), percents.end()));

  QVERIFY(b.restore(tmp.filePath(u"x.bak"_qs), tmp.filePath(u"out"_qs)));
  // Exactly four files: none is missing and no temporary is left beside them.
  QCOMPARE(filesIn(tmp.filePath(u"out"_qs)).size(), 4);
  for (auto it = files.begin(); it != files.end(); ++it) {
    const QString path = tmp.filePath(u"out/"_qs + it.key());
    QCOMPARE(readAll(path), it.value());
    // The restored time comes from the stored date-time, not from the time of the restore.
    QCOMPARE(QFileInfo(path).lastModified(), older);
  }
}

void TestBackupFile::volumesNeverExceedTheLimit() {
  QTemporaryDir tmp;
  // The 150000 random bytes are stored raw, so they alone need more than three volumes of 50000
  // bytes. That is why at least four volumes are expected.
  writeFile(tmp.filePath(u"src/a.bin"_qs), randomBytes(150000));
  writeFile(tmp.filePath(u"src/b.txt"_qs), textBytes(300000));
  const qint64 limit = 50000;
  TZRBackupFile b;
  b.setMaxSize(limit);
  QList<int> asked;
  // Records the disk number of each volume asked for.
  b.onNeedDisk = [&](std::uint16_t disk, bool &) { asked << disk; };
  QVERIFY(b.backup(tmp.filePath(u"src"_qs), tmp.filePath(u"x.bak"_qs), true));
  const QStringList volumes = b.volumes();
  QVERIFY(volumes.size() >= 4);
  // The second volume is named through changeFileExt with ".002".
  QCOMPARE(volumes[1], tmp.filePath(u"x.002"_qs));
  for (int i = 0; i < volumes.size(); ++i) {
    QVERIFY(QFileInfo(volumes[i]).size() <= limit);
    if (i > 0) {
      // Before each volume after the first, disk i + 1 is asked for, so asked[0] is 2.
      QCOMPARE(asked[i - 1], i + 1);
      // Continuation volumes begin with the entry magic, not with a header.
      QVERIFY(readAll(volumes[i]).startsWith(QByteArray("EC2\0", 4)));
    }
  }
  // The first volume ends its segment and names the next one.
  const QByteArray first = readAll(volumes[0]);
  QVERIFY(first.endsWith(QByteArray(le(0) + lenString("NEXT:DISK002"))));

  asked.clear();
  TZRBackupFile r;
  r.onNeedDisk = [&](std::uint16_t disk, bool &) { asked << disk; };
  QVERIFY(r.restore(tmp.filePath(u"x.bak"_qs), tmp.filePath(u"out"_qs)));
  // Restore asks once for each continuation volume.
  QCOMPARE(asked.size(), volumes.size() - 1);
  // randomBytes with the same seed regenerates the expected content.
  QCOMPARE(readAll(tmp.filePath(u"out/a.bin"_qs)), randomBytes(150000));
  QCOMPARE(readAll(tmp.filePath(u"out/b.txt"_qs)), textBytes(300000));
}

void TestBackupFile::floppyDriveSetsTheVolumeSize() {
  // Drive letters mean nothing here, so "A:" is a folder of the current directory.
  QTemporaryDir tmp;
  // The working folder is saved and put back before each check, so a failing check never leaves
  // the process inside the temporary folder.
  const QString cwd = QDir::currentPath();
  QVERIFY(QDir::setCurrent(tmp.path()));
  QVERIFY(QDir().mkdir(u"A:"_qs));
  writeFile(tmp.filePath(u"src/big.bin"_qs), randomBytes(1500000));
  TZRBackupFile b;
  QStringList warnings;
  b.onWarning = [&](const QString &w) { warnings << w; };
  // The result is kept and the working folder restored before it is checked.
  const bool ok = b.backup(tmp.filePath(u"src"_qs), u"a:/x.bak"_qs, true);
  QDir::setCurrent(cwd);
  QVERIFY(!ok); // "a:" is not the folder "A:"
  // Exactly one warning, naming drive A even though the path said "a:".
  QCOMPARE(warnings, QStringList{u"请插入一个空白的软盘到驱动器A"_qs});
  QVERIFY(QDir::setCurrent(tmp.path()));
  QVERIFY(b.backup(tmp.filePath(u"src"_qs), u"A:/x.bak"_qs, true));
  QDir::setCurrent(cwd);
  // The volumes keep the drive-prefixed path as given, with x.002 after x.bak.
  QCOMPARE(b.volumes(), (QStringList{u"A:/x.bak"_qs, u"A:/x.002"_qs}));
  QVERIFY(QFileInfo(tmp.filePath(u"A:/x.bak"_qs)).size() <= kFloppyVolumeSize);
  // The first volume is filled to within twice the reserve of the floppy size.
  QVERIFY(QFileInfo(tmp.filePath(u"A:/x.bak"_qs)).size() > kFloppyVolumeSize - 2 * kVolumeReserve);
  QVERIFY(readAll(tmp.filePath(u"A:/x.bak"_qs)).endsWith(lenString("NEXT:DISK002")));
  QVERIFY(readAll(tmp.filePath(u"A:/x.002"_qs)).startsWith(QByteArray("EC2\0", 4)));
}

void TestBackupFile::volumeTooSmallIsRefused() {
  QTemporaryDir tmp;
  writeFile(tmp.filePath(u"f"_qs), "x");
  TZRBackupFile b;
  // Only four bytes remain beyond the reserve. The backup is refused with beWriteBackup, and the
  // text passed to the callback is checked too.
  b.setMaxSize(kVolumeReserve + 4);
  QList<int> errors;
  b.onError = [&](int code, const QString &text) {
    errors << code;
    QCOMPARE(text, u"不能写备份的文件"_qs);
  };
  QVERIFY(!b.backup(tmp.filePath(u"f"_qs), tmp.filePath(u"x.bak"_qs), false));
  QCOMPARE(errors, QList<int>{beWriteBackup});
  // Nothing is created at the destination.
  QVERIFY(!QFile::exists(tmp.filePath(u"x.bak"_qs)));
}

void TestBackupFile::threadsWriteTheSameBytes_data() {
  QTest::addColumn<qint64>("maxSize");
  QTest::addColumn<int>("level");
  // The rows cover a single volume, volumes at the default level, and volumes without compression.
  QTest::newRow("one volume") << qint64(0) << int(clFastest);
  QTest::newRow("volumes") << qint64(40000) << int(clDefault);
  QTest::newRow("level none, volumes") << qint64(70000) << int(clNone);
}

// Chunks packed on several threads are written in their order: every volume is byte for byte
// the one a single thread writes, and reads back the same on any number of threads.
void TestBackupFile::threadsWriteTheSameBytes() {
  QFETCH(qint64, maxSize);
  QFETCH(int, level);
  QTemporaryDir tmp;
  // More chunks than one batch, compressible and not, mixed within a file, and files of no
  // chunk or one short chunk between them.
  writeFile(tmp.filePath(u"src/a.db"_qs), textBytes(300000) + randomBytes(200000) + textBytes(70001));
  writeFile(tmp.filePath(u"src/b.jpg"_qs), randomBytes(600000, 3));
  writeFile(tmp.filePath(u"src/c.txt"_qs), textBytes(5));
  writeFile(tmp.filePath(u"src/d.txt"_qs), {});
  // Backs up into a separate folder for each thread count (t1, t2, t3), so their volumes stay
  // apart. It returns the bytes of every volume, or an empty list if the backup fails.
  const auto backupWith = [&](int threads) {
    TZRBackupFile b;
    b.setThreadCount(threads);
    b.setMaxSize(maxSize); // no file list: its entry is stamped with the time of the backup
    b.setCompressionLevel(TCompressionLevel(level));
    const QString dest = tmp.filePath(u"t%1/x.bak"_qs.arg(threads));
    QDir().mkpath(QFileInfo(dest).absolutePath());
    QList<QByteArray> volumes;
    if (!b.backup(tmp.filePath(u"src"_qs), dest, true))
      return volumes;
    for (const QString &v : b.volumes())
      volumes << readAll(v);
    return volumes;
  };
  const QList<QByteArray> serial = backupWith(1);
  QVERIFY(!serial.isEmpty());
  // More than one volume only when there is a size limit.
  QCOMPARE(serial.size() > 1, maxSize > 0);
  for (const int threads : {2, 3}) {
    const QList<QByteArray> parallel = backupWith(threads);
    QCOMPARE(parallel.size(), serial.size());
    for (int i = 0; i < serial.size(); ++i)
      QVERIFY2(parallel[i] == serial[i], qPrintable(u"volume %1, %2 threads"_qs.arg(i + 1).arg(threads)));

    TZRBackupFile r;
    r.setThreadCount(threads);
    const QString out = tmp.filePath(u"out%1"_qs.arg(threads));
    // Each thread count restores the single-thread backup. Since the parallel volumes equal it
    // byte for byte, this covers their restore too.
    QVERIFY(r.restore(tmp.filePath(u"t1/x.bak"_qs), out));
    for (const QString &name : {u"a.db"_qs, u"b.jpg"_qs, u"c.txt"_qs, u"d.txt"_qs})
      QVERIFY2(readAll(out + u'/' + name) == readAll(tmp.filePath(u"src/"_qs + name)), qPrintable(name));
  }
}

void TestBackupFile::restoreModes_data() {
  QTest::addColumn<int>("mode");
  QTest::addColumn<QString>("target"); // none, older, same, newer
  QTest::addColumn<bool>("restored");
  // Expected outcome per target state. rmNoOverwrite writes only missing files, rmNewer missing or
  // older ones, rmExisting any existing one, and rmExistingNewer only older existing ones.
  const struct {
    const char *name;
    int mode;
    bool none, older, same, newer;
  } rows[] = {{"all", rmAll, true, true, true, true},
              {"no overwrite", rmNoOverwrite, true, false, false, false},
              {"newer", rmNewer, true, true, false, false},
              {"existing", rmExisting, false, true, true, true},
              {"existing newer", rmExistingNewer, false, true, false, false}};
  for (const auto &r : rows) {
    // Four rows per mode: no target, and an older, same-time or newer target.
    QTest::addRow("%s, no target", r.name) << r.mode << u"none"_qs << r.none;
    QTest::addRow("%s, older target", r.name) << r.mode << u"older"_qs << r.older;
    QTest::addRow("%s, same time", r.name) << r.mode << u"same"_qs << r.same;
    QTest::addRow("%s, newer target", r.name) << r.mode << u"newer"_qs << r.newer;
  }
}

void TestBackupFile::restoreModes() {
  QFETCH(int, mode);
  QFETCH(QString, target);
  QFETCH(bool, restored);
  QTemporaryDir tmp;
  writeFile(tmp.filePath(u"src/f.db"_qs), "from the backup");
  TZRBackupFile b;
  // The source carries kStamp, so "older" and "newer" are relative to it.
  QVERIFY(b.backup(tmp.filePath(u"src/f.db"_qs), tmp.filePath(u"x.bak"_qs), false));
  const QString out = tmp.filePath(u"out/f.db"_qs);
  if (target == u"older")
    writeFile(out, "old", kStamp.addDays(-1));
  else if (target == u"same")
    writeFile(out, "same", kStamp.addSecs(1)); // within the two seconds a date-time tells apart
  else if (target == u"newer")
    writeFile(out, "new", kStamp.addDays(1));
  else
    QDir().mkpath(tmp.filePath(u"out"_qs));
  b.setRestoreMode(TRestoreMode(mode));
  QVERIFY(b.restore(tmp.filePath(u"x.bak"_qs), tmp.filePath(u"out"_qs)));
  QCOMPARE(readAll(out) == "from the backup", restored);
  // filesDone counts only the files actually written.
  QCOMPARE(b.filesDone(), restored ? 1 : 0);
}

void TestBackupFile::equalNamesOverwriteInOrder() {
  QTemporaryDir tmp;
  writeFile(tmp.filePath(u"src/d1/x.txt"_qs), "one");
  writeFile(tmp.filePath(u"src/d2/x.txt"_qs), "two");
  TZRBackupFile b;
  // "/s" after the pattern makes the backup descend into subfolders.
  QVERIFY(b.backup(tmp.filePath(u"src/* /s"_qs), tmp.filePath(u"x.bak"_qs), false));
  QStringList names;
  QVERIFY(b.examine(tmp.filePath(u"x.bak"_qs), [&](const BackupEntryInfo &e) { names << e.name; }));
  // Both entries are kept under their full paths, d1 before d2.
  QCOMPARE(names, (QStringList{QFileInfo(tmp.filePath(u"src/d1/x.txt"_qs)).absoluteFilePath(),
                               QFileInfo(tmp.filePath(u"src/d2/x.txt"_qs)).absoluteFilePath()}));
  QVERIFY(b.restore(tmp.filePath(u"x.bak"_qs), tmp.filePath(u"out"_qs)));
  // Restore keeps only the final name, so the later entry overwrites the earlier one. filesDone is
  // 2 because both were written.
  QCOMPARE(readAll(tmp.filePath(u"out/x.txt"_qs)), QByteArray("two"));
  QCOMPARE(b.filesDone(), 2);
}

void TestBackupFile::fileListEntry() {
  QTemporaryDir tmp;
  writeFile(tmp.filePath(u"src/a"_qs), "aaaa");
  writeFile(tmp.filePath(u"src/b"_qs), "bb");
  TZRBackupFile b;
  // Adds a FILE:LIST entry ahead of the files.
  b.setSaveFileID(true);
  QVERIFY(b.backup(tmp.filePath(u"src"_qs), tmp.filePath(u"x.bak"_qs), true));
  const QString a = QFileInfo(tmp.filePath(u"src/a"_qs)).absoluteFilePath();
  const QString bb = QFileInfo(tmp.filePath(u"src/b"_qs)).absoluteFilePath();
  const QByteArray stamp = QByteArray::number(qint32(packDosDateTime(kStamp)));
  // Each line holds the absolute path, a tab, the packed date-time in decimal, "=", the size, and
  // CR LF.
  const QByteArray list = a.toUtf8() + '\t' + stamp + "=4\r\n" + bb.toUtf8() + '\t' + stamp + "=2\r\n";
  // The total counts the file bytes, 4 + 2 = 6, plus the length of the list.
  QCOMPARE(b.totalSize(), 6 + list.size());

  BackupHeader header;
  QList<BackupEntryInfo> entries;
  QVERIFY(b.examine(
      tmp.filePath(u"x.bak"_qs), [&](const BackupEntryInfo &e) { entries << e; }, &header));
  // fileCount counts only the two real files, while examine reports three entries.
  QCOMPARE(header.fileCount, 2);
  QCOMPARE(header.totalSize, 6 + list.size());
  QCOMPARE(entries.size(), 3);
  QCOMPARE(entries[0].name, u"FILE:LIST"_qs);
  QVERIFY(entries[0].isFileList);
  QCOMPARE(entries[0].size, list.size());
  // The list's own bytes, read back through a restore that keeps nothing but shows the stream.
  const QByteArray bytes = readAll(tmp.filePath(u"x.bak"_qs));
  // 12 header bytes with the empty title, 4 + 9 for the name "FILE:LIST", 4 for the date-time, 4
  // for the magic and 4 for the first chunk's length give 37. That is where the chunk's data
  // starts, and at - 4 holds its length.
  const qsizetype at = 12 + 4 + 9 + 4 + 4 + 4;
  QCOMPARE(bytes.mid(12, 4 + 9), lenString("FILE:LIST"));
  const qint32 n = int32At(bytes, at - 4);
  QVERIFY(n > 0);
  // The list fits in one chunk, so a buffer of kChunkSize bytes holds it inflated.
  QByteArray inflated(kChunkSize, 0);
  uLongf size = kChunkSize;
  QCOMPARE(uncompress(reinterpret_cast<Bytef *>(inflated.data()), &size,
                      reinterpret_cast<const Bytef *>(bytes.constData() + at), uLong(n)),
           Z_OK);
  QCOMPARE(inflated.left(int(size)), list);

  QVERIFY(b.restore(tmp.filePath(u"x.bak"_qs), tmp.filePath(u"out"_qs)));
  // The list entry is not written out as a file.
  QCOMPARE(filesIn(tmp.filePath(u"out"_qs)), (QStringList{u"a"_qs, u"b"_qs}));
}

void TestBackupFile::restoreEventsRenameAndVeto() {
  QTemporaryDir tmp;
  writeFile(tmp.filePath(u"src/keep"_qs), "k");
  writeFile(tmp.filePath(u"src/skip"_qs), "s");
  writeFile(tmp.filePath(u"src/move"_qs), "m");
  TZRBackupFile b;
  QVERIFY(b.backup(tmp.filePath(u"src"_qs), tmp.filePath(u"x.bak"_qs), true));
  QStringList asked;
  QStringList done;
  // onRestoreFile gets the target path, the stored date-time as int32, and doRestore set to true.
  // Changing name redirects the write; clearing doRestore skips the entry.
  b.onRestoreFile = [&](QString &name, std::int32_t fa, bool &doRestore) {
    asked << QFileInfo(name).fileName();
    QCOMPARE(std::uint32_t(fa), packDosDateTime(kStamp));
    QVERIFY(doRestore);
    if (name.endsWith(u"skip"))
      doRestore = false;
    if (name.endsWith(u"move"))
      name = tmp.filePath(u"elsewhere/moved"_qs);
  };
  // onFileRestored runs while the written file is still open. Bytes written there land after the
  // restored data, and changing name moves the result.
  b.onFileRestored = [&](QString &name, QFileDevice &stream) {
    done << name;
    QVERIFY(stream.isOpen());
    if (name.endsWith(u"keep")) {
      stream.write("+");
      name = tmp.filePath(u"out/kept"_qs);
    }
  };
  QVERIFY(b.restore(tmp.filePath(u"x.bak"_qs), tmp.filePath(u"out"_qs)));
  // The handler is asked in backup order.
  QCOMPARE(asked, (QStringList{u"keep"_qs, u"move"_qs, u"skip"_qs}));
  // Only restored entries reach onFileRestored, and the moved one arrives under its new path.
  QCOMPARE(done, (QStringList{tmp.filePath(u"out/keep"_qs), tmp.filePath(u"elsewhere/moved"_qs)}));
  // Only "kept" remains in out: keep was renamed, move went elsewhere, and skip was vetoed.
  QCOMPARE(filesIn(tmp.filePath(u"out"_qs)), QStringList{u"kept"_qs});
  QCOMPARE(readAll(tmp.filePath(u"out/kept"_qs)), QByteArray("k+"));
  // The time is still kStamp although the handler wrote "+", so it is set after the handler
  // returns.
  QCOMPARE(QFileInfo(tmp.filePath(u"out/kept"_qs)).lastModified(), kStamp);
  QCOMPARE(readAll(tmp.filePath(u"elsewhere/moved"_qs)), QByteArray("m"));
}

void TestBackupFile::restoreWithoutFolderUsesTheCurrentOne() {
  QTemporaryDir tmp;
  const QString file = tmp.filePath(u"deep/er/文件.txt"_qs);
  writeFile(file, "content");
  TZRBackupFile b;
  QVERIFY(b.backup(file, tmp.filePath(u"x.bak"_qs), false));
  // Removing the source folder means a restore that followed the stored path would have to
  // recreate it.
  QVERIFY(QDir(tmp.filePath(u"deep"_qs)).removeRecursively());
  QVERIFY(QDir().mkpath(tmp.filePath(u"cwd"_qs)));
  const QString cwd = QDir::currentPath();
  // An empty destination must resolve to the current folder.
  QVERIFY(QDir::setCurrent(tmp.filePath(u"cwd"_qs)));
  const bool ok = b.restore(tmp.filePath(u"x.bak"_qs), QString());
  // The working folder is put back before the result is checked.
  QDir::setCurrent(cwd);
  QVERIFY(ok);
  // The stored path is never followed: the file lands where the restore was asked to work.
  QCOMPARE(filesBelow(tmp.path()), (QStringList{u"cwd/文件.txt"_qs, u"x.bak"_qs}));
  QCOMPARE(readAll(tmp.filePath(u"cwd/文件.txt"_qs)), QByteArray("content"));
}

void TestBackupFile::restoredNames_data() {
  QTest::addColumn<QByteArray>("name");
  QTest::addColumn<QString>("restoredAs"); // empty: the backup is refused
  // Windows paths split at backslashes, and only the final part is kept.
  QTest::newRow("windows path") << QByteArray("c:\\zr\\data\\a.db") << u"a.db"_qs;
  QTest::newRow("windows path in GBK")
      << QByteArray("c:\\zr\\" + zr::gbk::encode(u"档案.db")) << u"档案.db"_qs;
  QTest::newRow("this machine's path") << QByteArray("/x/y/Template1.DAT") << u"Template1.DAT"_qs;
  QTest::newRow("bare name") << QByteArray("b.txt") << u"b.txt"_qs;
  // Any ".." steps or absolute prefix are dropped; only the last component counts.
  QTest::newRow("up with backslashes") << QByteArray("..\\..\\x") << u"x"_qs;
  QTest::newRow("up with slashes") << QByteArray("../x") << u"x"_qs;
  QTest::newRow("absolute elsewhere") << QByteArray("/etc/x") << u"x"_qs;
  QTest::newRow("mixed separators") << QByteArray("c:/zr\\..//x") << u"x"_qs;
  // A trailing separator leaves an empty final component, so the whole backup is refused.
  QTest::newRow("ends in a separator") << QByteArray("c:\\zr\\") << QString();
  // A final component of "." or ".." is refused as well.
  QTest::newRow("dot") << QByteArray("/x/.") << QString();
  QTest::newRow("dot dot") << QByteArray("..") << QString();
  QTest::newRow("dot dot after a folder") << QByteArray("c:\\zr\\..") << QString();
  // A NUL in a folder part is dropped along with that part, leaving "b".
  QTest::newRow("NUL inside") << QByteArray("/x/a\0../b", 9) << u"b"_qs;
  // A NUL inside the final component refuses the backup.
  QTest::newRow("NUL in the file part") << QByteArray("/x/a\0b", 6) << QString();
}

// Whatever the stored name, restore writes into its folder only, and a name that gives no file
// there makes the whole backup fail with nothing written, not even the entries before it.
void TestBackupFile::restoredNames() {
  QFETCH(QByteArray, name);
  QFETCH(QString, restoredAs);
  QTemporaryDir tmp;
  // The first entry is plain, to show it is not written when the second is refused.
  writeFile(tmp.filePath(u"x.bak"_qs), handMade({{"/x/first.txt", "first"}, {name, "data"}}));
  // An existing first.txt shows whether anything was touched.
  writeFile(tmp.filePath(u"a/b/out/first.txt"_qs), "the file before");
  const QStringList before = filesBelow(tmp.path());
  // examine and restore must agree on every row.
  for (const bool restoring : {false, true}) {
    TZRBackupFile b;
    QList<int> errors;
    b.onError = [&](int code, const QString &) { errors << code; };
    const bool ok = restoring ? b.restore(tmp.filePath(u"x.bak"_qs), tmp.filePath(u"a/b/out"_qs))
                              : b.examine(tmp.filePath(u"x.bak"_qs), {});
    QCOMPARE(ok, !restoredAs.isEmpty());
    // A refusal reports exactly one beInvalidBackup; an accepted name reports nothing.
    QCOMPARE(errors, restoredAs.isEmpty() ? QList<int>{beInvalidBackup} : QList<int>{});
  }
  if (restoredAs.isEmpty()) {
    QCOMPARE(filesBelow(tmp.path()), before);
    QCOMPARE(readAll(tmp.filePath(u"a/b/out/first.txt"_qs)), QByteArray("the file before"));
  } else {
    QStringList expected = before;
    expected << u"a/b/out/"_qs + restoredAs;
    expected.sort();
    QCOMPARE(filesBelow(tmp.path()), expected);
    QCOMPARE(readAll(tmp.filePath(u"a/b/out/"_qs + restoredAs)), QByteArray("data"));
    // On success the earlier entry replaces the old first.txt.
    QCOMPARE(readAll(tmp.filePath(u"a/b/out/first.txt"_qs)), QByteArray("first"));
  }
}

void TestBackupFile::namesKeepTheirCase() {
  // Template files are named by identifiers with capitals; this file system tells them apart.
  QTemporaryDir tmp;
  writeFile(tmp.filePath(u"src/RptVolume.DAT"_qs), "upper");
  writeFile(tmp.filePath(u"src/rptvolume.dat"_qs), "lower");
  TZRBackupFile b;
  QVERIFY(b.backup(tmp.filePath(u"src"_qs), tmp.filePath(u"x.bak"_qs), true));
  QStringList names;
  QVERIFY(b.examine(tmp.filePath(u"x.bak"_qs),
                    [&](const BackupEntryInfo &e) { names << QFileInfo(e.name).fileName(); }));
  // Both entries are kept, each with its own case.
  QCOMPARE(names, (QStringList{u"RptVolume.DAT"_qs, u"rptvolume.dat"_qs}));
  QVERIFY(b.restore(tmp.filePath(u"x.bak"_qs), tmp.filePath(u"out"_qs)));
  QCOMPARE(readAll(tmp.filePath(u"out/RptVolume.DAT"_qs)), QByteArray("upper"));
  QCOMPARE(readAll(tmp.filePath(u"out/rptvolume.dat"_qs)), QByteArray("lower"));
}

void TestBackupFile::progressStaysInRange_data() {
  QTest::addColumn<qint32>("total");
  QTest::addColumn<int>("midway"); // the percent reported after the first chunk
  // The total is 2 × 16384 = 32768, so after one 16384-byte chunk the percent is 16384 × 100 /
  // 32768 = 50.
  QTest::newRow("true total") << qint32(2 * kChunkSize) << 50;
  // A zero or negative total counts as unknown, and the percent stays 0 until the end.
  QTest::newRow("zero: unknown") << qint32(0) << 0;
  QTest::newRow("negative: unknown") << qint32(-5) << 0;
  // A total smaller than the data read is capped at 100.
  QTest::newRow("too small a total") << qint32(1) << 100;
  // 16384 × 100 / 2147483647 is below one, giving 0.
  QTest::newRow("largest total") << std::numeric_limits<qint32>::max() << 0;
}

void TestBackupFile::progressStaysInRange() {
  QFETCH(qint32, total);
  QFETCH(int, midway);
  QTemporaryDir tmp;
  const QByteArray data = randomBytes(kChunkSize);
  // Two raw chunks of one file.
  QByteArray bytes = handMade({{"/x/a", data}}, total);
  // The raw chunk exactly as handMade writes it. Inserting a copy right after it yields two chunks
  // and keeps the terminator after them.
  const QByteArray one = le(-kChunkSize) + data;
  bytes.insert(bytes.indexOf(one) + one.size(), one);
  writeFile(tmp.filePath(u"x.bak"_qs), bytes);
  TZRBackupFile b;
  QList<int> percents;
  b.onProgress = [&](const QString &, int percent, bool &) { percents << percent; };
  QVERIFY(b.restore(tmp.filePath(u"x.bak"_qs), tmp.filePath(u"out"_qs)));
  QCOMPARE(readAll(tmp.filePath(u"out/a"_qs)), data + data);
  // Three reports in all: the first after the first chunk, the last at 100.
  QCOMPARE(percents.size(), 3);
  QCOMPARE(percents[0], midway);
  QCOMPARE(percents.last(), 100);
  for (const int p : std::as_const(percents))
    QVERIFY(p >= 0 && p <= 100);
}

void TestBackupFile::patterns() {
  QTemporaryDir tmp;
  writeFile(tmp.filePath(u"src/a.db"_qs), "1");
  writeFile(tmp.filePath(u"src/b.txt"_qs), "2");
  writeFile(tmp.filePath(u"src/s/c.db"_qs), "3");
  writeFile(tmp.filePath(u"src/s/t/d.db"_qs), "4");
  writeFile(tmp.filePath(u"src/noext"_qs), "5");
  // Returns the entries relative to tmp, or "failed", so a refused backup shows up in the
  // comparison output.
  const auto names = [&](const QString &pattern, bool whole) {
    TZRBackupFile b;
    QStringList got;
    if (!b.backup(pattern, tmp.filePath(u"x.bak"_qs), whole))
      return QStringList{u"failed"_qs};
    b.examine(tmp.filePath(u"x.bak"_qs),
              [&](const BackupEntryInfo &e) { got << QDir(tmp.path()).relativeFilePath(e.name); });
    return got;
  };
  // Without "/s" the pattern stays in src.
  QCOMPARE(names(tmp.filePath(u"src/*.db"_qs), false), QStringList{u"src/a.db"_qs});
  // "*.*" also matches a name with no extension.
  QCOMPARE(names(tmp.filePath(u"src/*.*"_qs), false),
           (QStringList{u"src/a.db"_qs, u"src/b.txt"_qs, u"src/noext"_qs}));
  // With "/s" the expected order is deepest folder first.
  QCOMPARE(names(tmp.filePath(u"src/*.db /s"_qs), false),
           (QStringList{u"src/s/t/d.db"_qs, u"src/s/c.db"_qs, u"src/a.db"_qs}));
  // "/s" inside the path is a folder, not the switch.
  QCOMPARE(names(tmp.filePath(u"src/s/*.db"_qs), false), QStringList{u"src/s/c.db"_qs});
  // A folder with the third argument true gives only its top-level files, not those in s.
  QCOMPARE(names(tmp.filePath(u"src"_qs), true),
           (QStringList{u"src/a.db"_qs, u"src/b.txt"_qs, u"src/noext"_qs}));
}

void TestBackupFile::backupSkipsItself() {
  QTemporaryDir tmp;
  writeFile(tmp.filePath(u"a"_qs), "a");
  // An older x.bak lies inside the folder being backed up.
  writeFile(tmp.filePath(u"x.bak"_qs), "an old backup");
  TZRBackupFile b;
  QVERIFY(b.backup(tmp.path(), tmp.filePath(u"x.bak"_qs), true));
  QStringList names;
  QVERIFY(b.examine(tmp.filePath(u"x.bak"_qs), [&](const BackupEntryInfo &e) { names << e.name; }));
  // Only a is stored; the destination is left out although the folder contains it.
  QCOMPARE(names, QStringList{QFileInfo(tmp.filePath(u"a"_qs)).absoluteFilePath()});
}

void TestBackupFile::incrementalTakesChangedFiles() {
  QTemporaryDir tmp;
  writeFile(tmp.filePath(u"src/a"_qs), "a");
  writeFile(tmp.filePath(u"src/b"_qs), "b");
  // Clears a's flag. The test is skipped where the file system cannot store the flag.
  if (!zr::os::clearArchiveFlag(tmp.filePath(u"src/a"_qs)))
    QSKIP("this file system keeps no extended attributes");
  QVERIFY(!zr::os::archiveFlag(tmp.filePath(u"src/a"_qs)));
  // A freshly written file has the flag set.
  QVERIFY(zr::os::archiveFlag(tmp.filePath(u"src/b"_qs)));
  TZRBackupFile b;
  b.setBackupMode(bmIncremental);
  QVERIFY(b.backup(tmp.filePath(u"src"_qs), tmp.filePath(u"x.bak"_qs), true));
  QCOMPARE(b.filesDone(), 1); // only b
  // Incremental mode sets the archive flag option, so b's flag is cleared once it is taken.
  QVERIFY(!zr::os::archiveFlag(tmp.filePath(u"src/b"_qs)));
  QVERIFY(b.backup(tmp.filePath(u"src"_qs), tmp.filePath(u"y.bak"_qs), true));
  // No file is flagged, so nothing is taken.
  QCOMPARE(b.filesDone(), 0);
  // Rewriting a sets its flag again.
  writeFile(tmp.filePath(u"src/a"_qs), "changed", kStamp.addDays(1));
  QVERIFY(zr::os::archiveFlag(tmp.filePath(u"src/a"_qs)));
  QVERIFY(b.backup(tmp.filePath(u"src"_qs), tmp.filePath(u"z.bak"_qs), true));
  QCOMPARE(b.filesDone(), 1);
}

void TestBackupFile::streams() {
  QTemporaryDir tmp;
  writeFile(tmp.filePath(u"src/a"_qs), textBytes(50000));
  QByteArray bytes;
  QBuffer out(&bytes);
  QVERIFY(out.open(QIODevice::WriteOnly));
  TZRBackupFile b;
  b.setMaxSize(20000); // a stream has no volumes
  // With ":STREAM" as destination, the device set here receives the bytes.
  b.setStream(&out);
  QVERIFY(b.backup(tmp.filePath(u"src"_qs), u":STREAM"_qs, true));
  out.close();
  QVERIFY(b.volumes().isEmpty());
  // No continuation markers are written.
  QVERIFY(!bytes.contains("NEXT:DISK"));
  QBuffer in(&bytes);
  QVERIFY(in.open(QIODevice::ReadOnly));
  // The same object restores from another device over the same bytes.
  b.setStream(&in);
  QVERIFY(b.restore(u":STREAM"_qs, tmp.filePath(u"out"_qs)));
  QCOMPARE(readAll(tmp.filePath(u"out/a"_qs)), textBytes(50000));
}

void TestBackupFile::stoppedBackupLeavesNothing() {
  QTemporaryDir tmp;
  writeFile(tmp.filePath(u"src/a"_qs), randomBytes(100000));
  TZRBackupFile b;
  // 100000 random bytes with a 30000-byte limit span several volumes.
  b.setMaxSize(30000);
  // Cancels at the first report of 60 or more.
  b.onProgress = [](const QString &, int percent, bool &cont) { cont = percent < 60; };
  QList<int> errors;
  b.onError = [&](int code, const QString &) { errors << code; };
  QDir().mkpath(tmp.filePath(u"dst"_qs));
  QVERIFY(!b.backup(tmp.filePath(u"src"_qs), tmp.filePath(u"dst/x.bak"_qs), true));
  // Cancelling reports no error.
  QVERIFY(errors.isEmpty());
  QCOMPARE(b.errorCode(), 0);
  // No volume is left in dst, not even a finished one.
  QCOMPARE(filesIn(tmp.filePath(u"dst"_qs)), QStringList());

  b.onProgress = {};
  // This time the cancel comes when disk 3 is asked for; earlier volumes must not remain either.
  b.onNeedDisk = [](std::uint16_t disk, bool &cont) { cont = disk < 3; };
  QVERIFY(!b.backup(tmp.filePath(u"src"_qs), tmp.filePath(u"dst/x.bak"_qs), true));
  QCOMPARE(filesIn(tmp.filePath(u"dst"_qs)), QStringList());
}

void TestBackupFile::failedBackupLeavesNothing() {
  QTemporaryDir tmp;
  writeFile(tmp.filePath(u"src/a"_qs), "a");
  TZRBackupFile b;
  QList<int> errors;
  b.onError = [&](int code, const QString &) { errors << code; };
  // The destination folder does not exist, which is reported as beWriteBackup and through
  // errorText.
  QVERIFY(!b.backup(tmp.filePath(u"src"_qs), tmp.filePath(u"no/such/dir/x.bak"_qs), true));
  QCOMPARE(errors, QList<int>{beWriteBackup});
  QCOMPARE(b.errorText(), u"不能写备份的文件"_qs);
}

void TestBackupFile::unencodableNameIsRefused() {
  QTemporaryDir tmp;
  // The emoji has no GBK encoding, and names are stored in GBK, so the name cannot be written.
  writeFile(tmp.filePath(u"src/笑\U0001F600.txt"_qs), "x");
  TZRBackupFile b;
  QList<int> errors;
  b.onError = [&](int code, const QString &text) {
    errors << code;
    QCOMPARE(text, u"不能读文件"_qs);
  };
  QVERIFY(!b.backup(tmp.filePath(u"src"_qs), tmp.filePath(u"x.bak"_qs), true));
  QCOMPARE(errors, QList<int>{beReadFile});
  // The error detail names the encoding.
  QVERIFY(b.errorDetail().contains(u"GBK"));
  // No backup file is created.
  QVERIFY(!QFile::exists(tmp.filePath(u"x.bak"_qs)));
}

void TestBackupFile::stoppedRestoreLeavesNoHalfFile() {
  QTemporaryDir tmp;
  writeFile(tmp.filePath(u"src/a"_qs), textBytes(100000));
  TZRBackupFile b;
  QVERIFY(b.backup(tmp.filePath(u"src"_qs), tmp.filePath(u"x.bak"_qs), true));
  // An existing target that the stopped restore must leave alone.
  writeFile(tmp.filePath(u"out/a"_qs), "the file before");
  // Stops at the first report of 50 or more.
  b.onProgress = [](const QString &, int percent, bool &cont) { cont = percent < 50; };
  QVERIFY(!b.restore(tmp.filePath(u"x.bak"_qs), tmp.filePath(u"out"_qs)));
  // Only the old file remains, with no partial or temporary file beside it.
  QCOMPARE(filesIn(tmp.filePath(u"out"_qs)), QStringList{u"a"_qs});
  QCOMPARE(readAll(tmp.filePath(u"out/a"_qs)), QByteArray("the file before"));
}

void TestBackupFile::damagedBackups_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("error");
  // Header pieces: empty title, total 3, one entry "/x/a", and its date-time.
  const QByteArray head = le(0) + le(3) + le(1) + lenString("/x/a") + le(qint32(packDosDateTime(kStamp)));
  const QByteArray magic("EC2\0", 4);
  // A sound backup: one zlib chunk of "abc", the entry's zero and the trailer.
  const QByteArray good = head + magic + lenString(zlibStream("abc", 1)) + le(0) + le(0);
  QTest::newRow("sound") << good << 0;
  // Input that ends too soon gives beReadBackup; input that is complete but malformed gives
  // beInvalidBackup.
  QTest::newRow("empty file") << QByteArray() << int(beReadBackup);
  // The title length says 5, but only 2 bytes follow.
  QTest::newRow("header cut") << QByteArray(le(5) + "ab") << int(beReadBackup);
  // A title length of 2^30 runs past the end of the file, so it is a read error.
  QTest::newRow("title longer than the file") << QByteArray(le(1 << 30) + le(0) + le(0)) << int(beReadBackup);
  QTest::newRow("no trailer") << good.chopped(4) << int(beReadBackup);
  // head plus 8 bytes holds the magic and a chunk length, but none of the chunk's data.
  QTest::newRow("cut inside a chunk") << QByteArray(good.left(head.size() + 8)) << int(beReadBackup);
  QTest::newRow("bad magic") << QByteArray(head + "EC3\0" + le(0) + le(0)) << int(beInvalidBackup);
  // 16385 is one byte more than a chunk may hold.
  QTest::newRow("chunk too long") << QByteArray(head + magic + le(16385) + QByteArray(16385, 'x') + le(0) +
                                                le(0))
                                  << int(beInvalidBackup);
  QTest::newRow("raw chunk too long")
      << QByteArray(head + magic + le(-16385) + QByteArray(16385, 'x') + le(0) + le(0))
      << int(beInvalidBackup);
  // The most negative qint32 has no positive counterpart.
  QTest::newRow("most negative chunk")
      << QByteArray(head + magic + le(std::numeric_limits<qint32>::min()) + le(0)) << int(beInvalidBackup);
  QTest::newRow("not zlib") << QByteArray(head + magic + lenString("abcdef") + le(0) + le(0))
                            << int(beInvalidBackup);
  // A valid stream followed by two extra bytes inside the same chunk.
  QTest::newRow("bytes after the zlib stream")
      << QByteArray(head + magic + lenString(zlibStream("abc", 1) + "zz") + le(0) + le(0))
      << int(beInvalidBackup);
  // 16385 'y' bytes compress small but inflate past one chunk.
  QByteArray big(kChunkSize + 1, 'y');
  QTest::newRow("inflates beyond a chunk")
      << QByteArray(head + magic + lenString(zlibStream(big, 9)) + le(0) + le(0)) << int(beInvalidBackup);
  QTest::newRow("negative name length") << QByteArray(le(0) + le(0) + le(1) + le(-2)) << int(beInvalidBackup);
  // A continuation marker where the first entry's name should be.
  QTest::newRow("continuation before any file")
      << QByteArray(le(0) + le(0) + le(1) + lenString("NEXT:DISK002")) << int(beInvalidBackup);
  // The disk number is not decimal.
  QTest::newRow("continuation with a bad number")
      << QByteArray(good.chopped(4) + lenString("NEXT:DISK0x2")) << int(beInvalidBackup);
}

void TestBackupFile::damagedBackups() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, error);
  QTemporaryDir tmp;
  const QString file = tmp.filePath(u"x.bak"_qs);
  writeFile(file, bytes);
  // Each row is examined and restored, with one thread and with two.
  for (const auto &[restoring, threads] : {std::pair{false, 1}, {false, 2}, {true, 1}, {true, 2}}) {
    TZRBackupFile b;
    b.setThreadCount(threads);
    QList<int> errors;
    b.onError = [&](int code, const QString &text) {
      errors << code;
      // The text passed to the callback must match the code.
      QCOMPARE(text, backupErrorText(code));
    };
    const bool ok = restoring ? b.restore(file, tmp.filePath(u"out"_qs)) : b.examine(file, {});
    QCOMPARE(ok, error == 0);
    // Exactly one error for a damaged row, none for the sound one.
    QCOMPARE(errors, error ? QList<int>{error} : QList<int>{});
    if (restoring && error) // a file whose data did not arrive whole is not written
      QCOMPARE(filesIn(tmp.filePath(u"out"_qs)), QStringList());
  }
}

void TestBackupFile::missingSourceFailsQuietly() {
  TZRBackupFile b;
  bool called = false;
  b.onError = [&](int, const QString &) { called = true; };
  b.onProgress = [&](const QString &, int, bool &) { called = true; };
  // A missing backup file returns false without calling any handler and leaves errorCode at 0.
  QVERIFY(!b.restore(u"/no/such/backup.bak"_qs, u"/tmp"_qs));
  QVERIFY(!called);
  QCOMPARE(b.errorCode(), 0);
}

void TestBackupFile::missingVolumeIsAskedFor() {
  QTemporaryDir tmp;
  writeFile(tmp.filePath(u"src/a"_qs), randomBytes(60000));
  TZRBackupFile b;
  // 60000 random bytes against a 30000-byte limit make sure x.002 exists.
  b.setMaxSize(30000);
  QVERIFY(b.backup(tmp.filePath(u"src"_qs), tmp.filePath(u"x.bak"_qs), true));
  // Hides volume 2 under another name.
  QVERIFY(QFile::rename(tmp.filePath(u"x.002"_qs), tmp.filePath(u"later.002"_qs)));

  // Without a handler nobody can be asked: the missing volume fails the restore.
  QList<int> errors;
  b.onError = [&](int code, const QString &) { errors << code; };
  QVERIFY(!b.restore(tmp.filePath(u"x.bak"_qs), tmp.filePath(u"out"_qs)));
  QCOMPARE(errors, QList<int>{beReadBackup});

  // With one, it is asked until the volume is there.
  errors.clear();
  int asked = 0;
  // Disk 2 reappears on the second ask, so the first ask happens while it is still missing.
  b.onNeedDisk = [&](std::uint16_t disk, bool &) {
    if (disk == 2 && ++asked == 2)
      QFile::rename(tmp.filePath(u"later.002"_qs), tmp.filePath(u"x.002"_qs));
  };
  QVERIFY(b.restore(tmp.filePath(u"x.bak"_qs), tmp.filePath(u"out"_qs)));
  // Asked exactly twice for the same disk.
  QCOMPARE(asked, 2);
  QVERIFY(errors.isEmpty());
  QCOMPARE(readAll(tmp.filePath(u"out/a"_qs)), randomBytes(60000));

  // Cancelling the question stops it.
  int more = 0;
  // ++more < 1 is false at the first ask. x.002 is back by now, so the failure comes from the
  // cancel alone, and no error is reported.
  b.onNeedDisk = [&](std::uint16_t, bool &cont) { cont = ++more < 1; };
  QVERIFY(!b.restore(tmp.filePath(u"x.bak"_qs), tmp.filePath(u"out2"_qs)));
  QVERIFY(errors.isEmpty());
}

void TestBackupFile::nonAdvancingVolumeIsRefused() {
  QTemporaryDir tmp;
  writeFile(tmp.filePath(u"src/b.txt"_qs), randomBytes(200000));
  TZRBackupFile b;
  b.setMaxSize(50000);
  QVERIFY(b.backup(tmp.filePath(u"src"_qs), tmp.filePath(u"x.bak"_qs), true));
  // At least three volumes, so x.002 names NEXT:DISK003.
  QVERIFY(b.volumes().size() >= 3);
  // x.002 names itself as the volume that follows it.
  QByteArray second = readAll(tmp.filePath(u"x.002"_qs));
  const qsizetype at = second.lastIndexOf("NEXT:DISK003");
  QVERIFY(at > 0);
  // Both markers are 12 bytes long, so the length prefix before the marker stays valid.
  second.replace(at, 12, "NEXT:DISK002");
  writeFile(tmp.filePath(u"x.002"_qs), second);
  for (bool restoring : {false, true}) {
    TZRBackupFile r;
    int asked = 0;
    // The cap of 50 asks ends any loop that asks again and again.
    r.onNeedDisk = [&](std::uint16_t, bool &cont) { cont = ++asked < 50; };
    const bool ok = restoring ? r.restore(tmp.filePath(u"x.bak"_qs), tmp.filePath(u"out"_qs))
                              : r.examine(tmp.filePath(u"x.bak"_qs), {});
    QVERIFY(!ok);
    // Refused as invalid once x.002 names itself as the next volume.
    QCOMPARE(r.errorCode(), int(beInvalidBackup));
    QCOMPARE(asked, 1); // volume 2 only
    QVERIFY(!QFileInfo::exists(tmp.filePath(u"out/b.txt"_qs)));
  }
}

void TestBackupFile::failedVolumeBackupKeepsEarlierOne() {
  QTemporaryDir tmp;
  writeFile(tmp.filePath(u"src/b.txt"_qs), randomBytes(200000));
  TZRBackupFile b;
  // A single volume without a size limit.
  QVERIFY(b.backup(tmp.filePath(u"src"_qs), tmp.filePath(u"x.bak"_qs), true));
  const QByteArray earlier = readAll(tmp.filePath(u"x.bak"_qs));
  // The next backup of the same name runs over volumes and is stopped at the third.
  writeFile(tmp.filePath(u"src/b.txt"_qs), randomBytes(200000, 99));
  TZRBackupFile again;
  again.setMaxSize(50000);
  // Cancels when disk 3 is asked for.
  again.onNeedDisk = [](std::uint16_t disk, bool &cont) { cont = disk < 3; };
  QVERIFY(!again.backup(tmp.filePath(u"src"_qs), tmp.filePath(u"x.bak"_qs), true));
  // The earlier backup keeps its exact bytes.
  QCOMPARE(readAll(tmp.filePath(u"x.bak"_qs)), earlier);
  // No x.002 and no temporary remain.
  QCOMPARE(filesIn(tmp.path()), QStringList({u"x.bak"_qs}));
}

void TestBackupFile::failedRestoreChangesNothing() {
  QTemporaryDir tmp;
  writeFile(tmp.filePath(u"src/a.txt"_qs), "new a");
  writeFile(tmp.filePath(u"src/b.txt"_qs), "new b");
  TZRBackupFile b;
  QVERIFY(b.backup(tmp.filePath(u"src"_qs), tmp.filePath(u"x.bak"_qs), true));
  // a.txt can be replaced; b.txt cannot, since a folder holds its place.
  writeFile(tmp.filePath(u"out/a.txt"_qs), "old a");
  writeFile(tmp.filePath(u"out/b.txt/inside"_qs), "x");
  TZRBackupFile r;
  // Fails because a folder occupies the target b.txt.
  QVERIFY(!r.restore(tmp.filePath(u"x.bak"_qs), tmp.filePath(u"out"_qs)));
  // a.txt comes before b.txt yet keeps its old content: no file is replaced until every entry has
  // succeeded.
  QCOMPARE(readAll(tmp.filePath(u"out/a.txt"_qs)), QByteArray("old a"));
  // AllEntries makes the folder b.txt count too, and shows no temporary was left.
  QCOMPARE(QDir(tmp.filePath(u"out"_qs)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
           QStringList({u"a.txt"_qs, u"b.txt"_qs}));
}

void TestBackupFile::restoreSweepsLeftovers() {
  QTemporaryDir tmp;
  writeFile(tmp.filePath(u"src/a.txt"_qs), "a");
  // A name with the ".zr-restore-" prefix stands for the leftover of an interrupted restore.
  writeFile(tmp.filePath(u"out/.zr-restore-killed"_qs), "half a file");
  // Another ".zr-" name that lacks that prefix.
  writeFile(tmp.filePath(u"out/.zr-mine"_qs), "not a leftover");
  TZRBackupFile b;
  QVERIFY(b.backup(tmp.filePath(u"src"_qs), tmp.filePath(u"x.bak"_qs), true));
  QVERIFY(b.restore(tmp.filePath(u"x.bak"_qs), tmp.filePath(u"out"_qs)));
  // Only the leftover is removed.
  QCOMPARE(QDir(tmp.filePath(u"out"_qs)).entryList(QDir::Files | QDir::Hidden),
           QStringList({u".zr-mine"_qs, u"a.txt"_qs}));
}

void TestBackupFile::handlerCannotStartASecondOperation() {
  QTemporaryDir tmp;
  writeFile(tmp.filePath(u"src/a.txt"_qs), textBytes(100000));
  TZRBackupFile b;
  int inner = 0;
  bool innerResult = true;
  b.onProgress = [&](const QString &, int, bool &) {
    // On the second progress report, starts a nested backup on the same object.
    if (inner++ == 1)
      innerResult = b.backup(tmp.filePath(u"src"_qs), tmp.filePath(u"y.bak"_qs), true);
  };
  QVERIFY(b.backup(tmp.filePath(u"src"_qs), tmp.filePath(u"x.bak"_qs), true));
  // The nested call is refused.
  QVERIFY(!innerResult);
  // It leaves no file behind.
  QVERIFY(!QFileInfo::exists(tmp.filePath(u"y.bak"_qs)));
  TZRBackupFile r;
  // The outer backup still finished whole and passes examine.
  QVERIFY(r.examine(tmp.filePath(u"x.bak"_qs), {}));
}

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestBackupFile)
#include "tst_backupfile.moc"
