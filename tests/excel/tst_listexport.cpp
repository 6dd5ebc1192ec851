// The list export's entry point: the file the user chose is written, then the user is offered
// to open it with the desktop's spreadsheet program.
#include "framework/datasetexport.h"
#include "platform/ui/prompter.h"
#include "platform/workbook/sheetreader.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

using zr::ui::Answer;

class TestListExport : public QObject {
  Q_OBJECT
private slots:
  // Rows: the answer to the open question, whether the desktop opener succeeds, and the warning
  // expected after it; only a yes with no program to open the file gives one.
  void offersToOpen_data() {
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QStringList>("warnings");
    QTest::newRow("no") << false << true << QStringList();
    QTest::newRow("yes") << true << true << QStringList();
    QTest::newRow("no program") << true << false
                                << QStringList{u"没有找到打开Excel文件的程序,文件已保存在:"_qs};
  }
  void offersToOpen() {
    QFETCH(bool, open);
    QFETCH(bool, opens);
    QFETCH(QStringList, warnings);
    QTemporaryDir dir;
    // Given without an extension; the checks expect ".xlsx" appended to it.
    const QString path = dir.path() + u"/清单";
    zr::ui::ScriptedPrompterGuard prompts;
    prompts->queueFile(path);
    prompts->queueAnswer(open ? Answer::Yes : Answer::No);
    QStringList opened;
    // The opener is swapped for one that records the path and returns opens; the previous one is
    // put back right after the export.
    const auto previous = zr::fw::setDocumentOpener([&](const QString &p) {
      opened << p;
      return opens;
    });
    zr::workbook::ListRowSource rows({u"ID"_qs, u"NAME"_qs}, {{u"12345678901"_qs, u"甲"_qs}});
    QVERIFY(zr::fw::exportToExcel(nullptr, &rows, {{u"ID"_qs, {}, u"编号"_qs}, {u"NAME"_qs, {}, u"名称"_qs}},
                                  u"清单"_qs));
    zr::fw::setDocumentOpener(previous);
    const QString file = path + u".xlsx";
    // The first prompt is the question naming the full file path.
    QCOMPARE(prompts->texts().value(0), u"数据已导出到Excel文件:"_qs + file + u"\n是否打开这个文件 ?");
    QCOMPARE(opened, open ? QStringList{file} : QStringList());
    // The warning ends with the file path, so the expected text is the row's prefix plus the file.
    QCOMPARE(prompts->texts().mid(1), warnings.isEmpty() ? QStringList() : QStringList{warnings[0] + file});
    QCOMPARE(prompts->unexpected(), 0);
    // the file is there whatever the answer
    auto sheet = zr::workbook::SheetReader::open(file);
    QCOMPARE(sheet->headings(), (QStringList{u"编号"_qs, u"名称"_qs}));
  }

  // A cancelled file dialog writes nothing and asks nothing more.
  void cancelled() {
    zr::ui::ScriptedPrompterGuard prompts;
    // An empty path from the file dialog stands for a cancel.
    prompts->queueFile(QString());
    zr::workbook::ListRowSource rows({u"ID"_qs}, {{u"1"_qs}});
    QVERIFY(!zr::fw::exportToExcel(nullptr, &rows, {{u"ID"_qs, {}, u"编号"_qs}}, u"清单"_qs));
    QVERIFY(prompts->texts().isEmpty());
  }
};

QTEST_MAIN(TestListExport)
#include "tst_listexport.moc"
