#include "records/tshowpictureform.h"

#include "platform/ui/common.h"
#include "records/attachments.h"

#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QImageReader>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace zr::records {

TShowPictureForm::TShowPictureForm(QWidget *owner) : QDialog(owner) {
  setObjectName(u"ShowPictureForm"_qs);
  setWindowState(Qt::WindowMaximized);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Panel2 = new QWidget(this);
  Panel2->setObjectName(u"Panel2"_qs);
  Panel2->setAutoFillBackground(true);
  QPalette p = Panel2->palette();
  p.setColor(QPalette::Window, Qt::white);
  Panel2->setPalette(p);
  layout->addWidget(Panel2);
  Image1 = new QLabel(Panel2);
  Image1->setObjectName(u"Image1"_qs);
  Image1->setScaledContents(true);
  Label1 = new QWidget(Panel2);
  Label1->setObjectName(u"Label1"_qs);
  Label1->setAttribute(Qt::WA_TranslucentBackground);
  Label1->setMouseTracking(true);
  Label1->installEventFilter(this);
  // the whole screen also where no window manager maximises windows
  if (const QScreen *s = QGuiApplication::primaryScreen()) {
    PanelSize = s->availableGeometry().size();
    setGeometry(s->availableGeometry());
  }
}

QSize TShowPictureForm::panelSize() const {
  return isVisible() ? Panel2->size() : PanelSize;
}

bool TShowPictureForm::LoadPicture(const QString &path, const QString &title) {
  const QString ext = QFileInfo(title).suffix().toUpper();
  QImageReader reader(path, ext == u"BMP" ? QByteArray("bmp") : QByteArray("jpeg"));
  reader.setAutoTransform(true);
  m_full = reader.size();
  if (ext != u"BMP" && ext != u"JPG" && ext != u"JPEG")
    m_full = {};
  if (m_full.isValid()) {
    // decoded at the size it is shown: a 40-megapixel photograph never sits whole in memory
    const QSize shown = fitPicture(m_full, panelSize()).size();
    if (shown.isValid() && shown.width() < m_full.width() &&
        reader.supportsOption(QImageIOHandler::ScaledSize))
      reader.setScaledSize(shown);
    m_image = reader.read();
  }
  if (!m_full.isValid() || m_image.isNull()) {
    m_image = {};
    zr::ui::ShowError(u"图形文件装载过程发生错误"_qs);
    return false;
  }
  Image1->setPixmap(QPixmap::fromImage(m_image));
  place();
  return true;
}

void TShowPictureForm::place() {
  if (!m_full.isValid())
    return;
  const QRect r = fitPicture(m_full, panelSize());
  Image1->setGeometry(r);
  Label1->setGeometry(QRect(QPoint(0, 0), panelSize()));
  Label1->raise();
}

void TShowPictureForm::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  place();
}

void TShowPictureForm::resizeEvent(QResizeEvent *e) {
  QDialog::resizeEvent(e);
  place();
}

bool TShowPictureForm::eventFilter(QObject *o, QEvent *e) {
  if (o != Label1)
    return QDialog::eventFilter(o, e);
  switch (e->type()) {
  case QEvent::MouseButtonPress: {
    auto *m = static_cast<QMouseEvent *>(e);
    if (m->button() == Qt::LeftButton && Image1->geometry().contains(m->position().toPoint())) {
      m_dragging = true;
      m_grab = m->position().toPoint() - Image1->pos();
    }
    return true;
  }
  case QEvent::MouseMove: {
    auto *m = static_cast<QMouseEvent *>(e);
    const QPoint at = m->position().toPoint();
    if (m_dragging)
      Image1->move(at - m_grab);
    Label1->setCursor(Image1->geometry().contains(at) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    return true;
  }
  case QEvent::MouseButtonRelease:
    if (static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton)
      m_dragging = false;
    return true;
  default: break;
  }
  return QDialog::eventFilter(o, e);
}

} // namespace zr::records
