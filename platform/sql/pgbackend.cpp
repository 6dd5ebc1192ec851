#include "platform/sql/pgbackend.h"

#include "platform/os/gbk.h"
#include "platform/sql/pgschema.h"

#include <functional>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QSocketNotifier>
#include <QtCore/QStringBuilder>
#include <algorithm>
#include <exception>
#include <mutex>
#include <utility>

#include <libpq-fe.h>

namespace zr::sql {
namespace {

// Type identities of the server's built-in types (pg_type.oid), fixed across versions.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700;
// Native codes of SQLite the records have always carried, kept so that handlers see the same.
constexpr int kNativeError = 1, kNativeInterrupt = 9;
// Rows a lazy read asks for at first, then at a time. The first batch is the dataset's first page
// (256 rows), so that opening a list costs one exchange with the server, not two.
constexpr int kFirstFetch = 256, kNextFetch = 1000;
// Statements prepared on the server live as long as the connection: a working day of texts with
// literals in them would pile up there. Past this many, all go and are prepared again when used.
constexpr int kMaxPrepared = 500;

QString text(const char *p) {
  return QString::fromUtf8(p ? p : "");
}

// The character of "character with byte sequence 0xe2 0x82 0xac in encoding "UTF8" has no
// equivalent in encoding "GBK"", so that the message names it as the embedded file does.
char32_t untranslatable(const QString &message) {
  QByteArray bytes;
  const QStringList words = message.split(u' ');
  for (const QString &w : words)
    if (w.startsWith(u"0x")) {
      bool ok = false;
      const uint b = w.mid(2).toUInt(&ok, 16);
      if (ok && b < 256)
        bytes.append(char(b));
    } else if (!bytes.isEmpty())
      break;
  const QString s = QString::fromUtf8(bytes);
  return s.isEmpty() ? U'?' : s.toUcs4().value(0, U'?');
}

// A name the catalog does not know reaches the server unquoted and is folded to small letters;
// the message about it names it as the statement wrote it.
QString namesAsWritten(QString msg, const QString &statement) {
  static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
  for (auto it = quoted.globalMatch(msg); it.hasNext();) {
    const QString folded = it.next().captured(1);
    const QRegularExpression word(u"(?<![\\w\"$])" % QRegularExpression::escape(folded) % u"(?![\\w\"$])",
                                  QRegularExpression::CaseInsensitiveOption |
                                      QRegularExpression::UseUnicodePropertiesOption);
    if (const auto m = word.match(statement); m.hasMatch() && m.captured() != folded)
      msg.replace(u'"' % folded % u'"', u'"' % m.captured() % u'"');
  }
  return msg;
}

// The engine's error for a failed result: its SQLSTATE and constraint mapped to the records the
// handler knows, the server's own words kept.
[[noreturn]] void fail(PGconn *conn, const PGresult *res, const QString &statement) {
  const QString state = text(res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr);
  QString msg = text(res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr);
  if (msg.isEmpty())
    msg = text(PQerrorMessage(conn)).trimmed();
  const QString constraint = text(res ? PQresultErrorField(res, PG_DIAG_CONSTRAINT_NAME) : nullptr);
  if (state == u"42P01" || state == u"42703") // an unknown table or column
    msg = namesAsWritten(msg, statement);
  if (state == u"22P05")
    throw ConversionError(zr::gbk::unencodableMessage(untranslatable(msg)));
  if (state == u"22007") // a date column's check, in the embedded file's words
    throw ConversionError(msg);
  if (state == u"23505")
    throw EngineError(records::keyViolation(msg), statement);
  if (state == u"23503")
    throw EngineError(records::dependentRows(msg), statement);
  if (state == u"23502")
    throw EngineError(records::requiredValue(msg), statement);
  if (state == u"23514") {
    if (auto r = pg::constraintRecord(constraint, msg))
      throw EngineError(*r, statement);
    throw EngineError(records::validityCheck(msg), statement);
  }
  if (state == u"22001")
    throw EngineError(records::valueTooBig(msg), statement);
  // a number out of its column's range, or text where a number belongs (a strict table's refusal)
  if (state == u"22003" || state == u"22P02")
    throw EngineError(records::validityCheck(msg), statement);
  if (state == u"55P03" || state == u"40P01" || state == u"40001" || state == u"55006")
    throw EngineError(records::tableLocked(msg), statement);
  if (state == u"57014")
    throw EngineError(records::other(kNativeInterrupt, QStringLiteral("interrupted")), statement);
  // the server ended the connection (shut down, restarted, or an administrator ended it)
  if (PQstatus(conn) == CONNECTION_BAD || state.startsWith(u"57P0"))
    throw EngineError(records::connectionLost(msg), statement);
  if (state.startsWith(u"08") || state.isEmpty() || PQstatus(conn) != CONNECTION_OK)
    throw EngineError(records::openFailure(msg), statement);
  throw EngineError(records::other(kNativeError, msg), statement);
}

// A stable 64-bit number for an advisory lock's name (FNV-1a of its UTF-8).
qint64 scopeKey(const QString &scope) {
  quint64 h = 14695981039346656037ULL;
  for (const char c : (u"zr:" % scope.toUpper()).toUtf8()) {
    h ^= quint8(c);
    h *= 1099511628211ULL;
  }
  return qint64(h);
}

// One connection: libpq's handle and what cancels its running statement from another thread.
struct Connection {
  PGconn *conn = nullptr;
  PGcancel *cancel = nullptr;
  std::mutex cancelMutex;

  ~Connection() {
    {
      const std::lock_guard lock(cancelMutex);
      PQfreeCancel(cancel);
      cancel = nullptr;
    }
    PQfinish(conn);
  }

  void connect(const QString &conninfo) {
    conn = PQconnectdb(conninfo.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
      const QString msg = text(PQerrorMessage(conn)).trimmed();
      throw EngineError(records::openFailure(u"无法连接数据库服务器: " % msg));
    }
    setUp();
  }

