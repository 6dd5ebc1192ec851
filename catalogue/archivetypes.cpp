/*
 * Manages the tree of archive categories kept in ZR_ARCHIVE_TYPE_TABLE, where each child's
 * identifier is its parent's identifier plus one fixed-width segment and PRIOR_ID names the
 * parent. From that it builds SQL conditions that match a category with all its descendants by
 * identifier prefix, walks the tree, and hands out new identifiers and order numbers. Adding a
 * top-level category also copies the seed print templates into the data directory and names them
 * in SYS_PRINT_NAME_TABLE. Deleting a category clears its rows elsewhere in one transaction and
 * only then removes template files that no remaining row names.
 */
#include "catalogue/archivetypes.h"

#include "db/errortext.h"
#include "db/schema.h"
#include "db/sqltext.h"
#include "platform/os/files.h"
#include "platform/sql/database.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QSaveFile>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace zr::catalogue {
namespace {

bool isRoot(const QString &id) {
  return id == QStringView(kRootId);
}

// A NULL column reads as an empty string, so callers test emptiness rather than nullness.
QString text(const QVariant &v) {
  return v.isNull() ? QString() : v.toString();
}

// Collects the first column of every row, NULL values as empty strings.
QStringList column(zr::sql::Database &db, const QString &sql) {
  QStringList out;
  zr::sql::Query q(db, sql);
  while (q.next())
    out << text(q.value(0));
  return out;
}

// Reads the first column of the first row; no row gives 0, and so does a NULL such as MAX over no
// rows, which NextOrderId relies on.
int count(zr::sql::Database &db, const QString &sql) {
  zr::sql::Query q(db, sql);
  return q.next() ? q.value(0).toInt() : 0;
}

// The template indexes of a category: its identifier and the four suffixed ones.
QStringList templateIndexes(const QString &id) {
  // For "201" this yields 201, 201N, 201L, 201D and 201Q, the same suffixes CategoryTemplateSeeds
  // lists.
  QStringList out;
  for (const char16_t *s : {u"", u"N", u"L", u"D", u"Q"})
    out << id + QString::fromUtf16(s);
  return out;
}

// Each value goes through zr::db::quote and the results are joined into a parenthesised SQL list;
// an empty input gives "()", so DeleteArchiveType checks printIds before using it in a delete.
QString inList(const QStringList &values) {
  QStringList quoted;
  for (const QString &v : values)
    quoted << zr::db::quote(v);
  return u'(' + quoted.join(u',') + u')';
}

// A template file is named by its PRINT_ID inside the data directory; a name that would reach
// outside it, or a seed file, is never ours to remove.
bool removableTemplateFile(const QString &printId) {
  // Rejecting separators and a leading dot keeps QDir::filePath inside the data directory; the
  // seed files are shared by every category and so are kept.
  if (printId.isEmpty() || printId.contains(u'/') || printId.contains(u'\\') || printId.startsWith(u'.'))
    return false;
  for (const TemplateSeed &s : CategoryTemplateSeeds())
    if (printId == QStringView(s.seed))
      return false;
  return true;
}

// The tables that hold rows of one category by its ARCHIVE_TYPE_ID, besides the category table.
QStringList belongingTables() {
  // Every schema table with an ARCHIVE_TYPE_ID column qualifies unless it is skipped below.
  QStringList out;
  for (const auto &t : zr::db::archiveSchema()) {
    const QString &n = t.name;
    if (n == u"ZR_ARCHIVE_TYPE_TABLE" || !t.column(u"ARCHIVE_TYPE_ID"))
      continue;
    // volumes and staged volumes refuse the delete; display templates hold no rows of their own
    if (n == u"ZR_ARCHIVE_MASTER_TABLE" || n == u"ZR_TARCHIVE_MASTER_TABLE" ||
        n == u"ZR_ARCHIVE_MASTER_SHOW_TABLE")
      continue;
    out << n;
  }
  return out;
}

// The per-user grid tables: their FORM_NAME is a top-level category's identifier for the volume
// and item-query grids.
QStringList gridTables() {
  // Any schema table carrying both FORM_NAME and DBGRID_NAME counts as a grid table.
  QStringList out;
  for (const auto &t : zr::db::archiveSchema())
    if (t.column(u"FORM_NAME") && t.column(u"DBGRID_NAME"))
      out << t.name;
  return out;
}

} // namespace

