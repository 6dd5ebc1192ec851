// Every statement the suites run, as the server would get it: ZR_STATEMENT_FILE names a statement
// log (ZR_STATEMENT_LOG of a run of the suites). On a fresh server database holding the delivered
// schema, each statement is translated to the server's dialect and prepared; one that reads rows
// and takes no parameters is also run. Statements on tables only tests create, and the engine's
// own (transactions, pragmas), are counted apart.
#include "db/schema.h"
#include "platform/sql/database.h"
#include "platform/sql/errors.h"
#include "platform/sql/pgschema.h"
#include "platform/sql/translator.h"
#include "tests/support/pgtest.h"

#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <libpq-fe.h>

using namespace zr::sql;

class TestPgStatements : public QObject {
  Q_OBJECT

private slots:
  void everyLoggedStatementPrepares() {
    const QString file = qEnvironmentVariable("ZR_STATEMENT_FILE");
    if (file.isEmpty())
      QSKIP("ZR_STATEMENT_FILE names no statement log");
    ZR_PG_OR_SKIP(conninfo);
    QFile f(file);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(file));
    QStringList statements;
    for (const QByteArray &line : f.readAll().split('\n'))
      if (!line.trimmed().isEmpty())
        statements << unescapeStatementLine(QString::fromUtf8(line));
    statements.removeDuplicates();

    zr::test::PgDatabase pg(conninfo);
    QVERIFY2(pg.isOpen(), qPrintable(pg.error()));
    Catalog catalog;
    for (const QString &s : pg::setupStatements())
      QCOMPARE(pg.exec(s), QString());
    for (const TableDef &t : zr::db::archiveSchema()) {
      catalog.add(t);
      for (const QString &s : pg::createTableStatements(t, t.name))
        QCOMPARE(pg.exec(s), QString());
    }

    // the same schema on SQLite: a statement it cannot prepare either is a test of a refusal
    QTemporaryDir dir;
    Database lite;
    lite.open(dir.path(), true);
    for (const TableDef &t : zr::db::archiveSchema())
      lite.createTable(t);

    static const QRegularExpression engineOwn(
        u"^\\s*(BEGIN|COMMIT|ROLLBACK|SAVEPOINT|RELEASE|PRAGMA|CREATE|DROP|ALTER|VACUUM|ANALYZE|REINDEX|ATTACH|DETACH|EXPLAIN)\\b"_qs,
        QRegularExpression::CaseInsensitiveOption);
    int engine = 0, testTables = 0, refused = 0, prepared = 0, ran = 0, liteRefuses = 0;
    QMap<QString, QStringList> failures; // by the server's message
    QStringList failedLines;
    for (const QString &sql : statements) {
      if (engineOwn.match(sql).hasMatch()) {
        ++engine;
        continue;
      }
      Translation tr;
      try {
        tr = translate(sql, catalog, Dialect::Postgres);
      } catch (const std::exception &) {
        ++refused; // the translator refuses it on SQLite as well (a bad date, a bad literal)
        continue;
      }
      bool known = true;
      for (const QString &t : tr.tables)
        known = known && catalog.table(t);
      if (!known) {
        ++testTables;
        continue;
      }
      PGresult *r = PQprepare(pg.conn(), "", tr.sql.toUtf8().constData(), int(tr.positional.size()), nullptr);
      QString error;
      if (PQresultStatus(r) != PGRES_COMMAND_OK)
        error = QString::fromUtf8(PQresultErrorMessage(r)).section(u'\n', 0, 0);
      PQclear(r);
      if (error.isEmpty()) {
        ++prepared;
        if (tr.readsRows && tr.positional.isEmpty()) {
          r = PQexecPrepared(pg.conn(), "", 0, nullptr, nullptr, nullptr, 0);
          if (PQresultStatus(r) != PGRES_TUPLES_OK)
            error = u"run: "_qs + QString::fromUtf8(PQresultErrorMessage(r)).section(u'\n', 0, 0);
          else
            ++ran;
          PQclear(r);
        }
        // the result names a dataset finds its fields by
        if (error.isEmpty() && tr.readsRows) {
          QStringList server, sqlite;
          r = PQdescribePrepared(pg.conn(), "");
          for (int i = 0; i < PQnfields(r); ++i)
            server << tr.longResultNames.value(QString::fromUtf8(PQfname(r, i)),
                                               QString::fromUtf8(PQfname(r, i)));
          PQclear(r);
          try {
            Query q(lite, sql);
            for (int i = 0; i < q.columnCount(); ++i)
              sqlite << q.columnName(i);
          } catch (const std::exception &) {
            sqlite = server;
          }
          if (server != sqlite) {
            --prepared;
            error = u"result names differ: "_qs % sqlite.join(u',') % u" / " % server.join(u',');
          }
        }
      }
      if (!error.isEmpty()) {
        try {
          Query q(lite, sql);
        } catch (const std::exception &) {
          ++liteRefuses;
          continue;
        }
        QString kind = error;
        kind.replace(QRegularExpression(u"\"[^\"]*\""_qs), u"\"…\""_qs)
            .replace(QRegularExpression(u"\\$\\d+"_qs), u"$n"_qs);
        failures[kind] << (sql % u"\n    => " % tr.sql);
        failedLines << escapeStatementLine(sql);
      }
    }
    int failed = 0;
    for (const QStringList &l : std::as_const(failures))
      failed += int(l.size());
    qInfo("statements: %lld distinct; %d the engine's own; %d on tables only tests create; %d refused by the "
          "translator; %d on the delivered schema: %d prepare (%d of them run), %d fail on both back ends, "
          "%d fail "
          "on the server only",
          qlonglong(statements.size()), engine, testTables, refused, prepared + liteRefuses + failed,
          prepared, ran, liteRefuses, failed);
    for (auto it = failures.constBegin(); it != failures.constEnd(); ++it)
      qInfo("%5lld  %s\n       e.g. %s", qlonglong(it->size()), qPrintable(it.key()),
            qPrintable(it->first()));
    if (const QString out = qEnvironmentVariable("ZR_STATEMENT_FAILED"); !out.isEmpty()) {
      QFile o(out);
      if (o.open(QIODevice::WriteOnly | QIODevice::Truncate))
        o.write(failedLines.join(u'\n').toUtf8() + '\n');
    }
    QCOMPARE(failed, 0);
  }
};

QTEST_APPLESS_MAIN(TestPgStatements)
#include "tst_pgstatements.moc"
