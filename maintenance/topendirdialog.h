#pragma once
// The directory chooser: TOpenDirDialog runs the window TDirOpenForm and hands back the chosen
// directory with a separator at its end.
#include <QtWidgets/QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

namespace zr::maintenance {

class TDirOpenForm : public QDialog {
  Q_OBJECT
public:
  explicit TDirOpenForm(QWidget *parent = nullptr);
  // Shows dir: its drive in the drive box, its folders in the list, itself in the edit.
  void setDirectory(const QString &dir);
  QString directory() const { return m_dir; }

  QComboBox *DriveComboBox1;
  QListWidget *DirectoryListBox1;
  QLineEdit *Edit1;
  QToolButton *SpeedButton1;
  QPushButton *Button_ok, *Button_cancel;

  void SpeedButton1Click();
  void Button_okClick();

private:
  void enter(QListWidgetItem *item);
  QString m_dir;
};

class TOpenDirDialog {
public:
  bool Language = false;   // traditional Chinese font
  bool DialogType = false; // "选择要存放的目录" rather than "选择要保存的目录"
  QString InitialDir;
  // The chosen directory, trimmed and ending in a separator; empty when cancelled.
  QString Execute(QWidget *parent = nullptr);
};

} // namespace zr::maintenance