QString ArchiveTypeCondition(const QString &id, const QString &alias) {
  // The root yields an empty condition, meaning no filter at all; ArchiveTypeClause then adds
  // nothing.
  if (isRoot(id))
    return {};
  const QString col = alias.isEmpty() ? QStringLiteral("ARCHIVE_TYPE_ID") : alias + u".ARCHIVE_TYPE_ID";
  if (id.trimmed().isEmpty()) // blank means NULL
    return u' ' + col + u" IS NULL";
  // characters, not UTF-16 units: the engine's SUBSTRING counts characters
  const QString n = QString::number(id.toUcs4().size());
  // Comparing the first n characters with the identifier matches the category and every
  // descendant, since their identifiers all start with it; e.g. for "201" with n = 3 both "201"
  // and "201004" match.
  return u" SUBSTRING(" % col % u"  FROM 1  FOR  " % n % u") = " % zr::db::quote(id);
}

QString ArchiveTypeFilterCondition(const QString &id, const QString &alias) {
  // Only an identifier of printable ASCII without a quote or surrounding spaces takes the range
  // form; anything else falls back to the prefix condition.
  const QString value = id.trimmed();
  bool ascii = !value.isEmpty() && value == id;
  for (QChar c : value)
    ascii = ascii && c.unicode() > 0x20 && c.unicode() < 0x7E && c != u'\'';
  if (isRoot(id) || !ascii)
    return ArchiveTypeCondition(id, alias);
  // the column joined to nothing is the same text, but no index of the column serves it
  const QString col =
      (alias.isEmpty() ? QStringLiteral("ARCHIVE_TYPE_ID") : alias + u".ARCHIVE_TYPE_ID") + u" || ''";
  // The exclusive upper bound is the identifier with its last character raised by one, e.g. "201"
  // gives the range '201' up to but not including '202', which covers every identifier starting
  // with "201".
  const QString upper = value.left(value.size() - 1) + QChar(char16_t(value.back().unicode() + 1));
  return u" (" % col % u" >= " % zr::db::quote(value) % u" AND " % col % u" < " % zr::db::quote(upper) % u')';
}

bool ArchiveTypeIsLarge(zr::sql::Database &db, const QString &id) {
  // The root spans every volume, so it counts as large without a query; a blank identifier never
  // does.
  if (isRoot(id))
    return true;
  const QString condition = ArchiveTypeCondition(id);
  if (condition.isEmpty() || id.trimmed().isEmpty())
    return false;
  // Reading the order's index costs about screen x archive / category rows, a sort about the
  // category's rows: they meet near the square root of screen x archive. Below a few thousand
  // volumes either way is quick, and the category's own index keeps its bound.
  const qint64 archive = db.estimatedRows(u"ZR_ARCHIVE_MASTER_TABLE"_qs);
  // E.g. 1,000,000 archive rows give sqrt(64,000,000) = 8000; 40,000 rows give 1600, raised to the
  // floor of 2000.
  const qint64 threshold = qMax<qint64>(2000, qint64(std::sqrt(64.0 * double(archive))));
  // With fewer rows in the whole table than the threshold, no category can reach it, so the count
  // is skipped.
  if (archive < threshold)
    return false;
  // The LIMIT stops the count at the threshold, so a huge category costs no more than threshold
  // rows read.
  zr::sql::Query q(db, u"SELECT COUNT(*) FROM (SELECT ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE" %
                           condition % u" LIMIT " % QString::number(threshold) % u") C");
  return q.next() && q.value(0).toLongLong() >= threshold;
}

QString ArchiveTypeClause(const QString &word, const QString &id, const QString &alias) {
  const QString c = ArchiveTypeCondition(id, alias);
  // The condition starts with a space, so word is e.g. "WHERE" or "AND" and the result joins
  // straight onto existing SQL.
  return c.isEmpty() ? QString() : u' ' + word + c;
}

QString ArchiveTypePathName(zr::sql::Database &db, const QString &id) {
  QStringList names;
  QString current = id;
  // at most four levels; a damaged PRIOR_ID chain must not loop for ever
  for (int guard = 0; guard < 2 * kMaxLevels && !isRoot(current); ++guard) {
    zr::sql::Query q(
        db, u"SELECT PRIOR_ID,ARCHIVE_TYPE_NAME FROM ZR_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = " %
                zr::db::quote(current));
    if (!q.next())
      break;
    // Prepending puts the top-level name first and the category's own name last.
    names.prepend(text(q.value(1)));
    current = text(q.value(0));
  }
  return names.join(u' ');
}

