/*
 * Qt Test suite for the attachment lists, the attachment editor, the picture viewer, the folder
 * window and the display form, run against a fresh database from TestEnv. init seeds two volumes
 * and one item, and installs three stubs: a scripted prompter, a modal handler that feeds each
 * modal window the next lambda queued in m_modals, and a shell opener that only records paths.
 * Each test queues the user's part in the windows (expectEditor, expectChoice) before clicking the
 * button that opens them. It then checks the stored rows, the bytes under DataFile and the texts
 * the prompter showed. cleanup fails a test whose queued windows never opened.
 */
#include "controls/find/findforms.h"
#include "controls/tzrndbgrid.h"
#include "controls/zredits.h"
#include "db/globals.h"
#include "framework/zrquery.h"
#include "platform/os/shellopen.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "platform/ui/tzrthread.h"
#include "records/attachmentactions.h"
#include "records/tattachmentfolderform.h"
#include "records/teditattachmentform.h"
#include "records/tselectattachmentform.h"
#include "records/tshowarchivesform.h"
#include "records/tshowpictureform.h"
#include "tests/support/refuse.h"
#include "tests/support/testenv.h"

#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>

using namespace zr::records;
using zr::fw::TZRQuery;

namespace {

// Returns "<missing>" rather than an empty array, so an absent file never compares equal to an
// empty one; noProgramForDocument relies on this when no copy was saved.
QByteArray readFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the parent folders first. Any failure stops the whole run with qFatal, since no later
// check means anything without the fixture.
void writeFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
    qFatal("fixture file");
}

// A grey TIFF of several pages, uncompressed, one strip a page, as a scanner writes them; each
// page of its own size and shade.
QByteArray multiPageTiff(const QList<QSize> &pages) {
  // Little-endian TIFF header; u16 and u32 below write the low byte first to match it.
  QByteArray out("II*\0", 4);
  auto u16 = [&out](quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
  auto u32 = [&out](quint32 v) {
    for (int i = 0; i < 4; ++i)
      out.append(char((v >> (8 * i)) & 0xff));
  };
  // Offset of the first directory: it starts right after the 8-byte header.
  u32(8);
  for (qsizetype i = 0; i < pages.size(); ++i) {
    const QSize s = pages[i];
    // Pixel data is placed right after this page's directory: the 2-byte entry count, nine 12-byte
    // entries and the 4-byte next offset. For the first page out.size() is 8, so pixels = 8 + 2 +
    // 108 + 4 = 122.
    const quint32 pixels = quint32(out.size()) + 2 + 9 * 12 + 4;
    // One byte per pixel, since samples are 8-bit grey; a 300x200 page takes 60000 bytes.
    const quint32 bytes = quint32(s.width() * s.height());
    u16(9);
    // Each entry holds one value. A type 3 value fills the first two bytes of the 4-byte value
    // field, and two zero bytes pad it.
    auto entry = [&](quint16 tag, quint16 type, quint32 value) {
      u16(tag);
      u16(type);
      u32(1);
      if (type == 3) {
        u16(quint16(value));
        u16(0);
      } else {
        u32(value);
      }
    };
    entry(256, 3, s.width());
    entry(257, 3, s.height());
    entry(258, 3, 8);
    entry(259, 3, 1);
    entry(262, 3, 1);
    // The strip offset points at the bytes appended just after this directory.
    entry(273, 4, pixels);
    entry(277, 3, 1);
    // Rows per strip equals the height, so the whole page is a single strip of `bytes` bytes.
    entry(278, 3, s.height());
    entry(279, 4, bytes);
    const bool last = i + 1 == pages.size();
    // The next directory follows this page's pixels, rounded up to an even offset; 0 ends the
    // chain. With a first page of 60000 bytes at 122, the second directory starts at 60122.
    u32(last ? 0 : pixels + bytes + (bytes & 1));
    // Page i is filled with grey 40 + 60*i, which gives 40, 100 and 160; scannedPages reads 40 and
    // 100 back.
    out.append(QByteArray(int(bytes), char(40 + 60 * i)));
    // Pads odd-sized pages by one byte, keeping the next directory on the even offset written
    // above.
    if (bytes & 1)
      out.append('\0');
  }
  return out;
}

} // namespace

// The fixture state is rebuilt for each test by init and torn down by cleanup, so no test sees
// another's rows, files or queued windows.
class TestAttachmentForms : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  // Owned by m_env and valid only while it lives; cleanup unregisters it before m_env is reset.
  zr::sql::Database *m_db = nullptr;
  // Scripted prompter: tests queue answers and file choices, and read back every text shown, in
  // order.
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;
  std::unique_ptr<QWidget> m_main;
  // Keeps the modal handler installed while alive; it dispatches to m_modals.
  std::unique_ptr<zr::ui::ModalHandlerGuard> m_modal;
  QList<std::function<int(QDialog &)>> m_modals; // the user's part in each modal window, in turn
  QStringList m_opened;                          // what the desktop was asked to open
  // The opener that was installed before init, put back in cleanup.
  zr::os::ShellOpener m_previousOpener;
  // Both queries are children of m_main, so resetting m_main in cleanup destroys them.
  TZRQuery *m_volumes = nullptr;
  TZRQuery *m_items = nullptr;

  // Folder where the forms store each attachment's content under its record key when no shared
  // folder is named.
  QString dataFile() const { return m_env->root() + u"/DataFile"; }
  QByteArray content(const QString &key) const { return readFile(dataFile() + u'/' + key); }
  // Hidden files are listed too, so a leftover temporary file would show up. The result is sorted
  // by name, which for the timestamp keys follows creation order.
  QStringList dataFiles() const {
    return QDir(dataFile()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }
  // Each result row as one string with its columns joined by '|'; the tests split it with
  // section().
  QStringList rows(const QString &sql) { return zr::test::rows(*m_db, sql); }
  // Everything prompted since init or the last clear(), so tests clear before checks that must see
  // only new messages.
  QStringList said() { return m_prompts->get().texts(); }
  // Writes a source file under "chosen/". The name may hold a subfolder, which lets two sources
  // share a file name.
  QString source(const QString &name, const QByteArray &bytes) {
    const QString path = m_env->root() + u"/chosen/" + name;
    writeFile(path, bytes);
    return path;
  }

  // A mouse move delivered at once (QTest::mouseMove moves the real pointer on a display server).
  static void hover(QWidget *w, QPoint at) {
    // The event is sent to the widget directly, so the viewer sees the move at once.
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  }

  // The captions of the grid's visible columns, left to right.
  static QStringList headers(TSelectAttachmentForm *list) {
    QStringList out;
    // Walks visual positions and maps each to its logical section, so the list follows the order
    // the user sees, not the model's column order.
    const auto *h = list->DBGrid->horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
      const int logical = h->logicalIndex(v);
      if (!h->isSectionHidden(logical))
        out << list->DBGrid->model()->headerData(logical, Qt::Horizontal).toString();
    }
    return out;
  }

  // With ZR_SHOTS set (a run under a display server), the window as the screen shows it.
  static void shoot(QWidget *w, const QString &name) {
    // Without the variable this does nothing, so normal runs never show windows or write images.
    const QString dir = qEnvironmentVariable("ZR_SHOTS");
    if (dir.isEmpty())
      return;
    w->show();
    w->raise();
    // Gives the window time to paint before the screen grab.
    QTest::qWait(400);
    QDir().mkpath(dir);
    w->screen()->grabWindow(w->winId()).save(dir + u'/' + name + u".png");
  }

  template <typename F> F *openList(TZRQuery *owner, bool addRight = true) {
    // Parented to m_main, so cleanup deletes every list a test opens. addRight reaches Setup and
    // decides whether the list may add, edit and delete.
    auto *f = new F(m_main.get());
    f->Setup(owner, u"档案编号"_qs, u"档案名称"_qs, addRight);
    f->show();
    QApplication::setActiveWindow(f);
    return f;
  }
  // The editor as the clerk uses it: opened by the list, driven, closed.
  void expectEditor(std::function<void(TEditAttachmentForm &)> drive) {
    m_modals << [drive](QDialog &d) {
      auto &e = dynamic_cast<TEditAttachmentForm &>(d);
      e.show();
      drive(e);
      e.button_close->click();
      return e.result();
    };
  }
  // The operation chooser: the option taken (0 cancels).
  void expectChoice(int option) {
    // A chooser that opens as anything other than TSelectReportForm makes the dynamic_cast throw.
    // Option 1 checks the first radio button and 2 the second; the tests use 1 to export or view a
    // picture and 2 to browse.
    m_modals << [option](QDialog &d) {
      auto &c = dynamic_cast<zr::ctl::TSelectReportForm &>(d);
      if (option == 0)
        return int(QDialog::Rejected);
      (option == 1 ? c.RadioButton1 : c.RadioButton2)->setChecked(true);
      return int(QDialog::Accepted);
    };
  }
  // A new attachment: "新增[F5]", the title's button, the file, "保存[F8]".
  void addThrough(TSelectAttachmentForm *list, const QString &path) {
    // The file is queued before the title button is clicked, because that click asks the prompter
    // for a file. The editor lambda must be queued before the add click opens the editor.
    expectEditor([this, path](TEditAttachmentForm &e) {
      m_prompts->get().queueFile(path);
      e.ZRDBComboEdit1->clickButton();
      e.button_save->click();
    });
    list->button_add->click();
  }

