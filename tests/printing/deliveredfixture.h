#pragma once
// What the delivered-report test and its screen grabs share: a data directory with category
// 201's delivered templates, volumes with items and loans in 201 (and one in 202 that no report
// of 201 may print), a user with every right, and the browser's linked windows opened as the main
// window opens them.
#include "catalogue/archivetypes.h"
#include "db/globals.h"
#include "db/installer.h"
#include "framework/forms/linkedwindows.h"
#include "platform/sql/database.h"
#include "platform/ui/modal.h"
#include "query/tselectarchiveslendform.h"
#include "records/tselectarchivesdetailform.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringBuilder>

namespace zr::test::delivered {

// Fills the data directory `dataDir` of the open database; false when a template could not be made.
inline bool fill(zr::sql::Database &db, const QString &dataDir, const QString &root) {
  zr::db::CurrentUserId = u"U1"_qs;
  zr::db::CurrentUserName = u"管理员"_qs;
  zr::db::CurrentUserIsSystem = true;
  zr::db::WorkingDate = u"2024-06-01"_qs;
  zr::db::ItemTitle = u"档案明细资料"_qs;
  zr::db::OrganisationName = u"某市档案馆"_qs;
  zr::db::DataDirectory = dataDir;
  zr::db::ProgramDirectory = root;
  zr::db::ArchiveNumberingMode = 0;
  for (int program = 1; program <= 7; ++program)
    db.exec(u"INSERT INTO SYS_RIGHT_TABLE VALUES('U1',1," % QString::number(program) %
            u",'是','是','是','是','是','是','是')");
  // the category's delivered templates, as setup makes them
  const QDir seeds(zr::db::defaultSeedDirectory());
  for (const QString &name : seeds.entryList(QDir::Files))
    if (name != u"README.md" && !QFile::exists(dataDir + u'/' + name))
      QFile::copy(seeds.filePath(name), dataDir + u'/' + name);
  if (!zr::catalogue::CreateCategoryTemplates(db, dataDir, u"201"_qs).isEmpty())
    return false;

  auto volume = [&](const QString &key, const QString &type, const QString &number, const QString &name,
                    const QString &note) {
    db.exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME,"
            u"TEXT_NOTE) VALUES('" %
            key % u"','" % type % u"','" % number % u"','" % name % u"','" % note % u"')");
  };
  auto item = [&](const QString &vol, const QString &key, const QString &number, const QString &name,
                  const QString &note) {
    db.exec(u"INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(ARCHIVE_RECORD_ID,DETAIL_RECORD_ID,DETAIL_ARCHIVE_ID,"
            u"DETAIL_ARCHIVE_NAME,DETAIL_TEXT_NOTE) VALUES('" %
            vol % u"','" % key % u"','" % number % u"','" % name % u"','" % note % u"')");
  };
  auto loan = [&](const QString &vol, const QString &id, const QString &name, const QString &lent,
                  const QString &limit, const QString &note) {
    db.exec(u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_NAME,LEND_DATE,"
            u"RETURN_LIMIT_DATE,NOTE) VALUES('" %
            vol % u"','" % id % u"','" % name % u"','" % lent % u"','" % limit % u"','" % note % u"')");
  };
  volume(u"A1"_qs, u"201"_qs, u"W-001"_qs, u"会议纪要汇编"_qs, u"永久保存"_qs);
  volume(u"A2"_qs, u"201"_qs, u"W-002"_qs, u"年度工作总结"_qs, u"长期保存"_qs);
  volume(u"A3"_qs, u"202"_qs, u"K-001"_qs, u"设备图纸"_qs, u"科技类"_qs);
  item(u"A1"_qs, u"C1"_qs, u"0001"_qs, u"请示报告"_qs, u"原件"_qs);
  item(u"A1"_qs, u"C2"_qs, u"0002"_qs, u"领导批示"_qs, u"复印件"_qs);
  item(u"A2"_qs, u"C3"_qs, u"0001"_qs, u"总结正文"_qs, u"定稿"_qs);
  item(u"A3"_qs, u"C4"_qs, u"0001"_qs, u"总装图"_qs, u"蓝图"_qs);
  loan(u"A1"_qs, u"202400000001"_qs, u"张三"_qs, u"2024-01-02"_qs, u"2024-02-01"_qs, u"加急"_qs);
  loan(u"A2"_qs, u"202400000002"_qs, u"李四"_qs, u"2024-03-04"_qs, u"2024-04-05"_qs, u"复核"_qs);
  loan(u"A3"_qs, u"202400000003"_qs, u"王五"_qs, u"2024-05-06"_qs, u"2024-06-07"_qs, u"外借"_qs);
  return true;
}

// The browser's item list and loan list, opened as the main window opens them.
inline void registerLinkedWindows() {
  zr::fw::RegisterLinkedWindow(u"SelectArchivesDetailForm"_qs,
                               &zr::records::TSelectArchivesDetailForm::OpenLinked);
  zr::fw::RegisterLinkedWindow(u"SelectArchivesLendForm"_qs, [](const zr::fw::TLinkedWindowArgs &a) {
    zr::query::TSelectArchivesLendForm f(a.owner);
    f.VolumeQuery = a.query;
    f.ArchiveIdCaption = a.idCaption;
    f.ArchiveNameCaption = a.nameCaption;
    f.TopCategoryId = a.topCategoryId;
    if (a.linkedPrintFields)
      f.VolumeLinkedPrintFields = *a.linkedPrintFields;
    zr::ui::execModal(f);
  });
}
inline void unregisterLinkedWindows() {
  zr::fw::RegisterLinkedWindow(u"SelectArchivesDetailForm"_qs, {});
  zr::fw::RegisterLinkedWindow(u"SelectArchivesLendForm"_qs, {});
}

} // namespace zr::test::delivered
