#pragma once
// Chooses a category below one top-level category (the volume editor's move to a sub-category).
#include "catalogue/tselectarchivestypebase.h"

namespace zr::catalogue {

class TSelectArchivesTypeEditForm : public TSelectArchivesTypeBase {
  Q_OBJECT
public:
  explicit TSelectArchivesTypeEditForm(QWidget *parent = nullptr);
  void Prepare(const QString &topId, const QString &topName);

protected:
  bool acceptable(const QTreeWidgetItem *node) const override;
};

} // namespace zr::catalogue