  // A connection lost (the server restarted, the network broke) is made again, as it was made.
  void reconnect() {
    PQreset(conn);
    if (PQstatus(conn) != CONNECTION_OK)
      throw EngineError(records::connectionLost(u"无法连接数据库服务器: " % text(PQerrorMessage(conn)).trimmed()));
    pending.clear();
    beginPending = false;
    {
      const std::lock_guard lock(cancelMutex);
      PQfreeCancel(cancel);
      cancel = nullptr;
    }
    setUp();
  }

  void setUp() {
    PQsetClientEncoding(conn, "UTF8");
    // A lock not had within 5 s is refused, as the embedded file's busy wait is.
    // The tables live in schema public whatever the role is called (a role named like the engine's
    // own schema "zr" would otherwise have its tables made there).
    // No JIT: compiling a list's plan (its per-row subqueries cost it over the threshold) took
    // five times as long as reading its first page without.
    exec("SET lock_timeout = '5s'; SET standard_conforming_strings = on; SET DateStyle = 'ISO'; "
         "SET extra_float_digits = 1; SET search_path TO public; SET jit = off");
    const std::lock_guard lock(cancelMutex);
    cancel = PQgetCancel(conn);
  }

  // Savepoint commands not yet sent: they go to the server in front of the next command, so that
  // a unit of work per row costs one exchange, not three.
  QByteArrayList pending;

  // A unit of work begun but not yet sent: BEGIN goes with its first command too.
  bool beginPending = false;

  // The pending commands in front of sql, and no longer pending.
  QByteArray withPending(const QByteArray &sql) {
    const QByteArrayList commands = takePending();
    if (commands.isEmpty())
      return sql;
    const QByteArray all = commands.join("; ");
    return sql.isEmpty() ? all : all + "; " + sql;
  }
  // The pending commands, BEGIN first, for a pipeline; no longer pending.
  QByteArrayList takePending() {
    if (beginPending) {
      pending.prepend("BEGIN");
      beginPending = false;
    }
    return std::exchange(pending, {});
  }
  // Sends the pending commands now, before a command that cannot carry them.
  void flush() {
    if (beginPending || !pending.isEmpty())
      exec({});
  }

  // Runs text of the server's dialect (several statements allowed); throws on failure.
  void exec(const QByteArray &text, const QString &statement = {}) {
    const QByteArray sql = withPending(text);
    PGresult *r = PQexec(conn, sql.constData());
    const auto st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
      try {
        fail(conn, r, statement.isEmpty() ? QString::fromUtf8(sql) : statement);
      } catch (...) {
        PQclear(r);
        throw;
      }
    }
    PQclear(r);
  }
  void execQuiet(const QByteArray &sql) noexcept { PQclear(PQexec(conn, withPending(sql).constData())); }

  bool inTransaction() const { return beginPending || (conn && PQtransactionStatus(conn) != PQTRANS_IDLE); }

  void interrupt() {
    const std::lock_guard lock(cancelMutex);
    if (cancel) {
      char err[256];
      PQcancel(cancel, err, sizeof err);
    }
  }
};

class PgBackend;

// A connection of its own that only listens: notices reach it whatever the main connection is
// doing (a unit of work holds them back until it ends), and its socket has news only when a
// notice came. Notices of our own main connection's commits are dropped by its process id.
class ChangeListener {
public:
  ChangeListener(const QString &conninfo, int ownPid, std::function<void(const QString &)> onChange)
      : m_ownPid(ownPid), m_onChange(std::move(onChange)) {
    m_conn.connect(conninfo);
    m_conn.exec("LISTEN " + QString::fromUtf16(pg::kChangeChannel).toUtf8());
    m_notifier = std::make_unique<QSocketNotifier>(qintptr(PQsocket(m_conn.conn)), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { takeNotices(); });
  }

private:
  void takeNotices() {
    if (!PQconsumeInput(m_conn.conn)) {
      m_notifier->setEnabled(false); // the server went away: no more news, F5 still reads
      return;
    }
    QStringList tables;
    while (PGnotify *n = PQnotifies(m_conn.conn)) {
      if (n->be_pid != m_ownPid) {
        const QString t = QString::fromUtf8(n->extra);
        if (!tables.contains(t))
          tables << t;
      }
      PQfreemem(n);
    }
    if (tables.isEmpty())
      return;
    // Told from the event loop rather than from inside the notifier: a handler may close the
    // database, which ends this listener and its notifier with it (the call then never comes).
    QMetaObject::invokeMethod(
        m_notifier.get(),
        [onChange = m_onChange, tables] {
          for (const QString &t : tables)
            onChange(t);
        },
        Qt::QueuedConnection);
  }

  Connection m_conn;
  int m_ownPid;
  std::function<void(const QString &)> m_onChange;
  std::unique_ptr<QSocketNotifier> m_notifier;
};

// What a statement shares with its connection: it may outlive the back end (a query still open
// when the database closes), so it holds the state, never the back end.
struct PgState {
  QString conninfo;
  Connection main;
  std::unique_ptr<Connection> reader;        // lazy reads outside a unit of work
  QHash<QString, QByteArray> preparedOnMain; // server text -> prepared statement's name
  int nextName = 0;
  int nextCursor = 0;
  QByteArrayList closeOnReader; // cursors to close with the reader's next command
  int openCursors = 0;          // cursors on the reader that a query still reads
  int changes = 0;
  qint64 lastRowid = 0;
  bool statementSavepoint = false; // a savepoint for the running statement is held on main
  bool bulk = false;
  bool open = true;
  QHash<quint64, std::pair<QString, QString>> origins; // table oid << 16 | attnum -> names
  // What a statement's rows look like before it runs (callers ask for columns first).
  QHash<QString, std::shared_ptr<PGresult>> described;

