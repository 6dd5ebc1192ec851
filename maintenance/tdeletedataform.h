#pragma once
// "数据删除选择窗口": the three ways of deleting outdated data. The rules are in purge.h; this
// window asks the questions and shows the progress.
#include <QtWidgets/QDialog>
#include <functional>

class QButtonGroup;
class QGroupBox;
class QPushButton;

namespace zr::maintenance {

class TDeleteArchivesForm;

class TDeleteDataForm : public QDialog {
  Q_OBJECT
public:
  explicit TDeleteDataForm(QWidget *parent = nullptr);
  QGroupBox *RadioGroup1;
  QButtonGroup *RadioButtons;
  QPushButton *Button_ok, *Button_Close;
  // Lets a test prepare the volume chooser before it is shown.
  std::function<void(TDeleteArchivesForm &)> prepareArchivesForm;

  void Button_okClick();

private:
  void deleteLoans();
  void deleteArchives();
  void deleteAll();
};

} // namespace zr::maintenance
