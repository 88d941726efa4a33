// The window layer's Qt side: the widgets behind a main window and its controls. The editors
// never include this; the tests use it to reach the real widgets and the client-area image.
#ifndef DOZIDADAD_PLATFORM_WINDOW_QT_H
#define DOZIDADAD_PLATFORM_WINDOW_QT_H

#include <QFont>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>
#include <memory>

#include "window.h"

namespace dz::win {

// The fixed look: Fusion style, its standard palette, DejaVu fonts, whatever the desktop says.
void UseFixedLook();
// The font TextOut draws with: every character cell is kCellWidth × kCellHeight pixels.
QFont WindowFont();
// The window colour that paint requests start from, and the text background.
inline const QColor kWindowColour = Qt::white;

// The client area: a widget whose look is a persistent image. A paint request that the window
// system makes (first show, resize) erases the image and runs the window's paint step into it;
// drawing through GetDC goes into the same image; either way the widget shows the image.
class ClientWidget : public QWidget {
  public:
    explicit ClientWidget(MainWindow &owner);
    QImage &image() { return image_; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Tab moves nowhere: the window has no dialog keyboard navigation.
    bool focusNextPrevChild(bool next) override;

  private:
    MainWindow &owner_;
    QImage image_;
    bool paint_pending_ = true;
};

struct MainWindow::Native {
    ClientWidget *widget = nullptr;  // owned by Qt once created; deleted later on Destroy
    bool destroyed = false;
};

// Makes assistive tools see each main window as a window; once per program.
void InstallWindowAccessibility();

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
    // The bar with the keyboard focus shows a dotted rectangle inside its thumb.
    void paintEvent(QPaintEvent *event) override;

  private:
    ScrollBar &owner_;
};

struct ScrollBar::Native {
    NotifyingScrollBar *bar = nullptr;
};

struct PushButton::Native {
    QPushButton *button = nullptr;
};

inline ClientWidget *ClientWidgetOf(MainWindow &window) {
    return window.native().widget;
}
inline QScrollBar *QtScrollBar(ScrollBar &bar) {
    return bar.native() ? bar.native()->bar : nullptr;
}
inline QPushButton *QtPushButton(PushButton &button) {
    return button.native() ? button.native()->button : nullptr;
}

}  // namespace dz::win

#endif  // DOZIDADAD_PLATFORM_WINDOW_QT_H