QString TopArchiveTypeId(const QString &id) {
  // The first segment of any identifier is its top-level ancestor.
  return id.left(kSegment);
}

int ArchiveTypeLevel(const QString &id) {
  // Length divided by the segment width, rounded up: with three-character segments a six-character
  // identifier is level 2 and a seven-character one level 3.
  return isRoot(id) ? 0 : int((id.size() + kSegment - 1) / kSegment);
}

QList<ArchiveType> ChildArchiveTypes(zr::sql::Database &db, const QString &parent) {
  QList<ArchiveType> out;
  zr::sql::Query q(db,
                   u"SELECT ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,NOTE,ORDER_ID FROM ZR_ARCHIVE_TYPE_TABLE WHERE "
                   u"PRIOR_ID = " %
                       zr::db::quote(parent) % u" ORDER BY ORDER_ID");
  // The parent is filled from the argument rather than read back from PRIOR_ID.
  while (q.next())
    out << ArchiveType{text(q.value(0)), text(q.value(1)), parent, text(q.value(2)), q.value(3).toInt()};
  return out;
}

// Depth-first, each category followed at once by its descendants, siblings in ORDER_ID order;
// recursion stops at kMaxLevels.
QList<ArchiveType> ArchiveTypesInTreeOrder(zr::sql::Database &db, const QString &parent) {
  QList<ArchiveType> out;
  const QList<ArchiveType> children = ChildArchiveTypes(db, parent);
  for (const ArchiveType &c : children) {
    out << c;
    if (ArchiveTypeLevel(c.id) < kMaxLevels)
      out << ArchiveTypesInTreeOrder(db, c.id);
  }
  return out;
}

bool ArchiveTypeExists(zr::sql::Database &db, const QString &id) {
  return count(db, u"SELECT COUNT(ARCHIVE_TYPE_ID) FROM ZR_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = " %
                       zr::db::quote(id)) > 0;
}

QString AddRefusal(zr::sql::Database &db, const QString &parent) {
  // An empty message means the add may go ahead; the root needs no row of its own.
  if (parent.isEmpty())
    return QStringLiteral("必须选择一个节点");
  if (!isRoot(parent) && !ArchiveTypeExists(db, parent))
    return QStringLiteral("必须选择一个节点");
  if (ArchiveTypeLevel(parent) >= kMaxLevels)
    return QStringLiteral("挡案类别只能有四级");
  return {};
}

// Takes the largest numeric segment among the parent's children and adds one, left-padded:
// children 201001 and 201007 under 201 give 201008; a child whose segment is not all digits is
// ignored.
QString NextArchiveTypeId(zr::sql::Database &db, const QString &parent) {
  const QString prefix = isRoot(parent) ? QString() : parent;
  int largest = 0;
  for (const QString &id : column(db, u"SELECT ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_TYPE_TABLE WHERE PRIOR_ID = " %
                                          zr::db::quote(parent))) {
    if (!id.startsWith(prefix))
      continue;
    // only a segment of three digits counts, as the counter always read it
    const QString seg = id.mid(prefix.size(), kSegment);
    bool ok = seg.size() == kSegment;
    for (QChar c : seg)
      ok = ok && c >= u'0' && c <= u'9';
    if (ok)
      largest = std::max(largest, seg.toInt());
  }
  // Past 999 the next number would no longer fit the segment, so the add is refused by throwing.
  if (largest >= 999)
    throw std::runtime_error("数据插入错误");
  return prefix + QString::number(largest + 1).rightJustified(kSegment, u'0');
}

int NextOrderId(zr::sql::Database &db, const QString &parent) {
  // One past the largest ORDER_ID among siblings; a parent with no children gives 0 + 1 = 1.
  return count(db, u"SELECT MAX(ORDER_ID) From ZR_ARCHIVE_TYPE_TABLE WHERE   PRIOR_ID = " %
                       zr::db::quote(parent)) +
         1;
}

