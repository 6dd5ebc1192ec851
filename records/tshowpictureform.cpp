/*
 * Shows one picture file in a maximised dialog. LoadPicture records the path, a format taken from
 * the title's extension, and page 0. decode then reads that page through QImageReader at the size
 * it will be shown. place puts Image1 either at the fitted rectangle or at m_shown, the zoomed
 * one. Zoom, FitPicture, ShowPage, the keys and the transparent Label1 overlay (through
 * eventFilter) change m_shown or m_page and end in place. m_full is valid only while a picture is
 * loaded; Zoom and place do nothing until it is.
 */
#include "records/tshowpictureform.h"

#include "platform/ui/common.h"
#include "records/attachments.h"

#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QImageReader>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

namespace zr::records {
namespace {

// Zoom steps and their bounds, against the fitted size.
constexpr double kZoomStep = 1.25;
// The bounds apply to the width relative to the fitted width. A picture fitted 800 pixels wide can
// be shown from 200 up to 25600 pixels wide.
constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 32.0;

// Draws its image scaled to its own size, only where it is exposed: a picture zoomed far beyond
// the screen costs no more than the screen.
class PictureLabel final : public QLabel {
public:
  using QLabel::QLabel;
  const QImage *image = nullptr;

protected:
  void paintEvent(QPaintEvent *) override {
    // With no image, or a null one, nothing is painted and the white panel shows through.
    if (!image || image->isNull())
      return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The decoded image can be smaller than the label, and drawing into rect() stretches it. A
    // zoom past the decoded size is therefore soft until Zoom decodes more pixels.
    p.drawImage(rect(), *image);
  }
};

// Only the title's extension counts, in any case: "scan.Tif" gives "tiff". Any other extension, or
// none, gives an empty format, and LoadPicture treats that as a failure.
QByteArray formatOf(const QString &title) {
  const QString ext = QFileInfo(title).suffix().toUpper();
  if (ext == u"BMP")
    return "bmp";
  if (ext == u"JPG" || ext == u"JPEG")
    return "jpeg";
  if (ext == u"PNG")
    return "png";
  if (ext == u"TIF" || ext == u"TIFF")
    return "tiff";
  return {};
}

QToolButton *barButton(QWidget *bar, const QString &text, const QString &tip) {
  auto *b = new QToolButton(bar);
  b->setText(text);
  b->setToolTip(tip);
  // The button takes no focus, so keyboard focus stays with the dialog and not with a clicked bar
  // button.
  b->setFocusPolicy(Qt::NoFocus);
  bar->layout()->addWidget(b);
  return b;
}

} // namespace

TShowPictureForm::TShowPictureForm(QWidget *owner) : QDialog(owner) {
  setObjectName(u"ShowPictureForm"_qs);
  setWindowState(Qt::WindowMaximized);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Panel2 = new QWidget(this);
  Panel2->setObjectName(u"Panel2"_qs);
  Panel2->setAutoFillBackground(true);
  QPalette p = Panel2->palette();
  p.setColor(QPalette::Window, Qt::white);
  Panel2->setPalette(p);
  layout->addWidget(Panel2, 1);
  auto *picture = new PictureLabel(Panel2);
  picture->image = &m_image;
  Image1 = picture;
  Image1->setObjectName(u"Image1"_qs);
  Label1 = new QWidget(Panel2);
  Label1->setObjectName(u"Label1"_qs);
  Label1->setAttribute(Qt::WA_TranslucentBackground);
  // Mouse tracking lets the overlay receive moves with no button held, which the cursor change in
  // eventFilter needs.
  Label1->setMouseTracking(true);
  Label1->installEventFilter(this);

  auto *bar = new QWidget(this);
  bar->setObjectName(u"PanelBar"_qs);
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(6, 2, 6, 2);
  row->addStretch(1);
  button_zoomIn = barButton(bar, u"放大(+)"_qs, u"放大图片，也可以用鼠标滚轮"_qs);
  button_zoomOut = barButton(bar, u"缩小(-)"_qs, u"缩小图片，也可以用鼠标滚轮"_qs);
  button_fit = barButton(bar, u"适合窗口(0)"_qs, u"图片按窗口大小显示"_qs);
  button_prior = barButton(bar, u"上一页(PgUp)"_qs, u"多页图片的上一页"_qs);
  LabelPage = new QLabel(bar);
  row->addWidget(LabelPage);
  button_next = barButton(bar, u"下一页(PgDn)"_qs, u"多页图片的下一页"_qs);
  row->addStretch(1);
  layout->addWidget(bar);
  connect(button_zoomIn, &QToolButton::clicked, this, [this] { Zoom(kZoomStep); });
  connect(button_zoomOut, &QToolButton::clicked, this, [this] { Zoom(1 / kZoomStep); });
  connect(button_fit, &QToolButton::clicked, this, &TShowPictureForm::FitPicture);
  connect(button_prior, &QToolButton::clicked, this, [this] { ShowPage(m_page - 1); });
  connect(button_next, &QToolButton::clicked, this, [this] { ShowPage(m_page + 1); });
  showPageCaption();

  // the whole screen also where no window manager maximises windows
  if (const QScreen *s = QGuiApplication::primaryScreen()) {
    // The screen's free area minus the bar's height. panelSize uses it while the window is hidden,
    // so LoadPicture can decode at the fitted size before the first show.
    PanelSize = s->availableGeometry().size() - QSize(0, bar->sizeHint().height());
    setGeometry(s->availableGeometry());
  }
}

QSize TShowPictureForm::panelSize() const {
  // Panel2 has no final size until the window is visible, so until then the stored screen-based
  // size is used.
  return isVisible() ? Panel2->size() : PanelSize;
}

bool TShowPictureForm::decode(QSize shown) {
  QImageReader reader(m_path, m_format);
  reader.setAutoTransform(true);
  // Page 0 is read directly; any other page needs jumpToImage. On failure m_image and m_full keep
  // their previous contents.
  if (m_page > 0 && !reader.jumpToImage(m_page))
    return false;
  const QSize full = reader.size();
  if (!full.isValid())
    return false;
  // decoded at the size it is shown: a 40-megapixel photograph never sits whole in memory
  const QSize want = decodeSize(full, shown.isValid() ? shown : fitPicture(full, panelSize()).size());
  // The reader shrinks the picture only when it is wanted smaller than the file and its format
  // handler supports scaled reading. Otherwise the page is decoded whole.
  if (want.isValid() && want.width() < full.width() && reader.supportsOption(QImageIOHandler::ScaledSize))
    reader.setScaledSize(want);
  QImage img = reader.read();
  if (img.isNull())
    return false;
  // Both members change only on success, so a failed decode leaves the previous page on screen.
  m_full = full;
  m_image = std::move(img);
  return true;
}

bool TShowPictureForm::LoadPicture(const QString &path, const QString &title) {
  m_path = path;
  m_format = formatOf(title);
  m_page = 0;
  m_pages = 1;
  m_shown = {};
  m_full = {};
  m_image = {};
  // After a failure m_full is invalid, so place and Zoom do nothing until a later load succeeds.
  if (m_format.isEmpty() || !decode({})) {
    m_image = {};
    m_full = {};
    zr::ui::ShowError(u"图形文件装载过程发生错误"_qs);
    return false;
  }
  QImageReader pages(path, m_format);
  // A separate reader counts the pages. A count below 1 from a format that cannot tell becomes 1,
  // which hides the page controls.
  m_pages = qMax(1, pages.imageCount());
  showPageCaption();
  place();
  return true;
}

bool TShowPictureForm::ShowPage(int page) {
  // A page out of range, or the current page, returns false without any message.
  if (page < 0 || page >= m_pages || page == m_page)
    return false;
  const int was = m_page;
  m_page = page;
  m_shown = {};
  if (!decode({})) {
    // m_image still holds the old page because decode replaces it only on success. The old page is
    // decoded again at the fitted size, since m_shown was already cleared.
    m_page = was;
    decode({});
    zr::ui::ShowError(u"图形文件装载过程发生错误"_qs);
    return false;
  }
  showPageCaption();
  place();
  return true;
}

void TShowPictureForm::showPageCaption() {
  const bool several = m_pages > 1;
  button_prior->setVisible(several);
  button_next->setVisible(several);
  LabelPage->setVisible(several);
  // Page index 1 of 5 pages reads "第 2 页 / 共 5 页". The text is set even while the label is hidden.
  LabelPage->setText(u"第 "_qs + QString::number(m_page + 1) + u" 页 / 共 " + QString::number(m_pages) +
                     u" 页");
  button_prior->setEnabled(m_page > 0);
  button_next->setEnabled(m_page + 1 < m_pages);
}

void TShowPictureForm::Zoom(double factor, QPoint anchor) {
  if (!m_full.isValid())
    return;
  const QRect fitted = fitPicture(m_full, panelSize());
  const QRect now = m_shown.isValid() ? m_shown : fitted;
  // Zoom is current width over fitted width. The factor is clamped so the result stays within the
  // bounds: at zoom 30, a factor of 1.25 becomes 32 / 30, about 1.067.
  const double zoom = double(now.width()) / qMax(1, fitted.width());
  factor = qBound(kMinZoom / zoom, factor, kMaxZoom / zoom);
  // The default anchor (-1, -1) stands for the panel's centre.
  if (anchor.x() < 0)
    anchor = QRect(QPoint(0, 0), panelSize()).center();
  m_shown = zoomPicture(now, factor, anchor, panelSize());
  // more pixels from the file when the picture is shown larger than it was decoded
  if (m_image.width() < m_shown.width() && m_image.width() < m_full.width())
    decode(m_shown.size());
  place();
}

void TShowPictureForm::FitPicture() {
  // Clearing m_shown brings back the fitted rectangle. The decoded image stays as it is, possibly
  // larger than the fitted size needs.
  m_shown = {};
  place();
}

void TShowPictureForm::place() {
  if (!m_full.isValid())
    return;
  Image1->setGeometry(m_shown.isValid() ? m_shown : fitPicture(m_full, panelSize()));
  Image1->update();
  // The overlay covers the whole panel and is raised above Image1, so every mouse event over the
  // panel reaches eventFilter.
  Label1->setGeometry(QRect(QPoint(0, 0), panelSize()));
  Label1->raise();
}

void TShowPictureForm::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  // The fitted rectangle depends on the panel size, so it is worked out again on each show and
  // resize. A zoomed m_shown keeps its rectangle.
  place();
}

