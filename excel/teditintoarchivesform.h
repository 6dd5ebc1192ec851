#pragma once
// TEditIntoArchivesForm: the volume editor over the staging list, where an imported volume is
// corrected before it goes into the archive. Its "审核[F3]" verifies the record shown into the
// archive under the archive's checks, as the staging window's "审核" does.
#include "excel/transfer.h"
#include "records/teditarchivesform.h"

namespace zr::excel {

// Verifies one staged volume into the archive; on a refusal tells the user why and
// "数据保存过程发生错误", and returns false with the volume left in staging.
bool VerifyStagedVolume(zr::sql::Database &db, const QString &key, const TransferOptions &o);

class TEditIntoArchivesForm : public zr::records::TEditArchivesForm {
  Q_OBJECT
public:
  explicit TEditIntoArchivesForm(QWidget *owner = nullptr);
  // setup.Query is the staging window's list; transfer says how a verification checks and asks.
  void Setup(const zr::records::TEditArchivesSetup &setup, const TransferOptions &transfer);

  void button_OkClick() override; // "审核[F3]"
  // Records verified into the archive while the editor was open.
  int Verified = 0;

protected:
  void DSStateChange() override;

private:
  TransferOptions m_transfer;
};

} // namespace zr::excel
