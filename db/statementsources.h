#pragma once
// A statement as the report engine and the list export read it. Both read the result forward
// as they ask for rows and keep only a few: a list of a million rows prints and exports in the
// memory of a page, not of the list. Windows and zradmin use them alike.
#include "platform/report/datasource.h"
#include "platform/workbook/excelexport.h"

#include <QtCore/QVariantMap>
#include <deque>
#include <memory>

namespace zr::sql {
class Database;
class Query;
} // namespace zr::sql

namespace zr::db {

// The statement's rows for a report, its fields named as the statement names its columns.
// Rows come forward into a window of the latest `window` rows; asking for a row behind the
// window runs the statement again from the start (a report that prints its total in its header
// reads the list twice, never holds it). The row count is one COUNT over the statement.
class StatementReportSource final : public zr::report::DataSource {
public:
  StatementReportSource(zr::sql::Database &db, QString sql, QVariantMap params = {}, int window = 512);
  ~StatementReportSource() override;

  QStringList fieldNames() const override { return m_fields; }
  int rowCount() const override;
  QVariant value(int row, int field) const override;

  // How often the statement ran, and how many rows are held now.
  int passes() const { return m_passes; }
  int rowsHeld() const { return int(m_rows.size()); }

private:
  void restart() const;
  zr::sql::Database &m_db;
  QString m_sql;
  QVariantMap m_params;
  int m_window;
  QStringList m_fields;
  mutable std::unique_ptr<zr::sql::Query> m_query;
  mutable std::deque<QVariantList> m_rows; // rows m_first .. m_first + size - 1
  mutable int m_first = 0;
  mutable bool m_done = false;
  mutable int m_count = -1;
  mutable int m_passes = 0;
};

// The statement's rows for the list export: first() runs it, next() steps it, nothing is kept
// but the current row. The record count is one COUNT over the statement.
class StatementRowSource final : public zr::workbook::RowSource {
public:
  StatementRowSource(zr::sql::Database &db, QString sql, QVariantMap params = {});
  ~StatementRowSource() override;

  bool isOpen() const override { return true; }
  qint64 recordCount() const override;
  void first() override;
  bool eof() const override { return m_eof; }
  void next() override;
  int fieldIndex(const QString &name) const override;
  QString text(int field) const override;

private:
  zr::sql::Database &m_db;
  QString m_sql;
  QVariantMap m_params;
  QStringList m_fields;
  std::unique_ptr<zr::sql::Query> m_query;
  QVariantList m_row;
  bool m_eof = true;
  mutable qint64 m_count = -1;
};

} // namespace zr::db
