#pragma once
// The repair window: a safety copy into a chosen directory, then the check of the whole database
// and, where it finds damage, the rebuild from the readable rows (datamaintenance.h). A database on
// a server gets no copy (the result says why) and is repaired in place.
#include <QtWidgets/QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zr::sql {
class Database;
}

namespace zr::maintenance {

class TDataRebuildForm : public QDialog {
  Q_OBJECT
public:
  // db: the application's connection; closed while the new directory is swapped in (on the
  // file), or the one the repair works through (on a server).
  explicit TDataRebuildForm(zr::sql::Database &db, QWidget *parent = nullptr);

  QLabel *Label1, *Label2, *Label3;
  QProgressBar *PBProgressBar;
  QPushButton *Button_ok, *Button_Close;

  void Button_okClick();

  // Set once a repaired directory has replaced the one the program started with.
  bool Replaced = false;

private:
  zr::sql::Database &m_db;
};

} // namespace zr::maintenance
