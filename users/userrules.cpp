/*
 * Holds the rules behind the user window: clashes between numbers and names, which users may be
 * stopped or deleted, removal of rows left by deleted users, and the rights of one user on one
 * program. Statements are built as text with quote() around each given value and run through
 * QueryCursor for lookups and exec for changes. UserRights loads a user's rights on a program into
 * m_offered and m_held, and each change goes through set, which writes to the database before
 * updating m_held.
 */
#include "users/userrules.h"

#include "db/queries.h"
#include "db/rights.h"
#include "db/sqltext.h"

#include <QtCore/QStringBuilder>
#include <stdexcept>

namespace zr::users {

using zr::db::quote;

namespace {
const QString kYes = QStringLiteral("是");
const QString kActive = QStringLiteral("有效");

// True when the statement returns at least one row.
bool exists(zr::sql::Database &db, const QString &sql) {
  return !zr::db::QueryCursor(db, sql).eof();
}

// The column of each rights index, 0 to 6; slot keeps indices within that range.
const char16_t *const kRightColumns[7] = {u"ADD_RIGHT",   u"EDIT_RIGHT",   u"DELETE_RIGHT",  u"BROWSE_RIGHT",
                                          u"PRINT_RIGHT", u"VERIFY_RIGHT", u"CURRENCY_RIGHT"};
} // namespace

QString userClash(zr::sql::Database &db, const QString &id, const QString &name) {
  const QString userId = id.trimmed(), userName = name.trimmed();
  // The user's own row is left out by USE_ID <> its number, so a user whose name equals its own
  // number passes.
  if (!userName.isEmpty() && exists(db, u"SELECT USE_ID FROM SYS_USER_TABLE WHERE USE_ID = " %
                                            quote(userName) % u" AND USE_ID <> " % quote(userId)))
    return QStringLiteral("用户名称与其他用户的编号相同");
  if (!userId.isEmpty() && exists(db, u"SELECT USE_ID FROM SYS_USER_TABLE WHERE USE_NAME = " % quote(userId) %
                                          u" AND USE_ID <> " % quote(userId)))
    return QStringLiteral("用户编号与其他用户的名称相同");
  return {};
}

QString userChangeRefusal(zr::sql::Database &db, const QString &id, const QString &systemUser,
                          const QString &state) {
  const QString stopped = QStringLiteral("该用户是系统管理员,不能被停用");
  // Only an active system user passes at once; a system user set to stopped is refused.
  const bool staysActiveSystem = systemUser.trimmed() == kYes && state.trimmed() == kActive;
  if (systemUser.trimmed() == kYes && !staysActiveSystem)
    return stopped;
  if (staysActiveSystem)
    return {};
  // an active system user made an ordinary one: only while another active one remains
  const QString active = u" SYS_USER = '是' AND STOP_RIGHT = " % quote(kActive);
  // A row not yet stored, or stored as ordinary or stopped, passes; only the last stored active
  // system user is held back.
  if (exists(db,
             u"SELECT USE_ID FROM SYS_USER_TABLE WHERE USE_ID = " % quote(id.trimmed()) % u" AND" % active) &&
      !exists(db,
              u"SELECT USE_ID FROM SYS_USER_TABLE WHERE USE_ID <> " % quote(id.trimmed()) % u" AND" % active))
    return stopped;
  return {};
}

QString deleteUser(zr::sql::Database &db, const QString &id) {
  const QString who = u" WHERE USE_ID = " % quote(id);
  zr::sql::Transaction tx(db);
  // The refusal returns before anything is deleted or committed.
  if (exists(db, u"SELECT USE_ID FROM SYS_USER_TABLE" % who % u" AND SYS_USER = '是'"))
    return QStringLiteral("该用户是系统管理员，不能被删除");
  // Rights and region rights go first, then the user row, all in one transaction; an unknown
  // number deletes nothing and returns empty text.
  db.exec(u"DELETE FROM SYS_RIGHT_TABLE" % who);
  db.exec(u"DELETE FROM SYS_USER_REGION_RIGHT_TABLE" % who);
  db.exec(u"DELETE FROM SYS_USER_TABLE" % who);
  tx.commit();
  return {};
}

// Each table whose rows belong to a user by USE_ID.
const QStringList &perUserTables() {
  static const QStringList tables = {
      QStringLiteral("SYS_RIGHT_TABLE"),
      QStringLiteral("SYS_SELECT_ARCHIVE_PICTURE_TABLE"),
      QStringLiteral("SYS_ARCHIVE_DBGRID_TABLE"),
      QStringLiteral("SYS_SELECT_ARCHIVE_FILE_TABLE"),
      QStringLiteral("SYS_ARCHIVE_DETAIL_TABLE"),
      QStringLiteral("SYS_ARCHIVE_LEND_TABLE"),
      QStringLiteral("SYS_QUERY_ARCHIVE_LEND_TABLE"),
      QStringLiteral("SYS_QUERY_ARCHIVE_DETAIL_TABLE"),
      QStringLiteral("SYS_SELECT_ARCHIVE_MASTER_FILE_TABLE"),
      QStringLiteral("SYS_SELECT_ARCHIVE_DETAIL_FILE_TABLE"),
      QStringLiteral("SYS_USER_REGION_RIGHT_TABLE"),
  };
  return tables;
}

void removeRowsOfDeletedUsers(zr::sql::Database &db) {
  zr::sql::Transaction tx(db);
  for (const QString &table : perUserTables())
    db.exec(u"DELETE FROM " % table % u" WHERE NOT (USE_ID IN(SELECT USE_ID FROM SYS_USER_TABLE))");
  tx.commit();
}

int UserRights::slot(int index) {
  // Any index outside 0 to 6 throws std::out_of_range before anything is read or written.
  if (index < 0 || index > 6)
    throw std::out_of_range("rights index");
  return index;
}

void UserRights::clear() {
  m_loaded = false;
  m_userId.clear();
  m_group = m_program = 0;
  m_offered.fill(false);
  m_held.fill(false);
}

QString UserRights::load(const QString &userId, const QString &groupId, const QString &programId) {
  // Cleared first, so each early return leaves nothing loaded.
  clear();
  if (userId.trimmed().isEmpty())
    return QStringLiteral("用户编号为空");
  // A group or program text for which zr::db::number yields nothing ends the load with a message.
  const auto group = zr::db::number(groupId), program = zr::db::number(programId);
  if (!group)
    return QStringLiteral("程序组编号为空");
  if (!program)
    return QStringLiteral("程序编号为空");
  const int g = group->toInt(), p = program->toInt();
  zr::db::QueryCursor offers(m_db, u"SELECT * FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = " %
                                       QString::number(g) % u" AND PROGRAM_ID = " % QString::number(p));
  std::array<bool, 7> offered{}, held{};
  for (int index : kBoxes) {
    const QString column = QString::fromUtf16(kRightColumns[index]);
    // A missing program row, or a column other than 是, offers nothing; a right not offered is
    // never held, whatever readRight returns.
    offered[index] = !offers.eof() && offers.value(column).toString() == kYes;
    held[index] = offered[index] && zr::db::readRight(m_db, userId, g, p, column) == kYes;
  }
  // The members change only after every read has returned, so a throw leaves the cleared state.
  m_userId = userId;
  m_group = g;
  m_program = p;
  m_offered = offered;
  m_held = held;
  m_loaded = true;
  return {};
}

void UserRights::write(int index, bool value) {
  zr::db::writeRight(m_db, m_userId, m_group, m_program, QString::fromUtf16(kRightColumns[slot(index)]),
                     value ? kYes : QStringLiteral("否"));
  // m_held changes only after the write returns, so a failed write leaves it as it was.
  m_held[index] = value;
}

void UserRights::set(int index, bool checked) {
  if (!m_loaded)
    return;
  switch (slot(index)) {
  case kBrowse:
    // browsing stays while any right that needs it is held
    write(kBrowse, checked || m_held[kEdit] || m_held[kPrint] || m_held[kVerify]);
    break;
  case kEdit:
  case kPrint:
  case kVerify:
    write(index, checked);
    // Granting edit, print or verify also grants browse when missing; revoking them leaves browse
    // as it is.
    if (checked && !m_held[kBrowse])
      write(kBrowse, true);
    break;
  default: write(index, checked);
  }
}

void UserRights::selectAll() {
  for (int index : kBoxes)
    set(index, m_offered[index]);
}

void UserRights::invert() {
  for (int index : kBoxes)
    if (m_offered[index])
      set(index, !m_held[index]);
}

} // namespace zr::users
