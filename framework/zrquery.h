#pragma once
// TZRQuery: the dataset every data window edits through. The window declares its columns,
// checks, generated values and stamps; the controller runs add, edit, save, cancel and delete,
// writes each change with its own statements and refuses what the declarations forbid.
#include "controls/gridquery.h"
#include "framework/records.h"
#include "platform/dataset/dataset.h"

#include <QtCore/QPointer>
#include <QtCore/QDateTime>
#include <QtCore/QSet>
#include <functional>
#include <optional>

class QWidget;

namespace zr::fw {

class TZRDataSource;

class TZRQuery : public zr::data::Dataset, public zr::controls::GridQuery {
  Q_OBJECT
public:
  explicit TZRQuery(QObject *parent = nullptr);

  // Published properties
  QString TableName() const { return m_tableName; }
  void setTableName(const QString &name, bool loading = false);
  QString ActiveControl;
  TSqlType SqlType = TSqlType::urStandard;
  int ColorOnFocus = 0;
  bool ActiveStatus = false;
  void setStatusEditValue(const QString &v) { m_statusEdit << v; }
  void setStatusEditEndValue(const QString &v) { m_statusEditEnd << v; }
  QPointer<TZRQuery> QyMaster;
  QPointer<TZRQuery> QyDetail;
  QString KeyValue;
  QString DetailTable;
  QPointer<QWidget> DBGride;
  QPointer<QWidget> DBNGride;
  QString DetailDError;
  QPointer<TZRDataSource> ZRDS;
  QString StatusMsg;
  bool UpDateTable = false;
  bool NotEdit = false;

  // Public settings
  bool BatchMode = false;
  bool SkipDeleteConfirm = false;
  bool CollectMessages = false;
  QString CheckMessages;
  bool DeferWrite = false;
  // A bulk run's running number, appended to "T" keys: while it is set the suffix keeps keys of
  // one second apart, so the clock is not pushed a second forward per row.
  QString TimeKeySuffix;
  bool ApplyThroughCache = false;
  bool GenerateOnAdd = true;
  bool GenerateOnSave = false;
  bool SkipValidation = false;
  bool ReducedChecks = false;
  bool Saved = false;
  QString NumberMonth; // "YYYYMM"
  QString NumberDate;  // "YYYYMMDD"
  TQueryChildOpen ChildOpen;

  // The window whose controls ActiveControl and the column editors name.
  QPointer<QWidget> Window;
  // Refreshes the grid's totals row after save and cancel (set by the grid).
  std::function<void()> RefreshFooter;
  // Reads the grid's saved column layout before opening (set by the grid).
  std::function<void()> LoadGridLayout;
  // Further writes that belong to the record: run inside the transaction that writes it, after
  // the row, so both are committed or neither is (a throw rolls the record back).
  std::function<void(zr::sql::Database &db, bool isNew)> WriteAlso;

  void SetColumnList(const TFieldsDataArray &a) { m_columns = a; }
  void SetDuplicateChecks(const TCheckDataArray &a) { m_checks = a; }
  void SetInsertDefaults(const TInsertDataArray &a) { m_defaults = a; }
  void SetEditStamps(const TEditDataArray &a) { m_stamps = a; }
  const TFieldsDataArray &ColumnList() const { return m_columns; }
  const TCheckDataArray &DuplicateChecks() const { return m_checks; }
  const TInsertDataArray &InsertDefaults() const { return m_defaults; }
  // The number the counter default of a field gives the next record added; empty when the field
  // has no counter default or the count failed (the failure is shown). Rows written elsewhere
  // (an import) count once they are in the table.
  QString NextCounterValue(const QString &field);

  bool OpenData();
  void CloseData();
  bool AddRecord();
  bool EditRecord();
  bool SaveRecord();
  bool CancelRecord();
  bool DeleteRecord();
  bool GenerateAll();
  bool GenerateField(const QString &name);
  bool ValidateRecord();
  void FocusField(const QString &name);
  bool HasField(const QString &name) const { return findField(name) != nullptr; }