Outcome AddArchiveType(zr::sql::Database &db, const QString &dataDir, const QString &parent,
                       const QString &name, const QString &note, const QString &user, const QString &date) {
  Outcome r;
  r.message = AddRefusal(db, parent);
  // Refusals and a blank name return before any transaction starts, with an empty id.
  if (!r.ok())
    return r;
  if (name.trimmed().isEmpty()) {
    r.message = QStringLiteral("档案类别必须有一个值");
    return r;
  }
  try {
    zr::sql::Transaction tx(db);
    // The identifier and order number are read inside the same transaction as the insert that uses
    // them.
    r.id = NextArchiveTypeId(db, parent);
    db.exec(u"INSERT INTO "
            u"ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID,PRIOR_ID,NOTE,CREATE_NAME,"
            u"CREATE_DATE) VALUES(" %
            zr::db::quote(r.id) % u',' % zr::db::quote(name) % u',' %
            QString::number(NextOrderId(db, parent)) % u',' % zr::db::quote(parent) % u',' %
            zr::db::quote(note) % u',' % zr::db::quote(user) % u',' % zr::db::quote(date) % u')');
    tx.commit();
  } catch (const zr::sql::EngineError &e) {
    r.id.clear();
    r.message = zr::db::messageFor(e);
    return r;
  } catch (const zr::sql::ConversionError &e) {
    r.id.clear();
    r.message = zr::db::messageFor(e);
    return r;
  } catch (const std::runtime_error &e) {
    r.id.clear();
    r.message = QString::fromUtf8(e.what());
    return r;
  }
  // Only top-level categories get templates, and only after the commit; template failures are
  // reported but do not undo the category.
  if (isRoot(parent))
    r.templateFailures = CreateCategoryTemplates(db, dataDir, r.id);
  return r;
}

QString DeleteRefusal(zr::sql::Database &db, const QString &id) {
  // Checks run in order: selection, root, child categories, volumes, then staged volumes; the
  // first that applies is returned.
  if (id.isEmpty())
    return QStringLiteral("必须选择一个节点");
  if (isRoot(id))
    return QStringLiteral("根节点不能删除");
  if (count(db, u"SELECT COUNT(ARCHIVE_TYPE_ID) FROM ZR_ARCHIVE_TYPE_TABLE WHERE PRIOR_ID = " %
                    zr::db::quote(id)) > 0)
    return QStringLiteral("请先删除该挡案类别的下级档案类别");
  if (count(db, u"SELECT COUNT(ARCHIVE_TYPE_ID) FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID =" %
                    zr::db::quote(id)) > 0)
    return QStringLiteral("档案数据库中有对该档案类别的档案记录，该档案类别不能删除");
  if (count(db, u"SELECT COUNT(ARCHIVE_TYPE_ID) FROM ZR_TARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID =" %
                    zr::db::quote(id)) > 0)
    return QStringLiteral("导入数据中有对该档案类别的档案记录，该档案类别不能删除");
  return {};
}

Outcome DeleteArchiveType(zr::sql::Database &db, const QString &dataDir, const QString &id) {
  Outcome r;
  r.message = DeleteRefusal(db, id);
  if (!r.ok())
    return r;
  // Existence is checked after the refusals, so a missing identifier with none of those gets its
  // own message.
  if (!ArchiveTypeExists(db, id)) {
    r.message = QStringLiteral("没有该档案类别");
    return r;
  }
  const QString key = zr::db::quote(id);
  const QString indexes = inList(templateIndexes(id));
  QStringList printIds;
  try {
    zr::sql::Transaction tx(db);
    db.exec(u"DELETE FROM ZR_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = " % key);
    // a later category given the same identifier must inherit nothing of this one
    for (const QString &t : belongingTables())
      db.exec(u"DELETE FROM " % t % u" WHERE ARCHIVE_TYPE_ID = " % key);
    for (const QString &t : gridTables())
      db.exec(u"DELETE FROM " % t % u" WHERE FORM_NAME = " % key);
    // The template identifiers are read before their name rows are deleted, since afterwards
    // nothing would find them.
    printIds = column(db, u"SELECT PRINT_ID FROM SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX IN " % indexes);
    db.exec(u"DELETE FROM SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX IN " % indexes);
    // bodies kept in the database go with their last template row
    if (!printIds.isEmpty())
      db.exec(u"DELETE FROM SYS_PRINT_DATA_TABLE WHERE PRINT_ID IN " % inList(printIds) %
              u" AND NOT (PRINT_ID IN (SELECT PRINT_ID FROM SYS_PRINT_NAME_TABLE))");
    tx.commit();
  } catch (const zr::sql::EngineError &e) {
    r.message = zr::db::messageFor(e);
    return r;
  }
  // Files only after the commit, and only those no remaining row still names.
  if (!printIds.isEmpty()) {
    // Another name row may share a PRINT_ID, so the file is kept while any row still names it.
    const QStringList stillNamed =
        column(db, u"SELECT PRINT_ID FROM SYS_PRINT_NAME_TABLE WHERE PRINT_ID IN " % inList(printIds));
    for (const QString &p : std::as_const(printIds))
      if (!stillNamed.contains(p) && removableTemplateFile(p))
        QFile::remove(QDir(dataDir).filePath(p)); // a file that cannot go is left; its row is gone
  }
  r.id = id;
  return r;
}

