#pragma once
// What a data window declares to the controller: its columns, the checks run before a save,
// the values generated when a record is added and stamped when one is edited.
#include "controls/columns.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <array>

class QWidget;

namespace zr::data {
class Dataset;
}

namespace zr::fw {

class TZRQuery;

using zr::controls::column;
using zr::controls::ColumnBuilder;
using zr::controls::TFieldsData;
using zr::controls::TFieldsDataArray;
using zr::controls::TSqlType;

// A column offered to the report designer and runtime: its field, the caption users see, the
// data set it comes from ("D" for item fields) and whether the single-table (master) and
// master-detail (detail) palettes list it.
struct TPrintFields {
  QString FieldName;
  QString DisplayName;
  QString DataSet;
  bool Master = false;
  bool Detail = false;
};
using TPrintFieldsArray = QList<TPrintFields>;

struct TCheckFieldsData {
  QString FieldName;  // dataset column
  QString ColumnName; // table column in the statement
  QVariant OldValue;
  QString FixedValue;
  QString DataKind; // "N", "C", "D"

  // The dataset column compared with the table column of the same name.
  static TCheckFieldsData of(const QString &field, const QString &kind = QStringLiteral("C")) {
    return {.FieldName = field, .ColumnName = field, .DataKind = kind};
  }
  // A table column compared with a fixed value (not with the record).
  static TCheckFieldsData fixed(const QString &column, const QString &value,
                                const QString &kind = QStringLiteral("C")) {
    return {.FieldName = column, .ColumnName = column, .FixedValue = value, .DataKind = kind};
  }
};

struct TCheckData {
  std::array<TCheckFieldsData, 11> Items;
  QString Message;
  QString FillFields;
  QString KeyField;
  QString ExtraCondition;
  bool RunAlways = false;
  QWidget *FocusControl = nullptr;
  QString SelectSql;
  bool Unique = true;
  bool SkipIfEmpty = false;
  bool AskOnly = false;

  // A uniqueness check of one column: "SELECT column FROM table WHERE column = value".
  static TCheckData unique(const QString &table, const QString &column, const QString &message) {
    TCheckData c;
    c.Items[0] = TCheckFieldsData::of(column);
    c.SelectSql = u"SELECT " + column + u" FROM " + table + u" WHERE ";
    c.KeyField = column;
    c.Message = message;
    return c;
  }
};
using TCheckDataArray = QList<TCheckData>;

// A value read when a record is added or edited, not when the window declares it: the user
// logged on and the working date of that moment.
enum class LiveValue { None, CurrentUserName, CurrentUserId, WorkingDate };

struct TInsertData {
  QString FieldName;
  QString Caption;
  QString Condition;
  int Digits = 0;
  QString Value;
  zr::data::Dataset *SourceDataSet = nullptr;
  QString Kind; // A T L B C Y M D
  QString Prefix;
  LiveValue Live = LiveValue::None; // kind "A": takes this value in place of Value

  // The common entries by name.
  static TInsertData value(const QString &field, const QString &caption, const QString &value) {
    return {.FieldName = field, .Caption = caption, .Value = value, .Kind = QStringLiteral("A")};
  }
  static TInsertData live(const QString &field, const QString &caption, LiveValue v) {
    return {.FieldName = field, .Caption = caption, .Kind = QStringLiteral("A"), .Live = v};
  }
  static TInsertData currentUser(const QString &field, const QString &caption) {
    return live(field, caption, LiveValue::CurrentUserName);
  }
  static TInsertData workingDate(const QString &field, const QString &caption) {
    return live(field, caption, LiveValue::WorkingDate);
  }
  // "A" + "yymmddhhnnss" of the moment, never the same twice in a run.
  static TInsertData timeKey(const QString &field, const QString &prefix) {
    return {.FieldName = field, .Caption = field, .Kind = QStringLiteral("T"), .Prefix = prefix};
  }
  // kind "C", or "Y", "M", "D" with the date part after the prefix.
  static TInsertData counter(const QString &field, const QString &caption, const QString &prefix, int digits,
                             const QString &kind = QStringLiteral("C")) {
    return {.FieldName = field, .Caption = caption, .Digits = digits, .Kind = kind, .Prefix = prefix};
  }
  static TInsertData copyOf(const QString &field, zr::data::Dataset *source, const QString &sourceField) {
    return {.FieldName = field,
            .Caption = field,
            .Value = sourceField,
            .SourceDataSet = source,
            .Kind = QStringLiteral("B")};
  }
};
using TInsertDataArray = QList<TInsertData>;

struct TEditData {
  QString FieldName;
  QString Unused;
  QString Value;
  LiveValue Live = LiveValue::None; // takes this value in place of Value

  static TEditData value(const QString &field, const QString &value) {
    return {.FieldName = field, .Value = value};
  }
  static TEditData currentUser(const QString &field) {
    return {.FieldName = field, .Live = LiveValue::CurrentUserName};
  }
  static TEditData workingDate(const QString &field) {
    return {.FieldName = field, .Live = LiveValue::WorkingDate};
  }
};
using TEditDataArray = QList<TEditData>;

// The value of a generated entry or stamp at this moment.
QString resolveValue(LiveValue live, const QString &given);

struct TQueryChildOpen {
  struct Link {
    QString MasterField;
    QString DetailField;
    QString Kind; // "N", "C", "D"
  };
  QList<Link> Links; // at most 11
  QString DetailSql; // statement head the condition is appended to
  zr::data::Dataset *Detail = nullptr;
  bool Enabled = false;
};

} // namespace zr::fw