  // The key condition of the current record, built from the modify statement (for tests and
  // the windows that reuse it). complete is false when a key part is not among the selected
  // columns: such a condition would reach other rows too.
  QString KeyCondition(bool *complete = nullptr);

  // The grid that shows this query.
  const TFieldsDataArray &gridColumns() const override { return m_columns; }
  void setGridColumns(const TFieldsDataArray &columns) override { m_columns = columns; }
  void attachGrid(QWidget *grid, std::function<void()> loadLayout,
                  std::function<void()> refreshFooter) override;
  bool lastSaveWritten() const override { return Saved; }
  bool reopen() override { return OpenData(); }

signals:
  void gridsEnabled(bool enabled);

protected:
  void doBeforeInsert() override;
  void doBeforeEdit() override;
  void doBeforePost() override;
  void doAfterScroll() override;
  void doUpdateError(const std::exception &e) override;
  // Moving off a record being edited saves it with every check, or stays on it.
  bool leaveEditing() override;
  // The window's statements (with UpDateTable's table), or those of the table's key.
  zr::data::UpdateObject effectiveUpdateObject() const override;

private:
  bool applyDefault(const TInsertData &d);
  bool counterValue(const TInsertData &d, QString *out);
  bool validateColumns();
  bool runChecks();
  QString checkStatement(const TCheckData &c, bool *changed, bool *skip) const;
  void refuseCheck(const TCheckData &c);
  QList<const TCheckData *> dueUniqueChecks() const;
  bool refuseTakenNumber();
  bool statusAllows(const zr::data::Dataset &ds, const QString &action, bool master);
  bool writeRecord();
  // keyLookedFor: the key condition when the table's key is a generated key looked for here.
  bool takeFreeNumbers(QStringList *told, QString *keyLookedFor, QSet<QString> *takenFree);
  int keyRoom(const QString &column) const;
  // Blobs and the key aside, the table's columns with the values the record was read with, as a
  // condition (" AND ...", its values bound as :V0, :V1...) that holds while the row still has them.
  QString captionOf(const zr::data::Field &f, const QString &given = {}) const;
  QString unchangedCondition(QVariantList *binds) const;
  // The row as the table holds it now, one value per field (invalid for a field that is no column
  // of the table); nothing when the row is gone.
  // stamp: on a server, who changed the row last and when ("name (workstation)|time").
  std::optional<QVariantList> storedRow(const QString &key, QString *stamp = nullptr) const;
  bool differsFromRead(const QVariantList &stored) const;
  // Tells the user another connection changed the record (the record now shows the stored row,
  // with the user's own changes kept while editing).
  void tellChangedMeanwhile(const QVariantList &stored, const QString &action, const QString &stamp);
  // The statement deleting the detail rows: empty without DetailTable, nothing (after the
  // warning) when KeyValue is missing.
  std::optional<QString> detailDelete();
  void setGridsEnabled(bool on);
  QWidget *editorFor(const QString &field) const;
  void focusWidget(QWidget *w) const;
  QString literalFor(const QVariant &v, const QString &kind) const;
  QString updateStatement(QString sql) const;
  void resumeSwitching();

  QString m_tableName;
  QStringList m_statusEdit, m_statusEditEnd;
  TFieldsDataArray m_columns;
  TCheckDataArray m_checks;
  TInsertDataArray m_defaults;
  TEditDataArray m_stamps;
  QHash<QString, QString> m_generated; // column -> value generated on add
  QHash<QString, QString> m_proposed;  // column -> value generated when the record was added
  QSet<QString> m_askedYes;
  bool m_handlersReady = false;
  bool m_inSave = false;
  QString m_lastTimeKey;
  QDateTime m_lastKeyTime; // the time m_lastTimeKey stands for
};

} // namespace zr::fw
