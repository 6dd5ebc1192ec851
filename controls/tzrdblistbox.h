#pragma once
// Lists that show one column of a dataset and follow its cursor: the dataset's current row is
// the list's current entry, and choosing an entry moves the cursor there. They never write into
// the dataset (choosing a user in a list of users must not rename the current user).
#include <QtCore/QPointer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QListView>

namespace zr::data {
class Dataset;
class DatasetModel;
} // namespace zr::data

namespace zr::controls {

class TZRDBListBox : public QListView {
  Q_OBJECT
public:
  explicit TZRDBListBox(QWidget *parent = nullptr);
  void setDataSource(zr::data::Dataset *ds, const QString &field);
  zr::data::Dataset *dataset() const { return m_ds; }
  zr::data::DatasetModel *datasetModel() const { return m_model; }
  // The texts of the entries the list holds now.
  QStringList entries() const;

signals:
  // The user chose an entry (the cursor is on it).
  void entryChosen();

protected:
  void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
  void follow();
  QPointer<zr::data::Dataset> m_ds;
  zr::data::DatasetModel *m_model = nullptr;
  bool m_following = false;
};

// The same for a drop-down list, for short lists such as the program groups.
class TZRDBCursorComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit TZRDBCursorComboBox(QWidget *parent = nullptr);
  void setDataSource(zr::data::Dataset *ds, const QString &field);
  zr::data::Dataset *dataset() const { return m_ds; }

signals:
  void entryChosen();

private:
  void follow();
  QPointer<zr::data::Dataset> m_ds;
  zr::data::DatasetModel *m_model = nullptr;
  bool m_following = false;
};

} // namespace zr::controls