  bool unitOpen = false; // a unit of work began and has not ended
  std::function<void()> afterReconnect;
  QByteArray who; // see Backend::setIdentity

  void sendIdentity() {
    if (who.isEmpty())
      return;
    main.flush();
    const char *values[1] = {who.constData()};
    PQclear(PQexecParams(main.conn, "SELECT set_config('zr.who', $1, false)", 1, nullptr, values, nullptr,
                         nullptr, 0));
  }

  // Before a command: a connection the server lost is made again, the reader's by dropping it (the
  // next read connects afresh), main's only between units of work: a unit of work that lost its
  // connection fails to its end, and is never half carried on by a fresh one.
  void mend() {
    if (reader && PQstatus(reader->conn) == CONNECTION_BAD) {
      reader.reset();
      closeOnReader.clear();
      openCursors = 0;
    }
    if (PQstatus(main.conn) != CONNECTION_BAD)
      return;
    if (unitOpen)
      throw EngineError(records::connectionLost(QStringLiteral("与数据库服务器的连接已断开")));
    main.reconnect();
    preparedOnMain.clear();
    described.clear();
    statementSavepoint = false;
    sendIdentity();
    if (afterReconnect)
      afterReconnect();
  }

  // The name of the statement prepared on the main connection; throws when it does not prepare.
  QByteArray preparedName(const QString &sql, const QByteArray &text) {
    if (!preparedOnMain.contains(sql) && preparedOnMain.size() >= kMaxPrepared) {
      main.execQuiet("DEALLOCATE ALL"); // after the pending commands, which it carries
      preparedOnMain.clear();
      described.clear();
    }
    QByteArray &name = preparedOnMain[sql];
    if (!name.isEmpty())
      return name;
    const QByteArray candidate = "zr_p" + QByteArray::number(++nextName);
    main.flush(); // a refused text aborts the unit of work: its savepoints must be there first
    PGresult *r = PQprepare(main.conn, candidate.constData(), text.constData(), 0, nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
      preparedOnMain.remove(sql);
      try {
        fail(main.conn, r, sql);
      } catch (...) {
        PQclear(r);
        throw;
      }
    }
    PQclear(r);
    name = candidate;
    return name;
  }

  const PGresult *describe(const QString &sql, const QByteArray &text) {
    if (auto it = described.constFind(sql); it != described.constEnd())
      return it->get();
    // inside a unit of work a failing prepare would spoil it: guard it like a statement
    const bool guarded = main.inTransaction();
    if (guarded)
      main.exec(statementPrefix());
    std::shared_ptr<PGresult> d;
    try {
      const QByteArray name = preparedName(sql, text);
      d.reset(PQdescribePrepared(main.conn, name.constData()), PQclear);
    } catch (...) {
      if (guarded)
        undoStatement();
      throw;
    }
    if (PQresultStatus(d.get()) != PGRES_COMMAND_OK)
      return nullptr;
    described.insert(sql, d);
    return d.get();
  }

  Connection &readerConnection() {
    if (!reader) {
      reader = std::make_unique<Connection>();
      reader->connect(conninfo);
      // Each cursor reads the rows committed when it was opened: one transaction that stays open,
      // read committed, so that a list opened later sees what was saved meanwhile.
      reader->exec("BEGIN READ ONLY");
    }
    return *reader;
  }

  // The reader's transaction keeps a lock on every table it has read: a change of a table's shape
  // on main would wait for it until the lock timeout. With no cursor open it ends here.
  void settleReader() {
    if (!reader || openCursors > 0)
      return;
    QByteArray sql;
    for (const QByteArray &old : std::as_const(closeOnReader))
      sql += "CLOSE " + old + "; ";
    closeOnReader.clear();
    sql += "COMMIT; BEGIN READ ONLY";
    PGresult *r = PQexec(reader->conn, sql.constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!ok)
      reader.reset(); // the next read connects afresh
  }

  // Inside a unit of work a failing statement must not abort the others: each runs under a
  // savepoint of its own, released with the next command that is sent anyway.
  QByteArray statementPrefix() {
    if (!main.inTransaction())
      return {};
    QByteArray p = statementSavepoint ? "RELEASE zr_st; SAVEPOINT zr_st" : "SAVEPOINT zr_st";
    statementSavepoint = true;
    return p;
  }
  void releaseStatementSavepoint() {
    if (statementSavepoint && main.inTransaction())
      main.exec("RELEASE zr_st");
    statementSavepoint = false;
  }
  void deferStatementSavepointRelease() {
    if (statementSavepoint)
      main.pending << "RELEASE zr_st";
    statementSavepoint = false;
  }
  void undoStatement() noexcept {
    if (statementSavepoint)
      main.execQuiet("ROLLBACK TO zr_st; RELEASE zr_st");
    statementSavepoint = false;
  }
};

// A statement that changes, removes or rebuilds a table or index, which waits for every lock
// others hold on it.
bool changesShape(const QByteArray &sql) {
  const QByteArray head = sql.trimmed().left(9).toUpper();
  return head.startsWith("DROP") || head.startsWith("ALTER") || head.startsWith("TRUNCATE") ||
         head.startsWith("REINDEX");
}

QByteArray literal(PGconn *conn, QByteArrayView utf8) {
  char *q = PQescapeLiteral(conn, utf8.data(), size_t(utf8.size()));
  if (!q)
    throw EngineError(records::other(kNativeError, text(PQerrorMessage(conn)).trimmed()));
  QByteArray out(q);
  PQfreemem(q);
  return out;
}

class PgStatement final : public BackendStatement {
public:
  PgStatement(std::shared_ptr<PgState> state, const Translation &tr)
      : m_state(std::move(state)), m_sql(tr.sql), m_text(tr.sql.toUtf8()), m_names(tr.positional),
        m_longNames(tr.longResultNames), m_reads(tr.readsRows), m_returningRowid(tr.returningRowid),
        m_values(tr.positional.size()), m_blob(tr.positional.size(), false) {}
  ~PgStatement() override { finish(); }

