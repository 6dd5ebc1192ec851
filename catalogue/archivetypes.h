#pragma once
// The archive category tree without widgets: the identifier scheme, the category condition other
// windows filter by, adding and deleting categories with everything that belongs to them, and the
// five report templates of a top-level category. The window, first-run setup and zradmin all
// come here, so the rules exist once.
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace zr::sql {
class Database;
}

namespace zr::catalogue {

// The virtual root: no row, only the PRIOR_ID of top-level categories and the root of trees.
inline constexpr char16_t kRootId[] = u"G001";
inline constexpr char16_t kRootName[] = u"档案类别";
inline constexpr int kMaxLevels = 4;
inline constexpr int kSegment = 3;

// Selects the category and all below it in any table carrying ARCHIVE_TYPE_ID, optionally
// through a table alias. The compared length is the identifier's own, so the engine walks an
// index range. The root selects everything and gives no condition (empty text); an empty
// identifier selects the volumes without a category.
QString ArchiveTypeCondition(const QString &id, const QString &alias = {});
// The same selection stated as a filter on each row: the engine then reads a list in the index
// of its order and passes over the rows of other categories, instead of walking the category's
// index and sorting all its rows before the first one. The plain condition where the identifier
// is not ASCII (the filter compares bytes, which agree with GBK order only for ASCII).
QString ArchiveTypeFilterCondition(const QString &id, const QString &alias = {});
// Whether the category (with all below it) holds so many volumes that its lists should read in
// their order's index with the category as a filter: a first screen then costs a few dozen rows
// over the category's share of the archive, where a sort would cost every volume of the
// category. Decided by a count that stops at the threshold, so it costs little either way.
bool ArchiveTypeIsLarge(zr::sql::Database &db, const QString &id);
// ArchiveTypeCondition behind " " + word (WHERE, AND), or nothing for the root.
QString ArchiveTypeClause(const QString &word, const QString &id, const QString &alias = {});
// The names from the top-level ancestor down to the category, joined by one space; empty for
// an identifier without a row.
QString ArchiveTypePathName(zr::sql::Database &db, const QString &id);
// The top-level ancestor's identifier.
QString TopArchiveTypeId(const QString &id);
// 1 for a top-level category, 0 for the root.
int ArchiveTypeLevel(const QString &id);

struct ArchiveType {
  QString id, name, priorId, note;
  int orderId = 0;
};

// Children of a parent in their listed order (ORDER_ID).
QList<ArchiveType> ChildArchiveTypes(zr::sql::Database &db, const QString &parent);
// Every category below the parent, depth first, each after its parent.
QList<ArchiveType> ArchiveTypesInTreeOrder(zr::sql::Database &db,
                                           const QString &parent = QString::fromUtf16(kRootId));
bool ArchiveTypeExists(zr::sql::Database &db, const QString &id);

// A refusal in the system's words; empty message means it went through.
struct Outcome {
  QString message;
  QString id;                   // the category added
  QStringList templateFailures; // templates that could not be made, one line each
  bool ok() const { return message.isEmpty(); }
};

// Why no child can be added under the parent, or empty.
QString AddRefusal(zr::sql::Database &db, const QString &parent);
// The next identifier under the parent: the largest numeric segment among its children plus
// one. Throws std::runtime_error("数据插入错误") when 999 is taken: wrapping would reuse a key.
QString NextArchiveTypeId(zr::sql::Database &db, const QString &parent);
// The largest ORDER_ID among the parent's children plus one.
int NextOrderId(zr::sql::Database &db, const QString &parent);

// Adds a category with the next identifier and order number, stamped with the user and date
// ("YYYY-MM-DD"); a new top-level category gets its five templates.
Outcome AddArchiveType(zr::sql::Database &db, const QString &dataDir, const QString &parent,
                       const QString &name, const QString &note, const QString &user, const QString &date);

// Why the category cannot be deleted, or empty: the root, children, volumes, staged volumes.
QString DeleteRefusal(zr::sql::Database &db, const QString &id);
// Deletes the category with what belongs to it (field layouts, value lists, import mappings,
// grid memory under its identifier, category rights, template rows) in one transaction, then
// the template files no row names any more.
Outcome DeleteArchiveType(zr::sql::Database &db, const QString &dataDir, const QString &id);

// The five templates of a top-level category: suffix, seed file, PRINT_NAME, PRINT_TYPE.
struct TemplateSeed {
  const char16_t *suffix;
  const char16_t *seed;
  const char16_t *name;
  const char16_t *type;
};
const QList<TemplateSeed> &CategoryTemplateSeeds();
// Makes the missing templates of category T from the seed files in dataDir: the file T+suffix
// and its row. An existing row is left alone; a template that cannot be made is reported.
QStringList CreateCategoryTemplates(zr::sql::Database &db, const QString &dataDir, const QString &top);
// Brings the delivered templates of a data directory up to date with the seed files of seedDir:
// the seed copies in dataDir and the categories' templates made from them whose body is still,
// byte for byte, one delivered earlier (so no user has changed it) are replaced by the seed
// delivered now. Returns the names of the files replaced; a file that cannot be read or written
// is left as it is.
QStringList RefreshDeliveredTemplates(zr::sql::Database &db, const QString &dataDir, const QString &seedDir);

// One line of the printed category list.
struct ListLine {
  QString nodeName, note;
};
// The list below the selected category (its own line first unless it is the root), children
// indented by two spaces per level. numbered: each child line carries "i." with its position
// among its siblings, padded so one group's numbers align (the report without a 序号 column).
QList<ListLine> CategoryListLines(zr::sql::Database &db, const QString &selected, bool numbered);

} // namespace zr::catalogue
