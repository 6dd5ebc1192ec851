// The folders are layered: a folder includes from the layers below its own, never from above
// and never from another folder of its own layer, and no two files reach each other in a
// circle. The order is written once, here.
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtTest/QTest>
#include <algorithm>
#include <functional>
#include <tuple>

namespace {

// From the bottom up. platform's folders are layers of their own; a folder's subfolders
// (controls/find, framework/forms) belong to it.
const QList<QStringList> kLayers = {
    {u"platform/os"_qs},
    {u"platform/ui"_qs, u"platform/sql"_qs},
    {u"platform/dataset"_qs, u"platform/workbook"_qs, u"platform/report"_qs},
    {u"db"_qs},
    {u"controls"_qs},
    {u"framework"_qs},
    {u"catalogue"_qs},
    {u"printing"_qs},
    {u"records"_qs, u"users"_qs},
    {u"query"_qs, u"excel"_qs, u"maintenance"_qs},
    {u"app"_qs, u"tools"_qs},
};

// Top-level folders outside the layers: they may include from any of them.
const QStringList kOutside = {u"tests"_qs, u"bench"_qs, u"cmake"_qs};

// Circles that stand today between the files of one folder, each a base class or module with the
// implementations it picks. A new circle fails, and so does one listed here that has gone (the
// list only shrinks).
const QList<QStringList> kStandingCircles = {
    {u"framework/forms/tzrchild"_qs, u"framework/forms/tzrsetform"_qs},
    {u"maintenance/backupfile"_qs, u"maintenance/backupinternal"_qs},
    {u"platform/workbook/sheetreader"_qs, u"platform/workbook/xlsworker"_qs,
     u"platform/workbook/xlsxreader"_qs, u"platform/workbook/ziparchive"_qs},
    {u"records/attachmentactions"_qs, u"records/teditattachmentform"_qs, u"records/tselectattachmentform"_qs,
     u"records/tshowarchivesform"_qs},
};

struct Include {
  QString file; // relative to the root
  int line = 0;
  QString target; // as written
};

// The folder of the layer table a path belongs to ("platform/os", "db"); empty for none.
QString folderOf(const QString &path) {
  const QStringList parts = path.split(u'/');
  if (parts.size() < 2)
    return {};
  return parts[0] == u"platform" ? parts[0] + u'/' + parts[1] : parts[0];
}

int layerOf(const QString &folder) {
  for (int i = 0; i < kLayers.size(); ++i)
    if (kLayers[i].contains(folder))
      return i;
  return -1;
}

// The quoted includes of every source file under the layered folders.
QList<Include> includesUnder(const QString &root) {
  static const QRegularExpression re(u"^\\s*#\\s*include\\s*\"([^\"]+)\""_qs);
  QSet<QString> tops;
  for (const QStringList &layer : kLayers)
    for (const QString &f : layer)
      tops << f.section(u'/', 0, 0);
  QList<Include> out;
  const QDir base(root);
  for (const QString &top : std::as_const(tops)) {
    QDirIterator it(root + u'/' + top, {u"*.h"_qs, u"*.cpp"_qs}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile f(path);
      if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        continue;
      QTextStream in(&f);
      int n = 0;
      while (!in.atEnd()) {
        const QString line = in.readLine();
        ++n;
        if (const auto m = re.match(line); m.hasMatch())
          out << Include{base.relativeFilePath(path), n, m.captured(1)};
      }
    }
  }
  std::sort(out.begin(), out.end(), [](const Include &a, const Include &b) {
    return std::tie(a.file, a.line) < std::tie(b.file, b.line);
  });
  return out;
}

// Every include that points up, across its own layer, or into a folder the table does not know.
QStringList layerFaults(const QString &root) {
  QStringList faults;
  for (const Include &i : includesUnder(root)) {
    if (!i.target.contains(u'/'))
      continue; // a generated file beside the source
    const QString from = folderOf(i.file), to = folderOf(i.target);
    if (from == to)
      continue;
    const int a = layerOf(from), b = layerOf(to);
    QString why;
    if (b < 0)
      why = u"a folder outside the layers"_qs;
    else if (b > a)
      why = u"a layer above"_qs;
    else if (b == a)
      why = u"a folder of the same layer"_qs;
    else
      continue;
    faults << i.file % u':' % QString::number(i.line) % u" includes " % i.target % u" (" % why % u')';
  }
  return faults;
}

// The circles between source files: a header and its source are one node; each circle sorted,
// the list sorted.
QList<QStringList> circles(const QString &root) {
  auto node = [](const QString &path) { return path.left(path.lastIndexOf(u'.')); };
  QHash<QString, QSet<QString>> edges;
  for (const Include &i : includesUnder(root)) {
    const QString a = node(i.file), b = node(i.target);
    edges[a];
    if (i.target.contains(u'/') && a != b)
      edges[a] << b;
  }
  // Tarjan's strongly connected components.
  QHash<QString, int> index, low;
  QStringList stack;
  QSet<QString> onStack;
  QList<QStringList> out;
  int next = 0;
  std::function<void(const QString &)> visit = [&](const QString &v) {
    index[v] = low[v] = next++;
    stack << v;
    onStack << v;
    for (const QString &w : std::as_const(edges[v])) {
      if (!index.contains(w)) {
        visit(w);
        low[v] = std::min(low[v], low[w]);
      } else if (onStack.contains(w)) {
        low[v] = std::min(low[v], index[w]);
      }
    }
    if (low[v] == index[v]) {
      QStringList c;
      QString w;
      do {
        w = stack.takeLast();
        onStack.remove(w);
        c << w;
      } while (w != v);
      if (c.size() > 1) {
        c.sort();
        out << c;
      }
    }
  };
  QStringList nodes = edges.keys();
  nodes.sort();
  for (const QString &v : std::as_const(nodes))
    if (!index.contains(v))
      visit(v);
  std::sort(out.begin(), out.end());
  return out;
}

void writeFile(const QString &root, const QString &path, const QStringList &includes) {
  QDir(root).mkpath(QFileInfo(path).path());
  QFile f(root + u'/' + path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Text));
  for (const QString &i : includes)
    f.write((u"#include \"" % i % u"\"\n").toUtf8());
}

} // namespace