  int parameterCount() const override { return int(m_names.size()); }
  QString parameterName(int i) const override { return m_names.value(i - 1); }
  void bindNull(int i) override { at(i) = std::nullopt; }
  void bindInteger(int i, qint64 v) override { at(i) = QByteArray::number(v); }
  void bindReal(int i, double v) override { at(i) = QByteArray::number(v, 'g', 17); }
  void bindText(int i, QByteArrayView t) override { at(i) = t.toByteArray(); }
  void bindBlob(int i, QByteArrayView b) override {
    at(i) = b.toByteArray();
    m_blob[size_t(i - 1)] = true;
  }
  void clearBindings() override {
    std::fill(m_values.begin(), m_values.end(), std::nullopt);
    std::fill(m_blob.begin(), m_blob.end(), false);
  }

  bool step() override {
    if (!m_executed) {
      m_executed = true;
      execute();
      // the row identity the server returned for an INSERT is the engine's, not a result row
      if (m_returningRowid) {
        finish();
        return false;
      }
    } else
      ++m_row;
    if (m_row < m_rows)
      return true;
    if (!m_cursor.isEmpty() && !m_exhausted) {
      fetch(kNextFetch);
      if (m_row < m_rows)
        return true;
    }
    finish();
    return false;
  }

  void reset() override {
    finish();
    m_executed = false;
  }

  int columnCount() const override {
    if (m_returningRowid)
      return 0;
    const PGresult *m = meta();
    return m ? PQnfields(m) : 0;
  }
  QString columnName(int i) const override {
    const PGresult *m = meta();
    if (!m)
      return {};
    // the server keeps 63 bytes of a name; the translation knows the whole one
    const QString name = text(PQfname(m, i));
    return m_longNames.isEmpty() ? name : m_longNames.value(name, name);
  }
  Storage storage(int i) const override {
    if (!m_res || m_row >= m_rows || PQgetisnull(m_res, m_row, i))
      return Storage::Null;
    switch (PQftype(m_res, i)) {
    case kBool:
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid: return Storage::Integer;
    case kFloat4:
    case kFloat8: return Storage::Real;
    case kNumeric: {
      // a sum of whole numbers is whole, as the embedded engine gives it
      const char *v = PQgetvalue(m_res, m_row, i);
      return std::strpbrk(v, ".eEN") ? Storage::Real : Storage::Integer;
    }
    case kBytea: return Storage::Blob;
    default: return Storage::Text;
    }
  }
  QByteArrayView bytes(int i) const override {
    if (!m_res || m_row >= m_rows || PQgetisnull(m_res, m_row, i))
      return {};
    const char *v = PQgetvalue(m_res, m_row, i);
    if (PQftype(m_res, i) != kBytea)
      return QByteArrayView(v, PQgetlength(m_res, m_row, i));
    auto it = m_unescaped.find(i);
    if (it == m_unescaped.end())
      it = m_unescaped.insert(i, {-1, {}});
    auto &cached = *it;
    if (cached.first != m_row) {
      size_t n = 0;
      unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(v), &n);
      cached = {m_row, QByteArray(reinterpret_cast<const char *>(raw), qsizetype(n))};
      PQfreemem(raw);
    }
    return cached.second;
  }
  qint64 integer(int i) const override {
    if (storage(i) == Storage::Null)
      return 0;
    const char *v = PQgetvalue(m_res, m_row, i);
    if (PQftype(m_res, i) == kBool)
      return *v == 't' ? 1 : 0;
    if (storage(i) == Storage::Real)
      return qint64(std::strtod(v, nullptr));
    return std::strtoll(v, nullptr, 10);
  }
  double real(int i) const override {
    if (storage(i) == Storage::Null)
      return 0;
    if (PQftype(m_res, i) == kBool)
      return integer(i);
    return std::strtod(PQgetvalue(m_res, m_row, i), nullptr);
  }
  ColumnOrigin origin(int i) const override {
    ColumnOrigin o;
    const PGresult *m = meta();
    if (!m)
      return o;
    const Oid table = PQftable(m, i);
    const int col = PQftablecol(m, i);
    if (table != InvalidOid && col > 0) {
      const auto it = m_state->origins.constFind((quint64(table) << 16) | quint64(col));
      if (it != m_state->origins.constEnd()) {
        o.table = it->first;
        o.column = it->second;
      }
    }
    switch (PQftype(m, i)) {
    case kBool:
    case kInt2:
    case kInt4:
    case kInt8: o.declaredType = QStringLiteral("INTEGER"); break;
    case kFloat4:
    case kFloat8:
    case kNumeric: o.declaredType = QStringLiteral("REAL"); break;
    case kBytea: o.declaredType = QStringLiteral("BLOB"); break;
    default: o.declaredType = QStringLiteral("TEXT");
    }
    return o;
  }

private:
  // The rows' description: of the rows at hand, else of the statement as the server prepared it.
  const PGresult *meta() const {
    if (m_res)
      return m_res;
    return m_state->describe(m_sql, m_text);
  }

  std::optional<QByteArray> &at(int i) {
    if (i < 1 || i > int(m_values.size()))
      throw EngineError(records::other(25, QStringLiteral("parameter index out of range")));
    m_blob[size_t(i - 1)] = false;
    return m_values[size_t(i - 1)];
  }

