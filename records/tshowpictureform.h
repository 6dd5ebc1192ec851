#pragma once
// TShowPictureForm: one picture in a maximised window, shrunk to fit and centred; the picture
// can be dragged with the left mouse button, zoomed with the wheel, "+" and "-" ("0" fits it
// again), and a picture of several pages (a scanned TIFF) is paged with PageUp and PageDown. A
// large picture is decoded at the size it is shown, never whole.
#include <QtGui/QImage>
#include <QtWidgets/QDialog>

class QLabel;
class QToolButton;

namespace zr::records {

class TShowPictureForm : public QDialog {
  Q_OBJECT
public:
  explicit TShowPictureForm(QWidget *owner = nullptr);

  QWidget *Panel2;
  QLabel *Image1;
  QWidget *Label1; // transparent, over the picture: it takes the mouse
  // the bar under the picture
  QToolButton *button_zoomIn, *button_zoomOut, *button_fit, *button_prior, *button_next;
  QLabel *LabelPage; // "第 2 页 / 共 5 页" for a picture of several pages

  // The panel size the picture is fitted to before the window is shown (the screen's, as the
  // window opens maximised).
  QSize PanelSize;
  // Loads the picture by the title's extension; a failure says "图形文件装载过程发生错误" and
  // returns false (the window is then not to be shown).
  bool LoadPicture(const QString &path, const QString &title);
  // The size of the picture in its file, and the image as decoded for showing.
  QSize pictureSize() const { return m_full; }
  const QImage &image() const { return m_image; }
  int pageCount() const { return m_pages; }
  int page() const { return m_page; }

  // Zooms by a factor about a point of the panel (the panel's centre when none is given).
  void Zoom(double factor, QPoint anchor = QPoint(-1, -1));
  void FitPicture();
  // Shows another page (0-based); false when there is no such page or it cannot be read.
  bool ShowPage(int page);

protected:
  void showEvent(QShowEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  bool eventFilter(QObject *o, QEvent *e) override;

private:
  bool decode(QSize shown);
  void place();
  void showPageCaption();
  QSize panelSize() const;
  QString m_path;
  QByteArray m_format;
  QImage m_image;
  QSize m_full;
  QRect m_shown; // where the picture stands once zoomed; empty while it is fitted
  int m_pages = 1, m_page = 0;
  bool m_dragging = false;
  QPoint m_grab;
};

} // namespace zr::records
