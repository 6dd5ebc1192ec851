/*
 * Shows one volume row read-only in a popup. The constructor builds a fixed pool of caption labels
 * and named read-only editors, all hidden. Each requested show reads the volume by VolumeKey into
 * QyMaster, picks a layout, then places and binds only the labels and editors that layout names.
 * The opener sets VolumeKey, LayoutOwner and CurrencyRight before showing, because showEvent reads
 * them. The two remaining buttons pass QyMaster as the owner query to OpenAttachmentList, which
 * opens a browse-only list of the volume's files or pictures.
 */
#include "records/tshowarchivesform.h"

#include "catalogue/archivetypes.h"
#include "controls/zredits.h"
#include "db/globals.h"
#include "db/sqltext.h"
#include "framework/forms/linkedwindows.h"
#include "framework/forms/tzrbaseform.h"
#include "framework/zrdatasource.h"
#include "framework/zrquery.h"
#include "platform/ui/common.h"
#include "records/attachmentactions.h"

#include <QtGui/QShowEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::records {

using namespace zr::fw;

TShowArchivesForm::TShowArchivesForm(QWidget *owner) : TZRBasePopEditShowForm(owner) {
  setObjectName(u"ShowArchivesForm"_qs);
  setWindowTitle(u"档案资料显示窗口"_qs);
  Button_add->setText(u"电子文档"_qs);
  button_edit->setText(u"图片资料"_qs);
  for (QPushButton *b : {button_delete, button_save, button_cancel, Button_Print, button_Ok, button1_first,
                         button1_prior, button1_next, button1_last})
    b->hide();
  // the two buttons follow the opener's right, not the record's state
  DS->Button_Add = nullptr;
  DS->Button_Edit = nullptr;
  QyMaster = new TZRQuery(this);
  QyMaster->setObjectName(u"QyMaster"_qs);
  QyMaster->Window = this;
  auto *box = new QVBoxLayout(Panel1);
  box->setContentsMargins(0, 0, 0, 0);
  Label24 = new QLabel(Panel1);
  Label24->setObjectName(u"Label24"_qs);
  Label24->setAlignment(Qt::AlignCenter);
  Label24->setFixedWidth(777);
  box->addWidget(Label24, 0, Qt::AlignHCenter);
  Panel3 = new QWidget(Panel1);
  Panel3->setFixedSize(807, 140);
  box->addWidget(Panel3);
  box->addStretch(1);
  // Slot 0 stays null so that Label[i] matches the component name Label<i>; every loop over the
  // labels starts at 1.
  Label[0] = nullptr;
  for (int i = 1; i <= 21; ++i) {
    Label[i] = new QLabel(QString::fromUtf16(zr::catalogue::kUndefinedSlot), Panel3);
    Label[i]->setObjectName(u"Label" + QString::number(i));
    Label[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label[i]->hide();
  }
  // every editor of the volume editor, all plain and read-only; the layout places some of them
  QStringList names{u"ZRDBEdit41"_qs, u"ZRDBEdit_ARCHIVE_NAME"_qs, u"ZRDBEdit_TEXT_NOTE"_qs};
  // Each of the twelve text slots gets both a plain and a combo name, yet all are made as plain
  // TZRDBEdit: 3 + 24 + 4 + 6 gives 37 editors.
  for (int i = 1; i <= 12; ++i)
    names << u"ZRDBEdit_TEXT_FIELD" + QString::number(i) << u"ZRDBComboEdit_TEXT_FIELD" + QString::number(i);
  for (int i = 1; i <= 4; ++i)
    names << u"ZRDBComboEdit_DATE_FIELD" + QString::number(i);
  for (int i = 1; i <= 6; ++i)
    names << u"ZRDBEdit_NUMBER_FIELD" + QString::number(i);
  for (const QString &n : std::as_const(names)) {
    auto *e = new zr::controls::TZRDBEdit(Panel3);
    e->setObjectName(n);
    e->setReadOnly(true);
    // The editor is parked at y 1000, below the 140-high Panel3, until showEvent gives it a layout
    // rectangle.
    e->setGeometry(63, 1000, 135, 20);
    e->setFocusPolicy(Qt::NoFocus);
    e->hide();
    Editors.insert(n, e);
  }
  resize(807, 248);
}

void TShowArchivesForm::showEvent(QShowEvent *e) {
  // Only a show the program asks for reloads the volume and the layout. A spontaneous show from
  // the window system passes straight to the base class and keeps what is already applied.
  if (e->spontaneous()) {
    TZRBasePopEditShowForm::showEvent(e);
    return;
  }
  prepareQuery(QyMaster);
  QyMaster->setSql(u"SELECT  *  FROM  ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = " %
                   zr::db::quote(VolumeKey));
  QyMaster->OpenData();
  // DataSet is set before the base showEvent runs, so it already points at the freshly opened
  // volume when that handler runs.
  DataSet = QyMaster;
  TZRBasePopEditShowForm::showEvent(e);
  move(x(), 50);
  QString category;
  if (QyMaster->isActive() && !QyMaster->isEmpty())
    category = QyMaster->findField(u"ARCHIVE_TYPE_ID"_qs)->asString();
  // the volume is shown under its own category's layout, whoever opened it
  const QString owner = category.isEmpty() ? LayoutOwner : zr::catalogue::TopArchiveTypeId(category);
  zr::catalogue::Layout layout;
  try {
    // If both the volume's category and LayoutOwner are empty, no layout is read and the
    // default-constructed one is used.
    if (!owner.isEmpty())
      layout = zr::catalogue::ReadLayout(*QyMaster->database(), zr::catalogue::LayoutLevel::Volume, owner);
  } catch (const std::exception &) {
    // After a read error the message is shown and the empty layout still goes to
    // ShowArchivesLayout, so the window opens anyway.
    zr::ui::ShowError(u"数据库操作过程发生错误"_qs);
  }
  m_layout = ShowArchivesLayout(layout);
  for (int i = 1; i <= 21; ++i) {
    Label[i]->setText(m_layout.captions[size_t(i)]);
    Label[i]->setGeometry(m_layout.labelRects[size_t(i)]);
    Label[i]->setVisible(m_layout.labelVisible[size_t(i)]);
  }
  for (const ShownEditor &s : m_layout.editors)
    if (auto *ed = Editors.value(s.name)) {
      ed->setDataSource(QyMaster, s.field);
      ed->setGeometry(s.rect);
      ed->setReadOnly(true);
      ed->show();
    }
  try {
    Label24->setText(
        category.isEmpty() ? QString() : zr::catalogue::ArchiveTypePathName(*QyMaster->database(), category));
  } catch (const std::exception &) {
  }
  Button_add->setEnabled(CurrencyRight);
  button_edit->setEnabled(CurrencyRight);
}

void TShowArchivesForm::openList(bool pictures) {
  QPushButton *button = pictures ? button_edit : Button_add;
  // With no volume row there is nothing to own attachments, so the user gets a warning and no list
  // opens.
  if (!QyMaster->isActive() || QyMaster->isEmpty()) {
    zr::ui::ShowWarning(pictures ? u"没有档案资料,不能有档案图片资料"_qs
                                 : u"没有档案资料,不能有档案电子文档"_qs);
    return;
  }
  TLinkedWindowArgs args;
  args.owner = this;
  args.query = QyMaster;
  args.idCaption = m_layout.idCaption;
  args.nameCaption = m_layout.nameCaption;
  args.rights = TRights::all();
  // In the attachment list the Add right governs adding, editing and deleting. Clearing only Add
  // therefore leaves browsing and exporting.
  args.rights.Add = false; // browse and export only
  args.extra.insert(u"browseOnly"_qs, true);
  // The button is disabled for the duration of the call, so a second click cannot start another
  // list before OpenAttachmentList returns.
  button->setEnabled(false);
  OpenAttachmentList(pictures ? AttachmentKind::VolumePictures : AttachmentKind::VolumeFiles, args);
  button->setEnabled(true);
}

void TShowArchivesForm::Button_addClick() {
  openList(false);
}

void TShowArchivesForm::button_editClick() {
  openList(true);
}

} // namespace zr::records
