/*
 * Builds the fixed list reports in code. Each public list function reads its rows into a
 * TableSource: fillSource does this for the user and company statements, and the category list
 * adds its rows line by line. It then lays out a template through listTemplate and ListBuilder,
 * using the margins stored under the report name or the defaults. The result is a FixedList that
 * owns the rows and carries the template, the organisation name and the Excel columns.
 * ReportRowSource lets the export walk any report source, reading each value as printed text.
 */
#include "printing/fixedlists.h"

#include "catalogue/archivetypes.h"

#include "db/globals.h"
#include "db/queries.h"
#include "db/sqltext.h"
#include "platform/report/reportruntime.h"
#include "platform/sql/database.h"

namespace zr::printing {

using zr::report::Band;
using zr::report::Cell;
using zr::report::HAlign;
using zr::report::Template;

namespace {

// Millimetres, the unit of margins and column widths: storedOrDefault checks stored margins
// against this sheet, and ListBuilder divides its width.
constexpr double kA4Width = 210, kA4Height = 297;

struct Face {
  QString font;
  double size;
};
// The report face of the language: 宋体 10 points, or the traditional face at 11.
Face faceFor(const QString &language) {
  return language == u"GB" ? Face{QStringLiteral("宋体"), 10} : Face{QStringLiteral("細明體"), 11};
}

// A list report: A4 portrait, columns sharing the width between the margins in the given
// proportions, rows appended band by band.
class ListBuilder {
public:
  // Each share becomes room * share / total, so only proportions matter. With 10 mm side margins
  // room is 190, and the user list's shares 30, 35, 20, 75, 30 also sum to 190, so the column
  // widths equal the shares in millimetres.
  ListBuilder(const Margins &m, const QList<double> &shares, const Face &face) {
    t.page.setPaper(QStringLiteral("A4"));
    t.page.top = m.top;
    t.page.bottom = m.bottom;
    t.page.left = m.left;
    t.page.right = m.right;
    t.font = face.font;
    t.fontSize = face.size;
    double total = 0;
    for (double s : shares)
      total += s;
    const double room = kA4Width - m.left - m.right;
    for (double s : shares)
      t.columns << room * s / total;
  }
  // Appends at the end and returns the new index, so the order of calls is the order of the
  // template's rows.
  int row(Band band, double height) {
    t.resize(t.rowCount() + 1, t.columnCount());
    t.rows.last().band = band;
    t.rows.last().height = height;
    return t.rowCount() - 1;
  }
  Cell &cell(int r, int c) { return t.cell(r, c); }
  // One cell across the whole width.
  Cell &wide(int r) {
    // Merges from column 0 across every column, so the columns must already exist, as the
    // constructor makes them.
    t.merge(r, 0, 1, t.columnCount());
    return t.cell(r, 0);
  }
  // A ruled row of texts, one per column.
  void ruled(int r, const QStringList &texts, HAlign align) {
    // Fills only as many cells as there are texts; every fixed list passes one caption and one
    // field per share.
    for (int c = 0; c < texts.size(); ++c) {
      Cell &x = t.cell(r, c);
      x.text = texts[c];
      x.borders = zr::report::BorderAll;
      x.align = align;
    }
  }
  Template t;
};

// Title, heading, one detail line per row and the page footer with the page count, the page
// number and the print date.
Template listTemplate(const Margins &m, const Face &face, const QString &title, double titleSize,
                      bool organisation, const QStringList &captions, const QStringList &fields,
                      const QList<double> &shares, const QString &pageCountText, const QString &pageNumText,
                      double footerSize) {
  ListBuilder b(m, shares, face);
  // The title row comes first, 12 high; the optional organisation row holds the report variable
  // <单位名称>, whose value travels with the FixedList to the preview.
  Cell &head = b.wide(b.row(Band::PageHeader, 12));
  head.text = title;
  head.size = titleSize;
  head.bold = true;
  head.align = HAlign::Center;
  if (organisation) {
    Cell &org = b.wide(b.row(Band::PageHeader, 7));
    org.text = QStringLiteral("<单位名称>");
  }
  b.ruled(b.row(Band::ColumnHeading, 8), captions, HAlign::Center);
  QStringList markers;
  for (const QString &f : fields)
    markers << (f.startsWith(u'<') ? f : QString(u'{' % f % u'}'));
  b.ruled(b.row(Band::Detail, 7), markers, HAlign::Left);
  const int foot = b.row(Band::PageFooter, 8);
  const int n = b.t.columnCount();
  const QString date = QStringLiteral("打印日期:<Date>");
  // With three or more columns, the page count and page number get a cell each and the date spans
  // the rest. With two, count and number share column 0 and the date takes column 1.
  if (n > 2) {
    b.cell(foot, 0).text = pageCountText;
    b.cell(foot, 1).text = pageNumText;
    b.t.merge(foot, 2, 1, n - 2);
    b.cell(foot, 2).text = date;
  } else {
    b.cell(foot, 0).text = pageCountText % u"    " % pageNumText;
    b.cell(foot, n - 1).text = date;
  }
  // Both layouts right-align the date cell: column 2 after the merge, otherwise the last column.
  b.cell(foot, n > 2 ? 2 : n - 1).align = HAlign::Right;
  for (int c = 0; c < n; ++c)
    b.cell(foot, c).size = footerSize;
  return b.t;
}

Margins storedOrDefault(const QString &database, const QString &name) {
  const std::optional<Margins> m = loadMargins(database, name);
  // Stored margins that are negative, or that leave no width or height on A4, fall back to the 10
  // mm defaults instead of being refused; a database error in loadMargins still propagates.
  return m && marginsFit(*m, kA4Width, kA4Height) ? *m : defaultMargins();
}

FixedList readList(const QString &database, const QString &name, const QString &statement) {
  FixedList l;
  l.name = name;
  l.rows = std::make_unique<zr::report::TableSource>();
  // The rows are read once into memory, so the report later runs without the database; statement
  // errors reach the caller.
  zr::sql::Query q(zr::db::namedDatabase(database), statement);
  fillSource(q, *l.rows);
  l.organisation = zr::db::OrganisationName;
  return l;
}

zr::workbook::TExcelFieldName excel(const QString &field, const QString &caption) {
  return {field, {}, caption};
}

} // namespace

Margins defaultMargins() {
  return Margins{10, 10, 10, 10};
}

QString defaultUserStatement() {
  return QStringLiteral("SELECT * FROM SYS_USER_TABLE ORDER BY USE_ID");
}

Template userListTemplate(const Margins &m, const QString &language) {
  const Face face = faceFor(language);
  return listTemplate(m, face, QString::fromUtf16(kUserListName), 16, false,
                      {u"用户编号"_qs, u"用户姓名"_qs, u"用户状态"_qs, u"备注"_qs, u"注册日期"_qs},
                      {u"USE_ID"_qs, u"USE_NAME"_qs, u"STOP_RIGHT"_qs, u"NOTE"_qs, u"CREATE_DATE"_qs},
                      {30, 35, 20, 75, 30}, u"共:<PageCount>页"_qs, u"第:<PageNum>页"_qs, face.size);
}

Template companyListTemplate(const Margins &m, const QString &language) {
  const Face face = faceFor(language);
  return listTemplate(
      m, face, QString::fromUtf16(kCompanyListName), 16, false,
      {u"单位名称"_qs, u"单位地址"_qs, u"邮编"_qs, u"电话"_qs, u"备注"_qs},
      {u"COMPANY_NAME"_qs, u"COMPANY_ADDRESS"_qs, u"COMPANY_POSTCODE"_qs, u"COMPANY_PHONE"_qs, u"NOTE"_qs},
      {50, 60, 20, 30, 30}, u"共:<PageCount>页"_qs, u"第:<PageNum>页"_qs, face.size);
}

Template categoryListTemplate(const Margins &m, bool numbered, const QString &language) {
  const Face face = faceFor(language);
  QStringList captions{u"档案类别"_qs, u"备注"_qs}, fields{u"NODE_NAME"_qs, u"NOTE"_qs};
  QList<double> shares{105, 85};
  if (numbered) {
    captions.prepend(u"序号"_qs);
    fields.prepend(u"<序号>"_qs);
    shares = {15, 95, 80};
  }
  return listTemplate(m, face, QString::fromUtf16(kCategoryListName), 14, true, captions, fields, shares,
                      u"共<PageCount>页"_qs, u"第<PageNum>页"_qs, 9);
}

FixedList userList(const QString &database, const QString &statement, const QString &language) {
  const QString name = QString::fromUtf16(kUserListName);
  // An empty statement means all users, ordered by USE_ID.
  FixedList l = readList(database, name, statement.isEmpty() ? defaultUserStatement() : statement);
  l.report = userListTemplate(storedOrDefault(database, name), language);
  l.excelColumns = {excel(u"USE_ID"_qs, u"用户编号"_qs), excel(u"USE_NAME"_qs, u"用户姓名"_qs),
                    excel(u"STOP_RIGHT"_qs, u"用户状态"_qs), excel(u"NOTE"_qs, u"备注"_qs),
                    excel(u"CREATE_DATE"_qs, u"建档日期"_qs)};
  return l;
}

FixedList companyList(const QString &database, const QString &language) {
  const QString name = QString::fromUtf16(kCompanyListName);
  FixedList l =
      readList(database, name, QStringLiteral("SELECT * FROM SYS_COMPANY_TABLE ORDER BY COMPANY_ID"));
  l.report = companyListTemplate(storedOrDefault(database, name), language);
  l.excelColumns = {excel(u"COMPANY_NAME"_qs, u"单位名称"_qs), excel(u"COMPANY_ADDRESS"_qs, u"单位地址"_qs),
                    excel(u"COMPANY_POSTCODE"_qs, u"邮编"_qs), excel(u"COMPANY_PHONE"_qs, u"电话"_qs),
                    excel(u"NOTE"_qs, u"备注"_qs)};
  return l;
}

QList<std::pair<QString, QString>> categoryLines(const QString &database, const QString &categoryId,
                                                 bool numbered) {
  // With a 序号 column the lines carry no numbers of their own.
  QList<std::pair<QString, QString>> out;
  for (const zr::catalogue::ListLine &l :
       zr::catalogue::CategoryListLines(zr::db::namedDatabase(database), categoryId, !numbered))
    out.append({l.nodeName, l.note});
  return out;
}

FixedList categoryList(const QString &database, const QString &categoryId, bool numbered,
                       const QString &language) {
  FixedList l;
  l.name = QString::fromUtf16(kCategoryListName);
  // Built by hand with NODE_NAME, NOTE and ORDER_ID, where ORDER_ID is 1 on every row; an empty
  // note becomes a null value, not an empty string.
  l.rows =
      std::make_unique<zr::report::TableSource>(QStringList{u"NODE_NAME"_qs, u"NOTE"_qs, u"ORDER_ID"_qs});
  for (const auto &[name, note] : categoryLines(database, categoryId, numbered))
    l.rows->addRow({name, note.isEmpty() ? QVariant() : QVariant(note), 1});
  l.organisation = zr::db::OrganisationName;
  l.report = categoryListTemplate(storedOrDefault(database, l.name), numbered, language);
  l.excelColumns = {excel(u"NODE_NAME"_qs, u"档案类别"_qs), excel(u"NOTE"_qs, u"备注"_qs)};
  return l;
}

void fillSource(zr::sql::Query &q, zr::report::TableSource &rows) {
  // Clearing first makes a second fill replace the rows rather than append to them. The field
  // names are set before the first next(), so they exist even when the statement returns no row.
  rows.clear();
  QStringList names;
  for (int i = 0; i < q.columnCount(); ++i)
    names << q.columnName(i);
  rows.setFields(names);
  while (q.next()) {
    QVariantList row;
    row.reserve(q.columnCount());
    for (int i = 0; i < q.columnCount(); ++i)
      row << q.value(i);
    rows.addRow(std::move(row));
  }
}

QString ReportRowSource::text(int field) const {
  // A negative index, which fieldIndex gives when there is no source, yields empty text without
  // reading; values are formatted by valueText and then trimmed.
  return field < 0 ? QString() : zr::report::valueText(m_source->value(m_row, field)).trimmed();
}

} // namespace zr::printing
