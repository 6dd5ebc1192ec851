#pragma once
// TShowArchivesForm "档案资料显示窗口": one volume, read-only, laid out by the layout of the
// volume's own top-level category, with browse-only lists of its files and pictures.
#include "framework/forms/tzrbasepopeditshowform.h"
#include "records/showlayout.h"

#include <QtCore/QHash>

class QLabel;

namespace zr::fw {
class TZRQuery;
}
namespace zr::controls {
class TZRDBEdit;
}

namespace zr::records {

class TShowArchivesForm : public zr::fw::TZRBasePopEditShowForm {
  Q_OBJECT
public:
  explicit TShowArchivesForm(QWidget *owner = nullptr);

  // Set by the opener before showing.
  QString VolumeKey;
  QString LayoutOwner; // used only when the volume is missing
  bool CurrencyRight = false;

  zr::fw::TZRQuery *QyMaster;
  QWidget *Panel3; // the slots
  QLabel *Label24;
  QLabel *Label[22];                                 // Label1..Label21 (index 0 unused)
  QHash<QString, zr::controls::TZRDBEdit *> Editors; // by component name
  // The layout applied at showing.
  const ShowLayout &shownLayout() const { return m_layout; }

  void Button_addClick() override;  // "电子文档"
  void button_editClick() override; // "图片资料"

protected:
  void showEvent(QShowEvent *e) override;

private:
  void openList(bool pictures);
  ShowLayout m_layout;
};

} // namespace zr::records