void TShowPictureForm::resizeEvent(QResizeEvent *e) {
  QDialog::resizeEvent(e);
  place();
}

void TShowPictureForm::keyPressEvent(QKeyEvent *e) {
  switch (e->key()) {
  case Qt::Key_Plus:
  // The Equal key is accepted too, so zooming in works on layouts where "+" needs Shift.
  case Qt::Key_Equal: Zoom(kZoomStep); return;
  case Qt::Key_Minus: Zoom(1 / kZoomStep); return;
  case Qt::Key_0: FitPicture(); return;
  case Qt::Key_PageUp: ShowPage(m_page - 1); return;
  case Qt::Key_PageDown: ShowPage(m_page + 1); return;
  default: QDialog::keyPressEvent(e);
  }
}

bool TShowPictureForm::eventFilter(QObject *o, QEvent *e) {
  if (o != Label1)
    return QDialog::eventFilter(o, e);
  switch (e->type()) {
  case QEvent::MouseButtonPress: {
    auto *m = static_cast<QMouseEvent *>(e);
    // A drag starts only with the left button inside the picture. m_grab keeps the grabbed point
    // of the picture under the cursor while it moves.
    if (m->button() == Qt::LeftButton && Image1->geometry().contains(m->position().toPoint())) {
      m_dragging = true;
      m_grab = m->position().toPoint() - Image1->pos();
    }
    // Presses, moves, releases and wheel turns on the overlay are consumed here and go no further.
    return true;
  }
  case QEvent::MouseMove: {
    auto *m = static_cast<QMouseEvent *>(e);
    const QPoint at = m->position().toPoint();
    if (m_dragging) {
      Image1->move(at - m_grab);
      m_shown = Image1->geometry(); // a zoom goes on from where it was dragged to
    }
    Label1->setCursor(Image1->geometry().contains(at) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    return true;
  }
  case QEvent::MouseButtonRelease:
    if (static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton)
      m_dragging = false;
    return true;
  case QEvent::Wheel: {
    auto *w = static_cast<QWheelEvent *>(e);
    // One wheel notch is 120. Smaller deltas give 0 steps and no zoom. Two notches give 1.25
    // squared, 1.5625, anchored at the cursor.
    const int steps = w->angleDelta().y() / 120;
    if (steps != 0)
      Zoom(std::pow(kZoomStep, steps), w->position().toPoint());
    return true;
  }
  default: break;
  }
  return QDialog::eventFilter(o, e);
}

} // namespace zr::records
