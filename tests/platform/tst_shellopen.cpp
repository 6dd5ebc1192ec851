/*
 * Checks which outcome and reason ShellOpen reports after handing a document to the desktop's
 * opener. init points PATH at a bin folder of the test's own, emptied each time, so the only
 * opener that can be found is the fake one the current row writes. cleanup restores the earlier
 * PATH. Each row gives the expected outcome and a piece of text the reason must contain; an empty
 * piece matches any reason.
 */
#include "platform/os/shellopen.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using zr::os::ShellOpenResult;

// The desktop's opener as the program meets it: a fake xdg-open on PATH answers as the real one
// does (exit 0 handed over, 3 or 4 no program), or there is no opener at all.
class TestShellOpen : public QObject {
  Q_OBJECT
  QTemporaryDir m_dir;
  // PATH as it was before init; cleanup puts it back.
  QByteArray m_path;

  // Writes a /bin/sh script with the row's body under the given name and makes it executable by
  // its owner, so that a lookup on PATH can run it.
  void fakeOpener(const QString &name, const QByteArray &body) {
    const QString bin = m_dir.filePath(u"bin"_qs);
    QDir().mkpath(bin);
    QFile f(bin + u'/' + name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);
  }

private slots:
  void init() {
    m_path = qgetenv("PATH");
    // Removing the bin folder drops the opener left by the previous row; fakeOpener recreates the
    // folder when a row needs one.
    QDir(m_dir.filePath(u"bin"_qs)).removeRecursively();
    qputenv("PATH", QFile::encodeName(m_dir.filePath(u"bin"_qs)));
  }
  void cleanup() { qputenv("PATH", m_path); }

  void outcome_data() {
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("reason");
    QTest::newRow("handed over") << u"xdg-open"_qs << QByteArray("exit 0") << int(ShellOpenResult::Opened)
                                 << QString();
    QTest::newRow("no method") << u"xdg-open"_qs
                               << QByteArray(
                                      "echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3")
                               << int(ShellOpenResult::NoProgram) << u"no method available"_qs;
    QTest::newRow("action failed") << u"xdg-open"_qs << QByteArray("exit 4")
                                   << int(ShellOpenResult::NoProgram) << QString();
    // Only a gio opener is on PATH here; it exits 2, and its message must show up in the reason.
    QTest::newRow("gio, no default") << u"gio"_qs
                                     << QByteArray("echo 'Failed to find default application' >&2; exit 2")
                                     << int(ShellOpenResult::NoProgram) << u"default application"_qs;
    // No script is written, so PATH names a folder that does not exist and no opener can be found.
    QTest::newRow("no opener") << QString() << QByteArray() << int(ShellOpenResult::NoProgram)
                               << u"no desktop opener"_qs;
    // a program that runs in the opener's own process is taken as opened, not waited for
    QTest::newRow("still running") << u"xdg-open"_qs << QByteArray("exec /bin/sleep 5")
                                   << int(ShellOpenResult::Opened) << QString();
  }
  void outcome() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    QSKIP("the desktop's opener of this system is not a program on PATH");
#endif
    QFETCH(QString, opener);
    QFETCH(QByteArray, body);
    QFETCH(int, outcome);
    QFETCH(QString, reason);
    if (!opener.isEmpty())
      fakeOpener(opener, body);
    // The document is created empty under a Chinese name, so the opener gets a path that is not
    // plain ASCII.
    const QString doc = m_dir.filePath(u"会议纪要.zzq"_qs);
    QFile(doc).open(QIODevice::WriteOnly);
    const ShellOpenResult r = zr::os::ShellOpen(doc);
    QCOMPARE(int(r.outcome), outcome);
    QVERIFY2(r.reason.contains(reason), qPrintable(r.reason));
  }
};

QTEST_GUILESS_MAIN(TestShellOpen)
#include "tst_shellopen.moc"