private slots:
  // Runs before each test, so every test starts with the same two volumes, one item and empty
  // stubs.
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    // Registered under the shared name so that forms looking up the database by that name reach
    // this test database.
    zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), m_db);
    m_prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    // Globals the forms read: the user name and working date go into CREATE_NAME/CREATE_DATE, and
    // ItemTitle starts the item windows' titles.
    zr::db::CurrentUserName = u"管理员"_qs;
    zr::db::CurrentUserId = u"S1"_qs;
    zr::db::WorkingDate = u"2024-03-05"_qs;
    zr::db::ProgramDirectory = m_env->root();
    zr::db::DataDirectory = m_env->dataDir();
    zr::db::ItemTitle = u"卷内文件"_qs;
    m_modals.clear();
    // An unexpected window is rejected with a warning rather than hanging the run; otherwise the
    // oldest queued lambda handles it and is removed.
    m_modal = std::make_unique<zr::ui::ModalHandlerGuard>([this](QDialog &d) {
      if (m_modals.isEmpty()) {
        qWarning("unexpected modal window %s", qPrintable(d.windowTitle()));
        return int(QDialog::Rejected);
      }
      return m_modals.takeFirst()(d);
    });
    m_opened.clear();
    // Stub that records each path instead of opening it and reports success; noProgramForDocument
    // swaps in one that fails.
    m_previousOpener = zr::os::setShellOpener([this](const QString &p) {
      m_opened << p;
      return true;
    });
    // Two volumes of category 201 and one item under the first; the labels and keys checked later
    // come from these rows.
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
        u"VALUES('A240101000001','201','WS-001','收文一'),('A240101000002','201','WS-002','收文二')"_qs);
    m_db->exec(u"INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(ARCHIVE_RECORD_ID,DETAIL_RECORD_ID,DETAIL_ARCHIVE_ID,"
               u"DETAIL_ARCHIVE_NAME) VALUES('A240101000001','C240101000001','WS-001-01','来函')"_qs);
    m_main = std::make_unique<QWidget>();
    m_main->show();
    m_volumes = new TZRQuery(m_main.get());
    m_volumes->setDatabase(m_db);
    // Sorted by ARCHIVE_ID, so lists open on WS-001 and "next" moves to WS-002.
    m_volumes->setSql(u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"_qs);
    m_volumes->open();
    m_items = new TZRQuery(m_main.get());
    m_items->setDatabase(m_db);
    m_items->setSql(u"SELECT * FROM ZR_ARCHIVE_DETAIL_TABLE ORDER BY DETAIL_ARCHIVE_ID"_qs);
    m_items->open();
  }
  void cleanup() {
    // Taken before the queue is cleared; the verdict is checked only at the end, so teardown runs
    // in full even when it fails.
    const bool allCame = m_modals.isEmpty();
    m_modals.clear();
    m_main.reset();
    // Runs pending deleteLater calls while the database and folders still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    zr::os::setShellOpener(std::move(m_previousOpener));
    m_modal.reset();
    zr::sql::Database::unregisterNamed(QString::fromUtf16(zr::sql::kDatabaseName));
    m_prompts.reset();
    m_env.reset();
    // Fails the test when a queued modal lambda was never used, meaning the expected window never
    // opened.
    QVERIFY2(allCame, "a modal window the test expected never came");
  }

  // Files are added with their order within the volume, stored byte for byte under their key,
  // and the list follows the volume the navigation buttons move to.
  void addFilesInOrder() {
    auto *list = openList<TSelectArchivesMasterFileForm>(m_volumes);
    QCOMPARE(list->windowTitle(), u"档案电子文档保存浏览窗口"_qs);
    QCOMPARE(list->Label240->text(), u"档案编号: WS-001  档案名称: 收文一"_qs);
    QCOMPARE(list->button_find->text(), u"浏览电子文档"_qs);
    QCOMPARE(headers(list), (QStringList{u"文件名称"_qs, u"备注"_qs, u"序号"_qs, u"建档人员"_qs,
                                         u"建档日期"_qs, u"修改人员"_qs, u"修改日期"_qs}));
    // The first source holds a NUL and a 0xff byte, so its length is given outright; together with
    // the 300000-byte second source it tests byte-for-byte storage.
    const QByteArray first("first\0binary\xff", 13), second(300000, 'z');
    addThrough(list, source(u"报告 1.txt"_qs, first));
    // A different source path with the same file name, so both rows get the same title.
    addThrough(list, source(u"sub/报告 1.txt"_qs, second)); // the same title twice is allowed
    QCOMPARE(said(), QStringList());
    const QStringList stored = rows(u"SELECT FILE_TITLE_NAME, FILE_ORDER, ARCHIVE_RECORD_ID, CREATE_NAME, "
                                    u"CREATE_DATE, FILE_RECORD_ID FROM ZR_MARCHIVE_MASTER_FILE_TABLE "
                                    u"ORDER BY FILE_ORDER"_qs);
    QCOMPARE(stored.size(), 2);
    // (the editor takes the working date afresh when it adds)
    QVERIFY2(stored[0].startsWith(u"报告 1.txt|1|A240101000001|管理员|" % zr::db::WorkingDate % u"|A"),
             qPrintable(stored[0]));
    QVERIFY(stored[1].startsWith(u"报告 1.txt|2|A240101000001|"));
    // Column 5 of each row is FILE_RECORD_ID, the key the content is stored under.
    const QString k1 = stored[0].section(u'|', 5), k2 = stored[1].section(u'|', 5);
    QCOMPARE(content(k1), first);
    QCOMPARE(content(k2), second);
    // Only the two keys exist: no temporary copies are left behind.
    QCOMPARE(dataFiles(), (QStringList{k1, k2}));
    QCOMPARE(list->Query->recordCount(), 2);
    shoot(list, u"volume-files-list"_qs);
    // Moving the volume query reloads the list for WS-002, which has no files yet.
    list->button_next->click();
    QCOMPARE(list->Label240->text(), u"档案编号: WS-002  档案名称: 收文二"_qs);
    QCOMPARE(list->Query->recordCount(), 0);
    addThrough(list, source(u"b.pdf"_qs, "pdf"));
    // Order numbering starts again at 1 within each volume.
    QCOMPARE(rows(u"SELECT FILE_ORDER FROM ZR_MARCHIVE_MASTER_FILE_TABLE WHERE ARCHIVE_RECORD_ID = "
                  u"'A240101000002'"_qs),
             QStringList{u"1"_qs});
    list->button_next->click();
    // Already on the last volume, "next" only prompts.
    QCOMPARE(said(), QStringList{u"已到最后一个纪录"_qs});
  }

  // Replacing the content keeps key and order; a failed copy or a cancel keeps the old title and
  // the old content, and leaves no temporary file behind.
  void replaceContent() {
    auto *list = openList<TSelectArchivesMasterFileForm>(m_volumes);
    addThrough(list, source(u"old.txt"_qs, "old content"));
    // The only row's key; every replacement below must keep it.
    const QString key = rows(u"SELECT FILE_RECORD_ID FROM ZR_MARCHIVE_MASTER_FILE_TABLE"_qs).value(0);
    // a chosen file that cannot be read
    expectEditor([this](TEditAttachmentForm &e) {
      // Yes answers the question about replacing the earlier content; the queued path is never
      // written, so reading it fails.
      m_prompts->get().queueAnswer(zr::ui::Answer::Yes);
      m_prompts->get().queueFile(m_env->root() + u"/chosen/gone.txt");
      e.ZRDBComboEdit1->clickButton();
      QCOMPARE(e.ZRDBComboEdit1->text(), u"old.txt"_qs);
      e.button_cancel->click();
    });
    list->button_edit->click();
    // The replace question, then the storing error; the title stays "old.txt".
    QCOMPARE(said(), (QStringList{u"以前保存的电子文档\"old.txt\"将被新选的电子文档替换，是否继续 ?"_qs,
                                  u"电子文档保存过程发生错误"_qs}));
    // chosen, then cancelled
    m_prompts->get().clear();
    expectEditor([this](TEditAttachmentForm &e) {
      m_prompts->get().queueAnswer(zr::ui::Answer::Yes);
      m_prompts->get().queueFile(source(u"new.txt"_qs, "new content"));
      e.ZRDBComboEdit1->clickButton();
      // The chosen content is held by the editor but not yet stored, so the cancel below must
      // discard it.
      QVERIFY(e.hasStagedContent());
      QCOMPARE(e.ZRDBComboEdit1->text(), u"new.txt"_qs);
      e.button_cancel->click();
    });
    list->button_edit->click();
    QCOMPARE(rows(u"SELECT FILE_TITLE_NAME FROM ZR_MARCHIVE_MASTER_FILE_TABLE"_qs),
             QStringList{u"old.txt"_qs});
    QCOMPARE(content(key), QByteArray("old content"));
    // Neither the cancel nor the failed read left a second file.
    QCOMPARE(dataFiles(), QStringList{key});
    // answered no: nothing is chosen
    expectEditor([this](TEditAttachmentForm &e) {
      m_prompts->get().queueAnswer(zr::ui::Answer::No);
      e.ZRDBComboEdit1->clickButton();
      QCOMPARE(m_prompts->get().fileRequests().size(), 1); // the one before: none now
      e.button_cancel->click();
    });
    list->button_edit->click();
    // replaced and saved
    expectEditor([this](TEditAttachmentForm &e) {
      m_prompts->get().queueAnswer(zr::ui::Answer::Yes);
      m_prompts->get().queueFile(source(u"new.txt"_qs, "new content"));
      e.ZRDBComboEdit1->clickButton();
      shoot(&e, u"file-editor-replacing"_qs);
      e.button_save->click();
    });
    list->button_edit->click();
    // The key, order and row stay; only the title and editor name change.
    QCOMPARE(rows(u"SELECT FILE_RECORD_ID, FILE_TITLE_NAME, FILE_ORDER, EDIT_NAME FROM "
                  u"ZR_MARCHIVE_MASTER_FILE_TABLE"_qs),
             QStringList{key + u"|new.txt|1|管理员"});
    QCOMPARE(content(key), QByteArray("new content"));
    QCOMPARE(dataFiles(), QStringList{key});
  }

  // A refused title touches no file; saving without a content is refused.
  void refusedTitles() {
    auto *list = openList<TSelectArchiveMasterPictureForm>(m_volumes);
    expectEditor([this](TEditAttachmentForm &e) {
      QCOMPARE(e.windowTitle(), u"档案图片保存窗口"_qs);
      // A GIF is outside the picture filter checked below, so the title is refused and nothing is
      // copied.
      m_prompts->get().queueFile(source(u"scan.gif"_qs, "gif"));
      e.ZRDBComboEdit1->clickButton();
      QCOMPARE(m_prompts->get().fileRequests().last().filter,
               u"BMP JPG JPEG PNG TIFF|*.BMP;*.JPG;*.JPEG;*.PNG;*.TIF;*.TIFF"_qs);
      // With no picture chosen the save is refused, and the editor stays in edit mode.
      e.button_save->click();
      QVERIFY(e.DataSet->isEditing());
      e.button_cancel->click();
    });
    list->button_add->click();
    QCOMPARE(said(), (QStringList{u"图片格式必须是: BMP 、JPG 、JPEG 、PNG 或 TIFF 格式"_qs,
                                  u"必须选择要保存的图片文件"_qs}));
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_MARCHIVE_MASTER_PICTURE_TABLE"_qs), QStringList{u"0"_qs});
    QCOMPARE(dataFiles(), QStringList());
  }

  // The row's insert fails: the content goes back to its temporary name, and the cancel removes
  // it; nothing names a file, and no file is left.
  void failedInsert() {
    // An empty returned string means the refusal was installed; from here on every insert into the
    // file table fails.
    QCOMPARE(zr::test::refuseWrites(*m_db, zr::test::Write::Insert, u"ZR_MARCHIVE_MASTER_FILE_TABLE"_qs),
             QString());
    auto *list = openList<TSelectArchivesMasterFileForm>(m_volumes);
    expectEditor([this](TEditAttachmentForm &e) {
      m_prompts->get().queueFile(source(u"a.txt"_qs, "a"));
      e.ZRDBComboEdit1->clickButton();
      e.button_save->click();
      QVERIFY(e.DataSet->isEditing());
      // While the editor is still open after the failed insert, no file carries a key name (an A
      // and 12 digits).
      QCOMPARE(dataFiles().filter(QRegularExpression(u"^A\\d{12}$"_qs)), QStringList());
      e.button_cancel->click();
    });
    list->button_add->click();
    QVERIFY(!said().isEmpty());
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_MARCHIVE_MASTER_FILE_TABLE"_qs), QStringList{u"0"_qs});
    // The cancel also removed the temporary copy, so DataFile ends empty.
    QCOMPARE(dataFiles(), QStringList());
  }

  // A large file copies under the progress window; "停止" ends the copy with nothing stored.
  void largeCopyStopped() {
    // The global is saved and lowered to 1 MiB so the 4 MiB source below takes the path that shows
    // the progress window.
    const qint64 threshold = ProgressThreshold;
    ProgressThreshold = 1 << 20;
    auto *list = openList<TSelectArchivesMasterFileForm>(m_volumes);
    bool sawProgress = false;
    expectEditor([&](TEditAttachmentForm &e) {
      m_prompts->get().queueFile(source(u"big.bin"_qs, QByteArray(4 << 20, 'b')));
      // Fires inside the progress window's own event loop, finds it among the top-level widgets
      // and presses its stop button.
      QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
          if (auto *t = qobject_cast<zr::ui::TThreadForm *>(w); t && t->isVisible()) {
            sawProgress = true;
            t->button_close->click();
          }
      });
      e.ZRDBComboEdit1->clickButton();
      // A stopped copy stages nothing and leaves the title empty, and it shows no message.
      QVERIFY(!e.hasStagedContent());
      QCOMPARE(e.ZRDBComboEdit1->text(), QString());
      e.button_cancel->click();
    });
    list->button_add->click();
    ProgressThreshold = threshold;
    QVERIFY(sawProgress);
    QCOMPARE(said(), QStringList());
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_MARCHIVE_MASTER_FILE_TABLE"_qs), QStringList{u"0"_qs});
    QCOMPARE(dataFiles(), QStringList());
  }

  // Keys whose files are in DataFile already (of rows long gone, or of another workstation) are
  // passed over: those files stay as they were.
  void takenKeysSkipped() {
    const QDateTime now = QDateTime::currentDateTime();
    QStringList taken;
    // Occupies the keys for every second from one before now to four after, so the key the add
    // generates in that span must find its name taken.
    for (int s = -1; s <= 4; ++s) {
      taken << u"A" + now.addSecs(s).toString(u"yyMMddHHmmss"_qs);
      writeFile(dataFile() + u'/' + taken.last(), "someone else's");
    }
    auto *list = openList<TSelectArchivesMasterFileForm>(m_volumes);
    addThrough(list, source(u"mine.txt"_qs, "mine"));
    const QString key = rows(u"SELECT FILE_RECORD_ID FROM ZR_MARCHIVE_MASTER_FILE_TABLE"_qs).value(0);
    // The new key is none of the occupied ones, and each occupied file still holds its old bytes.
    QVERIFY2(!taken.contains(key), qPrintable(key));
    QCOMPARE(content(key), QByteArray("mine"));
    for (const QString &k : std::as_const(taken))
      QCOMPARE(content(k), QByteArray("someone else's"));
  }

  // A file that appears under the new key between choosing and saving (another workstation's)
  // is never replaced: the save is refused and the file stays.
  void keyTakenBeforeSave() {
    auto *list = openList<TSelectArchivesMasterFileForm>(m_volumes);
    QString key;
    expectEditor([&](TEditAttachmentForm &e) {
      m_prompts->get().queueFile(source(u"a.txt"_qs, "mine"));
      e.ZRDBComboEdit1->clickButton();
      // The key is already assigned when the file is chosen, before saving.
      key = e.DataSet->findField(u"FILE_RECORD_ID"_qs)->asString();
      // A file appears under that key before the save, so the save must fail rather than overwrite
      // it.
      writeFile(dataFile() + u'/' + key, "theirs");
      e.button_save->click();
      QVERIFY(e.DataSet->isEditing());
      e.button_cancel->click();
    });
    list->button_add->click();
    QCOMPARE(said(), QStringList{u"电子文档保存过程发生错误"_qs});
    QCOMPARE(content(key), QByteArray("theirs"));
    QCOMPARE(dataFiles(), QStringList{key});
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_MARCHIVE_MASTER_FILE_TABLE"_qs), QStringList{u"0"_qs});
  }

  // Deleting: the row goes first and its file after; a refused delete keeps both.
  void deleteRowAndFile() {
    auto *list = openList<TSelectArchivesMasterFileForm>(m_volumes);
    addThrough(list, source(u"a.txt"_qs, "a"));
    addThrough(list, source(u"b.txt"_qs, "b"));
    const QStringList keys =
        rows(u"SELECT FILE_RECORD_ID FROM ZR_MARCHIVE_MASTER_FILE_TABLE ORDER BY FILE_ORDER"_qs);
    // Deletes of file rows now fail.
    QCOMPARE(zr::test::refuseWrites(*m_db, zr::test::Write::Delete, u"ZR_MARCHIVE_MASTER_FILE_TABLE"_qs),
             QString());
    // The first file is current, so it is the one the delete targets.
    list->Query->first();
    m_prompts->get().queueAnswer(zr::ui::Answer::Yes);
    list->button_delete->click();
    QCOMPARE(said().first(), u"请确认是否删除 ?"_qs);
    // The confirmation, then the failure message; both files are still there.
    QCOMPARE(said().size(), 2); // and why it failed
    QCOMPARE(dataFiles(), keys);
    QCOMPARE(zr::test::allowWrites(*m_db, zr::test::Write::Delete, u"ZR_MARCHIVE_MASTER_FILE_TABLE"_qs),
             QString());
    m_prompts->get().clear();
    m_prompts->get().queueAnswer(zr::ui::Answer::Yes);
    list->button_delete->click();
    // Once deletes are allowed again, only the second row and its file remain.
    QCOMPARE(rows(u"SELECT FILE_RECORD_ID FROM ZR_MARCHIVE_MASTER_FILE_TABLE"_qs), QStringList{keys[1]});
    QCOMPARE(dataFiles(), QStringList{keys[1]});
    QCOMPARE(list->Query->recordCount(), 1);
  }

  // On a server that names a shared folder the lists keep, show and delete the content there
  // (where this workstation reaches it), and nothing lands beside the data directory. A share
  // this workstation does not reach is said, and never made here.
  void sharedFolderOfTheServer() {
    // Only databases with a server can name a shared folder, so file-based runs skip this test.
    if (m_env->server().isEmpty())
      QSKIP("only a server's data has a shared folder");
    const QString share = m_env->root() + u"/share";
    QVERIFY(QDir().mkpath(share));
    // An empty result means the name was saved; the second argument is given empty.
    QCOMPARE(nameSharedFolder(*m_db, share, {}, m_env->store()), QString());
    auto *list = openList<TSelectArchivesMasterFileForm>(m_volumes);
    addThrough(list, source(u"a.txt"_qs, "shared"));
    QCOMPARE(said(), QStringList());
    const QString key = rows(u"SELECT FILE_RECORD_ID FROM ZR_MARCHIVE_MASTER_FILE_TABLE"_qs).value(0);
    QCOMPARE(readFile(share + u'/' + key), QByteArray("shared"));
    // With a shared folder named, DataFile is never even created.
    QVERIFY(!QFileInfo::exists(dataFile()));
    expectChoice(2);
    list->button_find->click();
    // The browse copy handed to the opener carries the bytes stored in the share.
    QCOMPARE(readFile(m_opened.value(0)), QByteArray("shared"));
    m_prompts->get().queueAnswer(zr::ui::Answer::Yes);
    list->button_delete->click();
    QVERIFY(!QFileInfo::exists(share + u'/' + key));
    // The share is removed, so the next add finds it unreachable.
    QVERIFY(QDir(share).removeRecursively());
    m_prompts->get().clear();
    expectEditor([this](TEditAttachmentForm &e) {
      m_prompts->get().queueFile(source(u"b.txt"_qs, "b"));
      e.ZRDBComboEdit1->clickButton();
      e.button_cancel->click();
    });
    list->button_add->click();
    // Exactly one message, naming the share as missing or unreachable, and the share is not
    // recreated.
    QCOMPARE(said().size(), 1);
    QVERIFY2(said().first().contains(u"不存在或不能访问"), qPrintable(said().first()));
    QVERIFY(!QFileInfo::exists(share));
  }

  // The folder window shows what is stored; a folder that cannot be used is said and nothing is
  // stored; a good one is stored, and the administrator is told where the files go now.
  void attachmentFolderWindow() {
    if (m_env->server().isEmpty())
      QSKIP("only a server's data has a shared folder");
    const QString share = m_env->root() + u"/share";
    QVERIFY(QDir().mkpath(share));
    TAttachmentFolderForm f(*m_db, m_main.get());
    f.show();
    QCOMPARE(f.Edit_Share->text(), QString());
    QCOMPARE(f.Edit_Local->text(), QString());
    // A folder that does not exist is refused: a message is shown, the window stays open and no
    // name is stored.
    f.Edit_Share->setText(m_env->root() + u"/none");
    f.Button_ok->click();
    QCOMPARE(said(), QStringList{u"电子文档目录 " % m_env->root() % u"/none 不存在,设置没有保存"});
    QVERIFY(f.isVisible());
    QCOMPARE(sharedFolderName(*m_db), QString());
    f.Edit_Share->setText(share);
    f.Button_ok->click();
    // On success the message gives the new folder and warns that existing files are not moved.
    QCOMPARE(said().last(), QString(u"电子文档目录已设置为: " % share %
                                    u"\n原来目录中的电子文档不会被移动,请将它们复制到新的目录中"));
    QCOMPARE(f.result(), int(QDialog::Accepted));
    QCOMPARE(sharedFolderName(*m_db), share);
    // A second window reads back the saved name.
    TAttachmentFolderForm again(*m_db, m_main.get());
    again.show();
    QCOMPARE(again.Edit_Share->text(), share);
  }

  // Export and browse: the stored bytes reach the chosen file and the browse copy; a missing
  // content is reported and never made.
  void exportAndBrowse() {
    auto *list = openList<TSelectArchivesMasterFileForm>(m_volumes);
    // Starts with a NUL byte, so the length is given outright.
    const QByteArray bytes("\x00\x01 document body", 16);
    // A title with '*' and '?' in it; it must still export and browse under its own name.
    addThrough(list, source(u"合同 *?.doc"_qs, bytes));
    const QString key = rows(u"SELECT FILE_RECORD_ID FROM ZR_MARCHIVE_MASTER_FILE_TABLE"_qs).value(0);
    const QString out = m_env->root() + u"/exported/合同.doc";
    expectChoice(1);
    // The path the save dialog will return for the export.
    m_prompts->get().queueFile(out);
    list->button_find->click();
    // The save dialog is offered the attachment's title.
    QCOMPARE(m_prompts->get().fileRequests().last().directory, u"合同 *?.doc"_qs);
    QCOMPARE(readFile(out), bytes);
    QCOMPARE(said().last(), u"电子文档成功导出到：" + out);
    expectChoice(2);
    emit list->DBGrid->doubleClicked(list->DBGrid->model()->index(0, 0));
    // Browsing copies the content into browseFolder() under the title and hands that path to the
    // opener.
    QCOMPARE(m_opened, QStringList{QDir(browseFolder()).filePath(u"合同 *?.doc"_qs)});
    QCOMPARE(readFile(m_opened.value(0)), bytes);
    // A cancelled chooser opens nothing.
    expectChoice(0);
    list->button_find->click();
    QCOMPARE(m_opened.size(), 1);
    // With the stored content gone, browse reports it missing and export creates no file.
    QFile::remove(dataFile() + u'/' + key);
    m_prompts->get().clear();
    expectChoice(2);
    list->button_find->click();
    QCOMPARE(said(), QStringList{u"\"合同 *?.doc\"电子文档不存在"_qs});
    expectChoice(1);
    m_prompts->get().queueFile(m_env->root() + u"/exported/again.doc");
    list->button_find->click();
    QVERIFY(!QFileInfo::exists(m_env->root() + u"/exported/again.doc"));
    QVERIFY(!QFileInfo::exists(dataFile() + u'/' + key));
    QCOMPARE(m_opened.size(), 1);
  }

  // A document no program here reads: the clerk is told so and may save a copy elsewhere.
  void noProgramForDocument_data() {
    QTest::addColumn<bool>("saveCopy");
    QTest::newRow("copy saved") << true;
    QTest::newRow("declined") << false;
  }
  void noProgramForDocument() {
    QFETCH(bool, saveCopy);
    // Replaces the stub with one that reports no program for the file, still recording the path.
    zr::os::setShellOpener([this](const QString &p) {
      m_opened << p;
      return zr::os::ShellOpenResult(zr::os::ShellOpenResult::NoProgram, u"no method available"_qs);
    });
    auto *list = openList<TSelectArchivesMasterFileForm>(m_volumes);
    const QByteArray bytes("CAD drawing", 11);
    addThrough(list, source(u"总平面图.dwg"_qs, bytes));
    const QString out = m_env->root() + u"/elsewhere/总平面图.dwg"_qs;
    expectChoice(2);
    // The answer to the offer to save a copy elsewhere; the save dialog's path is queued only when
    // the answer is yes.
    m_prompts->get().queueAnswer(saveCopy ? zr::ui::Answer::Yes : zr::ui::Answer::No);
    if (saveCopy)
      m_prompts->get().queueFile(out);
    list->button_find->click();
    QCOMPARE(m_opened.size(), 1);
    QStringList expected{u"没有可以打开此文件的程序: 总平面图.dwg\n是否将它另存到其他位置 ?"_qs};
    if (saveCopy)
      expected << u"电子文档成功导出到：" + out;
    QCOMPARE(said(), expected);
    // The offer is asked as a question.
    QCOMPARE(m_prompts->get().entries().first().icon, zr::ui::Icon::Question);
    QCOMPARE(readFile(out), saveCopy ? bytes : QByteArray("<missing>"));
    // Every queued answer and file was used for a matching request.
    QCOMPARE(m_prompts->get().unexpected(), 0);
  }

  // Pictures: a lower-case ".jpeg" is stored and shown in the viewer; a damaged one is reported;
  // a row without a picture says so.
  void pictures() {
    auto *list = openList<TSelectArchiveMasterPictureForm>(m_volumes);
    QCOMPARE(list->windowTitle(), u"档案图片保存浏览窗口"_qs);
    QCOMPARE(headers(list), (QStringList{u"序号"_qs, u"图片名称"_qs, u"备注"_qs, u"建档人员"_qs,
                                         u"建档日期"_qs, u"修改人员"_qs, u"修改日期"_qs}));
    QImage img(320, 200, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    const QString jpeg = m_env->root() + u"/chosen/照片.jpeg";
    QDir().mkpath(QFileInfo(jpeg).absolutePath());
    QVERIFY(img.save(jpeg, "JPEG"));
    addThrough(list, jpeg);
    QCOMPARE(rows(u"SELECT PICTURE_TITLE_NAME, PICTURE_ORDER FROM ZR_MARCHIVE_MASTER_PICTURE_TABLE"_qs),
             QStringList{u"照片.jpeg|1"_qs});
    const QString key = rows(u"SELECT PICTURE_RECORD_ID FROM ZR_MARCHIVE_MASTER_PICTURE_TABLE"_qs).value(0);
    // Picture keys of volumes begin with 'B'.
    QVERIFY(key.startsWith(u'B'));
    QCOMPARE(content(key), readFile(jpeg));
    expectChoice(1);
    QSize shown;
    // Queued after the chooser, since choice 1 opens the viewer as a second modal window; it
    // records the size of the decoded image.
    m_modals << [&shown](QDialog &d) {
      auto &v = dynamic_cast<TShowPictureForm &>(d);
      shown = v.image().size();
      shoot(&v, u"picture-viewer-small"_qs);
      return int(QDialog::Accepted);
    };
    shoot(list, u"volume-pictures-list"_qs);
    list->button_find->click();
    QCOMPARE(shown, QSize(320, 200));
    // Overwrites the stored content with bytes that are not a picture, so loading it fails with
    // two messages.
    writeFile(dataFile() + u'/' + key, "not a picture");
    expectChoice(1);
    list->button_find->click();
    QCOMPARE(said(), (QStringList{u"图形文件装载过程发生错误"_qs, u"图片文件打开错误"_qs}));
    m_prompts->get().clear();
    // A picture row with no stored content, to test the "no stored picture" message.
    m_db->exec(
        u"INSERT INTO ZR_MARCHIVE_MASTER_PICTURE_TABLE(ARCHIVE_RECORD_ID,PICTURE_RECORD_ID,PICTURE_ORDER) "
        u"VALUES('A240101000001','B240101000009',2)"_qs);
    // Reloads the list so its query sees the inserted row, then moves to it.
    list->LoadList();
    list->Query->last();
    list->button_find->click();
    QCOMPARE(said(), QStringList{u"没有保存的图片"_qs});
  }

  // Scans: a TIFF of several pages is paged with PageDown and PageUp (the bar says which page),
  // and a PNG shows as well as a JPEG.
  void scannedPages() {
    const QString tiff = m_env->root() + u"/扫描件.tif";
    writeFile(tiff, multiPageTiff({QSize(300, 200), QSize(200, 300), QSize(120, 120)}));
    TShowPictureForm viewer(m_main.get());
    // A 1000x800 panel holds every page unscaled, so each decoded image has its page's own size.
    viewer.PanelSize = QSize(1000, 800);
    QVERIFY(viewer.LoadPicture(tiff, u"扫描件.TIF"_qs));
    QCOMPARE(viewer.pageCount(), 3);
    viewer.show();
    QVERIFY(viewer.LabelPage->isVisible());
    QCOMPARE(viewer.LabelPage->text(), u"第 1 页 / 共 3 页"_qs);
    QCOMPARE(viewer.image().size(), QSize(300, 200));
    // The grey of page 1 (40); page 2 below reads 100.
    QCOMPARE(qGray(viewer.image().pixel(5, 5)), 40);
    // On the first page "prior" is disabled; page() counts from 0.
    QVERIFY(!viewer.button_prior->isEnabled());
    QTest::keyClick(&viewer, Qt::Key_PageDown);
    QCOMPARE(viewer.page(), 1);
    QCOMPARE(viewer.image().size(), QSize(200, 300));
    QCOMPARE(qGray(viewer.image().pixel(5, 5)), 100);
    QCOMPARE(viewer.LabelPage->text(), u"第 2 页 / 共 3 页"_qs);
    viewer.button_next->click();
    QCOMPARE(viewer.image().size(), QSize(120, 120));
    QVERIFY(!viewer.button_next->isEnabled());
    QTest::keyClick(&viewer, Qt::Key_PageDown); // no page after the last
    QCOMPARE(viewer.page(), 2);
    QTest::keyClick(&viewer, Qt::Key_PageUp);
    QCOMPARE(viewer.page(), 1);
    QCOMPARE(said(), QStringList());

    QImage img(64, 48, QImage::Format_ARGB32);
    img.fill(Qt::red);
    const QString png = m_env->root() + u"/章.png";
    QVERIFY(img.save(png, "PNG"));
    TShowPictureForm one(m_main.get());
    QVERIFY(one.LoadPicture(png, u"章.PNG"_qs));
    QCOMPARE(one.image().size(), QSize(64, 48));
    QCOMPARE(one.pageCount(), 1);
    one.show();
    // A single-page picture hides the page label and the paging buttons.
    QVERIFY(!one.LabelPage->isVisible());
    QVERIFY(!one.button_next->isVisible());
    if (!qEnvironmentVariableIsEmpty("ZR_SHOTS")) {
      viewer.setWindowTitle(u"图片显示窗口"_qs);
      shoot(&viewer, u"picture-viewer-tiff-page2"_qs);
    }
  }

  // Zoom: "+" and "-" about the panel's centre, the wheel about the pointer (the spot under it
  // stays), "0" fits again; zoomed in, the picture is decoded afresh with more of its pixels.
  void zoom() {
    // A 4000x3000 picture whose lower-right quarter is yellow.
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(Qt::darkBlue);
    {
      QPainter p(&big);
      p.fillRect(QRect(2000, 1500, 2000, 1500), Qt::yellow);
    }
    const QString path = m_env->root() + u"/zoom.png";
    QVERIFY(big.save(path, "PNG"));
    // Frees the source image; the viewer reads the file.
    big = QImage();
    TShowPictureForm viewer(m_main.get());
    QVERIFY(viewer.LoadPicture(path, u"zoom.png"_qs));
    viewer.show();
    // Lets the shown window settle its layout before geometries are read.
    QTest::qWait(0);
    const QRect fitted = viewer.Image1->geometry();
    const QSize panel = viewer.Panel2->size();
    // The first display fits the whole picture into the panel.
    QCOMPARE(fitted, zr::records::fitPicture(QSize(4000, 3000), panel));
    const QSize decoded = viewer.image().size();
    // Decoded only to roughly the fitted width (within 10 pixels), not at full width.
    QVERIFY(decoded.width() < 4000 && decoded.width() >= fitted.width() - 10); // at the size shown
    // "+" scales the width by 1.25 and keeps the centre within a pixel.
    QTest::keyClick(&viewer, Qt::Key_Plus);
    QCOMPARE(viewer.Image1->width(), qRound(fitted.width() * 1.25));
    QVERIFY(qAbs(viewer.Image1->geometry().center().x() - fitted.center().x()) <= 1); // about the centre
    QVERIFY(viewer.image().width() > decoded.width()); // more pixels read from the file
    QTest::keyClick(&viewer, Qt::Key_Minus);
    QCOMPARE(viewer.Image1->size(), fitted.size());
    // the wheel keeps the spot under the pointer (three quarters into the picture) where it is
    const QPoint corner = fitted.topLeft() + QPoint(fitted.width() * 3 / 4, fitted.height() * 3 / 4);
    for (int i = 0; i < 3; ++i) {
      // Three wheel notches of 120 each, aimed at that point.
      QWheelEvent wheel(QPointF(corner), viewer.Label1->mapToGlobal(QPointF(corner)), QPoint(),
                        QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(viewer.Label1, &wheel);
    }
    const QRect zoomed = viewer.Image1->geometry();
    QVERIFY(zoomed.width() > panel.width());
    QVERIFY(zoomed.height() > panel.height());
    // After zooming, the same three-quarter point of the picture still lies under the pointer,
    // within 3 pixels of rounding.
    QVERIFY(qAbs(zoomed.x() + zoomed.width() * 3 / 4 - corner.x()) <= 3);
    QVERIFY(qAbs(zoomed.y() + zoomed.height() * 3 / 4 - corner.y()) <= 3);
    // dragged, then fitted again
    QTest::mousePress(viewer.Label1, Qt::LeftButton, {}, corner);
    hover(viewer.Label1, corner + QPoint(100, 50));
    QTest::mouseRelease(viewer.Label1, Qt::LeftButton, {}, corner + QPoint(100, 50));
    // Dragging moves the picture by exactly the pointer's travel.
    QCOMPARE(viewer.Image1->geometry(), zoomed.translated(100, 50));
    viewer.button_fit->click();
    QCOMPARE(viewer.Image1->geometry(), fitted);
    // zooming stops at its bounds
    for (int i = 0; i < 40; ++i)
      viewer.button_zoomOut->click();
    QCOMPARE(viewer.Image1->width(), qRound(fitted.width() * 0.25));
    QCOMPARE(said(), QStringList());
  }

  // A large picture is decoded at the size it is shown, not whole.
  void largePictureDecodedSmall() {
    QImage big(4000, 3000, QImage::Format_RGB32);
    {
      QPainter p(&big);
      QLinearGradient g(0, 0, 4000, 3000);
      g.setColorAt(0, Qt::darkGreen);
      g.setColorAt(1, Qt::yellow);
      p.fillRect(big.rect(), g);
      p.setPen(QPen(Qt::white, 40));
      p.drawEllipse(QRect(500, 500, 3000, 2000));
      p.setFont(QFont(QString(), 300));
      p.drawText(big.rect(), Qt::AlignCenter, u"4000 x 3000"_qs);
    }
    const QString path = m_env->root() + u"/big.jpg";
    // Saved at JPEG quality 50.
    QVERIFY(big.save(path, "JPEG", 50));
    big = QImage();
    TShowPictureForm viewer(m_main.get());
    // With a 1000x800 panel the 4000x3000 picture is decoded at 1000x750, while pictureSize()
    // still reports the file's size.
    viewer.PanelSize = QSize(1000, 800);
    QVERIFY(viewer.LoadPicture(path, u"big.JPG"_qs));
    QCOMPARE(viewer.pictureSize(), QSize(4000, 3000));
    QCOMPARE(viewer.image().size(), QSize(1000, 750));
    QCOMPARE(viewer.Image1->geometry(), QRect(0, 10, 1000, 750));
    // dragged with the left button; the hand shows over the picture only
    viewer.show();
    const QRect at = viewer.Image1->geometry();
    hover(viewer.Label1, at.center());
    // Over the picture the pointer is a hand.
    QCOMPARE(viewer.Label1->cursor().shape(), Qt::PointingHandCursor);
    QTest::mousePress(viewer.Label1, Qt::LeftButton, {}, at.center());
    hover(viewer.Label1, at.center() + QPoint(-40, 25));
    QTest::mouseRelease(viewer.Label1, Qt::LeftButton, {}, at.center() + QPoint(-40, 25));
    QCOMPARE(viewer.Image1->pos(), at.topLeft() + QPoint(-40, 25));
    hover(viewer.Label1, at.center() + QPoint(-20, 0));
    // After the release, pointer moves no longer move the picture.
    QCOMPARE(viewer.Image1->pos(), at.topLeft() + QPoint(-40, 25)); // released: no longer follows
    // Only when the picture stops short of the label's right edge is there a point off the picture
    // to check for the arrow.
    if (viewer.Image1->x() + viewer.Image1->width() < viewer.Label1->width()) {
      hover(viewer.Label1, QPoint(viewer.Label1->width() - 2, 2));
      QCOMPARE(viewer.Label1->cursor().shape(), Qt::ArrowCursor);
    }
    if (!qEnvironmentVariableIsEmpty("ZR_SHOTS")) {
      TShowPictureForm shown(m_main.get());
      shown.setWindowTitle(u"图片显示窗口"_qs);
      QVERIFY(shown.LoadPicture(path, u"big.JPG"_qs));
      shoot(&shown, u"picture-viewer-large-jpeg"_qs);
    }
  }

  void rights_data() {
    QTest::addColumn<int>("kind");
    // The message an empty list of that kind shows when asked to edit.
    QTest::addColumn<QString>("noRows");
    QTest::newRow("volume files") << int(AttachmentKind::VolumeFiles) << u"没有档案资料"_qs;
    QTest::newRow("item pictures") << int(AttachmentKind::ItemPictures) << u"没有图片资料"_qs;
  }
  // Without the opener's add right the list only browses; editing an empty list is refused.
  void rights() {
    QFETCH(int, kind);
    QFETCH(QString, noRows);
    // The same list is built without and with the add right; the find button stays enabled either
    // way.
    for (bool right : {false, true}) {
      TSelectAttachmentForm list(AttachmentKind(kind), m_main.get());
      // Volume lists take the volume query and item lists the item query.
      list.Setup(kind == int(AttachmentKind::VolumeFiles) ? m_volumes : m_items, u"编号"_qs, QString(),
                 right);
      list.show();
      QCOMPARE(list.button_add->isEnabled(), right);
      QCOMPARE(list.button_edit->isEnabled(), right);
      QCOMPARE(list.button_delete->isEnabled(), right);
      QVERIFY(list.button_find->isEnabled());
      if (right) {
        // The list has no rows, so edit only shows the kind's message.
        list.button_edit->click();
        QCOMPARE(said(), QStringList{noRows});
      }
    }
  }

  // The item lists take their captions from the item title and their owner from the item row.
  void itemFiles() {
    auto *list = openList<TSelectArchivesDetailFileForm>(m_items);
    // The title begins with ItemTitle, set in init.
    QCOMPARE(list->windowTitle(), u"卷内文件电子文档保存浏览窗口"_qs);
    QCOMPARE(headers(list), (QStringList{u"文件名称"_qs, u"备注"_qs, u"建档人员"_qs, u"建档日期"_qs,
                                         u"修改人员"_qs, u"修改日期"_qs}));
    // The label comes from the current item row, not the volume.
    QCOMPARE(list->Label240->text(), u"档案编号: WS-001-01  档案名称: 来函"_qs);
    addThrough(list, source(u"i.txt"_qs, "item"));
    QCOMPARE(
        rows(u"SELECT DETAIL_RECORD_ID, FILE_TITLE_NAME, FILE_ORDER FROM ZR_DARCHIVE_MASTER_FILE_TABLE"_qs),
        QStringList{u"C240101000001|i.txt|1"_qs});
    const QString key = rows(u"SELECT FILE_RECORD_ID FROM ZR_DARCHIVE_MASTER_FILE_TABLE"_qs).value(0);
    // Item file keys begin with 'C' and item picture keys with 'D'.
    QVERIFY(key.startsWith(u'C'));
    QCOMPARE(content(key), QByteArray("item"));
    shoot(list, u"item-files-list"_qs);
    auto *pictures = openList<TSelectArchiveDetailPictureForm>(m_items);
    QCOMPARE(pictures->windowTitle(), u"卷内文件图片保存浏览窗口"_qs);
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString bmp = m_env->root() + u"/chosen/页.BMP";
    QDir().mkpath(QFileInfo(bmp).absolutePath());
    QVERIFY(img.save(bmp, "BMP"));
    addThrough(pictures, bmp);
    const QString pictureKey =
        rows(u"SELECT PICTURE_RECORD_ID FROM ZR_DARCHIVE_MASTER_PICTURE_TABLE"_qs).value(0);
    QVERIFY(pictureKey.startsWith(u'D'));
    QCOMPARE(content(pictureKey), readFile(bmp));
    shoot(pictures, u"item-pictures-list"_qs);
  }

  // The display: the volume's own category's layout, buttons by the opener's right, and lists
  // that only browse.
  void display() {
    // Field layouts for category 201 and one field for 202; the form must use 201, the volume's
    // own category.
    m_db->exec(
        u"INSERT INTO SYS_ARCHIVE_FIELD_TABLE(ARCHIVE_TYPE_ID,FIELD_NAME,FIELD_DISPLAY_NAME,FIELD_TYPE,"
        u"FIELD_FIND_TYPE,FIELD_ORDER) VALUES('201','ARCHIVE_ID','文书编号','String','T',1),"
        u"('201','ARCHIVE_NAME','文书题名','String','T',2),('201','TEXT_FIELD3','保管期限','String','T',13),"
        u"('201','TEXT_NOTE','附注','String','T',21),('202','ARCHIVE_ID','科技编号','String','T',1)"_qs);
    m_db->exec(
        u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET TEXT_FIELD3 = '永久' WHERE ARCHIVE_RECORD_ID = 'A240101000001'"_qs);
    for (bool right : {false, true}) {
      TShowArchivesForm f(m_main.get());
      f.VolumeKey = u"A240101000001"_qs;
      // The opener's category differs on purpose; the labels below still come from 201's layout.
      f.LayoutOwner = u"202"_qs; // the opener's category: not the volume's
      f.CurrencyRight = right;
      f.show();
      QCOMPARE(f.windowTitle(), u"档案资料显示窗口"_qs);
      QCOMPARE(f.Label[1]->text(), u"文书编号"_qs);
      QCOMPARE(f.Label[5]->text(), u"保管期限"_qs);
      QVERIFY(f.Label[13]->isHidden());
      QCOMPARE(f.Editors[u"ZRDBEdit_TEXT_FIELD3"_qs]->text(), u"永久"_qs);
      // The editors' rows follow the layout: TEXT_FIELD3 at 30 and TEXT_NOTE at 50.
      QCOMPARE(f.Editors[u"ZRDBEdit_TEXT_FIELD3"_qs]->geometry().top(), 30);
      QVERIFY(f.Editors[u"ZRDBEdit_TEXT_FIELD3"_qs]->isReadOnly());
      QCOMPARE(f.Editors[u"ZRDBEdit_TEXT_NOTE"_qs]->geometry().top(), 50);
      QCOMPARE(f.Label24->text(), u"文书档案"_qs);
      QCOMPARE(f.Button_add->text(), u"电子文档"_qs);
      QCOMPARE(f.Button_add->isEnabled(), right);
      QCOMPARE(f.button_edit->isEnabled(), right);
      QVERIFY(f.button_save->isHidden());
      if (right)
        shoot(&f, u"archive-display"_qs);
      if (!right)
        continue;
      // Both start true, so the checks fail if the list never opened.
      bool buttonWhileOpen = true, addWhileOpen = true;
      QString label;
      // Checks made while the list is open: the display's edit button is disabled and the list
      // cannot add.
      m_modals << [&](QDialog &d) {
        auto &l = dynamic_cast<TSelectAttachmentForm &>(d);
        l.show();
        buttonWhileOpen = f.button_edit->isEnabled();
        addWhileOpen = l.button_add->isEnabled();
        label = l.Label240->text();
        shoot(&l, u"display-pictures-browse-only"_qs);
        l.button_close->click();
        return l.result();
      };
      f.button_edit->click();
      QVERIFY(!buttonWhileOpen);
      QVERIFY(!addWhileOpen);
      // The list's label uses category 201's display names for number and title.
      QCOMPARE(label, u"文书编号: WS-001  文书题名: 收文一"_qs);
      // The edit button is enabled again once the list closes.
      QVERIFY(f.button_edit->isEnabled());
    }
    // A volume key with no row: both buttons only report that there is no archive data.
    TShowArchivesForm gone(m_main.get());
    gone.VolumeKey = u"A999999999999"_qs;
    gone.CurrencyRight = true;
    gone.show();
    gone.Button_add->click();
    gone.button_edit->click();
    QCOMPARE(said(),
             (QStringList{u"没有档案资料,不能有档案电子文档"_qs, u"没有档案资料,不能有档案图片资料"_qs}));
  }
};

// Creates the application object and runs every private slot as a test.
QTEST_MAIN(TestAttachmentForms)
#include "tst_attachmentforms.moc"
