#pragma once
// TEditArchivesForm: "档案资料录入编辑窗口", the modal editor of one volume over the browser's
// volume query. Its inputs come from the top-level category's volume layout; adding files the
// volume in a category, and the numbering mode's scope is worked out from the volume's own
// category before every save.
#include "records/archiveeditorbase.h"

namespace zr::records {

// What the browser hands over before showing the editor.
struct TEditArchivesSetup {
  zr::fw::TZRQuery *Query = nullptr; // the browser's query on ZR_ARCHIVE_MASTER_TABLE
  zr::catalogue::Layout Layout;      // the top category's volume layout, in slot order
  QString TopCategoryId, TopCategoryName;
  // The category a new volume is filed in; "G001" when the browser has no node selected.
  QString CurrentCategoryId = QStringLiteral("G001");
  QString CurrentCategoryName;
  zr::fw::TRights Rights = zr::fw::TRights::all(); // the browser's rights on its program
  bool AutoArchiveNumbering = false;
  QString ArchiveIdCaption, ArchiveNameCaption;
  EditorMode Mode = EditorMode::Show;
  int NumberingMode = -1; // -1: the run's ArchiveNumberingMode
};

class TEditArchivesForm : public ArchiveEditorBase {
  Q_OBJECT
public:
  explicit TEditArchivesForm(QWidget *owner = nullptr);
  // Takes the browser's values and lays the editors out; call before showing.
  void Setup(const TEditArchivesSetup &setup);

  QWidget *Panel3;
  QLabel *Label24; // the category path of the volume
  QPushButton *Button_Type;
  QString TopCategoryId, TopCategoryName;
  QString CurrentCategoryId, CurrentCategoryName;
  QString ArchiveIdCaption, ArchiveNameCaption;
  bool AutoArchiveNumbering = false;

  void Button_addClick() override;
  void button_editClick() override;
  void button_saveClick() override;
  void button1_firstClick() override;
  void button1_priorClick() override;
  void button1_nextClick() override;
  void button1_lastClick() override;
  void Button_TypeClick();
  void Button_CopyClick();

protected:
  void FormShow() override;
  void DSStateChange() override;
  // The category path of the current record, or of the category a new one goes into.
  void showBanner();

private:
  // The numbering scope of the category written into the query's checks and counter; false
  // (after "错误的档案类别") when the mode needs a category and there is none.
  bool applyScope(const QString &categoryId, const QString &previousCategoryId = {});
  // Asks for a category below the top-level one; false when the chooser was not confirmed.
  bool chooseCategory(QString *id, QString *name);
  void setCategory(const QString &id, const QString &name);
  QString recordCategory() const;
  int m_numberingMode = -1;
};

} // namespace zr::records
