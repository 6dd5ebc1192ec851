// Saves pictures of the volume editor (a layout using all 21 slots, and the default layout), the
// item list and the item editor into the folder given, to look at their layout and Chinese
// captions. Not a test.
#include "catalogue/archivetypes.h"
#include "catalogue/fieldlayout.h"
#include "db/globals.h"
#include "framework/zrquery.h"
#include "platform/ui/modal.h"
#include "records/teditarchivesdetailform.h"
#include "records/teditarchivesform.h"
#include "records/tselectarchivesdetailform.h"
#include "tests/support/testenv.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

using namespace zr::records;
using zr::catalogue::LayoutField;

namespace {
// Waits 300 ms while events keep running, so that layout and painting finish before the widget is
// rendered into a pixmap and written out in the format the file's extension names.
void save(QWidget &w, const QString &file) {
  QTest::qWait(300);
  w.grab().save(file);
}
} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  // The first argument is the output folder, and the current directory is used without it. Every
  // file name below starts with "/", so it is appended to this folder as it stands.
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  zr::test::TestEnv env;
  zr::sql::Database &db = env.installAndOpen();
  // Registers the opened database under the shared name, so code that looks the database up by
  // that name gets this one.
  zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), &db);
  zr::db::CurrentUserName = u"管理员"_qs;
  zr::db::CurrentUserIsSystem = true;
  zr::db::WorkingDate = u"2026-12-12"_qs;
  zr::catalogue::AddArchiveType(db, env.dataDir(), u"201"_qs, u"收文"_qs, {}, u"管理员"_qs, u"2026-12-12"_qs);
  db.exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME,"
          u"DATE_FIELD1,TEXT_FIELD1,TEXT_FIELD2,TEXT_NOTE,NUMBER_FIELD1) VALUES('A1','201001','2026000001',"
          u"'关于档案室年度工作计划的通知','2026-03-05','秘密','一号库房','原件一份',12)"_qs);
  // Five items go under volume A1. For i = 3 the row gets key 'C3', number '0003' and the name 第3件
  // 工作计划附件.
  for (int i = 1; i <= 5; ++i)
    db.exec(u"INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(ARCHIVE_RECORD_ID,DETAIL_RECORD_ID,DETAIL_ARCHIVE_ID,"
            u"DETAIL_ARCHIVE_NAME,DETAIL_TEXT_NOTE,CREATE_NAME,CREATE_DATE) VALUES('A1','C"_qs +
            QString::number(i) + u"','000" + QString::number(i) + u"','第" + QString::number(i) +
            u"件 工作计划附件','','管理员','2026-12-12')");

  // One query over every volume is opened here and shared by both editor pictures and the item
  // list.
  zr::fw::TZRQuery volumes;
  volumes.setDatabase(&db);
  volumes.setTableName(u"ZR_ARCHIVE_MASTER_TABLE"_qs);
  volumes.setSql(u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE"_qs);
  volumes.OpenData();

  // every slot: number, name, 12 text (odd plain, even with a value list), 4 dates, 2 numbers, note
  zr::catalogue::Layout all;
  all.fields << LayoutField{
      .field = u"ARCHIVE_ID"_qs, .caption = u"档案编号"_qs, .findType = u"T"_qs, .order = 1};
  all.fields << LayoutField{
      .field = u"ARCHIVE_NAME"_qs, .caption = u"档案名称"_qs, .findType = u"T"_qs, .order = 2};
  // The slot numbers run on after the number and the name: texts take 3–14, dates 15–18, numbers
  // 19–20, and the note takes 21.
  int slot = 3;
  for (int n = 1; n <= 12; ++n, ++slot)
    all.fields << LayoutField{.field = u"TEXT_FIELD"_qs + QString::number(n),
                              .caption = u"字符"_qs + QString::number(n),
                              .findType = n % 2 ? u"T"_qs : u"DT"_qs,
                              .order = slot};
  for (int n = 1; n <= 4; ++n, ++slot)
    all.fields << LayoutField{.field = u"DATE_FIELD"_qs + QString::number(n),
                              .caption = u"日期"_qs + QString::number(n),
                              .findType = u"D"_qs,
                              .order = slot};
  for (int n = 1; n <= 2; ++n, ++slot)
    all.fields << LayoutField{.field = u"NUMBER_FIELD"_qs + QString::number(n),
                              .caption = u"数据"_qs + QString::number(n),
                              .findType = u"T"_qs,
                              .order = slot};
  all.fields << LayoutField{
      .field = u"TEXT_NOTE"_qs, .caption = u"备注"_qs, .findType = u"T"_qs, .order = 21};

  // Each pair gets a fresh editor. The second layout is whatever the database holds at volume
  // level for category 201.
  for (const auto &[layout, file] :
       {std::pair{all, u"/volume-editor-21-slots.png"_qs},
        std::pair{zr::catalogue::LoadLayout(db, zr::catalogue::LayoutLevel::Volume, u"201"_qs),
                  u"/volume-editor-default.png"_qs}}) {
    TEditArchivesForm f;
    TEditArchivesSetup s;
    s.Query = &volumes;
    s.Layout = layout;
    s.TopCategoryId = u"201"_qs;
    s.TopCategoryName = u"文书档案"_qs;
    s.CurrentCategoryId = u"201001"_qs;
    s.ArchiveIdCaption = u"档案编号"_qs;
    s.ArchiveNameCaption = u"档案名称"_qs;
    // Setup receives the whole configuration before show, so the picture shows the form as set up.
    f.Setup(s);
    f.show();
    save(f, out + file);
  }

  TSelectArchivesDetailForm list;
  TSelectArchivesDetailSetup ls;
  ls.VolumeQuery = &volumes;
  ls.TopCategoryId = u"201"_qs;
  ls.ArchiveIdCaption = u"档案编号"_qs;
  ls.ArchiveNameCaption = u"档案名称"_qs;
  list.Setup(ls);
  list.show();
  save(list, out + u"/item-list.png");
  // When ZR_SHOT_HOLD is set, the list stays up for that many milliseconds before the editor step.
  if (qEnvironmentVariableIsSet("ZR_SHOT_HOLD")) // leave it on screen for xwd
    QTest::qWait(qEnvironmentVariableIntValue("ZR_SHOT_HOLD"));
  // While this guard lives, the lambda answers modal dialogs. It shows the dialog, saves its
  // picture, clicks the close button if the dialog is the item editor, and returns Rejected as the
  // dialog's result.
  zr::ui::ModalHandlerGuard editor([&out](QDialog &d) {
    d.show();
    save(d, out + u"/item-editor.png");
    if (auto *e = qobject_cast<TEditArchivesDetailForm *>(&d))
      e->button_close->click();
    return int(QDialog::Rejected);
  });
  // The double-click on the list opens the item editor for the current row. It must come after the
  // guard is created, so that the guard's lambda handles the editor.
  list.DBGridDblClick();
  // The program ends without entering app.exec(). The only event processing is the waits inside
  // save.
  return 0;
}