  // The statement with its values written in as literals: for the cursor of a lazy read, opened
  // with the commands around it in one exchange.
  QByteArray inlined(PGconn *conn) const {
    QByteArray out;
    out.reserve(m_text.size() + 16 * qsizetype(m_values.size()));
    for (qsizetype i = 0; i < m_text.size(); ++i) {
      const char c = m_text[i];
      if (c == '\'' || c == '"') { // copy quoted text and names whole
        const qsizetype end = m_text.indexOf(c, i + 1);
        const qsizetype stop = end < 0 ? m_text.size() : end + 1;
        out += m_text.mid(i, stop - i);
        // a doubled quote continues the same literal: the loop meets it as a new one, harmlessly
        i = stop - 1;
        continue;
      }
      if (c == '$' && i + 1 < m_text.size() && std::isdigit(uchar(m_text[i + 1]))) {
        qsizetype j = i + 1;
        while (j < m_text.size() && std::isdigit(uchar(m_text[j])))
          ++j;
        const int n = m_text.mid(i + 1, j - i - 1).toInt();
        const auto &v = m_values.at(size_t(n - 1));
        if (!v)
          out += "NULL";
        else if (m_blob[size_t(n - 1)])
          out += "'\\x" + v->toHex() + "'::bytea";
        else
          out += literal(conn, *v);
        i = j - 1;
        continue;
      }
      out += c;
    }
    return out;
  }

  void execute() {
    PgState &s = *m_state;
    s.mend();
    if (m_reads && !s.main.inTransaction()) {
      openCursor();
      return;
    }
    if (changesShape(m_text))
      s.settleReader();
    Connection &c = s.main;
    std::vector<const char *> values(m_values.size());
    std::vector<int> lengths(m_values.size()), formats(m_values.size());
    for (size_t i = 0; i < m_values.size(); ++i) {
      if (!m_values[i])
        continue;
      values[i] = m_values[i]->constData();
      lengths[i] = int(m_values[i]->size());
      formats[i] = m_blob[i] ? 1 : 0;
    }
    PGresult *r = nullptr;
    const QByteArray known = s.preparedOnMain.value(m_sql);
    if (!known.isEmpty() && c.inTransaction()) {
      // A statement prepared before, in a unit of work: its savepoint and the statement go to the
      // server in one exchange.
      r = execGuarded(c, known, values, lengths, formats);
    } else {
      if (const QByteArray prefix = s.statementPrefix(); !prefix.isEmpty())
        c.exec(prefix);
      QByteArray name;
      try {
        name = s.preparedName(m_sql, m_text);
      } catch (...) {
        s.undoStatement();
        throw;
      }
      c.flush();
      r = PQexecPrepared(c.conn, name.constData(), int(values.size()), values.data(), lengths.data(),
                         formats.data(), 0);
    }
    const auto st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
      s.undoStatement();
      try {
        fail(c.conn, r, m_sql);
      } catch (...) {
        PQclear(r);
        throw;
      }
    }
    s.changes = std::atoi(PQcmdTuples(r));
    m_res = r;
    m_rows = PQntuples(r);
    m_row = 0;
    if (m_returningRowid && m_rows > 0) {
      const int col = PQfnumber(r, "rowid");
      if (col >= 0)
        s.lastRowid = std::strtoll(PQgetvalue(r, m_rows - 1, col), nullptr, 10);
    }
  }

  // In pipeline mode: [RELEASE zr_st,] SAVEPOINT zr_st, the prepared statement, one sync. Returns
  // the statement's result (or the first failure); the savepoint is held as statementPrefix does.
  PGresult *execGuarded(Connection &c, const QByteArray &name, const std::vector<const char *> &values,
                        const std::vector<int> &lengths, const std::vector<int> &formats) {
    PgState &s = *m_state;
    if (!PQenterPipelineMode(c.conn)) {
      c.flush();
      return PQexecPrepared(c.conn, name.constData(), int(values.size()), values.data(), lengths.data(),
                            formats.data(), 0);
    }
    int sent = 0;
    for (const QByteArray &command : c.takePending())
      if (PQsendQueryParams(c.conn, command.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0))
        ++sent;
    if (s.statementSavepoint &&
        PQsendQueryParams(c.conn, "RELEASE zr_st", 0, nullptr, nullptr, nullptr, nullptr, 0))
      ++sent;
    if (PQsendQueryParams(c.conn, "SAVEPOINT zr_st", 0, nullptr, nullptr, nullptr, nullptr, 0))
      ++sent;
    s.statementSavepoint = true;
    if (PQsendQueryPrepared(c.conn, name.constData(), int(values.size()), values.data(), lengths.data(),
                            formats.data(), 0))
      ++sent;
    PQpipelineSync(c.conn);
    PGresult *result = nullptr, *failure = nullptr;
    for (int k = 0; k < sent; ++k) {
      PGresult *r = PQgetResult(c.conn);
      const auto st = PQresultStatus(r);
      if (k == sent - 1 && !failure)
        result = r;
      else if (!failure && st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        failure = r;
      else
        PQclear(r);
      while (PGresult *rest = PQgetResult(c.conn)) // the end of this query's results
        PQclear(rest);
    }
    while (PGresult *r = PQgetResult(c.conn)) { // the sync
      const bool synced = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
      PQclear(r);
      if (synced)
        break;
    }
    PQexitPipelineMode(c.conn);
    if (failure) {
      PQclear(result);
      return failure;
    }
    return result;
  }

  void openCursor() {
    PgState &s = *m_state;
    s.mend();
    // A reader the server dropped while idle shows only when used: the read is made once more on
    // a fresh one (reading changes nothing).
    for (int attempt = 0;; ++attempt) {
      Connection &c = s.readerConnection();
      m_cursor = "zr_c" + QByteArray::number(++s.nextCursor);
      QByteArray sql;
      for (const QByteArray &old : std::as_const(s.closeOnReader))
        sql += "CLOSE " + old + "; ";
      s.closeOnReader.clear();
      sql += "DECLARE " + m_cursor + " NO SCROLL CURSOR FOR " + inlined(c.conn);
      try {
        take(runOnReader(c, sql, kFirstFetch), kFirstFetch);
        break;
      } catch (const EngineError &e) {
        m_cursor.clear();
        if (attempt > 0 || e.first().nativeCode != records::kConnectionLost)
          throw;
        s.reader.reset();
        s.closeOnReader.clear();
        s.openCursors = 0;
      } catch (...) {
        m_cursor.clear();
        throw;
      }
    }
    ++s.openCursors;
  }

  void fetch(int n) {
    PgState &s = *m_state;
    if (!s.reader) {
      m_exhausted = true;
      return;
    }
    PQclear(m_res);
    m_res = nullptr;
    m_unescaped.clear();
    try {
      take(runOnReader(*s.reader, {}, n), n);
    } catch (...) {
      m_exhausted = true;
      m_cursor.clear(); // a cursor that failed is gone
      s.openCursors = std::max(0, s.openCursors - 1);
      throw;
    }
  }

  // Runs commands and then fetches n rows of the cursor on the reader connection, in one exchange
  // and under a savepoint: a failure (an error a row raises) ends this cursor only, never the
  // others that lists still read.
  PGresult *runOnReader(Connection &c, const QByteArray &before, int n) {
    QByteArray sql = "SAVEPOINT zr_r; ";
    if (!before.isEmpty())
      sql += before + "; ";
    sql += "FETCH " + QByteArray::number(n) + " FROM " + m_cursor + "; RELEASE zr_r";
    PGresult *rows = nullptr, *error = nullptr;
    if (PQsendQuery(c.conn, sql.constData()))
      while (PGresult *r = PQgetResult(c.conn)) {
        const auto st = PQresultStatus(r);
        if (st == PGRES_TUPLES_OK && !rows)
          rows = r;
        else if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && !error)
          error = r;
        else
          PQclear(r);
      }
    if (!error && rows)
      return rows;
    PQclear(rows);
    std::exception_ptr failure;
    try {
      fail(c.conn, error, m_sql);
    } catch (...) {
      failure = std::current_exception();
    }
    PQclear(error);
    c.execQuiet("ROLLBACK TO zr_r; RELEASE zr_r");
    if (PQstatus(c.conn) != CONNECTION_OK || PQtransactionStatus(c.conn) != PQTRANS_INTRANS)
      m_state->reader.reset(); // lost or spoiled: the next read connects afresh
    std::rethrow_exception(failure);
  }

  void take(PGresult *r, int asked) {
    m_res = r;
    m_rows = PQntuples(r);
    m_row = 0;
    m_exhausted = m_rows < asked;
  }

  void finish() {
    PQclear(m_res);
    m_res = nullptr;
    m_unescaped.clear();
    m_rows = m_row = 0;
    if (!m_cursor.isEmpty()) {
      if (m_state->reader)
        m_state->closeOnReader << m_cursor;
      m_cursor.clear();
      m_state->openCursors = std::max(0, m_state->openCursors - 1); // none after a lost reader
    }
    m_exhausted = false;
  }

  std::shared_ptr<PgState> m_state;
  QString m_sql;
  QByteArray m_text;
  QStringList m_names;
  QHash<QString, QString> m_longNames;
  bool m_reads;
  bool m_returningRowid;
  std::vector<std::optional<QByteArray>> m_values;
  std::vector<bool> m_blob;
  bool m_executed = false;
  PGresult *m_res = nullptr;
  int m_rows = 0, m_row = 0;
  QByteArray m_cursor;
  bool m_exhausted = false;
  mutable QHash<int, std::pair<int, QByteArray>> m_unescaped; // column -> (row, bytes)
};

