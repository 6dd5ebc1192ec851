/*
 * Keeps the name-to-opener registry in one function-local table; registering a name again replaces
 * its opener.
 */
#include "framework/forms/linkedwindows.h"

#include <QtCore/QHash>

namespace zr::fw {

// Created on first use, so registrations during start-up find it constructed.
static QHash<QString, TLinkedWindowOpener> &openers() {
  static QHash<QString, TLinkedWindowOpener> table;
  return table;
}

void RegisterLinkedWindow(const QString &name, TLinkedWindowOpener opener) {
  openers().insert(name, std::move(opener));
}

bool HasLinkedWindow(const QString &name) {
  return openers().contains(name);
}

bool OpenLinkedWindow(const QString &name, const TLinkedWindowArgs &args) {
  const auto it = openers().constFind(name);
  // An empty opener counts the same as no registration.
  if (it == openers().constEnd() || !*it)
    return false;
  (*it)(args);
  return true;
}

} // namespace zr::fw
