// The window layer's Qt side: the widgets behind a main window and its controls. The editors
// never include this; the tests use it to reach the real widgets and the client-area image.
#ifndef DOZIDADAD_PLATFORM_WINDOW_QT_H
#define DOZIDADAD_PLATFORM_WINDOW_QT_H

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

#include "window_backend.h"

namespace dz::win {

// The fixed look: Fusion style with a scroll-bar thumb of its own, a light palette of its own,
// DejaVu fonts, whatever the desktop says. The bar with the keyboard focus shows a dotted
// rectangle inside its thumb.
void UseFixedLook();
// The font TextOut draws with at `scale` device pixels per client-area pixel: at scale 1 every
// character cell is kCellWidth × kCellHeight pixels, and at any scale no wider than the cell.
QFont WindowFont(double scale = 1.0);
// How many device pixels TextOut widens the window font's strokes by at `scale`, drawing each
// text that many more times, a pixel further right each time: 0 up to scale 1, and above it
// what it takes for the stems to keep their width at scale 1 in client-area pixels.
int TextWidening(double scale);
// The window colour that paint requests start from, and the text background.
inline const QColor kWindowColour = Qt::white;

// The client area: a widget whose look is a persistent image at the screen's resolution
// (device pixels). A paint request that the window system makes (first show, resize, a move
// to a screen of another pixel ratio) erases the image and runs the window's paint step into
// it; drawing through GetDC goes into the same image; either way the widget shows the image.
class ClientWidget : public QWidget {
  public:
    explicit ClientWidget(MainWindow &owner);
    QImage &image() { return image_; }
    // Device pixels per client-area pixel of the image.
    double scale() const { return scale_; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Tab moves nowhere: the window has no dialog keyboard navigation.
    bool focusNextPrevChild(bool next) override;

  private:
    void MakeImage();

    MainWindow &owner_;
    QImage image_;
    double scale_ = 1.0;
    bool paint_pending_ = true;
};

struct MainWindow::Native {
    QPointer<ClientWidget> widget;  // deleted later on Destroy, or with the window object
};

// A QScrollBar that reports the end of every mouse or key scroll.
class NotifyingScrollBar : public QScrollBar {
  public:
    NotifyingScrollBar(Qt::Orientation orientation, QWidget *parent, ScrollBar &owner);

  protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    // The keys of a scroll-bar control: arrows by a line (left and up towards the start),
    // Page Up and Page Down by a page, Home and End to the ends. Qt's own mapping of a
    // horizontal bar's arrow keys runs the other way.
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

  private:
    ScrollBar &owner_;
};

struct ScrollBar::Native {
    QPointer<NotifyingScrollBar> bar;  // a child of the client area
};

struct PushButton::Native {
    QPointer<QPushButton> button;  // a child of the client area
};

inline ClientWidget *ClientWidgetOf(MainWindow &window) {
    MainWindow::Native *native = detail::Backend::native(window);
    return native != nullptr ? native->widget : nullptr;
}
inline QScrollBar *QtScrollBar(ScrollBar &bar) {
    ScrollBar::Native *native = detail::Backend::native(bar);
    return native != nullptr ? native->bar : nullptr;
}
inline QPushButton *QtPushButton(PushButton &button) {
    PushButton::Native *native = detail::Backend::native(button);
    return native != nullptr ? native->button : nullptr;
}

}  // namespace dz::win

#endif  // DOZIDADAD_PLATFORM_WINDOW_QT_H
