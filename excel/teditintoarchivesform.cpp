#include "excel/teditintoarchivesform.h"

#include "framework/messages.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/common.h"

#include <QtWidgets/QPushButton>

namespace zr::excel {

bool VerifyStagedVolume(zr::sql::Database &db, const QString &key, const TransferOptions &o) {
  const TransferOutcome r = TransferVolume(db, key, o);
  if (r.transferred == 1)
    return true;
  if (!r.reasons.isEmpty())
    zr::ui::ShowWarning(r.reasons.first());
  else if (!r.error.isEmpty())
    zr::ui::ShowWarning(r.error);
  zr::ui::ShowWarning(u"数据保存过程发生错误"_qs);
  return false;
}

TEditIntoArchivesForm::TEditIntoArchivesForm(QWidget *owner) : TEditArchivesForm(owner) {
  setObjectName(u"EditIntoArchivesForm"_qs);
  button_Ok->setText(u"审核[F3]"_qs);
  button_Ok->show();
  zr::records::fitButtons(Panel2);
}

void TEditIntoArchivesForm::Setup(const zr::records::TEditArchivesSetup &setup,
                                  const TransferOptions &transfer) {
  TEditArchivesForm::Setup(setup);
  m_transfer = transfer;
}

void TEditIntoArchivesForm::DSStateChange() {
  TEditArchivesForm::DSStateChange();
  // verifying takes the record as stored: not while it is being changed
  button_Ok->setEnabled(Button_add->isEnabled());
}

void TEditIntoArchivesForm::button_OkClick() {
  if (!DataSet || !DataSet->isActive() || DataSet->isEmpty() || DataSet->isEditing())
    return;
  const QString key = DataSet->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString();
  if (!VerifyStagedVolume(*DataSet->database(), key, m_transfer))
    return;
  ++Verified;
  // the record is in the archive and gone from staging: it leaves the list without a write
  DataSet->remove();
  DataSet->commitUpdates();
  showBanner();
}

} // namespace zr::excel
