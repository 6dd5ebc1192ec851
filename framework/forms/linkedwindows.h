#pragma once
// Windows that a list opens for its current row but that live in a subsystem built after the
// list's own (the browser's loans, the item list's Excel import). The application registers
// an opener per window name at start-up; the list asks for it by name and tells the user when
// no opener is registered.
#include "framework/forms/tzrchild.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <functional>

class QWidget;

namespace zr::fw {

class TZRQuery;

// What a list hands to the window it opens. Members a window does not use stay empty.
struct TLinkedWindowArgs {
  QWidget *owner = nullptr;
  TZRQuery *query = nullptr; // the list's rows; the current row is the one the window is for
  QString topCategoryId;
  QString idCaption, nameCaption;
  QString volumeKey;
  TPrintFieldsArray *linkedPrintFields = nullptr;
  TRights rights;
  QVariantMap extra;
};

// Shows the window: a dialog modally, returning when it has closed; a preview stays open.
using TLinkedWindowOpener = std::function<void(const TLinkedWindowArgs &)>;

void RegisterLinkedWindow(const QString &name, TLinkedWindowOpener opener);
bool HasLinkedWindow(const QString &name);
// False when no opener is registered under name (nothing is shown).
bool OpenLinkedWindow(const QString &name, const TLinkedWindowArgs &args);

} // namespace zr::fw