class PgBackend final : public Backend {
public:
  explicit PgBackend(std::shared_ptr<PgState> state) : m_s(std::move(state)) {}
  ~PgBackend() override { m_s->open = false; }

  Dialect dialect() const override { return Dialect::Postgres; }

  QList<QByteArrayList> rows(const QByteArray &text) {
    m_s->mend();
    if (changesShape(text))
      m_s->settleReader();
    Connection &c = m_s->main;
    const QByteArray sql = c.withPending(text);
    PGresult *r = PQexec(c.conn, sql.constData());
    const auto st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
      try {
        fail(c.conn, r, QString::fromUtf8(text));
      } catch (...) {
        PQclear(r);
        throw;
      }
    }
    QList<QByteArrayList> out;
    for (int i = 0; i < PQntuples(r); ++i) {
      QByteArrayList row;
      for (int j = 0; j < PQnfields(r); ++j)
        row << QByteArray(PQgetvalue(r, i, j), PQgetlength(r, i, j));
      out << row;
    }
    PQclear(r);
    return out;
  }

  std::unique_ptr<BackendStatement> prepare(const Translation &tr) override {
    return std::make_unique<PgStatement>(m_s, tr);
  }
  int changes() const override { return m_s->changes; }
  qint64 lastInsertRowid() const override { return m_s->lastRowid; }
  bool inTransaction() const override { return m_s->main.inTransaction(); }

  // BEGIN waits for the unit of work's first command and goes with it (see Connection::pending).
  void begin() override {
    m_s->mend();
    m_s->main.flush();
    m_s->main.beginPending = true;
    m_s->unitOpen = true;
  }
  void setAfterReconnect(std::function<void()> f) override { m_s->afterReconnect = std::move(f); }
  void setIdentity(const QString &who) override {
    m_s->who = who.toUtf8();
    m_s->mend();
    m_s->sendIdentity();
  }
  // The end of a unit of work ends its savepoints: those not yet sent are not sent at all, nor a
  // unit of work that never sent a command.
  void commit() override {
    m_s->unitOpen = false;
    m_s->statementSavepoint = false;
    m_s->main.pending.clear();
    if (std::exchange(m_s->main.beginPending, false))
      return;
    m_s->main.exec("COMMIT");
  }
  void rollback() noexcept override {
    m_s->unitOpen = false;
    m_s->statementSavepoint = false;
    m_s->main.pending.clear();
    if (std::exchange(m_s->main.beginPending, false))
      return;
    m_s->main.execQuiet("ROLLBACK");
  }
  // A savepoint and its release wait for the next command (see Connection::pending).
  void savepoint(const QByteArray &name) override {
    m_s->deferStatementSavepointRelease();
    m_s->main.pending << "SAVEPOINT " + name;
  }
  void release(const QByteArray &name) override {
    m_s->deferStatementSavepointRelease();
    m_s->main.pending << "RELEASE " + name;
  }
  void rollbackTo(const QByteArray &name) noexcept override {
    m_s->statementSavepoint = false; // inside the savepoint rolled back to
    m_s->main.execQuiet("ROLLBACK TO " + name + "; RELEASE " + name);
  }

  // An advisory lock of the unit of work, on a number no other use of advisory locks here takes:
  // it goes with the next command, as a savepoint does.
  void lockScope(const QString &scope) override {
    m_s->deferStatementSavepointRelease();
    m_s->main.pending << "SELECT pg_advisory_xact_lock(" + QByteArray::number(scopeKey(scope)) + ")";
  }

  void interrupt() override {
    m_s->main.interrupt();
    if (m_s->reader)
      m_s->reader->interrupt();
  }

  Catalog loadCatalog() override;

  void createTable(const TableDef &t) override {
    m_s->releaseStatementSavepoint();
    for (const QString &sql : pg::createTableStatements(t, t.name))
      m_s->main.exec(sql.toUtf8());
    for (const ColumnDef &c : t.columns)
      insertDictionaryRow(t.name, c);
  }

  void addColumn(const TableDef &t, const ColumnDef &c) override {
    m_s->releaseStatementSavepoint();
    m_s->settleReader();
    for (const QString &sql : pg::addColumnStatements(t, c))
      m_s->main.exec(sql.toUtf8());
    insertDictionaryRow(t.name, c);
  }

  qint64 estimatedRows(const QString &table) override {
    const QByteArray name = pg::quoteName(table).toUtf8();
    const char *values[1] = {name.constData()};
    m_s->main.flush();
    PGresult *r =
        PQexecParams(m_s->main.conn,
                     "SELECT CASE WHEN c.reltuples >= 0 THEN c.reltuples::bigint END FROM pg_class c "
                     "WHERE c.oid = to_regclass($1)",
                     1, nullptr, values, nullptr, nullptr, 0);
    qint64 n = -1;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && !PQgetisnull(r, 0, 0))
      n = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
    const bool known = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
    PQclear(r);
    if (n >= 0 || !known)
      return qMax<qint64>(n, 0);
    // never analysed: the largest row identity, deleted rows included
    const QByteArray most = "SELECT max(rowid) FROM " + name;
    r = PQexec(m_s->main.conn, most.constData());
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && !PQgetisnull(r, 0, 0))
      n = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
    PQclear(r);
    return qMax<qint64>(n, 0);
  }

  void checkpoint() override {}
  // A chunk's commit need not wait for the server's disk: a crash of the server may take back
  // whole chunks of the work, never part of one, as on the embedded file.
  void bulkBegin() override { m_s->main.exec("SET synchronous_commit = off"); }
  void bulkEnd(bool) override { m_s->main.execQuiet("SET synchronous_commit = on"); }

  bool watchChanges(std::function<void(const QString &)> onChange) override {
    m_listener.reset();
    try {
      m_listener =
          std::make_unique<ChangeListener>(m_s->conninfo, PQbackendPID(m_s->main.conn), std::move(onChange));
    } catch (const EngineError &) {
      return false; // no second connection to be had: lists are read again on F5 only
    }
    return true;
  }
  void unwatchChanges() override { m_listener.reset(); }

