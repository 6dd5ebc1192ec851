#pragma once
// Refreshing a window's lists: its refresh button and key read every list of the window again,
// each keeping its record and its scroll position; on the server, a change another workstation
// committed to a table a list shows puts "其他用户修改了数据, 按F5刷新" in the window's state line
// until the lists are read again. Every list window gets the same rule from here.
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtWidgets/QAbstractButton>
#include <functional>

class QShortcut;
class QStatusBar;
class QWidget;

namespace zr::data {
class Dataset;
}
namespace zr::sql {
class Database;
}

namespace zr::fw {

class TListRefresh : public QObject {
  Q_OBJECT
public:
  // One per window; of() finds it.
  explicit TListRefresh(QWidget *window);
  ~TListRefresh() override;
  static TListRefresh *of(const QWidget *window);
  // The window's refresh, made when it has none. button: the window's own refresh action, which
  // then refreshes and takes the key; without one a "刷新" button is made in buttonRow's layout
  // (at index, -1 for the end), or none when buttonRow is null.
  static TListRefresh *attach(QWidget *window, QAbstractButton *button = nullptr,
                              QWidget *buttonRow = nullptr, int index = -1);

  QAbstractButton *button() const { return m_button; }
  void setButton(QAbstractButton *b);
  // The window's state line: shown below its other controls while it has something to say.
  QStatusBar *stateLine() const { return m_stateLine; }

  // What the window shows beside its lists and reads again with them (a count of the rows).
  std::function<void()> AfterRefresh;

  // Reads every list of the window again. Refused (with a warning, false) while one of its
  // records is being edited or cached changes wait; a failure is shown and gives false.
  bool Refresh();
  // Another workstation changed a table a list shows since the lists were read.
  bool isStale() const { return m_stale; }
  // The key that refreshes in this window: F5, or Ctrl+F5 where F5 adds a record.
  QString keyName() const;
  QString staleText() const;

  // The lists of the window: the active datasets its grids show, masters before their details.
  QList<zr::data::Dataset *> lists() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void firstShow();
  void watch();
  void unwatch();
  void tableChanged(const QString &table);
  bool f5Taken() const;

  QPointer<QWidget> m_window;
  QPointer<QAbstractButton> m_button;
  QStatusBar *m_stateLine = nullptr;
  QShortcut *m_key = nullptr;
  QShortcut *m_ctrlKey = nullptr;
  bool m_shown = false;
  bool m_stale = false;
  zr::sql::Database *m_db = nullptr;
  int m_handler = -1;
};

} // namespace zr::fw
