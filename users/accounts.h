#pragma once
// Passwords and logons, without windows: the one place where a password is hashed and checked.
// Logon, the password change window, the user window, first-run setup and the administration
// tool all come here; no password ever goes into a statement's text or is compared in SQL.
#include "platform/sql/database.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

namespace zr::users {

// Letters and digits that cannot be mistaken for one another (no 0/O/o, 1/l/I/i).
inline constexpr char16_t kPasswordAlphabet[] = u"ABCDEFGHJKLMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789";
inline constexpr int kRandomPasswordLength = 8;
inline constexpr int kDefaultMinimumPasswordLength = 6;
// The SYS_ID_TABLE setting that holds the shortest password allowed ("0": no rule).
inline constexpr char16_t kMinimumLengthSetting[] = u"口令最短长度";

// Failures counted for one user within this window make every further try wait.
inline constexpr int kFailuresBeforeWait = 5;
inline constexpr int kFailureWindowMinutes = 15;
inline constexpr int kLongestWaitSeconds = 30;

// The words SYS_LOGON_TABLE records.
inline constexpr char16_t kLogonSucceeded[] = u"成功";
inline constexpr char16_t kLogonFailed[] = u"失败";
inline constexpr char16_t kFailuresCleared[] = u"解除"; // an administrator let the user in again

// An Argon2id string (parameters, salt and hash) for the password. Throws std::runtime_error
// when the machine cannot give the memory the hash needs.
QString hashPassword(const QString &password);
// Whether the password is the one the stored string was made from; an empty or malformed string
// matches nothing.
bool passwordMatches(const QString &hash, const QString &password);
// A fresh password of characters of kPasswordAlphabet, drawn evenly.
QString randomPassword(int length = kRandomPasswordLength);

// Brings a database's accounts up to date when it is opened or restored: missing tables and
// columns are added, and every password still stored readable is replaced by its hash in one
// transaction; then the file and its log are written afresh so that no readable password stays
// in freed space. Returns how many passwords were converted. A database without a user table is
// left alone. Errors pass on; the database is then as it was.
int prepareAccounts(zr::sql::Database &db);

// The shortest password allowed (0: any length).
int minimumPasswordLength(zr::sql::Database &db);
// Stores the setting; false when the database refused.
bool setMinimumPasswordLength(zr::sql::Database &db, int length);
// Why the password may not be used, or empty.
QString passwordRefusal(zr::sql::Database &db, const QString &password);

// Stores the hash of the password for the user; mustChange: the next logon asks for a new one
// (an administrator set it). Nothing readable stays in USE_PASSWORD. False when no such user.
bool storePassword(zr::sql::Database &db, const QString &userId, const QString &password, bool mustChange);
// Whether the password is the user's current one (a stopped user's too).
bool checkPassword(zr::sql::Database &db, const QString &userId, const QString &password);

// What a logon try found. The caller tells the user nothing more than "refused": whether the
// text named a user is never said.
struct LogonOutcome {
  bool ok = false;
  QString id, name;
  bool system = false;
  bool mustChange = false; // the password was set by an administrator
};

// The seconds a try for the text typed as user waits before it is answered: 0 until
// kFailuresBeforeWait failures within kFailureWindowMinutes (since the last success or
// clearing), then 1, 2, 4 ... at most kLongestWaitSeconds. Texts naming no user count alike.
int logonDelaySeconds(zr::sql::Database &db, const QString &typedUser, const QDateTime &now);
// Checks the password of the active user whose number or name is the text, and records the try
// (the user number, or the text when it names no user; the time; the workstation).
LogonOutcome tryLogon(zr::sql::Database &db, const QString &typedUser, const QString &password,
                      const QString &workstation, const QDateTime &now);

// Sets the user to "有效" and clears the failures that made its tries wait. False when no such
// user.
bool enableUser(zr::sql::Database &db, const QString &userId, const QDateTime &now);

struct UserLine {
  QString id, name;
  bool system = false;
  QString state;
  QString lastLogon; // "YYYY-MM-DD hh:mm:ss", empty when never
};
// Every user by number, with the last successful logon.
QList<UserLine> listUsers(zr::sql::Database &db);

// The statement that lists the recorded logons, newest first.
QString logonRecordsSql();

} // namespace zr::users