class TestLayers : public QObject {
  Q_OBJECT

private slots:
  void sourceTreeKeepsItsLayers() {
    const QStringList faults = layerFaults(QStringLiteral(ZR_SOURCE_DIR));
    QVERIFY2(faults.isEmpty(), qPrintable(u'\n' + faults.join(u'\n')));
  }

  // A new folder of sources has to take its place in the table (or be named outside it).
  void everyFolderIsLayered() {
    QStringList unknown;
    const QDir root(QStringLiteral(ZR_SOURCE_DIR));
    for (const QString &d : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      if (d.startsWith(u"build") || kOutside.contains(d) ||
          !QFile::exists(root.filePath(d + u"/CMakeLists.txt")))
        continue;
      if (d == u"platform") {
        for (const QString &sub : QDir(root.filePath(d)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
          if (layerOf(d + u'/' + sub) < 0)
            unknown << d + u'/' + sub;
      } else if (layerOf(d) < 0) {
        unknown << d;
      }
    }
    QCOMPARE(unknown, QStringList());
  }

  void noNewCircles() {
    const QList<QStringList> found = circles(QStringLiteral(ZR_SOURCE_DIR));
    QStringList shown;
    for (const QStringList &c : found)
      shown << c.join(u" <-> "_qs);
    QVERIFY2(found == kStandingCircles, qPrintable(u"circles now:\n"_qs + shown.join(u'\n')));
  }

  // The checks on a small tree: one file including another.
  void findsFaults_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("include");
    QTest::addColumn<QStringList>("faults");
    QTest::newRow("down") << u"framework/a.cpp"_qs << u"controls/b.h"_qs << QStringList();
    QTest::newRow("own folder") << u"controls/find/a.cpp"_qs << u"controls/b.h"_qs << QStringList();
    QTest::newRow("platform down") << u"platform/report/a.cpp"_qs << u"platform/ui/b.h"_qs << QStringList();
    QTest::newRow("generated beside") << u"records/a.cpp"_qs << u"moc_a.cpp"_qs << QStringList();
    QTest::newRow("up") << u"controls/a.cpp"_qs << u"framework/b.h"_qs
                        << QStringList{u"controls/a.cpp:1 includes framework/b.h (a layer above)"_qs};
    QTest::newRow("platform up") << u"platform/sql/a.cpp"_qs << u"db/b.h"_qs
                                 << QStringList{u"platform/sql/a.cpp:1 includes db/b.h (a layer above)"_qs};
    QTest::newRow("across") << u"records/a.h"_qs << u"users/b.h"_qs
                            << QStringList{
                                   u"records/a.h:1 includes users/b.h (a folder of the same layer)"_qs};
    QTest::newRow("platform across")
        << u"platform/ui/a.cpp"_qs << u"platform/sql/b.h"_qs
        << QStringList{u"platform/ui/a.cpp:1 includes platform/sql/b.h (a folder of the same layer)"_qs};
    QTest::newRow("outside")
        << u"app/a.cpp"_qs << u"tests/support/b.h"_qs
        << QStringList{u"app/a.cpp:1 includes tests/support/b.h (a folder outside the layers)"_qs};
  }
  void findsFaults() {
    QFETCH(QString, file);
    QFETCH(QString, include);
    QFETCH(QStringList, faults);
    QTemporaryDir dir;
    writeFile(dir.path(), file, {include});
    QCOMPARE(layerFaults(dir.path()), faults);
  }

  // Two windows of one folder opening each other are a circle, though no folder is crossed; a
  // chain one way is not.
  void findsCircles() {
    QTemporaryDir dir;
    writeFile(dir.path(), u"printing/a.h"_qs, {});
    writeFile(dir.path(), u"printing/a.cpp"_qs, {u"printing/a.h"_qs, u"printing/b.h"_qs});
    writeFile(dir.path(), u"printing/b.h"_qs, {});
    writeFile(dir.path(), u"printing/b.cpp"_qs, {u"printing/b.h"_qs, u"printing/c.h"_qs});
    writeFile(dir.path(), u"printing/c.h"_qs, {});
    QCOMPARE(circles(dir.path()), QList<QStringList>());
    writeFile(dir.path(), u"printing/c.cpp"_qs, {u"printing/c.h"_qs, u"printing/a.h"_qs});
    QCOMPARE(circles(dir.path()),
             (QList<QStringList>{{u"printing/a"_qs, u"printing/b"_qs, u"printing/c"_qs}}));
  }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "tst_layers.moc"
