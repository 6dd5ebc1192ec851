#pragma once
// A column as a data window declares it: what the grids show, the find dialogs offer and the
// record controller checks. It sits with the controls so that they read it without reaching up
// into the framework, which uses it from here.
#include <QtCore/QList>
#include <QtCore/QString>

class QWidget;

namespace zr::controls {

enum class TSqlType { urStandard, urSql_Server, urAccess };

struct TFieldsData {
  QString FieldName;
  QString Caption;
  int Width = 0; // characters; -1 shows the column with width 0
  QString FooterField, FooterKind, FooterFormat;
  QString RoundDecimals, RoundWord;
  QString DataKind; // "C", "N", "D"
  QString ValueList;
  QString TableAlias;
  QString FindKind;
  bool Required = false;
  QWidget *Control = nullptr;
  bool Visible = true;
};
using TFieldsDataArray = QList<TFieldsData>;

// One column declaration, for windows and tests alike:
//   column(u"USE_NAME"_qs).caption(u"用户姓名"_qs).required()
class ColumnBuilder {
public:
  explicit ColumnBuilder(const QString &field) { m_d.FieldName = field; }
  ColumnBuilder &caption(const QString &c) { return m_d.Caption = c, *this; }
  // "C" text, "N" number, "D" date (as layouts store it)
  ColumnBuilder &kind(const QString &k) { return m_d.DataKind = k, *this; }
  ColumnBuilder &text() { return m_d.DataKind = QStringLiteral("C"), *this; }
  ColumnBuilder &number() { return m_d.DataKind = QStringLiteral("N"), *this; }
  ColumnBuilder &date() { return m_d.DataKind = QStringLiteral("D"), *this; }
  ColumnBuilder &width(int chars) { return m_d.Width = chars, *this; }
  ColumnBuilder &required(bool on = true) { return m_d.Required = on, *this; }
  ColumnBuilder &hidden() { return m_d.Visible = false, *this; }
  ColumnBuilder &values(const QString &list) { return m_d.ValueList = list, *this; }
  ColumnBuilder &alias(const QString &a) { return m_d.TableAlias = a, *this; }
  ColumnBuilder &find(const QString &kind) { return m_d.FindKind = kind, *this; }
  ColumnBuilder &control(QWidget *w) { return m_d.Control = w, *this; }
  // "@Sum", "@Count" or a fixed text in the grid's totals row.
  ColumnBuilder &footer(const QString &kind, const QString &field = {}, const QString &format = {}) {
    m_d.FooterKind = kind;
    m_d.FooterField = field;
    m_d.FooterFormat = format;
    return *this;
  }
  ColumnBuilder &rounding(const QString &decimals, const QString &word = {}) {
    m_d.RoundDecimals = decimals;
    m_d.RoundWord = word;
    return *this;
  }
  operator TFieldsData() const { return m_d; }

private:
  TFieldsData m_d;
};
inline ColumnBuilder column(const QString &field) {
  return ColumnBuilder(field);
}

} // namespace zr::controls
