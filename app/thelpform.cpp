/*
 * Finds help pages under the shared help directory and shows them in a separate window holding a
 * text browser. helpPage prefers the topic's own page, falls back to index.html, and returns empty
 * when neither file exists or the directory is unknown. showTopic warns and returns false on an
 * empty result. Otherwise it points the browser at the page, with the page's folder as search path
 * for relative links, and brings the window forward.
 */
#include "app/thelpform.h"

#include "platform/os/sharedfiles.h"
#include "platform/ui/common.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QVBoxLayout>

namespace zr::app {

QString helpDirectory() {
  return zr::os::sharedPath(QStringLiteral("help/ZRDossiers"));
}

QString helpPage(int topic) {
  const QString dir = helpDirectory();
  if (dir.isEmpty())
    return {};
  // Topic 12, for instance, looks for "<dir>/12.html".
  const QString page = dir + u'/' + QString::number(topic) + u".html";
  if (QFileInfo(page).isFile())
    return page;
  const QString contents = dir + u"/index.html";
  return QFileInfo(contents).isFile() ? contents : QString();
}

THelpForm::THelpForm(QWidget *parent) : QWidget(parent, Qt::Window) {
  setObjectName(u"HelpForm"_qs);
  setWindowTitle(u"帮助"_qs);
  resize(640, 480);
  auto *v = new QVBoxLayout(this);
  Browser = new QTextBrowser(this);
  Browser->setOpenLinks(true);
  v->addWidget(Browser);
}

bool THelpForm::showTopic(int topic) {
  const QString page = helpPage(topic);
  if (page.isEmpty()) {
    zr::ui::ShowWarning(u"找不到帮助文件ZRDossiers"_qs);
    return false;
  }
  m_topic = topic;
  Browser->setSearchPaths({QFileInfo(page).absolutePath()});
  Browser->setSource(QUrl::fromLocalFile(page));
  show();
  raise();
  activateWindow();
  return true;
}

} // namespace zr::app
