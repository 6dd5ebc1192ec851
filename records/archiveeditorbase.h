#pragma once
// What the volume editor and the item editor share: a pop-up editor over the opener's query
// whose input controls are laid out from the category's field layout, value lists and the date
// chooser behind the button edits, and the copy of the current record into a new one.
#include "catalogue/fieldlayout.h"
#include "framework/forms/tzrbasepopeditshowform.h"
#include "records/editorslots.h"

#include <QtCore/QHash>

class QLabel;

namespace zr::controls {
class TZRDBEdit;
class TZRDBComboEdit;
} // namespace zr::controls

namespace zr::fw {
class TZRQuery;
}

namespace zr::records {

// How the opener asks for the editor: to add a record, to edit the current one, or neither
// (a double-click: the current record is shown while browsing).
enum class EditorMode { Show, Add, Edit };

class ArchiveEditorBase : public zr::fw::TZRBasePopEditShowForm {
  Q_OBJECT
public:
  zr::catalogue::LayoutLevel level() const { return m_level; }

  // The panel the slot editors stand on.
  QWidget *EditPanel;
  zr::controls::TZRDBEdit *ZRDBEdit41;
  QPushButton *Button_Copy;
  // The caption label of a slot (Label1 .. Label21).
  QLabel *slotLabel(int slot) const;
  // An editor by its component name (ZRDBEdit_TEXT_FIELD1, ZRDBComboEdit_DATE_FIELD2 ...).
  QWidget *editorNamed(const QString &name) const { return m_editors.value(name); }
  // The editor the layout placed for a column, or nullptr.
  QWidget *placedEditor(const QString &field) const;
  const EditorLayout &placement() const { return m_placement; }
  zr::fw::TZRQuery *query() const;

  // Every button edit's chooser, for Enter in it (the select event): true when the key was
  // handled, false when it should move on.
  bool comboSelect(zr::controls::TZRDBComboEdit *edit);
  // The button of a button edit: the value list or the date chooser of its column.
  void comboButtonClick(zr::controls::TZRDBComboEdit *edit);

protected:
  ArchiveEditorBase(zr::catalogue::LayoutLevel level, QWidget *owner);
  // The checks stay with the opener's query after this window is gone: none may point into it.
  ~ArchiveEditorBase() override;
  // Points the number check of the opener's query at the number editor.
  void focusNumberOnCheck(const QString &numberField);

  // Places the layout's editors, binds them to the dataset and captions their slots; the
  // editors the layout leaves out are unbound, hidden and out of the tab chain.
  void ApplyLayout(const zr::catalogue::Layout &layout);
  // The owner of the value lists and the captions the list windows take.
  QString m_valueListOwner;
  QHash<QString, QString> *m_listCaptions = nullptr;
  // The rights the opener hands over, in place of a program's own.
  zr::fw::TRights m_handedRights = zr::fw::TRights::all();
  EditorMode m_mode = EditorMode::Show;

  // Inserts a new record through the controller (its generated values apply) and writes the
  // current record's values into it, except the columns named (they keep what the insert gave).
  // False, with nothing inserted, when the dataset is editing or empty.
  bool copyCurrentRecord(const QStringList &keep);
  // Focus on the number editor while editing.
  void focusNumber();
  // Called on every state change of DS after the switching.
  virtual void DSStateChange();
  // What showing runs after the inherited showing (rights, data source): the subclass's own.
  virtual void FormShow() {}

  void showEvent(QShowEvent *e) override;

private:
  bool pickValue(zr::controls::TZRDBComboEdit *edit, const QString &field);
  bool pickDate(zr::controls::TZRDBComboEdit *edit, const QString &field);
  void writeField(const QString &field, const QString &value);

  zr::catalogue::LayoutLevel m_level;
  QHash<QString, QWidget *> m_editors;
  QLabel *m_labels[22] = {};
  EditorLayout m_placement;
};

} // namespace zr::records
