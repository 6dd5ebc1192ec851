/*
 * Hashes and checks passwords with libsodium, and keeps the logon ledger in SYS_LOGON_TABLE, which
 * both records each try and decides how long the next one waits. Every time written to the ledger
 * uses kTimeFormat, whose fixed-width, zero-padded fields make text order equal time order.
 * logonDelaySeconds, listUsers and logonRecordsSql compare and sort those times as plain strings
 * and depend on that. Failed tries are filed under recordKey's user number, so a user's failures
 * count together whether the number or the name was typed. tryLogon reads only USE_PASSWORD_HASH,
 * so a password still held only in USE_PASSWORD cannot log on until prepareAccounts has converted
 * it.
 */
#include "users/accounts.h"

#include "db/idsettings.h"
#include "db/installer.h"
#include "db/sessions.h"
#include "platform/os/gbk.h"
#include "platform/sql/schemachange.h"

#include <QtCore/QStringBuilder>
#include <algorithm>
#include <sodium.h>
#include <stdexcept>

namespace zr::users {

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// The static runs sodium_init once per process. It returns 0 when it initialises and 1 when that
// was already done, so only a negative result is a failure; after one, every later call throws
// rather than hash with an uninitialised library.
void initSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready)
    throw std::runtime_error("libsodium cannot be initialised");
}

// What a text column of that width can hold of the text: the start that GBK encodes and fits.
QString clipped(const QString &text, int bytes) {
  // The text is cut at its first character GBK cannot encode, then to as many UTF-16 units as fit
  // the byte width. With width 20, a name of twelve Chinese characters (two GBK bytes each) keeps
  // ten.
  QString t = text;
  if (const int bad = zr::gbk::firstUnencodable(t); bad >= 0)
    t.truncate(bad);
  t.truncate(zr::gbk::unitsFitting(t, bytes));
  return t;
}

// A hash of no password anyone types: a try for a user that does not exist costs the same
// verification as one for a user that does.
const QString &stranger() {
  // Built once, on first use, from 16 random bytes written as 32 hex characters. The static means
  // only the first unknown-user try pays for making it.
  static const QString hash = [] {
    initSodium();
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    return hashPassword(QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), 16).toHex()));
  }();
  return hash;
}

// The user number logons are counted under: the user the text names (by number or by name,
// whatever its state), else the text itself as far as the column holds it.
QString recordKey(zr::sql::Database &db, const QString &typed) {
  // Unlike tryLogon this ignores STOP_RIGHT, so failures against a stopped user still count under
  // its number. When one user's number equals another's name, ORDER BY USE_ID makes the lowest
  // number win. Text naming nobody comes back clipped to 20 bytes, and is empty for empty input or
  // text starting with a character GBK cannot encode.
  zr::sql::Query q(db, QStringLiteral("SELECT USE_ID FROM SYS_USER_TABLE WHERE USE_ID = :T OR USE_NAME = :T "
                                      "ORDER BY USE_ID"));
  q.bind(QStringLiteral("T"), typed);
  if (q.next())
    return q.value(0).toString();
  return clipped(typed, 20);
}

void record(zr::sql::Database &db, const QString &key, const char16_t *result, const QString &workstation,
            const QDateTime &now) {
  zr::sql::Query q(db,
                   QStringLiteral("INSERT INTO SYS_LOGON_TABLE(USE_ID,LOGON_TIME,WORKSTATION,LOGON_RESULT) "
                                  "VALUES(:U,:T,:W,:R)"));
  q.bind(QStringLiteral("U"), key);
  q.bind(QStringLiteral("T"), now.toString(kTimeFormat));
  q.bind(QStringLiteral("W"), clipped(workstation, 60));
  q.bind(QStringLiteral("R"), QString::fromUtf16(result));
  q.exec();
}

