#pragma once
// The fixed list reports (users, the organisation, the category list): templates built here in
// code on the grid-report engine, their rows read from the database, the columns their "导到Excel"
// exports, and the margins a user set for them.
#include "platform/report/datasource.h"
#include "platform/report/reporttemplate.h"
#include "platform/workbook/excelexport.h"
#include "printing/printmargins.h"

#include <memory>

namespace zr::sql {
class Query;
}

namespace zr::printing {

struct FixedList {
  QString name; // the report's name: its title, its SYS_PRINT_TABLE key and its sheet name
  zr::report::Template report;
  std::unique_ptr<zr::report::TableSource> rows;
  zr::workbook::TExcelFieldArray excelColumns;
  QString organisation; // the report variable "单位名称"
};

inline constexpr char16_t kUserListName[] = u"用户列表";
inline constexpr char16_t kCompanyListName[] = u"单位资料列表";
inline constexpr char16_t kCategoryListName[] = u"档案类别列表";

// The statement the user list prints when the caller gives none.
QString defaultUserStatement();

// The lists, each read from the database with the margins stored for it (defaults 10 mm); the
// language "GB" prints in 宋体, another in the traditional face. Errors of the statements pass on.
FixedList userList(const QString &database, const QString &statement = {},
                   const QString &language = QStringLiteral("GB"));
FixedList companyList(const QString &database, const QString &language = QStringLiteral("GB"));
// The category list from a category down (the root "G001" lists every top-level category).
// numbered: the "打印序号" choice, a 序号 column; otherwise the lines carry "1.", "2." numbers.
FixedList categoryList(const QString &database, const QString &categoryId, bool numbered,
                       const QString &language = QStringLiteral("GB"));

// The lines of the category list: NODE_NAME indented two blanks a level, and NOTE.
QList<std::pair<QString, QString>> categoryLines(const QString &database, const QString &categoryId,
                                                 bool numbered);

// A fixed list's template for its page margins (the columns share the width between them).
zr::report::Template userListTemplate(const Margins &m, const QString &language);
zr::report::Template companyListTemplate(const Margins &m, const QString &language);
zr::report::Template categoryListTemplate(const Margins &m, bool numbered, const QString &language);
// Margins a fixed list prints with when none is stored, or the stored ones do not fit A4.
Margins defaultMargins();

// Fills a report data source with a statement's rows, columns named as the statement names them.
void fillSource(zr::sql::Query &q, zr::report::TableSource &rows);

// The rows of a report source for the Excel export, each value as the report prints it.
class ReportRowSource final : public zr::workbook::RowSource {
public:
  explicit ReportRowSource(const zr::report::DataSource *source) : m_source(source) {}
  bool isOpen() const override { return m_source != nullptr; }
  qint64 recordCount() const override { return m_source ? m_source->rowCount() : 0; }
  void first() override { m_row = 0; }
  bool eof() const override { return !m_source || m_row >= m_source->rowCount(); }
  void next() override { ++m_row; }
  int fieldIndex(const QString &name) const override { return m_source ? m_source->fieldIndex(name) : -1; }
  QString text(int field) const override;

private:
  const zr::report::DataSource *m_source;
  int m_row = 0;
};

} // namespace zr::printing