private:
  void insertDictionaryRow(const QString &table, const ColumnDef &c) {
    const QByteArray tn = table.toUtf8(), cn = c.name.toUtf8(), kn = kindName(c.kind).toUtf8(),
                     w = QByteArray::number(c.width);
    const char *values[4] = {tn.constData(), cn.constData(), kn.constData(), w.constData()};
    m_s->main.flush();
    PGresult *r = PQexecParams(m_s->main.conn,
                               "INSERT INTO zr_dictionary(table_name, column_name, kind, width) "
                               "VALUES($1, $2, $3, $4::integer)",
                               4, nullptr, values, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
      try {
        fail(m_s->main.conn, r, u"dictionary of " % table);
      } catch (...) {
        PQclear(r);
        throw;
      }
    }
    PQclear(r);
  }

  // Rows of a catalog query of the server's own (no parameters), as text.
  QList<QStringList> rows(const char *sql) {
    m_s->main.flush();
    PGresult *r = PQexec(m_s->main.conn, sql);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      try {
        fail(m_s->main.conn, r, QString::fromUtf8(sql));
      } catch (...) {
        PQclear(r);
        throw;
      }
    }
    QList<QStringList> out;
    for (int i = 0; i < PQntuples(r); ++i) {
      QStringList row;
      for (int j = 0; j < PQnfields(r); ++j)
        row << text(PQgetvalue(r, i, j));
      out << row;
    }
    PQclear(r);
    return out;
  }

  std::shared_ptr<PgState> m_s;
  std::unique_ptr<ChangeListener> m_listener;
};

