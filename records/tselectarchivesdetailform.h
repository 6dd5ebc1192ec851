#pragma once
// TSelectArchivesDetailForm: ItemTitle + "显示窗口", the items of one volume. It walks the
// browser's volumes, opens the item editor, deletes one item or all items of the volume with
// their attachments through the cascade, and opens the item layout, attachments, import and
// printing for the volume shown.
#include "catalogue/fieldlayout.h"
#include "framework/forms/linkedwindows.h"
#include "framework/forms/tzrapppopform.h"
#include "records/archiveeditorbase.h"

#include <QtCore/QPointer>

class QAbstractButton;
class QLabel;

namespace zr::records {

// What the opener hands over: the browser (or, browse only, the lending query).
struct TSelectArchivesDetailSetup {
  zr::fw::TZRQuery *VolumeQuery = nullptr; // the current row is the volume shown
  QString TopCategoryId;
  QString ArchiveIdCaption, ArchiveNameCaption;
  zr::fw::TPrintFieldsArray *VolumeLinkedPrintFields = nullptr;
  zr::fw::TRights Rights = zr::fw::TRights::all();
  QPointer<QAbstractButton> SpeedButton1; // the opener's button captioned with ItemTitle
  bool BrowseOnly = false;
  // From the linked-window arguments the browser and the lending query pass.
  static TSelectArchivesDetailSetup from(const zr::fw::TLinkedWindowArgs &args);
};

class TSelectArchivesDetailForm : public zr::fw::TZRAppPopForm {
  Q_OBJECT
public:
  explicit TSelectArchivesDetailForm(QWidget *owner = nullptr);
  // Takes the opener's values, loads the item layout and the current volume's items.
  void Setup(const TSelectArchivesDetailSetup &setup);
  // The linked-window opener registered as "SelectArchivesDetailForm".
  static void OpenLinked(const zr::fw::TLinkedWindowArgs &args);

  QLabel *Label240;
  QLabel *PanelShow;
  QPushButton *button_Picture, *button_File, *Button_AllDelete;
  QPushButton *button1_first, *button1_prior, *button1_next, *button1_last;

  QString VolumeKey, TopCategoryId, ArchiveIdCaption, ArchiveNameCaption;
  QString ItemIdCaption, ItemNameCaption, OrderClause;
  bool AutoItemNumbering = false;
  zr::fw::TPrintFieldsArray ItemPrintFields;
  const zr::catalogue::Layout &layout() const { return m_layout; }

  void button_addClick() override;
  void button_editClick() override;
  void button_deleteClick() override;
  void button_OkClick() override;
  void button_findClick();
  void Button_PrintClick();
  void button_PictureClick();
  void button_FileClick();
  void Button_AllDeleteClick();
  void button1_firstClick();
  void button1_priorClick();
  void button1_nextClick();
  void button1_lastClick();
  void DBGridDblClick();

protected:
  void showEvent(QShowEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;

private:
  void loadLayout();
  void loadItems();
  void moveVolume(int move);
  void openEditor(EditorMode mode);
  void openLinked(const QString &name, QPushButton *button, const zr::fw::TLinkedWindowArgs &args);
  void stateChanged();
  void refreshCaptions();

  TSelectArchivesDetailSetup m_setup;
  zr::catalogue::Layout m_layout;
  QList<std::pair<QString, QString>> m_sortChoices;
  QStringList m_selectOrder;
  bool m_orderAsked = false;
};

} // namespace zr::records
