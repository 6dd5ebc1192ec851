/*
 * Checks how the program finds its delivered shared folders and its settings file, and that the
 * settings store keeps values across store objects. Each test builds its own layout inside a
 * temporary folder. environmentRedirects sets ZR_SETTINGS_FILE and then clears it again, so the
 * tests that follow see the default location.
 */
#include "platform/os/sharedfiles.h"
#include "platform/os/settingsstore.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

class TestSettingsStore : public QObject {
  Q_OBJECT
private slots:
  // Installed, the delivered files sit in share/zrarchive beside the program's bin folder; run
  // from the build folder, the source tree's share folder serves; the installed copy wins.
  void sharedFilesInstalledOrBesideBuild_data() {
    // A true "installed" creates prefix/share/zrarchive/templates, and a true "inSource" creates
    // source/templates; "found" names the one candidate that sharedPathFrom must return.
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("inSource");
    QTest::addColumn<QString>("found"); // "installed", "source" or empty
    QTest::newRow("installed") << true << false << u"installed"_qs;
    QTest::newRow("build folder") << false << true << u"source"_qs;
    QTest::newRow("both: the installed copy") << true << true << u"installed"_qs;
    QTest::newRow("neither") << false << false << QString();
  }
  void sharedFilesInstalledOrBesideBuild() {
    QFETCH(bool, installed);
    QFETCH(bool, inSource);
    QFETCH(QString, found);
    QTemporaryDir dir;
    const QString prefix = dir.path() + u"/usr";
    const QString source = dir.path() + u"/src/share";
    // The bin folder always exists, so the prefix looks like an installation even in rows where
    // its share folder is missing.
    QVERIFY(QDir().mkpath(prefix + u"/bin"));
    if (installed)
      QVERIFY(QDir().mkpath(prefix + u"/share/zrarchive/templates"));
    if (inSource)
      QVERIFY(QDir().mkpath(source + u"/templates"));
    // The arguments are the program's folder, the source tree's share folder and the subfolder
    // asked for.
    const QString path = zr::os::sharedPathFrom(prefix + u"/bin", source, u"templates"_qs);
    if (found == u"installed")
      QCOMPARE(path, prefix + u"/share/zrarchive/templates");
    else if (found == u"source")
      QCOMPARE(path, source + u"/templates");
    else
      QVERIFY(path.isEmpty());
  }

  void readWrite() {
    QTemporaryDir dir;
    // The sub folder does not exist yet, so the first write must create it before saving.
    zr::os::SettingsStore store(dir.path() + u"/sub/ZRSOFTWARE.ini");
    QVERIFY(!store.read(u"ZRArchivesImes"_qs).has_value());
    QVERIFY(store.write(u"ZRArchivesImes"_qs, u"中文输入法"_qs));
    QVERIFY(store.write(u"ZRDossiersData"_qs, u"/备份/目录"_qs));
    // A second store on the same location must return what the first one wrote, Chinese text
    // included.
    zr::os::SettingsStore again(store.location());
    QCOMPARE(again.read(u"ZRArchivesImes"_qs).value_or(QString()), u"中文输入法"_qs);
    QCOMPARE(again.read(u"ZRDossiersData"_qs).value_or(QString()), u"/备份/目录"_qs);
    // After remove succeeds, the key reads as absent, just as it did before any write.
    QVERIFY(again.remove(u"ZRArchivesImes"_qs));
    QVERIFY(!again.read(u"ZRArchivesImes"_qs).has_value());
  }

  void environmentRedirects() {
    QTemporaryDir dir;
    const QString path = dir.path() + u"/x.ini";
    qputenv("ZR_SETTINGS_FILE", path.toLocal8Bit());
    // With ZR_SETTINGS_FILE set, a default-constructed store takes that path as its location; once
    // the variable is unset, the location differs from it.
    QCOMPARE(zr::os::SettingsStore().location(), path);
    qunsetenv("ZR_SETTINGS_FILE");
    QVERIFY(zr::os::SettingsStore().location() != path);
  }

  void unwritableStoreReportsFailure() {
    QTemporaryDir dir;
    QFile blocker(dir.path() + u"/file");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // the store's folder would have to be a regular file
    zr::os::SettingsStore store(dir.path() + u"/file/ZRSOFTWARE.ini");
    // The folder path runs through a regular file and cannot be created, so write must report
    // false.
    QVERIFY(!store.write(u"ZRArchivesColor"_qs, u"123"_qs));
  }
};

QTEST_APPLESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