Catalog PgBackend::loadCatalog() {
  // tables may have changed under the statements prepared so far
  m_s->described.clear();
  if (!m_s->preparedOnMain.isEmpty()) {
    m_s->main.execQuiet("DEALLOCATE ALL");
    m_s->preparedOnMain.clear();
  }
  QHash<QString, TableDef> defs;
  QStringList order;
  for (const QStringList &row :
       rows("SELECT table_name, column_name, kind, width FROM zr_dictionary ORDER BY rowid")) {
    auto &def = defs[row[0].toUpper()];
    if (def.name.isEmpty()) {
      def.name = row[0];
      order << row[0].toUpper();
    }
    def.columns.append(ColumnDef{row[1], kindFromName(row[2]), row[3].toInt()});
  }
  // Every table of the schema: the dictionary's with their kinds, any other by its types.
  const QList<QStringList> present =
      rows("SELECT c.relname FROM pg_class c WHERE c.relnamespace = current_schema()::regnamespace "
           "AND c.relkind IN ('r', 'p') AND c.relname <> 'zr_dictionary' ORDER BY c.oid");
  const QList<QStringList> columns =
      rows("SELECT c.relname, a.attname, format_type(a.atttypid, a.atttypmod), a.attnum, c.oid "
           "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
           "WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind IN ('r', 'p') "
           "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY c.oid, a.attnum");
  const QList<QStringList> keys =
      rows("SELECT c.relname, a.attname FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid "
           "CROSS JOIN LATERAL unnest(i.indkey) WITH ORDINALITY AS k(attnum, ord) "
           "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.attnum "
           "WHERE i.indisprimary AND c.relnamespace = current_schema()::regnamespace ORDER BY c.oid, k.ord");
  m_s->origins.clear();
  for (const QStringList &col : columns)
    m_s->origins.insert((col[4].toULongLong() << 16) | col[3].toULongLong(), {col[0], col[1]});
  QStringList ordered;
  for (const QString &u : order)
    for (const QStringList &p : present)
      if (p[0].toUpper() == u)
        ordered << p[0];
  for (const QStringList &p : present)
    if (!ordered.contains(p[0]))
      ordered << p[0];
  Catalog catalog;
  for (const QString &name : ordered) {
    TableDef def = defs.value(name.toUpper());
    def.name = name;
    if (def.columns.isEmpty())
      for (const QStringList &col : columns)
        if (col[0] == name && col[1] != u"rowid" && col[1] != QStringView(pg::kStampColumn))
          def.columns.append(ColumnDef{col[1], kindFromDeclaredType(col[2].toUpper()), 0});
    for (const QStringList &k : keys)
      if (k[0] == name && k[1] != u"rowid")
        def.key << k[1];
    catalog.add(def);
  }
  return catalog;
}

// A database made before its tables told of their changes gets their triggers once, by the first
// program that opens it with the right to; a role without it works on, its lists refreshed by F5.
void addMissing(Connection &c, const QString &query, const std::function<QStringList(const QStringList &)> &make) {
  PGresult *r = PQexec(c.conn, query.toUtf8().constData());
  QStringList missing;
  if (PQresultStatus(r) == PGRES_TUPLES_OK)
    for (int i = 0; i < PQntuples(r); ++i)
      missing << text(PQgetvalue(r, i, 0));
  PQclear(r);
  if (missing.isEmpty())
    return;
  try {
    c.exec("BEGIN");
    for (const QString &sql : make(missing))
      c.exec(sql.toUtf8());
    c.exec("COMMIT");
  } catch (const std::exception &) {
    c.execQuiet("ROLLBACK"); // another program did it meanwhile, or this role may not
  }
}

// Their change triggers, and the stamp of who changed a row last (see pg::kStampColumn).
void addChangeTriggers(Connection &c) {
  addMissing(c, pg::missingChangeTriggersQuery(), pg::upgradeStatements);
  addMissing(c, pg::missingStampTriggersQuery(), [](const QStringList &tables) {
    QStringList out;
    for (const QString &t : tables)
      out << pg::stampStatements(t);
    return out;
  });
}

} // namespace

QString serverConninfo(const QString &directory) {
  QFile f(QDir(directory).filePath(QString::fromUtf16(kServerFile)));
  if (!f.open(QIODevice::ReadOnly))
    return {};
  for (const QByteArray &line : f.readAll().split('\n')) {
    const QByteArray t = line.trimmed();
    if (!t.isEmpty() && !t.startsWith('#'))
      return QString::fromUtf8(t);
  }
  return {};
}

bool writeServerFile(const QString &directory, const QString &conninfo) {
  QSaveFile f(QDir(directory).filePath(QString::fromUtf16(kServerFile)));
  if (!f.open(QIODevice::WriteOnly))
    return false;
  f.write("# The server this data directory's tables live on (a libpq connection string).\n");
  f.write(conninfo.toUtf8() + '\n');
  return f.commit();
}

std::optional<QList<QByteArrayList>> serverRows(Backend *backend, const QByteArray &sql) {
  auto *pg = dynamic_cast<PgBackend *>(backend);
  if (!pg)
    return std::nullopt;
  return pg->rows(sql);
}

std::unique_ptr<Backend> openPgBackend(const QString &conninfo, bool create) {
  auto state = std::make_shared<PgState>();
  state->conninfo = conninfo;
  state->main.connect(conninfo);
  PGresult *r = PQexec(state->main.conn, "SELECT to_regclass('zr_dictionary') IS NOT NULL");
  const bool hasSchema =
      PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && *PQgetvalue(r, 0, 0) == 't';
  PQclear(r);
  if (hasSchema)
    addChangeTriggers(state->main);
  if (!hasSchema) {
    if (!create)
      throw EngineError(records::openFailure(u"服务器上的数据库没有档案数据: " % conninfo));
    state->main.exec("BEGIN");
    try {
      for (const QString &sql : pg::setupStatements())
        state->main.exec(sql.toUtf8());
      state->main.exec("COMMIT");
    } catch (...) {
      state->main.execQuiet("ROLLBACK");
      throw;
    }
  }
  return std::make_unique<PgBackend>(std::move(state));
}

} // namespace zr::sql
