#pragma once
// TShowPictureForm: one picture in a maximised window, shrunk to fit and centred; the picture
// can be dragged with the left mouse button. A large picture is decoded at the size it is shown,
// never whole.
#include <QtGui/QImage>
#include <QtWidgets/QDialog>

class QLabel;

namespace zr::records {

class TShowPictureForm : public QDialog {
  Q_OBJECT
public:
  explicit TShowPictureForm(QWidget *owner = nullptr);

  QWidget *Panel2;
  QLabel *Image1;
  QWidget *Label1; // transparent, over the picture: it takes the mouse

  // The panel size the picture is fitted to before the window is shown (the screen's, as the
  // window opens maximised).
  QSize PanelSize;
  // Loads the picture by the title's extension; a failure says "图形文件装载过程发生错误" and
  // returns false (the window is then not to be shown).
  bool LoadPicture(const QString &path, const QString &title);
  // The size of the picture in its file, and the image as decoded for showing.
  QSize pictureSize() const { return m_full; }
  const QImage &image() const { return m_image; }

protected:
  void showEvent(QShowEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  bool eventFilter(QObject *o, QEvent *e) override;

private:
  void place();
  QSize panelSize() const;
  QImage m_image;
  QSize m_full;
  bool m_dragging = false;
  QPoint m_grab;
};

} // namespace zr::records
