#pragma once
// The rules of users and their rights, without windows: what the user window applies and what
// the administration tool and the tests call directly.
#include "platform/sql/database.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <array>

namespace zr::users {

// A user number or name that another user answers to at logon (logon matches either): the
// refusal, or empty when the pair is free. Both texts are compared as they will be stored.
QString userClash(zr::sql::Database &db, const QString &id, const QString &name);

// A save of the user id with these values of SYS_USER and STOP_RIGHT: the refusal when it would
// stop a system user (any state but "有效" keeps him from logging on) or would leave no active
// system user to manage the others; empty when the save may go ahead.
QString userChangeRefusal(zr::sql::Database &db, const QString &id, const QString &systemUser,
                          const QString &state);

// Deletes the user with its rights and category rights in one transaction. Returns the refusal
// for a system user, empty when deleted. Errors pass on and leave everything as it was.
QString deleteUser(zr::sql::Database &db, const QString &id);

// The tables holding rows per user that outlive their user until the user window closes.
const QStringList &perUserTables();
// Removes the rows of users that no longer exist from every per-user table, in one transaction.
void removeRowsOfDeletedUsers(zr::sql::Database &db);

// The rights one user holds on one program as the rights page shows them: the five boxes, in
// the order "全选" walks them (编辑, 打印, 审核, 浏览, 资料), each with the rights column index the
// framework gives it. Every write goes to the user the rights were loaded for.
class UserRights {
public:
  static constexpr std::array<int, 5> kBoxes = {0, 4, 5, 3, 6};
  static constexpr int kEdit = 0, kBrowse = 3, kPrint = 4, kVerify = 5, kCurrency = 6;

  explicit UserRights(zr::sql::Database &db) : m_db(db) {}

  // Reads what the program offers and what the user holds. Returns the warning for a blank
  // part ("用户编号为空", "程序组编号为空", "程序编号为空"), empty when loaded. Errors pass on.
  QString load(const QString &userId, const QString &groupId, const QString &programId);
  void clear();
  bool isLoaded() const { return m_loaded; }
  QString userId() const { return m_userId; }
  int groupId() const { return m_group; }
  int programId() const { return m_program; }

  bool offered(int index) const { return m_offered[slot(index)]; }
  bool held(int index) const { return m_held[slot(index)]; }

  // A box left checked or not by the user: writes its column; " 编辑", " 打印" and " 审核"
  // bring " 浏览" with them, and " 浏览" stays held while any of them is. Nothing happens before
  // a load. Errors pass on; the boxes then show what was stored up to the failure.
  void set(int index, bool checked);
  // "全选": every box held exactly where the program offers it, each written.
  void selectAll();
  // "反选": every offered box turned over, in order.
  void invert();

private:
  static int slot(int index);
  void write(int index, bool value);
  zr::sql::Database &m_db;
  QString m_userId;
  int m_group = 0, m_program = 0;
  bool m_loaded = false;
  std::array<bool, 7> m_offered{}, m_held{};
};

} // namespace zr::users
