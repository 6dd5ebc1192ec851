/*
 * Builds the parts of a volume list and its edits from a category layout: grid columns and print
 * fields, the list's SELECT and ORDER BY, the duplicate checks, the insert defaults and the edit
 * stamps. It also moves volumes to another category. PlanVolumeMove reads once which chosen
 * volumes would collide on number within the target's numbering scope. MoveVolumes then applies
 * the plan's movable volumes one guarded update at a time, inside chunked transactions, and
 * reports a message per volume. VolumeBatchSummary words the outcome of such a batch.
 */
#include "records/volumelist.h"

#include "catalogue/archivetypes.h"
#include "catalogue/numbering.h"
#include "db/errortext.h"
#include "db/idsettings.h"
#include "db/rowcheck.h"
#include "db/schema.h"
#include "db/sqltext.h"
#include "platform/sql/database.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <optional>

namespace zr::records {

using zr::fw::column;
using zr::fw::TFieldsData;
using zr::fw::TPrintFields;

namespace {

TPrintFields printField(const QString &field, const QString &caption, bool linkedList) {
  // The plain print list and the linked print list differ only in the last flag: true for the
  // plain list, false for the linked one.
  return {field, caption, u"M"_qs, true, !linkedList};
}

void addPrint(VolumeListColumns &out, const QString &field, const QString &caption) {
  out.printFields << printField(field, caption, false);
  out.linkedPrintFields << printField(field, caption, true);
}

TFieldsData layoutColumn(const QString &field, const QString &caption, int width, const QString &kind,
                         const QString &findKind) {
  auto c = column(field).caption(caption).width(width).kind(kind).find(findKind);
  // The number column counts rows in its footer, and any other column of kind "N" sums. Every
  // other column has no footer.
  if (field.compare(u"ARCHIVE_ID", Qt::CaseInsensitive) == 0)
    c.footer(u"@Count"_qs);
  else if (kind == u"N")
    c.footer(u"@Sum"_qs);
  return c;
}

} // namespace

VolumeListColumns BuildVolumeListColumns(const zr::catalogue::Layout &layout) {
  VolumeListColumns out;
  // The category name always comes first. Its footer holds the caption for the totals row.
  out.columns << column(u"ARCHIVE_TYPE_NAME"_qs).caption(u"档案类别"_qs).width(20).text().footer(u"合计"_qs);
  addPrint(out, u"ARCHIVE_TYPE_NAME"_qs, u"档案类别"_qs);
  // A category whose layout could not be written still lists its volumes under the defaults.
  QList<zr::catalogue::LayoutField> fields = layout.fields;
  // An empty field list means the category has no written layout. The default volume fields are
  // used instead, with their widths from the table below.
  const bool defaults = fields.isEmpty();
  if (defaults) {
    fields = zr::catalogue::DefaultLayout(zr::catalogue::LayoutLevel::Volume);
    const QHash<QString, int> widths{{u"ARCHIVE_ID"_qs, 20},  {u"ARCHIVE_NAME"_qs, 80},
                                     {u"DATE_FIELD1"_qs, 10}, {u"TEXT_FIELD1"_qs, 20},
                                     {u"TEXT_FIELD2"_qs, 10}, {u"TEXT_NOTE"_qs, 120}};
    for (auto &f : fields)
      f.displayWidth = widths.value(f.field, f.displayWidth);
  }
  for (const auto &f : fields) {
    const QString kind = f.typeCode();
    out.columns << layoutColumn(f.field, f.caption, f.displayWidth, kind, f.findType);
    addPrint(out, f.field, f.caption);
    if (f.field.compare(u"ARCHIVE_ID", Qt::CaseInsensitive) == 0)
      out.idCaption = f.caption;
    else if (f.field.compare(u"ARCHIVE_NAME", Qt::CaseInsensitive) == 0)
      out.nameCaption = f.caption;
    // A written layout offers only its sortable fields as orders.
    if (f.sortable() && !defaults) {
      out.sortCaptions << f.caption;
      out.sortFields << f.field;
    }
  }
  if (defaults) // the defaults offer every column as an order, as the written rows would
    for (const auto &f : std::as_const(fields))
      out.sortCaptions << f.caption, out.sortFields << f.field;
  const QList<std::pair<QString, QString>> stamps{{u"CREATE_NAME"_qs, u"建档人员"_qs},
                                                  {u"CREATE_DATE"_qs, u"建档日期"_qs},
                                                  {u"EDIT_NAME"_qs, u"修改人员"_qs},
                                                  {u"EDIT_DATE"_qs, u"修改日期"_qs}};
  for (const auto &[field, caption] : stamps) {
    // Fields ending in DATE get kind D and a D search. The two name stamps get kind C and a T
    // search.
    const bool date = field.endsWith(u"DATE");
    out.columns
        << column(field).caption(caption).kind(date ? u"D"_qs : u"C"_qs).find(date ? u"D"_qs : u"T"_qs);
    addPrint(out, field, caption);
  }
  // The record key and the category id are always last, required and hidden.
  out.columns << column(u"ARCHIVE_RECORD_ID"_qs).caption(u"记录编号"_qs).text().required().hidden()
              << column(u"ARCHIVE_TYPE_ID"_qs).caption(u"ARCHIVE_TYPE_ID"_qs).text().required().hidden();
  return out;
}

QString VolumeCategoryCondition(const QString &categoryId) {
  // A blank id gives the no-volume condition, so the list shows nothing rather than every volume.
  if (categoryId.trimmed().isEmpty())
    return QString::fromUtf16(kNoVolumeCondition);
  return zr::catalogue::ArchiveTypeCondition(categoryId);
}

QString VolumeCategoryCondition(zr::sql::Database &db, const QString &categoryId) {
  // Only a category that ArchiveTypeIsLarge reports as large uses the filter condition. Any other
  // id, and a blank one, falls back to the plain overload.
  if (categoryId.trimmed().isEmpty() || !zr::catalogue::ArchiveTypeIsLarge(db, categoryId))
    return VolumeCategoryCondition(categoryId);
  return zr::catalogue::ArchiveTypeFilterCondition(categoryId);
}

QString VolumeListSql(const zr::fw::TFieldsDataArray &columns, const QString &findCondition,
                      const QString &categoryCondition, const QString &tableName) {
  // The grid shows the statement's columns in their order: the list's columns first, then the
  // rest of the volume row (the editor reads every column). The category's name is looked up per
  // shown row; the volume row does not store it.
  QStringList select, named;
  const QString from = tableName.isEmpty() ? QString::fromUtf16(kVolumeTable) : tableName;
  const auto *table = zr::db::archiveTable(from);
  // add skips any name already seen, in any case, so a field is selected once. A name the table
  // does not know is remembered but not selected, and with no table definition only the category
  // name is selected.
  auto add = [&](const QString &field) {
    if (named.contains(field, Qt::CaseInsensitive))
      return;
    named << field;
    if (field.compare(u"ARCHIVE_TYPE_NAME", Qt::CaseInsensitive) == 0)
      select << u"(SELECT T.ARCHIVE_TYPE_NAME FROM ZR_ARCHIVE_TYPE_TABLE T WHERE T.ARCHIVE_TYPE_ID = "
                u"M.ARCHIVE_TYPE_ID) AS ARCHIVE_TYPE_NAME"_qs;
    else if (table && table->column(field))
      select << u"M." + table->column(field)->name;
  };
  for (const auto &c : columns)
    add(c.FieldName.trimmed());
  // The category name is selected even when the columns do not list it. Then the remaining columns
  // of the volume table follow.
  add(u"ARCHIVE_TYPE_NAME"_qs);
  if (table)
    for (const auto &c : table->columns)
      add(c.name);
  QString sql = u"SELECT " + select.join(u", ") + u" FROM " + from + u" M";
  QStringList where;
  // Both conditions are trimmed and joined with AND. When both are blank the statement has no
  // WHERE.
  if (!findCondition.trimmed().isEmpty())
    where << findCondition.trimmed();
  if (!categoryCondition.trimmed().isEmpty())
    where << categoryCondition.trimmed();
  if (!where.isEmpty())
    sql += u" WHERE " + where.join(u" AND ");
  return sql;
}

QString VolumeOrderClause(const QString &field) {
  // A blank field orders by the volume number. Any other text is placed in the clause unchanged.
  return u" ORDER BY " + (field.trimmed().isEmpty() ? u"ARCHIVE_ID"_qs : field.trimmed());
}

zr::fw::TCheckDataArray VolumeDuplicateChecks(const zr::catalogue::Layout &layout, int numberingMode,
                                              bool autoNumbering, const QString &idCaption) {
  using zr::fw::TCheckData;
  const QString table = QString::fromUtf16(kVolumeTable);
  zr::fw::TCheckDataArray checks;
  // The number check is added unless the mode is NoDuplicateCheck. With automatic numbering it is
  // flagged RunAlways.
  if (numberingMode != zr::catalogue::NoDuplicateCheck) {
    TCheckData c = TCheckData::unique(table, u"ARCHIVE_ID"_qs, idCaption + u"重复");
    c.SelectSql = u"SELECT ARCHIVE_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE "_qs;
    c.RunAlways = autoNumbering;
    checks << c;
  }
  for (const auto &f : layout.repeatFields()) {
    TCheckData c = TCheckData::unique(table, f.field, f.caption + u"重复,是否保存");
    c.SelectSql = u"SELECT ARCHIVE_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE "_qs;
    // A repeated value in one of the layout's repeat fields only asks the user whether to save. It
    // does not refuse the row.
    c.AskOnly = true;
    checks << c;
  }
  // The record key is checked for uniqueness in every mode and on every save.
  TCheckData key = TCheckData::unique(table, u"ARCHIVE_RECORD_ID"_qs, u"纪录编号重复"_qs);
  key.RunAlways = true;
  checks << key;
  return checks;
}

zr::fw::TInsertDataArray VolumeInsertDefaults(bool autoNumbering) {
  using zr::fw::TInsertData;
  zr::fw::TInsertDataArray d{TInsertData::timeKey(u"ARCHIVE_RECORD_ID"_qs, u"A"_qs),
                             TInsertData::currentUser(u"CREATE_NAME"_qs, u"建档人员"_qs),
                             TInsertData::workingDate(u"CREATE_DATE"_qs, u"建档日期"_qs)};
  // The first entry is the time key; its length is set to 12 digits here.
  d.first().Digits = 12;
  if (autoNumbering)
    d << TInsertData::counter(u"ARCHIVE_ID"_qs, u"档案编号"_qs, QString(), 10, u"Y"_qs);
  return d;
}

zr::fw::TEditDataArray VolumeEditStamps() {
  return {zr::fw::TEditData::currentUser(u"EDIT_NAME"_qs), zr::fw::TEditData::workingDate(u"EDIT_DATE"_qs)};
}

bool ReadAutoArchiveNumbering(zr::sql::Database &db) {
  // Automatic numbering is on only when the trimmed setting equals "是". Any other value, or none,
  // means off.
  return zr::db::ReadIdSetting(db, QString::fromUtf16(zr::catalogue::setting::kAutoArchiveNumber))
             .trimmed() == u"是";
}

namespace {
QString moveCollision(const QString &number) {
  return u"档案编号 " + number + u" 在目标档案类别中已经存在";
}
} // namespace

MovePlan PlanVolumeMove(zr::sql::Database &db, const QString &condition, const QString &targetId,
                        int numberingMode) {
  MovePlan plan;
  const QString target = targetId.trimmed();
  // The caller's condition is bracketed so that an OR inside it cannot escape the CASE and WHERE
  // it is placed in.
  const QString moved = u"(" + condition + u")";
  const zr::catalogue::NumberingScope scope = zr::catalogue::ArchiveNumberingScope(numberingMode, target);
  // Whole archive or no check: a move changes no number's scope. Otherwise one statement reads
  // the moved volumes and every volume of the target's scope sharing a number with one of them.
  const bool scoped = scope.checkDuplicates && !scope.counterCondition.isEmpty();
  if (scoped)
    plan.targetScope = scope.counterCondition;
  const QString top = zr::catalogue::TopArchiveTypeId(target);
  QString sql = u"SELECT ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_TYPE_ID, CASE WHEN " + moved +
                u" THEN 1 ELSE 0 END AS MOVED FROM ZR_ARCHIVE_MASTER_TABLE WHERE ";
  if (scoped)
    sql += u"(" + moved + u" OR (" + scope.counterCondition +
           u" AND ARCHIVE_ID IN (SELECT ARCHIVE_ID FROM "
           u"ZR_ARCHIVE_MASTER_TABLE WHERE " +
           moved + u")))";
  else
    sql += moved;
  struct Row {
    QString key, number, type;
    bool moved;
  };
  QHash<QString, QList<Row>> byNumber;
  QList<Row> movedRows;
  zr::sql::Query q(db, sql);
  while (q.next()) {
    Row r{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt() == 1};
    // Counted before anything is passed over: a listed volume already in the target stays
    // there and holds its number against the others that come.
    if (scoped && !r.number.isEmpty())
      byNumber[r.number] << r;
    if (r.moved && r.type == target)
      continue; // already there
    if (r.moved)
      movedRows << r;
  }
  for (const Row &r : std::as_const(movedRows)) {
    // The flag is set when any volume to move leaves the target's top-level category, whether or
    // not it later collides.
    if (zr::catalogue::TopArchiveTypeId(r.type) != top)
      plan.crossesTopLevel = true;
    MovedVolume v{r.key, r.number, {}, r.type};
    // A number held by only this volume stays free. Any second holder, moved or not, makes it a
    // collision.
    if (scoped && byNumber.value(r.number).size() > 1) {
      v.message = moveCollision(r.number);
      plan.collisions << v;
    } else {
      plan.movable << v;
    }
  }
  return plan;
}

QList<MovedVolume> MoveVolumes(zr::sql::Database &db, const MovePlan &plan, const QString &targetId,
                               const std::function<bool(int)> &progress) {
  // Volumes are committed in chunks of 2000. Each volume also runs in its own inner transaction
  // within the chunk.
  constexpr int kChunk = 2000;
  QList<MovedVolume> out = plan.movable;
  const QString table = QString::fromUtf16(kVolumeTable);
  const zr::sql::TableDef *td = db.catalog().table(table);
  // The update applies only while the volume's category and number are still as the plan read
  // them.
  const QStringList compared{u"ARCHIVE_TYPE_ID"_qs, u"ARCHIVE_ID"_qs};
  // The number is checked in the statement too: a volume another workstation numbered into the
  // target's scope since the plan keeps this one out.
  const QString free = plan.targetScope.isEmpty()
                           ? QString()
                           : QString(u" AND NOT EXISTS (SELECT ARCHIVE_RECORD_ID FROM " % table %
                                     u" O WHERE O.ARCHIVE_ID = :N AND O.ARCHIVE_RECORD_ID <> :K AND (" %
                                     plan.targetScope % u"))");
  int done = 0;
  bool stopped = false;
  for (qsizetype start = 0; start < out.size() && !stopped; start += kChunk) {
    zr::sql::Transaction chunk(db);
    const qsizetype end = std::min<qsizetype>(out.size(), start + kChunk);
    qsizetype i = start;
    for (; i < end; ++i) {
      MovedVolume &v = out[i];
      try {
        zr::sql::Transaction unit(db); // a failing volume takes only itself back
        // filed and numbered as the plan read it; blank numbers are never checked
        QVariantList binds;
        const QString unchanged =
            td ? zr::db::UnchangedCondition(*td, compared, {v.category, v.archiveId}, &binds) : QString();
        const bool checkFree = !free.isEmpty() && !v.archiveId.trimmed().isEmpty();
        zr::sql::Query q(db, u"UPDATE " % table % u" SET ARCHIVE_TYPE_ID = :T WHERE ARCHIVE_RECORD_ID = :K" %
                                 unchanged % (checkFree ? free : QString()));
        q.bind(u"T"_qs, targetId);
        q.bind(u"K"_qs, v.key);
        if (checkFree)
          q.bind(u"N"_qs, v.archiveId);
        zr::db::BindUnchanged(q, binds);
        // Exactly one updated row means the volume moved. Anything else reads the stored row again
        // to learn why.
        if (q.exec() == 1) {
          unit.commit();
        } else {
          const auto stored =
              zr::db::ReadStoredRow(db, table, compared, u"ARCHIVE_RECORD_ID = " % zr::db::quote(v.key));
          // gone, filed or numbered otherwise now, or (as read still) its number taken meanwhile
          const bool taken = stored && checkFree && !zr::db::DiffersFromRead(stored->values[0], v.category) &&
                             !zr::db::DiffersFromRead(stored->values[1], v.archiveId);
          v.meanwhile = !taken;
          v.message = !stored ? zr::db::GoneMeanwhile()
                      : taken ? moveCollision(v.archiveId)
                              : zr::db::ChangedMeanwhile(stored->stamp, u"移动"_qs);
        }
      } catch (const zr::sql::EngineError &e) {
        // A failed volume keeps its message and its inner transaction is not committed. The loop
        // goes on to the next volume.
        v.message = zr::db::messageFor(e);
      } catch (const std::exception &e) {
        v.message = u"数据保存过程发生错误："_qs + QString::fromLocal8Bit(e.what());
      }
      // done counts every volume tried, moved or not. A progress callback returning false stops
      // after the current volume.
      ++done;
      if (progress && !progress(done)) {
        stopped = true;
        // i is moved past the current volume, so that volume keeps its own result and is not
        // marked as stopped.
        ++i;
        break;
      }
    }
    // The chunk is committed even after a stop, so the volumes already moved stay moved.
    chunk.commit();
    if (stopped)
      for (qsizetype k = i; k < out.size(); ++k)
        out[k].message = u"已停止"_qs;
  }
  return out;
}

QString VolumeBatchSummary(const QString &verb, bool stopped, qsizetype done, qsizetype total, qsizetype left,
                           qsizetype meanwhile) {
  // With verb 移动, not stopped, 3 done of 5 and 2 left, this reads "数据移动完成：移动了 3 个档案（共 5 个），2
  // 个档案没有移动".
  QString out = (stopped ? QString(verb + u"已停止：") : QString(u"数据" + verb + u"完成：")) + verb +
                u"了 " + QString::number(done) + u" 个档案（共 " + QString::number(total) + u" 个）";
  if (left > 0)
    out += u"，" + QString::number(left) + u" 个档案没有" + verb;
  if (meanwhile > 0)
    out += u"（" + zr::db::ChangedMeanwhileCount(meanwhile) + u"）";
  return out;
}

} // namespace zr::records