const QList<TemplateSeed> &CategoryTemplateSeeds() {
  // Each entry gives the index suffix, the seed file in the data directory, the template name and
  // its PRINT_TYPE.
  static const QList<TemplateSeed> seeds{
      {u"", u"200700000007", u"档案资料", u"M"},
      {u"Q", u"200700000008", u"档案明细资料查询报表", u"M"},
      {u"D", u"200700000009", u"档案明细资料报表", u"MD"},
      {u"L", u"200700000011", u"档案借阅资料", u"M"},
      {u"N", u"200700000010", u"档案借阅单", u"MD"},
  };
  return seeds;
}

QStringList CreateCategoryTemplates(zr::sql::Database &db, const QString &dataDir, const QString &top) {
  QStringList failures;
  const QDir dir(dataDir);
  for (const TemplateSeed &s : CategoryTemplateSeeds()) {
    // E.g. top "201" with suffix "N" gives index 201N, which serves as both the file name and
    // PRINT_ID.
    const QString index = top + QString::fromUtf16(s.suffix);
    const QString what = index + u' ' + QString::fromUtf16(s.name) + u": ";
    if (count(db, u"SELECT COUNT(PRINT_ID) FROM SYS_PRINT_NAME_TABLE WHERE  PRINT_INDEX = " %
                      zr::db::quote(index)) > 0)
      continue; // a template of that name exists: it is the user's now
    const QString seed = dir.filePath(QString::fromUtf16(s.seed));
    if (!QFileInfo(seed).isFile()) {
      failures << what + u"模板文件" + QString::fromUtf16(s.seed) + u"不存在";
      continue;
    }
    const QString target = dir.filePath(index);
    // A failed copy skips this seed only; the remaining seeds are still tried and each failure is
    // collected as a message.
    if (!zr::os::CopyFiles(seed, target)) {
      failures << what + u"模板文件不能复制";
      continue;
    }
    try {
      db.exec(u"INSERT INTO SYS_PRINT_NAME_TABLE(PRINT_INDEX,PRINT_ID,PRINT_NAME,PRINT_TYPE) VALUES(" %
              zr::db::quote(index) % u',' % zr::db::quote(index) % u',' %
              zr::db::quote(QString::fromUtf16(s.name)) % u',' % zr::db::quote(QString::fromUtf16(s.type)) %
              u')');
    } catch (const std::exception &e) {
      QFile::remove(target); // the copy just made, with no row to name it
      failures << what + QString::fromUtf8(e.what());
    }
  }
  return failures;
}

namespace {

// The SHA-256 of the bodies delivered before, by seed file. The item reports of that delivery
// named the item columns by the volume's captions and printed them blank.
const QHash<QString, QList<QByteArray>> &earlierSeedBodies() {
  // Hex-encoded SHA-256 digests, keyed by seed file name, compared with the hash of files on disk.
  static const QHash<QString, QList<QByteArray>> bodies{
      {u"200700000007"_qs, {"cf7ef375880dc53c756398c16082638db611d386bb8d5c26ccc52891248a93a8"}},
      {u"200700000008"_qs, {"0499618c8291833ad26e0538a4de8b0272ffbf8fd69bd9d93e84fe2a117fa97e"}},
      {u"200700000009"_qs, {"8284a9283ad98e15981eebdeb1eead760c0be78e2ffc69fbf43a3d29b647e5d4"}},
      {u"200700000010"_qs, {"9807ee3cef35319bddbedd07ecfd0c386e458c1b348af4637055f21a835183a1"}},
      {u"200700000011"_qs, {"27065e9d38e875e9ed2f9f29b096294c9577f24ad47b0cd027e660f19086853e"}},
  };
  return bodies;
}

} // namespace

