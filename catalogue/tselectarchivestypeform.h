#pragma once
// The general category chooser: a system user sees every top-level category, anyone else (or a
// caller that asks for it) the sub-tree of one root.
#include "catalogue/tselectarchivestypebase.h"

namespace zr::catalogue {

class TSelectArchivesTypeForm : public TSelectArchivesTypeBase {
  Q_OBJECT
public:
  explicit TSelectArchivesTypeForm(QWidget *parent = nullptr);
  bool AlwaysRooted = false;
  void Prepare(const QString &rootId, const QString &rootName);
};

// Shows the prepared chooser; when a category is chosen, its condition (ArchiveTypeCondition
// over the alias) and name go to the outputs and the answer is true; otherwise both stay.
bool SelectArchiveTypeCondition(TSelectArchivesTypeForm &chooser, const QString &alias, QString *condition,
                                QString *name);

} // namespace zr::catalogue
