#pragma once
// Chooses one top-level category from a flat list; there is no way out but a choice.
#include "catalogue/tselectarchivestypebase.h"

namespace zr::catalogue {

class TSelectArchivesTypeRootForm : public TSelectArchivesTypeBase {
  Q_OBJECT
public:
  explicit TSelectArchivesTypeRootForm(QWidget *parent = nullptr);
  // Position of the chosen category in the list (0-based), -1 before a choice.
  int SelectedIndex = -1;

protected:
  void nodeSelected(QTreeWidgetItem *node) override;
};

} // namespace zr::catalogue
