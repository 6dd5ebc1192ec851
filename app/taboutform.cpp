/*
 * Builds a fixed About dialog, stacking its widgets in one vertical layout. From top to bottom it
 * holds a raised, enlarged bold title, a standard home icon at 64 pixels, the program version, a
 * note about help, and an OK button that accepts the dialog. Each widget is parented to the
 * dialog.
 */
#include "app/taboutform.h"

#include "platform/os/version.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

namespace zr::app {

TAboutForm::TAboutForm(QWidget *parent) : QDialog(parent) {
  setObjectName(u"AboutForm"_qs);
  setWindowTitle(u"关于"_qs);
  auto *v = new QVBoxLayout(this);
  TitleLabel = new QLabel(u"典藏库房管理系统"_qs, this);
  TitleLabel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  TitleLabel->setLineWidth(2);
  QFont f = TitleLabel->font();
  // Eight points above the label's default size; for example, a 9-point default becomes 17.
  f.setPointSize(f.pointSize() + 8);
  f.setBold(true);
  TitleLabel->setFont(f);
  TitleLabel->setAlignment(Qt::AlignCenter);
  auto *picture = new QLabel(this);
  // The icon comes from the current style rather than from a file, so its look follows the
  // platform style.
  picture->setPixmap(style()->standardIcon(QStyle::SP_DirHomeIcon).pixmap(64, 64));
  picture->setAlignment(Qt::AlignCenter);
  VersionLabel = new QLabel(u"版本 "_qs + zr::os::programVersion(), this);
  VersionLabel->setAlignment(Qt::AlignCenter);
  auto *contact =
      new QLabel(u"使用中遇到问题，请与本单位的系统管理员联系。\n按F1可随时查看当前窗口的帮助。"_qs, this);
  contact->setAlignment(Qt::AlignCenter);
  Button_ok = new QPushButton(u"确定"_qs, this);
  connect(Button_ok, &QPushButton::clicked, this, &QDialog::accept);
  v->addWidget(TitleLabel);
  v->addWidget(picture);
  v->addWidget(VersionLabel);
  v->addWidget(contact);
  v->addWidget(Button_ok, 0, Qt::AlignCenter);
}

} // namespace zr::app
