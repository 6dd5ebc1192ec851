#include "tests/support/testenv.h"

#include "db/installer.h"
#include "platform/os/numbertext.h"

#include <QtCore/QFile>
#include <QtTest/QTest>

namespace zr::test {

namespace {
// Numbers as the system writes them everywhere (100000, not 1e+05).
QString text(const QVariant &v) {
  return v.typeId() == QMetaType::Double ? zr::os::shortestNumber(v.toDouble()) : v.toString();
}
} // namespace

QStringList column(zr::sql::Database &db, const QString &sql) {
  QStringList out;
  zr::sql::Query q(db, sql);
  while (q.next())
    out << (q.isNull(0) ? QStringLiteral("<NULL>") : text(q.value(0)));
  return out;
}

QStringList rows(zr::sql::Database &db, const QString &sql) {
  QStringList out;
  zr::sql::Query q(db, sql);
  while (q.next()) {
    QStringList r;
    for (int i = 0; i < q.columnCount(); ++i)
      r << text(q.value(i));
    out << r.join(u'|');
  }
  return out;
}

QStringList textsInDatabaseFiles(const QString &dataDir, const QStringList &texts) {
  QByteArray bytes;
  for (const char16_t *suffix : {u"", u"-wal", u"-journal"}) {
    QFile f(dataDir + u'/' + QString::fromUtf16(zr::sql::kDatabaseFile) + QString::fromUtf16(suffix));
    if (f.open(QIODevice::ReadOnly))
      bytes += f.readAll();
  }
  QStringList found;
  for (const QString &t : texts)
    if (bytes.contains(t.toUtf8()))
      found << t;
  return found;
}

TestEnv::TestEnv() : m_store(m_dir.path() + u"/settings/ZRSOFTWARE.ini") {
  qputenv("ZR_SETTINGS_FILE", m_store.location().toLocal8Bit());
  // A start-up without an alias makes its default data directory here, never in the user's home.
  qputenv("ZR_DATA_DIR", QFile::encodeName(defaultDataDir()));
}

zr::sql::Database &TestEnv::installAndOpen() {
  const auto r = zr::db::install(dataDir(), m_store, m_dir.path() + u"/no-seeds");
  if (!r.ok)
    qFatal("install failed: %s", qPrintable(r.message));
  m_db = std::make_unique<zr::sql::Database>();
  m_db->open(dataDir());
  return *m_db;
}

} // namespace zr::test