// Empty both for an unknown user and for a NULL hash, and passwordMatches refuses an empty hash.
QString storedHash(zr::sql::Database &db, const QString &userId) {
  zr::sql::Query q(db, QStringLiteral("SELECT USE_PASSWORD_HASH FROM SYS_USER_TABLE WHERE USE_ID = :ID"));
  q.bind(QStringLiteral("ID"), userId);
  return q.next() ? q.value(0).toString() : QString();
}

} // namespace

QString hashPassword(const QString &password) {
  initSodium();
  const QByteArray utf8 = password.toUtf8();
  // crypto_pwhash_str writes a NUL-terminated ASCII string here, which fromLatin1 reads up to the
  // NUL. The interactive limits set the work per hash, which every logon and every conversion in
  // prepareAccounts pays.
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("not enough memory to hash the password");
  return QString::fromLatin1(out);
}

bool passwordMatches(const QString &hash, const QString &password) {
  initSodium();
  const QByteArray h = hash.toLatin1();
  // Verification needs a NUL-terminated string that fits crypto_pwhash_STRBYTES, so empty and
  // over-long strings are refused before libsodium sees them. Characters outside Latin-1 become
  // '?' in toLatin1 and then fail verification.
  if (h.isEmpty() || h.size() >= crypto_pwhash_STRBYTES)
    return false;
  const QByteArray utf8 = password.toUtf8();
  return crypto_pwhash_str_verify(h.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

QString randomPassword(int length) {
  initSodium();
  const QString alphabet = QString::fromUtf16(kPasswordAlphabet);
  QString out;
  for (int i = 0; i < length; ++i)
    out += alphabet[int(randombytes_uniform(quint32(alphabet.size())))];
  return out;
}

int prepareAccounts(zr::sql::Database &db) {
  // a file without users is no data directory of ours: left as it is
  if (!db.catalog().table(u"SYS_USER_TABLE"))
    return 0;
  // The schema is brought up to date first so that the columns the select and update below name
  // exist.
  zr::db::upgradeSchema(db);
  QList<std::pair<QString, QString>> plain;
  {
    // Every readable password is collected, and this query ends with its scope, before the
    // transaction starts. The update loop thus never runs while the select is still stepping over
    // the same table.
    zr::sql::Query q(db,
                     QStringLiteral("SELECT USE_ID, USE_PASSWORD FROM SYS_USER_TABLE WHERE USE_PASSWORD IS "
                                    "NOT NULL"));
    while (q.next())
      plain.append({q.value(0).toString(), q.value(1).toString()});
  }
  // With nothing to convert there is no secure-delete switch and no file rewrite, so opening a
  // database that is already converted stays cheap.
  if (plain.isEmpty())
    return 0;
  // What the update overwrites is zeroed in its page, and the rewrite below leaves no free
  // page and no log holding the old rows.
  zr::sql::setSecureDelete(db, true);
  // Secure delete is switched off again on both the failure path and the success path. On failure
  // the transaction is left uncommitted and the error is passed on.
  try {
    zr::sql::Transaction tx(db);
    zr::sql::Query q(db,
                     QStringLiteral("UPDATE SYS_USER_TABLE SET USE_PASSWORD_HASH = :H, USE_PASSWORD = NULL "
                                    "WHERE USE_ID = :ID"));
    for (const auto &[id, password] : plain) {
      // One prepared statement serves every user: reset clears the previous run before the new
      // values are bound.
      q.reset();
      q.bind(QStringLiteral("H"), hashPassword(password));
      q.bind(QStringLiteral("ID"), id);
      q.exec();
    }
    tx.commit();
  } catch (...) {
    zr::sql::setSecureDelete(db, false);
    throw;
  }
  zr::sql::setSecureDelete(db, false);
  // The rewrite runs only after the commit, so the file it writes already holds the hashes.
  zr::sql::rewriteFile(db);
  return int(plain.size());
}

int minimumPasswordLength(zr::sql::Database &db) {
  bool ok = false;
  // An empty, non-numeric or negative setting falls back to kDefaultMinimumPasswordLength. A
  // stored "0" is kept and allows any length.
  const int n = zr::db::ReadIdSetting(db, QString::fromUtf16(kMinimumLengthSetting)).trimmed().toInt(&ok);
  return ok && n >= 0 ? n : kDefaultMinimumPasswordLength;
}

bool setMinimumPasswordLength(zr::sql::Database &db, int length) {
  return zr::db::WriteIdSetting(db, QString::fromUtf16(kMinimumLengthSetting),
                                QString::number(std::max(0, length)));
}

QString passwordRefusal(zr::sql::Database &db, const QString &password) {
  const int least = minimumPasswordLength(db);
  if (password.size() < least)
    return u"口令长度不能少于" % QString::number(least) % u"个字符";
  return {};
}

bool storePassword(zr::sql::Database &db, const QString &userId, const QString &password, bool mustChange) {
  // Hashing comes before the update, so a hash that throws for want of memory leaves the row
  // untouched.
  const QString hash = hashPassword(password);
  zr::sql::Query q(db,
                   QStringLiteral("UPDATE SYS_USER_TABLE SET USE_PASSWORD_HASH = :H, USE_PASSWORD = NULL, "
                                  "PASSWORD_CHANGE = :C WHERE USE_ID = :ID"));
  q.bind(QStringLiteral("H"), hash);
  // With mustChange false the mark is cleared, so a user who picks their own password is no longer
  // prompted.
  q.bind(QStringLiteral("C"), mustChange ? QStringLiteral("是") : QString());
  q.bind(QStringLiteral("ID"), userId);
  return q.exec() > 0;
}

bool checkPassword(zr::sql::Database &db, const QString &userId, const QString &password) {
  // Unlike tryLogon this reads the row whatever its STOP_RIGHT. An unknown user gives an empty
  // hash and so false.
  return passwordMatches(storedHash(db, userId), password);
}

int logonDelaySeconds(zr::sql::Database &db, const QString &typedUser, const QDateTime &now) {
  const QString key = recordKey(db, typedUser);
  if (key.isEmpty())
    return 0;
  // Counting starts at the later of two times, compared as text: fifteen minutes before now, or
  // the last entry that is not a failure (a success or a clearing).
  QString since = now.addSecs(-60 * kFailureWindowMinutes).toString(kTimeFormat);
  {
    zr::sql::Query good(db,
                        QStringLiteral("SELECT MAX(LOGON_TIME) FROM SYS_LOGON_TABLE WHERE USE_ID = :K AND "
                                       "LOGON_RESULT <> :F"));
    good.bind(QStringLiteral("K"), key);
    good.bind(QStringLiteral("F"), QString::fromUtf16(kLogonFailed));
    if (good.next() && !good.isNull(0))
      since = std::max(since, good.value(0).toString());
  }
  zr::sql::Query q(db,
                   QStringLiteral("SELECT COUNT(*) FROM SYS_LOGON_TABLE WHERE USE_ID = :K AND LOGON_RESULT "
                                  "= :F AND LOGON_TIME >= :S"));
  q.bind(QStringLiteral("K"), key);
  q.bind(QStringLiteral("F"), QString::fromUtf16(kLogonFailed));
  q.bind(QStringLiteral("S"), since);
  const qint64 failures = q.next() ? q.value(0).toLongLong() : 0;
  if (failures < kFailuresBeforeWait)
    return 0;
  // For example, 7 failures give 2 doublings and a 4-second wait, and 5 failures give 1 second.
  // From 10 failures on the shift stays at 5, and the resulting 32 is capped to 30.
  const qint64 doublings = std::min<qint64>(failures - kFailuresBeforeWait, 5);
  return int(std::min<qint64>(qint64(1) << doublings, kLongestWaitSeconds));
}

LogonOutcome tryLogon(zr::sql::Database &db, const QString &typedUser, const QString &password,
                      const QString &workstation, const QDateTime &now) {
  LogonOutcome out;
  bool checked = false;
  {
    // Several active rows can match, for example when one user's number equals another's name.
    // They are tried in number order until one accepts the password, and rows without a hash are
    // skipped.
    zr::sql::Query q(db,
                     QStringLiteral("SELECT USE_ID,USE_NAME,SYS_USER,USE_PASSWORD_HASH,PASSWORD_CHANGE FROM "
                                    "SYS_USER_TABLE WHERE (USE_ID = :T OR USE_NAME = :T) AND STOP_RIGHT = "
                                    "'有效' ORDER BY USE_ID"));
    q.bind(QStringLiteral("T"), typedUser);
    while (!out.ok && q.next()) {
      const QString hash = q.value(3).toString();
      if (hash.isEmpty())
        continue;
      checked = true;
      if (passwordMatches(hash, password)) {
        out.ok = true;
        out.id = q.value(0).toString();
        out.name = q.value(1).toString();
        out.system = q.value(2).toString() == u"是";
        out.mustChange = q.value(4).toString() == u"是";
      }
    }
  }
  // When no row had a hash to check, one verification against stranger() is spent anyway. A name
  // that is unknown or stopped therefore takes as long to refuse as a wrong password.
  if (!checked)
    passwordMatches(stranger(), password);
  // A success is filed under the matched number. A failure goes under recordKey, which also finds
  // stopped users, so a refused try on a stopped account counts against it.
  record(db, out.ok ? out.id : recordKey(db, typedUser), out.ok ? kLogonSucceeded : kLogonFailed, workstation,
         now);
  return out;
}

bool enableUser(zr::sql::Database &db, const QString &userId, const QDateTime &now) {
  // The state change and the clearing entry commit together. When no row changes, the function
  // returns before the commit.
  zr::sql::Transaction tx(db);
  zr::sql::Query q(db, QStringLiteral("UPDATE SYS_USER_TABLE SET STOP_RIGHT = '有效' WHERE USE_ID = :ID"));
  q.bind(QStringLiteral("ID"), userId);
  if (q.exec() == 0)
    return false;
  // The clearing entry is not a failure, so logonDelaySeconds counts only failures after it and
  // the user's wait ends at once.
  record(db, userId, kFailuresCleared, zr::db::workstationName(), now);
  tx.commit();
  return true;
}

QList<UserLine> listUsers(zr::sql::Database &db) {
  QList<UserLine> lines;
  {
    zr::sql::Query q(db,
                     QStringLiteral("SELECT USE_ID,USE_NAME,SYS_USER,STOP_RIGHT FROM SYS_USER_TABLE ORDER BY "
                                    "USE_ID"));
    while (q.next())
      lines.append({q.value(0).toString(),
                    q.value(1).toString(),
                    q.value(2).toString() == u"是",
                    q.value(3).toString(),
                    {}});
  }
  // Prepared once, then reset and rebound for each user, this finds only successes. A user who
  // never logged on keeps an empty lastLogon.
  zr::sql::Query last(db, QStringLiteral("SELECT MAX(LOGON_TIME) FROM SYS_LOGON_TABLE WHERE USE_ID = :ID AND "
                                         "LOGON_RESULT = :R"));
  for (UserLine &line : lines) {
    last.reset();
    last.bind(QStringLiteral("ID"), line.id);
    last.bind(QStringLiteral("R"), QString::fromUtf16(kLogonSucceeded));
    if (last.next() && !last.isNull(0))
      line.lastLogon = last.value(0).toString();
  }
  return lines;
}

QString logonRecordsSql() {
  // The newest-first order relies on LOGON_TIME being written in kTimeFormat.
  return QStringLiteral("SELECT USE_ID,LOGON_TIME,WORKSTATION,LOGON_RESULT FROM SYS_LOGON_TABLE ORDER BY "
                        "LOGON_TIME DESC");
}

} // namespace zr::users
