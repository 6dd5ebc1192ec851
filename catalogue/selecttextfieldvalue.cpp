/*
 * Builds the value pick-list of a generic text column for the find dialogs. TextFieldValuePopup
 * maps a dialog field to its column and caption, then calls SelectTextFieldValue. That function
 * runs the list's look-up statement in a TSelectForm and writes the chosen value back into the
 * typed text.
 */
#include "catalogue/selecttextfieldvalue.h"

#include "catalogue/valuelists.h"
#include "controls/tselectform.h"
#include "db/exceptionhandler.h"
#include "db/globals.h"
#include "framework/records.h"
#include "platform/sql/database.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"

namespace zr::catalogue {

bool SelectTextFieldValue(QWidget *parent, const QString &column, const QString &caption,
                          const QString &owner, QString *text, QString *chosen) {
  const ValueList list = TextFieldValueList(column);
  auto *db = zr::sql::Database::named(QString::fromUtf16(zr::sql::kDatabaseName));
  // When the column has no value list, or no database of that name is found, nothing is shown and
  // false is returned.
  if (!list.isValid() || !db)
    return false;
  zr::controls::TSelectForm form(db, parent);
  try {
    // the typed text enters the statement quoted, its % and _ taken literally
    form.Query_Select->setSql(ValueListLookupStatement(list, owner, *text));
    form.DBGrid->SetColumnList({zr::fw::column(list.column).caption(caption).text()});
    form.Query_Select->open();
    form.fitColumns();
  } catch (...) {
    zr::db::HandleException(parent, std::current_exception());
    return false;
  }
  if (form.Query_Select->isEmpty()) {
    zr::ui::ShowWarning(u"不能找到符合查找条件的" % caption);
    return false;
  }
  if (zr::ui::execModal(form) != QDialog::Accepted)
    return false;
  *text = form.Query_Select->fieldByName(list.column)->asString();
  if (chosen)
    *chosen = u"0"_qs;
  return true;
}

std::function<bool(QString &, QString &, QString &)> TextFieldValuePopup(QWidget *parent,
                                                                         std::function<QString()> owner) {
  return [parent, owner = std::move(owner)](QString &display, QString &condition, QString &field) {
    // Example: the field "a.text_field1 " becomes "TEXT_FIELD1". A DETAIL_ prefix picks the item
    // captions instead of the volume captions, and a column missing from the map uses its own name
    // as caption.
    const QString column = field.section(u'.', -1).trimmed().toUpper(); // without a table alias
    if (!TextFieldValueList(column).isValid())
      return false;
    const auto &captions =
        column.startsWith(u"DETAIL_") ? zr::db::ItemFieldCaptions : zr::db::VolumeFieldCaptions;
    QString chosen;
    if (!SelectTextFieldValue(parent, column, captions.value(column, column), owner ? owner() : QString(),
                              &display, &chosen))
      return false;
    condition = chosen;
    return true;
  };
}

} // namespace zr::catalogue
