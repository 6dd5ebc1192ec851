#pragma once
// Loans without widgets: the state of a loan and its colours in the grids, the loan numbers,
// the checks before a loan is saved, the loan query's statement and the overdue reminder. The
// loan windows, the main window and the tests all come here, so each rule exists once.
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace zr::sql {
class Database;
}

namespace zr::query {

inline constexpr char16_t kLendTable[] = u"ZR_ARCHIVE_LEND_TABLE";

// Derived from the dates, never stored.
enum class LoanState { Returned, Overdue, OutNoDueDate, OutNotDue };
// Dates as the columns hold them ("YYYY-MM-DD", empty for none). Due on the working date counts
// as overdue here (the grids); the reminder counts only loans whose due date has passed.
LoanState loanState(const QString &returnDate, const QString &limitDate, const QString &workingDate);

// The colours of a loan's row as stored 0x00BBGGRR values; 0 where the grid keeps its own.
struct LoanColors {
  int background = 0;
  int text = 0;
  bool black = false; // black text on the background
};
LoanColors loanColors(LoanState state, bool highlighted);
inline constexpr int kOverdueColor = 13290239;   // light red
inline constexpr int kNoDueDateColor = 16765695; // light pink
inline constexpr int kNoDueDateTextColor = 16755967;

// --- loan numbers ---

// The year (4 digits) followed by 8 digits: one more than the largest number the year has ever
// given out, whether or not that loan still exists. Throws std::runtime_error("数据插入错误")
// when the year's numbers are used up.
QString NextLoanNumber(zr::sql::Database &db, const QString &year);
// Raises the year's mark to the number saved (a number of the year + 8 digits form; others are
// ignored). Called inside the transaction that writes the loan, so the mark and the row are
// committed or rolled back together.
void RecordLoanNumber(zr::sql::Database &db, const QString &lendId);
// The setting row that holds the year's mark.
QString LoanNumberMarkName(const QString &year);

// --- printing ---

// The name a loan list's column goes by in print lists and the report designer's palette: its
// caption, "借阅备注" for the remark, and words for the keys the grids hide (never a column name).
QString LoanPrintName(const QString &field, const QString &caption);

// --- saving a loan ---

enum class LoanField { None, LendId, LendDate, LendName, LimitDate, ReturnDate };
struct LoanRefusal {
  QString message;
  LoanField focus = LoanField::None;
  bool refused() const { return !message.isEmpty(); }
};
// The checks of the loan form, in this order, on the trimmed texts: number, loan date, borrower,
// then a due date or a return date before the loan date.
LoanRefusal CheckLoan(const QString &lendId, const QString &lendDate, const QString &lendName,
                      const QString &limitDate, const QString &returnDate);

// A loan saved open (no return date) for a volume that is out under another loan is refused,
// naming that loan: a volume is with one borrower at a time. savedLendId is the number the loan
// is stored under (empty for a new one), so that a loan never stands in its own way. A loan saved
// open for a volume that is gone is refused too.
LoanRefusal CheckVolumeIn(zr::sql::Database &db, const QString &volumeKey, const QString &returnDate,
                          const QString &savedLendId);

// Returning the current loan today: refused with the reason when there is no loan or it is back.
QString ReturnRefusal(bool hasLoan, const QString &returnDate);
// The question asked before a loan is marked returned.
QString ReturnQuestion(const QString &lendId, const QString &lendName, const QString &date);

// --- statements ---

// The loans of one volume, by number.
QString VolumeLoansStatement(const QString &volumeKey);

// The loan query over a category: base, then the find condition and the category condition.
struct LoanQuery {
  QString findCondition;      // "(...)" or empty
  QString categoryCondition;  // empty while no category is chosen
  bool allCategories = false; // every category (the overdue reminder's list)
  QString order;              // "  ORDER BY ..." or empty
  QString statement() const;
};
inline constexpr char16_t kNoDataCondition[] = u"A.LEND_ID = 'LEND_ID'";
// The four orders of the sort choice (1-4); empty for anything else.
QString LoanOrderClause(int choice);
QStringList LoanOrderCaptions(const QString &idCaption, const QString &nameCaption);
// The condition of the 状态 choice ("已归还", "未归还"), with the "@" the find dialog strips;
// empty for another word.
QString LoanStatusCondition(const QString &status, const QString &alias = u"A"_qs);

// --- the overdue reminder ---

// Open loans of existing volumes whose due date is before the working date, in any category.
QString OverdueCondition(const QString &workingDate);
int OverdueCount(zr::sql::Database &db, const QString &workingDate);
// The question the main window asks, and the find label the loan query shows.
QString OverdueQuestion(const QString &workingDate, int count);
QString OverdueLabel(const QString &workingDate);
// "2024年03月05日"
QString ChineseDate(const QString &isoDate);

} // namespace zr::query
