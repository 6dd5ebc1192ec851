/*
 * Holds the lending rules in functions free of widgets. These derive a loan's state and row
 * colours from its dates and issue loan numbers per year. They also check a loan before it is
 * saved, build the loan query's SQL and count overdue loans for the reminder. Loan numbers rely on
 * two sources read together: the highest well-formed number of the year still in
 * ZR_ARCHIVE_LEND_TABLE, and a mark kept in the id settings. NextLoanNumber reads both, and
 * RecordLoanNumber raises the mark when a loan is saved, so a number given out once is not
 * reissued after its loan is deleted.
 */
#include "query/lending.h"

#include "db/globals.h"
#include "db/idsettings.h"
#include "db/sqltext.h"
#include "platform/sql/database.h"
#include "records/cascade.h"

#include <QtCore/QDate>
#include <QtCore/QRegularExpression>
#include <stdexcept>

namespace zr::query {

namespace {

constexpr int kLoanDigits = 8;

// Only the first ten characters are parsed, so a stored value that carries a time part still
// yields its date. Anything else gives an invalid QDate.
QDate isoDate(const QString &s) {
  return QDate::fromString(s.trimmed().left(10), u"yyyy-MM-dd"_qs);
}

bool yearNumber(const QString &id, QString *year, qlonglong *n) {
  // The id must be exactly twelve digits after trimming, four for the year and eight for the
  // number. Any other form makes the function return false with the outputs untouched.
  static const QRegularExpression form(u"^(\\d{4})(\\d{8})$"_qs);
  const auto m = form.match(id.trimmed());
  if (!m.hasMatch())
    return false;
  *year = m.captured(1);
  *n = m.captured(2).toLongLong();
  return true;
}

} // namespace

LoanState loanState(const QString &returnDate, const QString &limitDate, const QString &workingDate) {
  // A return date of any content counts as returned, even when it does not parse.
  if (!returnDate.trimmed().isEmpty())
    return LoanState::Returned;
  if (limitDate.trimmed().isEmpty())
    return LoanState::OutNoDueDate;
  const QDate limit = isoDate(limitDate), today = isoDate(workingDate);
  // If either date fails to parse, the loan counts as not due instead of overdue.
  if (limit.isValid() && today.isValid() && today >= limit)
    return LoanState::Overdue;
  return LoanState::OutNotDue;
}

LoanColors loanColors(LoanState state, bool highlighted) {
  int colour = 0, highlightText = 0;
  // An overdue loan uses the same value for its background and for its highlighted text. Returned
  // loans and loans not yet due keep all of the grid's own colours.
  if (state == LoanState::Overdue)
    colour = highlightText = kOverdueColor;
  else if (state == LoanState::OutNoDueDate)
    colour = kNoDueDateColor, highlightText = kNoDueDateTextColor;
  else
    return {};
  // the highlighted row keeps the highlight and shows the state in its text
  if (highlighted)
    return {.background = 0, .text = highlightText, .black = false};
  return {.background = colour, .text = 0, .black = true};
}

QString LoanNumberMarkName(const QString &year) {
  return u"借阅编号" % year;
}

QString LoanPrintName(const QString &field, const QString &caption) {
  if (field == u"NOTE")
    return u"借阅备注"_qs;
  if (field == u"ARCHIVE_RECORD_ID")
    return u"档案记录编号"_qs;
  if (field == u"ARCHIVE_TYPE_ID")
    return u"档案类别编号"_qs;
  // Any other field goes by its caption, or by its field name when the caption is empty.
  return caption.isEmpty() ? field : caption;
}

QString NextLoanNumber(zr::sql::Database &db, const QString &year) {
  // the largest number of the year still stored (numbers of another form do not count)
  qlonglong top = 0;
  {
    // read from the top of the key's index; a typed number of another form is passed over
    zr::sql::Query q(db, u"SELECT LEND_ID FROM ZR_ARCHIVE_LEND_TABLE WHERE LEND_ID >= " %
                             zr::db::quote(QString(year % u"00000000")) % u" AND LEND_ID <= " %
                             zr::db::quote(QString(year % u"99999999")) % u" ORDER BY LEND_ID DESC");
    QString y;
    qlonglong n = 0;
    while (q.next())
      if (yearNumber(q.value(0).toString(), &y, &n) && y == year) {
        top = n;
        break;
      }
  }
  // and the largest ever given out, which a deleted loan leaves behind
  QString y;
  qlonglong mark = 0;
  // Example: if the largest stored number ends in 00000041 and the mark ends in 00000045, top is
  // 45 and the result is the year followed by 00000046.
  if (yearNumber(zr::db::ReadIdSetting(db, LoanNumberMarkName(year)), &y, &mark) && y == year)
    top = std::max(top, mark);
  // The eight digits run out after 99999999, so the next number would not fit the form.
  if (top + 1 > 99999999)
    throw std::runtime_error("数据插入错误");
  return year % QString::number(top + 1).rightJustified(kLoanDigits, u'0');
}

void RecordLoanNumber(zr::sql::Database &db, const QString &lendId) {
  QString year;
  qlonglong n = 0;
  // An id not in the year-plus-eight-digits form leaves the mark unchanged.
  if (!yearNumber(lendId, &year, &n))
    return;
  QString y;
  qlonglong mark = 0;
  // The mark is only ever raised: a readable mark at or above this number is kept.
  if (yearNumber(zr::db::ReadIdSetting(db, LoanNumberMarkName(year)), &y, &mark) && mark >= n)
    return;
  if (!zr::db::WriteIdSetting(db, LoanNumberMarkName(year), lendId.trimmed()))
    throw std::runtime_error("数据保存过程发生错误");
}

LoanRefusal CheckLoan(const QString &lendId, const QString &lendDate, const QString &lendName,
                      const QString &limitDate, const QString &returnDate) {
  if (lendId.trimmed().isEmpty())
    return {u"必须输入借阅编号"_qs, LoanField::LendId};
  if (lendDate.trimmed().isEmpty())
    return {u"必须选择借阅日期"_qs, LoanField::LendDate};
  if (lendName.trimmed().isEmpty())
    return {u"必须输入借阅人员"_qs, LoanField::LendName};
  // a volume cannot come back, or fall due, before it went out
  const QDate lent = isoDate(lendDate);
  // The date-order checks are skipped when the loan date does not parse. The due and return dates
  // are compared only when they parse, and a date equal to the loan date is allowed.
  if (lent.isValid()) {
    const QDate limit = isoDate(limitDate), back = isoDate(returnDate);
    if (limit.isValid() && limit < lent)
      return {u"归还期限不能早于借阅日期"_qs, LoanField::LimitDate};
    if (back.isValid() && back < lent)
      return {u"归还日期不能早于借阅日期"_qs, LoanField::ReturnDate};
  }
  return {};
}

LoanRefusal CheckVolumeIn(zr::sql::Database &db, const QString &volumeKey, const QString &returnDate,
                          const QString &savedLendId) {
  // A loan saved with a return date, or without a volume, is never checked.
  if (!returnDate.trimmed().isEmpty() || volumeKey.trimmed().isEmpty())
    return {};
  // A volume deleted meanwhile is lent to no one: its deletion holds new loans back until it has
  // committed, so the loan's save, checking again inside its write, sees it gone.
  zr::sql::Query there(
      db, u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = :K"_qs);
  there.bind(u":K"_qs, volumeKey);
  if (!there.next())
    return {u"该档案已被其它用户删除,不能借出"_qs, LoanField::None};
  // The loan stored as savedLendId is passed so that OpenLoanOf can leave it out; any other open
  // loan found refuses this one.
  const std::optional<zr::records::OpenLoan> out = zr::records::OpenLoanOf(db, volumeKey, savedLendId);
  if (!out)
    return {};
  return {u"该档案已借出未归还（" % out->describe() % u"），不能再借出", LoanField::None};
}

QString ReturnRefusal(bool hasLoan, const QString &returnDate) {
  if (!hasLoan)
    return u"没有档案借阅记录"_qs;
  // Only the date part of the return date is shown in the message.
  if (!returnDate.trimmed().isEmpty())
    return u"该档案借阅记录已归还（归还日期 " % returnDate.trimmed().left(10) % u"）";
  return {};
}

QString ReturnQuestion(const QString &lendId, const QString &lendName, const QString &date) {
  return u"借阅编号 " % lendId % u"（借阅人员 " % lendName % u"）的档案今天（" % date % u"）归还";
}

QString VolumeLoansStatement(const QString &volumeKey) {
  return u"SELECT * FROM ZR_ARCHIVE_LEND_TABLE WHERE ARCHIVE_RECORD_ID = " % zr::db::quote(volumeKey) %
         u"  ORDER BY LEND_ID";
}

QString LoanQuery::statement() const {
  const QString base = u"SELECT A.*,B.ARCHIVE_ID,B.ARCHIVE_NAME,B.ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_LEND_TABLE "
                       u"A,ZR_ARCHIVE_MASTER_TABLE B WHERE A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID "_qs;
  QString sql;
  // The overdue list joins every category and ignores categoryCondition. Outside that list, an
  // empty category uses a literal key in place of the category, and findCondition is dropped.
  if (allCategories)
    sql = findCondition.isEmpty() ? base : QString(base % u" AND " % findCondition);
  else if (categoryCondition.isEmpty())
    sql = base % u" AND A.ARCHIVE_RECORD_ID = 'ARCHIVE_RECORD_ID'";
  else if (!findCondition.isEmpty())
    sql = base % u" AND " % findCondition % u" AND " % categoryCondition;
  else
    sql = base % u" AND " % categoryCondition;
  return sql + order;
}

QString LoanOrderClause(int choice) {
  switch (choice) {
  case 1: return u"  ORDER BY A.LEND_ID,A.LEND_DATE,B.ARCHIVE_ID"_qs;
  case 2: return u"  ORDER BY A.LEND_DATE,A.LEND_ID,B.ARCHIVE_ID"_qs;
  case 3: return u"  ORDER BY B.ARCHIVE_ID,A.LEND_ID,A.LEND_DATE"_qs;
  case 4: return u"  ORDER BY B.ARCHIVE_NAME,A.LEND_ID,A.LEND_DATE"_qs;
  // Choices outside 1–4 give no ORDER BY, and the rows come in whatever order the database
  // returns.
  default: return {};
  }
}

QStringList LoanOrderCaptions(const QString &idCaption, const QString &nameCaption) {
  return {u"按借阅编号排序"_qs, u"按借阅日期排序"_qs, u"按" % idCaption % u"排序",
          u"按" % nameCaption % u"排序"};
}

QString LoanStatusCondition(const QString &status, const QString &alias) {
  // An empty alias writes the bare column, for use against the loan table alone.
  const QString col = alias.isEmpty() ? u"RETURN_DATE"_qs : alias % u".RETURN_DATE";
  if (status == u"未归还")
    return u" (" % col % u" IS NULL)@";
  if (status == u"已归还")
    return u" (NOT(" % col % u" IS NULL))@";
  return {};
}

QString OverdueCondition(const QString &workingDate) {
  // The working date is formatted by dialectDate before it is quoted. The comparison is strict, so
  // a loan due on the working date is not counted here.
  return u"(A.RETURN_DATE IS NULL) AND (A.RETURN_LIMIT_DATE < '" % zr::db::dialectDate(workingDate) % u"')";
}

int OverdueCount(zr::sql::Database &db, const QString &workingDate) {
  // the same loans the loan query lists with the reminder's condition: joined to their volume
  zr::sql::Query q(
      db, u"SELECT COUNT(A.ARCHIVE_RECORD_ID) FROM ZR_ARCHIVE_LEND_TABLE A,ZR_ARCHIVE_MASTER_TABLE B "
          u"WHERE (A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID) AND " %
              OverdueCondition(workingDate));
  // An empty result counts as 0.
  return q.next() ? q.value(0).toInt() : 0;
}

QString ChineseDate(const QString &isoDate) {
  const QDate d = QDate::fromString(isoDate.left(10), u"yyyy-MM-dd"_qs);
  // Text that is not a date is returned unchanged. The quoted characters in the format are
  // literal, so the month and day keep two digits.
  return d.isValid() ? d.toString(u"yyyy'年'MM'月'dd'日'"_qs) : isoDate;
}

QString OverdueQuestion(const QString &workingDate, int count) {
  return u"今天日期：" % ChineseDate(workingDate) % u"\r\n有 " % QString::number(count) %
         u" 个借阅档案过借阅期限未归还,是否显示这些借阅档案资料";
}

QString OverdueLabel(const QString &workingDate) {
  return u"查找条件：归还期限 小于 " % ChineseDate(workingDate);
}

} // namespace zr::query
