/*
 * Creates and registers the program's data directory and brings an existing database's schema up
 * to date. ensureDefaultDataDirectory acts only when no directory is registered under the alias.
 * It re-registers a database already at the default place, or else calls install. install builds
 * the schema and delivered rows in a staging directory beside the target, copies seed files into
 * it, renames it onto the target and then defines the alias. An error before the rename removes
 * the staging directory and leaves the target as it was. upgradeSchema adds the tables and columns
 * that archiveSchema lists but the open database lacks.
 */
#include "db/installer.h"

#include "db/schema.h"
#include "db/sqltext.h"
#include "platform/os/settingsstore.h"
#include "platform/os/sharedfiles.h"
#include "platform/sql/database.h"
#include "platform/sql/pgbackend.h"
#include "platform/sql/schemachange.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QUuid>

namespace zr::db {

QList<std::pair<int, QString>> deliveredGroups() {
  return {{1, QStringLiteral("档案管理")}, {2, QStringLiteral("系统管理")}};
}

// First-run setup grants programs 1 to 7 of group 1 and 1 to 2 of group 2; program 3 of group 1
// is the item query, renamed with the item title.
QList<ProgramRow> deliveredPrograms() {
  // y and n keep each row's right flags short enough to read across the line.
  const bool y = true, n = false;
  return {
      {1, 1, QStringLiteral("档案类别资料录入编辑"), y, y, y, n, n},
      {1, 2, QStringLiteral("档案资料录入编辑管理"), y, y, y, y, y},
      {1, 3, QStringLiteral("档案明细资料查询管理"), y, y, y, n, y},
      {1, 4, QStringLiteral("档案借阅记录查询管理"), y, y, y, n, n},
      {1, 5, QStringLiteral("档案借阅管理"), y, y, y, n, n},
      {1, 6, QStringLiteral("EXCEL资料导入管理"), y, y, y, y, n},
      {1, 7, QStringLiteral("单位名称录入编辑"), y, y, n, n, n},
      {2, 1, QStringLiteral("数据备份管理"), n, y, n, n, n},
      {2, 2, QStringLiteral("过时数据删除"), y, y, n, n, n},
  };
}

// First-run setup makes the report templates of exactly these.
QList<std::pair<QString, QString>> deliveredCategories() {
  return {{QStringLiteral("201"), QStringLiteral("文书档案")},
          {QStringLiteral("202"), QStringLiteral("科技档案")},
          {QStringLiteral("203"), QStringLiteral("会计档案")},
          {QStringLiteral("204"), QStringLiteral("声像档案")}};
}

QString defaultSeedDirectory() {
  return zr::os::sharedPath(QStringLiteral("templates"));
}

QString defaultDataDirectory() {
  // The environment variable overrides the default place. A relative value is made absolute
  // against the current working directory.
  const QString moved = qEnvironmentVariable("ZR_DATA_DIR");
  if (!moved.isEmpty())
    return QDir(moved).absolutePath();
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/zrarchive/data");
}

InstallResult ensureDefaultDataDirectory(zr::os::SettingsStore &store,
                                         const std::function<void(zr::sql::Database &)> &seedRows) {
  const QString alias = QString::fromUtf16(zr::sql::kAliasName);
  InstallResult r;
  // A directory already registered under the alias ends the work as a success, without looking at
  // that directory.
  if (!zr::sql::alias::directory(alias, store).isEmpty()) {
    r.ok = true;
    return r;
  }
  const QString dir = defaultDataDirectory();
  // A data directory already at the default place (its settings file was lost) is named again,
  // never replaced; anything else there is left alone and install() says why.
  if (QFileInfo::exists(dir + u'/' + QString::fromUtf16(zr::sql::kDatabaseFile)) ||
      !zr::sql::serverConninfo(dir).isEmpty()) {
    if (!zr::sql::alias::define(alias, dir, store)) {
      r.message = u"注册表打开错误: " % store.location();
      return r;
    }
    r.ok = true;
    return r;
  }
  // Only the parent is made here. install itself creates the target by renaming its staging
  // directory onto it.
  QDir().mkpath(QFileInfo(dir).absolutePath());
  return install(dir, store, {}, seedRows);
}

bool upgradeSchema(zr::sql::Database &db) {
  QList<zr::sql::TableDef> tables;
  QList<std::pair<QString, zr::sql::ColumnDef>> columns;
  // Only missing tables and missing columns of existing tables are collected; nothing is dropped
  // or altered. A missing table comes with all its columns, so it adds nothing to columns.
  for (const zr::sql::TableDef &t : archiveSchema()) {
    const zr::sql::TableDef *present = db.catalog().table(t.name);
    if (!present) {
      tables << t;
      continue;
    }
    for (const zr::sql::ColumnDef &c : t.columns)
      if (!present->column(c.name))
        columns.append({t.name, c});
  }
  // False tells the caller that the database already matched and nothing changed.
  if (tables.isEmpty() && columns.isEmpty())
    return false;
  {
    // New tables are created in one transaction. Columns are added afterwards through addColumns,
    // outside that transaction.
    zr::sql::Transaction tx(db);
    for (const zr::sql::TableDef &t : tables)
      db.createTable(t);
    tx.commit();
  }
  zr::sql::addColumns(db, columns);
  return true;
}

InstallResult install(const QString &directory, zr::os::SettingsStore &store, const QString &seedDir,
                      const std::function<void(zr::sql::Database &)> &seedRows, const QString &server) {
  InstallResult r;
  const QString target = QDir(directory).absolutePath();
  const QFileInfo fi(target);
  // An existing empty directory is accepted; it is removed just before the rename. A file, or a
  // directory holding any entry (hidden ones included), stops the install.
  if (fi.exists() &&
      (!fi.isDir() || !QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))) {
    r.message = u"数据目录已经存在,不能覆盖: " % target;
    return r;
  }
  if (!QDir().mkpath(fi.absolutePath())) {
    r.message = u"不能建立数据目录: " % target;
    return r;
  }
  // The staging name is the target path plus ".install-" and the first 8 hex digits of a fresh
  // UUID. Id128 gives the digits without braces or dashes.
  const QString staging = target + u".install-" % QUuid::createUuid().toString(QUuid::Id128).left(8);
  if (!QDir().mkpath(staging)) {
    r.message = u"不能建立数据目录: " % staging;
    return r;
  }
  try {
    // The server file is written before the database is opened in the staging directory.
    if (!server.isEmpty() && !zr::sql::writeServerFile(staging, server))
      throw std::runtime_error("cannot write the server file");
    zr::sql::Database db;
    db.open(staging, true);
    // A server database is shared: one that already holds tables belongs to another directory.
    if (!server.isEmpty() && !db.tables().isEmpty()) {
      db.close();
      QDir(staging).removeRecursively();
      r.message = u"服务器上的数据库已经有数据,不能覆盖: " % server;
      return r;
    }
    {
      // The schema, the delivered rows and seedRows share one transaction. A throw before commit
      // reaches the catch, which deletes the whole staging directory.
      zr::sql::Transaction tx(db);
      for (const auto &t : archiveSchema())
        db.createTable(t);
      for (const auto &[id, name] : deliveredGroups())
        db.exec(u"INSERT INTO SYS_COMPOSE_TABLE(COMPOSE_ID,COMPOSE_NAME) VALUES(" % QString::number(id) %
                u',' % quote(name) % u')');
      auto yn = [](bool b) { return quote(b ? u"是" : u"否"); };
      for (const ProgramRow &p : deliveredPrograms())
        db.exec(u"INSERT INTO SYS_PROGRAM_TABLE(COMPOSE_ID,PROGRAM_ID,PROGRAM_NAME,ADD_RIGHT,BROWSE_RIGHT,"
                u"PRINT_RIGHT,VERIFY_RIGHT,CURRENCY_RIGHT) VALUES(" %
                QString::number(p.composeId) % u',' % QString::number(p.programId) % u',' % quote(p.name) %
                u',' % yn(p.add) % u',' % yn(p.browse) % u',' % yn(p.print) % u',' % yn(p.verify) % u',' %
                yn(p.currency) % u')');
      // Categories are numbered from 1 in their listed order, and each one gets the same PRIOR_ID.
      int order = 0;
      for (const auto &[id, name] : deliveredCategories())
        db.exec(u"INSERT INTO ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID,PRIOR_ID) "
                u"VALUES(" %
                quote(id) % u',' % quote(name) % u',' % QString::number(++order) % u",'G001')");
      if (seedRows)
        seedRows(db);
      tx.commit();
    }
    // The database is checkpointed and closed before files are copied in and the directory is
    // renamed.
    db.checkpoint();
    db.close();
  } catch (const std::exception &e) {
    QDir(staging).removeRecursively();
    r.message = u"数据库建立过程发生错误: " % QString::fromUtf8(e.what());
    return r;
  }
  // Seed template files: copied when present; an installation without them still works.
  const QString seeds = seedDir.isEmpty() ? defaultSeedDirectory() : seedDir;
  if (!seeds.isEmpty())
    for (const QFileInfo &f : QDir(seeds).entryInfoList(QDir::Files))
      if (f.fileName() != u"README.md")
        QFile::copy(f.absoluteFilePath(), staging + u'/' + f.fileName());
  if (fi.exists())
    QDir().rmdir(target); // the empty directory the user named
  if (!QDir().rename(staging, target)) {
    QDir(staging).removeRecursively();
    r.message = u"不能建立数据目录: " % target;
    return r;
  }
  // If this fails, the built directory stays at the target but r.ok remains false.
  if (!zr::sql::alias::define(QString::fromUtf16(zr::sql::kAliasName), target, store)) {
    r.message = u"注册表打开错误: " % store.location();
    return r;
  }
  r.ok = true;
  return r;
}

} // namespace zr::db
