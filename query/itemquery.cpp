/*
 * Builds the item window's column list and its SQL for listing the items of the volumes in a
 * category. BuildItemQueryColumns puts the volume's number and name first and the item layout's
 * fields after them. It then adds the creation and edit stamp columns and the hidden keys.
 * ItemQuery::statement reads the item table as "A" and fetches the volume's columns through
 * correlated subqueries on "B", which is the alias the category condition must use.
 */
#include "query/itemquery.h"

#include "catalogue/archivetypes.h"
#include "db/globals.h"

namespace zr::query {

using zr::fw::column;

namespace {
// The alias of ZR_ARCHIVE_DETAIL_TABLE in ItemQuery::statement.
const QString kAlias = u"A"_qs;
}

ItemQueryColumns BuildItemQueryColumns(const zr::catalogue::Layout &layout,
                                       const zr::catalogue::Layout &volumeLayout) {
  ItemQueryColumns out;
  // The volume layout's captions are used when it defines these fields; otherwise the fixed
  // fallback captions are used.
  const std::pair<QString, QString> volume[] = {
      {u"ARCHIVE_ID"_qs, volumeLayout.caption(u"ARCHIVE_ID"_qs, u"档案编号"_qs)},
      {u"ARCHIVE_NAME"_qs, volumeLayout.caption(u"ARCHIVE_NAME"_qs, u"档案名称"_qs)}};
  for (const auto &[field, caption] : volume) {
    // These columns carry no alias because the statement returns them as named subquery results,
    // not as columns of A.
    out.columns << column(field).caption(caption).text().width(field == u"ARCHIVE_ID" ? 14 : 30);
    out.printFields << zr::fw::TPrintFields{field, caption, u"D"_qs, true, true};
  }
  const QString number = zr::catalogue::NumberField(zr::catalogue::LayoutLevel::Item);
  const QString name = zr::catalogue::NameField(zr::catalogue::LayoutLevel::Item);
  for (const auto &f : layout.fields) {
    const QString code = f.typeCode();
    auto c =
        column(f.field).caption(f.caption).kind(code).width(f.displayWidth).find(f.findType).alias(kAlias);
    // The item number and name fields are matched ignoring case. The number column gets the "合计"
    // footer and the name column a row count. Any other field whose type code is "N" gets a sum
    // footer over its own column.
    if (f.field.compare(number, Qt::CaseInsensitive) == 0) {
      c.footer(u"合计"_qs);
      out.idCaption = f.caption;
    } else if (f.field.compare(name, Qt::CaseInsensitive) == 0) {
      c.footer(u"@Count"_qs);
      out.nameCaption = f.caption;
    } else if (code == u"N") {
      c.footer(u"@Sum"_qs, f.field);
    }
    out.columns << c;
    // Only sortable fields go into the sort lists, which are filled side by side so that a
    // caption's index gives its field.
    if (f.sortable()) {
      out.sortCaptions << f.caption;
      out.sortFields << f.field;
    }
    out.printFields << zr::fw::TPrintFields{f.field, f.caption, u"D"_qs, true, true};
  }
  // The stamps exist in both tables of a join: each column names the items' alias, so a find on
  // 建档人员 is never ambiguous.
  out.columns
      << column(u"CREATE_NAME"_qs).caption(u"建档人员"_qs).text().find(u"T"_qs).alias(kAlias)
      << column(u"CREATE_DATE"_qs).caption(u"建档日期"_qs).date().find(u"D"_qs).alias(kAlias)
      << column(u"EDIT_NAME"_qs).caption(u"修改人员"_qs).text().find(u"T"_qs).alias(kAlias)
      << column(u"EDIT_DATE"_qs).caption(u"修改日期"_qs).date().find(u"D"_qs).alias(kAlias)
      << column(u"DETAIL_RECORD_ID"_qs).caption(u"记录编号"_qs).text().required().hidden().alias(kAlias)
      << column(u"ARCHIVE_RECORD_ID"_qs)
             .caption(u"ARCHIVE_RECORD_ID"_qs)
             .text()
             .required()
             .hidden()
             .alias(kAlias)
      << column(u"ARCHIVE_TYPE_ID"_qs).caption(u"ARCHIVE_TYPE_ID"_qs).text().required().hidden();
  return out;
}

QString ItemCategoryCondition(const QString &categoryId) {
  // The condition is written on alias B, the master-table alias in ItemQuery::statement's
  // subqueries.
  return zr::catalogue::ArchiveTypeCondition(categoryId, u"B"_qs);
}

QString ItemQuery::statement() const {
  // The items alone in the FROM list; the volume is reached per row by its key. Stated so, the
  // list comes in the order of an index and its last row is read from the end, where a join of
  // the two tables would be sorted whole first.
  auto ofVolume = [](const QString &column) -> QString {
    return u"(SELECT B." % column %
           u" FROM ZR_ARCHIVE_MASTER_TABLE B WHERE B.ARCHIVE_RECORD_ID = "
           u"A.ARCHIVE_RECORD_ID) AS " %
           column;
  };
  const QString head = u"SELECT " % ofVolume(u"ARCHIVE_ID"_qs) % u',' % ofVolume(u"ARCHIVE_NAME"_qs) %
                       u",A.*," % ofVolume(u"ARCHIVE_TYPE_ID"_qs) % u" FROM ZR_ARCHIVE_DETAIL_TABLE A WHERE ";
  // With no category, the key is compared with its own column name as a literal, and findCondition
  // is ignored.
  if (categoryCondition.isEmpty())
    return head % u"A.ARCHIVE_RECORD_ID = 'ARCHIVE_RECORD_ID'" % order;
  // For a small category, an IN list of the category's volume keys drives the read. Otherwise each
  // item row is checked with a correlated EXISTS against its volume.
  const QString volume =
      smallCategory
          ? QString(
                u"A.ARCHIVE_RECORD_ID IN (SELECT B.ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE B WHERE " %
                categoryCondition.trimmed() % u')')
          : QString(u"EXISTS (SELECT B.ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE B WHERE "
                    u"B.ARCHIVE_RECORD_ID = A.ARCHIVE_RECORD_ID AND " %
                    categoryCondition.trimmed() % u')');
  if (!findCondition.isEmpty())
    return head % findCondition % u" AND " % volume % order;
  return head % volume % order;
}

void EnsureItemOrderIndex(zr::sql::Database &db) {
  // Describes the item number field as an ordered String field, so that EnsureLayoutIndex builds
  // the index for it at item level.
  zr::catalogue::LayoutField f;
  f.field = zr::catalogue::NumberField(zr::catalogue::LayoutLevel::Item);
  f.type = u"String"_qs;
  f.orderType = u"是"_qs;
  zr::catalogue::EnsureLayoutIndex(db, zr::catalogue::LayoutLevel::Item, f);
}

// The three messages differ only in what they say cannot be shown. Each names the item title given
// by the caller.
QString NoItemsForVolume(const QString &itemTitle) {
  return u"没有" % itemTitle % u",不能显示档案资料";
}
QString NoItemsForFiles(const QString &itemTitle) {
  return u"没有" % itemTitle % u",不能有" % itemTitle % u"电子文档";
}
QString NoItemsForPictures(const QString &itemTitle) {
  return u"没有" % itemTitle % u",不能有" % itemTitle % u"图片资料";
}

} // namespace zr::query
