#pragma once
// The template catalogue (SYS_PRINT_NAME_TABLE) and the template bodies, kept as files named by
// PRINT_ID in a folder or as blobs in a template table. Rows are always located by their key
// (PRINT_INDEX, PRINT_ID), never by title: two templates of a kind may share a title. A row and
// its body come and go together: saving writes the body before the row is committed, deleting
// removes the body only after the row's delete is committed.
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <stdexcept>

namespace zr::sql {
class Database;
}

namespace zr::printing {

// The most templates a kind holds; "新增报表" refuses a further one.
inline constexpr int kMaxTemplatesPerKind = 8;
// "不能超过8个报表"
QString tooManyTemplatesMessage();

// Where bodies live: Table set means table mode, else Folder (file mode).
struct TemplatePlace {
  QString Folder;
  QString Table;
  bool isTable() const { return !Table.isEmpty(); }
  bool isEmpty() const { return Folder.isEmpty() && Table.isEmpty(); }
};

struct TemplateRow {
  QString PrintIndex, PrintId, PrintName, PrintType;
  bool isNull() const { return PrintId.isEmpty(); }
};

// A refusal for the user: the message is the system's own text.
class TemplateStoreError : public std::runtime_error {
public:
  explicit TemplateStoreError(const QString &message)
      : std::runtime_error(message.toStdString()), m_message(message) {}
  QString message() const { return m_message; }

private:
  QString m_message;
};

// The rows of a kind (and type, when given) in PRINT_TYPE order, then by key.
QList<TemplateRow> TemplateRows(zr::sql::Database &db, const QString &printIndex,
                                const QString &printType = {});
// The row of that key; a null row when there is none.
TemplateRow FindTemplate(zr::sql::Database &db, const QString &printIndex, const QString &printId);
int TemplateCount(zr::sql::Database &db, const QString &printIndex);

// The body file of a template in file mode: folder + "/" + PRINT_ID.
QString TemplateFilePath(const TemplatePlace &place, const QString &printId);

// The body, from its file or its table row. Throws TemplateStoreError:
// "报表模版文件:" + path + "\r\n" + "没有找到报表模版文件", or "数据库里没有找到报表模版文件".
QByteArray LoadTemplateBody(zr::sql::Database &db, const TemplatePlace &place, const QString &printId);

// A new "BX" + yymmddhhnnss identifier no catalogue row or body file uses yet.
QString NewTemplateId(zr::sql::Database &db, const TemplatePlace &place);

// Saves a template: the body first (a file written through a temporary name, or the blob row),
// then the catalogue row, inserted when row.PrintId names none of its kind, else retitled. In
// table mode both are one transaction; in file mode a row that cannot be written takes back a
// body file this call created. Throws TemplateStoreError ("报表模板标题保存过程发生错误" when the
// row failed, "报表模板保存过程发生错误" when the body did) and leaves the store as it was.
void SaveTemplate(zr::sql::Database &db, const TemplatePlace &place, const TemplateRow &row,
                  const QByteArray &body);
// Writes only the body of a template whose row exists ("saving without the dialog").
void SaveTemplateBody(zr::sql::Database &db, const TemplatePlace &place, const QString &printId,
                      const QByteArray &body);

// Deletes the row (and in table mode its blob row) in one transaction, then the body file.
// Throws TemplateStoreError("报表模板删除过程发生错误") and changes nothing when the database
// refuses. A body file that cannot be removed after the commit is left (the row is gone).
void DeleteTemplate(zr::sql::Database &db, const TemplatePlace &place, const TemplateRow &row);

// Whether a report of this many pages is worth asking about before it is printed.
inline constexpr int kAskAbovePages = 500;
// "报表共有N页,是否继续打印?"
QString longReportQuestion(int pages);

} // namespace zr::printing