// Returns the file names it rewrote; without both directories it does nothing.
QStringList RefreshDeliveredTemplates(zr::sql::Database &db, const QString &dataDir, const QString &seedDir) {
  QStringList replaced;
  if (dataDir.isEmpty() || seedDir.isEmpty())
    return replaced;
  const QDir data(dataDir), seeds(seedDir);
  // The categories' templates made from the seeds are keyed by their kind.
  QStringList made;
  {
    // PRINT_ID equal to PRINT_INDEX marks the templates CreateCategoryTemplates made.
    zr::sql::Query q(db, u"SELECT PRINT_ID FROM SYS_PRINT_NAME_TABLE WHERE PRINT_ID = PRINT_INDEX"_qs);
    while (q.next())
      made << q.value(0).toString();
  }
  for (const TemplateSeed &s : CategoryTemplateSeeds()) {
    const QString seed = QString::fromUtf16(s.seed), suffix = QString::fromUtf16(s.suffix);
    QFile now(seeds.filePath(seed));
    if (!now.open(QIODevice::ReadOnly))
      continue;
    const QByteArray body = now.readAll();
    // The seed file itself, plus every made template whose identifier is a three-character top
    // plus this suffix, e.g. 201N for suffix "N"; the empty suffix picks any made three-character
    // identifier.
    QStringList targets{seed};
    for (const QString &id : std::as_const(made))
      if (id.size() == 3 + suffix.size() && id.endsWith(suffix))
        targets << id;
    for (const QString &target : std::as_const(targets)) {
      const QString path = data.filePath(target);
      QFile old(path);
      if (!old.open(QIODevice::ReadOnly))
        continue;
      const QByteArray hash = QCryptographicHash::hash(old.readAll(), QCryptographicHash::Sha256).toHex();
      old.close();
      // A file whose hash is not an earlier delivered body has been edited or replaced and is left
      // as it is.
      if (!earlierSeedBodies().value(seed).contains(hash))
        continue;
      // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
      // write leaves the old body.
      QSaveFile f(path);
      if (f.open(QIODevice::WriteOnly) && f.write(body) == body.size() && f.commit())
        replaced << target;
    }
  }
  return replaced;
}

QList<ListLine> CategoryListLines(zr::sql::Database &db, const QString &selected, bool numbered) {
  QList<ListLine> out;
  QString indent;
  // A selected category that is not the root heads the list and its subtree is indented under it;
  // an unknown one yields an empty list.
  if (!isRoot(selected)) {
    zr::sql::Query q(db,
                     u"SELECT ARCHIVE_TYPE_NAME,NOTE FROM ZR_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = " %
                         zr::db::quote(selected));
    if (!q.next())
      return out;
    out << ListLine{text(q.value(0)), text(q.value(1))};
    indent = QStringLiteral("  ");
  }
  std::function<void(const QString &, const QString &, int)> walk = [&](const QString &parent,
                                                                        const QString &ind, int depth) {
    const QList<ArchiveType> children = ChildArchiveTypes(db, parent);
    // Padding follows the digit count of the sibling count: with 12 children "3." gets one space
    // so that "3. " and "12." are equally wide; with 1000 or more children none is padded.
    const int digits = int(QString::number(children.size()).size());
    for (int i = 0; i < children.size(); ++i) {
      const ArchiveType &c = children.at(i);
      QString line = ind;
      if (numbered) {
        const int n = i + 1;
        QString pad;
        if (digits == 2 && n < 10)
          pad = QStringLiteral(" ");
        else if (digits == 3)
          pad = n < 10 ? QStringLiteral("  ") : n < 100 ? QStringLiteral(" ") : QString();
        line += QString::number(n) + u'.' + pad;
      }
      out << ListLine{line + c.name, c.note};
      if (depth < kMaxLevels)
        walk(c.id, ind + u"  ", depth + 1);
    }
  };
  // The depth starts one below the selected category's level, so the walk stops at kMaxLevels
  // whatever the starting point.
  walk(selected, indent, ArchiveTypeLevel(selected) + 1);
  return out;
}

} // namespace zr::catalogue
