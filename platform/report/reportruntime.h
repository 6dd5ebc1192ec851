#pragma once
// Runs a template over data sources: binds the letters M and D through "SetDataSet(M,Name);"
// lines, paginates, and renders pages of primitives on demand.
#include "platform/report/datasource.h"
#include "platform/report/document.h"
#include "platform/report/reporttemplate.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>

namespace zr::report {

// A field's value as every report prints it: numbers in their shortest decimal form (100000,
// never 1e+05), dates YYYY-MM-DD, NULL empty.
QString valueText(const QVariant &v);

class TReportRunTime {
public:
  TReportRunTime();
  ~TReportRunTime();

  // "SetDataSet(M,ArchiveForm.Query);" lines: the letter names the role, the rest a source
  // registered with addDataSource.
  QStringList SetData;
  // The last page filled with empty ruled rows.
  bool AddSpace = false;

  void addDataSource(const QString &name, DataSource *source);
  // The printed data set: the master M, whatever the lines say.
  void setDataSet(DataSource *source) { m_printed = source; }
  void setVariable(const QString &name, const QString &value) { m_vars.insert(name, value); }
  QString variable(const QString &name) const { return m_vars.value(name); }
  QStringList variableNames() const { return m_vars.keys(); }
  // The run date and time of <Date>, <Time>, <DateTime>; the current time when not set.
  void setClock(const QDateTime &when) { m_clock = when; }

  // Loading refuses a damaged body with TemplateError and keeps the previous template.
  void setReportFile(const QString &path);
  void loadFromStream(const QByteArray &body);
  void setTemplate(const Template &t) { m_template = t; }
  const Template &report() const { return m_template; }

  // The source a role letter stands for (M or D), or null.
  DataSource *source(QChar letter) const;
  // Lays the report out. Throws TemplateError when the template needs a source that is missing.
  Document run() const;

private:
  Template m_template;
  QHash<QString, DataSource *> m_sources;
  DataSource *m_printed = nullptr;
  QHash<QString, QString> m_vars;
  QDateTime m_clock;
};

} // namespace zr::report
