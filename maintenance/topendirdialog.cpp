/*
 * A small directory browser with three parts: a drive box of mounted volume roots, a list of the
 * current folder's subfolders, and a read-only edit holding the path that OK returns. setDirectory
 * is the one place that changes the current folder m_dir and refills the list and edit. Picking a
 * drive, the up button and activating an item all go through it. Selecting an item only previews
 * its path in the edit, so OK can return a subfolder without entering it. TOpenDirDialog::Execute
 * builds the form, sets its title, font and start folder, and appends a trailing '/' to the
 * result.
 */
#include "maintenance/topendirdialog.h"

#include "platform/ui/common.h"
#include "platform/ui/modal.h"

#include <QtCore/QDir>
#include <QtCore/QStorageInfo>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::maintenance {

TDirOpenForm::TDirOpenForm(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DirOpenForm"));
  setWindowTitle(QStringLiteral("选择要保存的目录"));
  DriveComboBox1 = new QComboBox(this);
  DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
  // Only valid, ready volumes are listed, and each root only once, since several mounts can report
  // the same root path.
  for (const QStorageInfo &v : QStorageInfo::mountedVolumes())
    if (v.isValid() && v.isReady() && DriveComboBox1->findText(v.rootPath()) < 0)
      DriveComboBox1->addItem(v.rootPath());
  DirectoryListBox1 = new QListWidget(this);
  DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setReadOnly(true);
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setText(QStringLiteral(".."));
  SpeedButton1->setToolTip(QStringLiteral("向上一级"));
  Button_ok = new QPushButton(QStringLiteral("确定"), this);
  Button_ok->setObjectName(QStringLiteral("Button_ok"));
  Button_cancel = new QPushButton(QStringLiteral("取消"), this);
  Button_cancel->setObjectName(QStringLiteral("Button_cancel"));

  auto *top = new QHBoxLayout;
  top->addWidget(DriveComboBox1, 1);
  top->addWidget(SpeedButton1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button_ok);
  buttons->addWidget(Button_cancel);
  auto *v = new QVBoxLayout(this);
  v->addLayout(top);
  v->addWidget(DirectoryListBox1, 1);
  v->addWidget(Edit1);
  v->addLayout(buttons);
  resize(360, 380);

  // Picking a drive opens its root folder.
  connect(DriveComboBox1, &QComboBox::textActivated, this, &TDirOpenForm::setDirectory);
  connect(SpeedButton1, &QToolButton::clicked, this, &TDirOpenForm::SpeedButton1Click);
  // A double click or Enter opens a folder; Enter must not also press 确定.
  connect(DirectoryListBox1, &QListWidget::itemActivated, this, &TDirOpenForm::enter);
  Button_ok->setAutoDefault(false);
  Button_cancel->setAutoDefault(false);
  // A null item, as when the list is cleared, leaves the edit unchanged.
  connect(DirectoryListBox1, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
    if (item)
      Edit1->setText(QDir(m_dir).filePath(item->text()));
  });
  connect(Button_ok, &QPushButton::clicked, this, &TDirOpenForm::Button_okClick);
  connect(Button_cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The chooser starts in the home folder; Execute may move it to InitialDir.
  setDirectory(QDir::homePath());
}

void TDirOpenForm::setDirectory(const QString &dir) {
  // Made absolute and cleaned of '.' and '..', so cdUp and filePath work from a plain absolute
  // path.
  m_dir = QDir::cleanPath(QDir(dir).absolutePath());
  const QString root = QStorageInfo(m_dir).rootPath();
  // A root missing from the box, such as a volume mounted after construction, leaves the box's
  // selection as it was.
  const int at = DriveComboBox1->findText(root);
  if (at >= 0)
    DriveComboBox1->setCurrentIndex(at);
  DirectoryListBox1->clear();
  // Folders only, sorted by name, without . and ..; hidden folders stay out because the filter
  // does not ask for them.
  DirectoryListBox1->addItems(QDir(m_dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name));
  Edit1->setText(m_dir);
}

void TDirOpenForm::enter(QListWidgetItem *item) {
  if (item)
    setDirectory(QDir(m_dir).filePath(item->text()));
}

void TDirOpenForm::SpeedButton1Click() {
  QDir d(m_dir);
  // cdUp fails at a root, so the up button then does nothing.
  if (d.cdUp())
    setDirectory(d.absolutePath());
}

void TDirOpenForm::Button_okClick() {
  if (Edit1->text().trimmed().isEmpty()) {
    zr::ui::ShowWarningFor(this, QStringLiteral("必须选择一个目录"));
    return;
  }
  accept();
}

QString TOpenDirDialog::Execute(QWidget *parent) {
  TDirOpenForm f(parent);
  f.setWindowTitle(DialogType ? QStringLiteral("选择要存放的目录") : QStringLiteral("选择要保存的目录"));
  QFont font = f.font();
  // Language selects 11-point text in the default family; otherwise 9-point 宋体.
  if (Language) {
    font.setPointSize(11);
  } else {
    font.setFamily(QStringLiteral("宋体"));
    font.setPointSize(9);
  }
  f.setFont(font);
  // An InitialDir that does not exist is ignored, and the home folder stays.
  if (!InitialDir.isEmpty() && QDir(InitialDir).exists())
    f.setDirectory(InitialDir);
  if (zr::ui::execModal(f) != QDialog::Accepted)
    return {};
  QString dir = f.Edit1->text().trimmed();
  if (dir.isEmpty())
    return {};
  // E.g. '/home/u/backup' becomes '/home/u/backup/'; a root such as '/' already ends in one and is
  // left as it is.
  if (!dir.endsWith(u'/'))
    dir += u'/';
  return dir;
}

} // namespace zr::maintenance
