// Drawing contexts on the client area's image, with QPainter and no antialiasing. Client-area
// coordinates are mapped to the image's device pixels by rounding each edge, so that at any
// pixel ratio neighbouring cells and rectangles meet without gaps or overlaps; at ratio 1 the
// mapping is the identity.
#include <QFontMetrics>
#include <QPainter>
#include <cmath>

#include "widgets.h"

namespace dz::win {
namespace {

class QtDrawingContext : public DrawingContext {
  public:
    explicit QtDrawingContext(ClientWidget &widget)
        : widget(widget),
          scale(widget.scale()),
          font(WindowFont(scale)),
          widening(TextWidening(scale)),
          painter(&widget.image()) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setFont(font);
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(kWindowColour);
        painter.setPen(QPen(Qt::black, 1));
    }

    int Device(int v) const { return static_cast<int>(std::lround(v * scale)); }
    // The device rectangle of client-area columns left .. right − 1 and rows top .. bottom − 1.
    QRect DeviceRect(int left, int top, int right, int bottom) const {
        return QRect(QPoint(Device(left), Device(top)),
                     QPoint(Device(right) - 1, Device(bottom) - 1));
    }
    // The smallest client-area rectangle that covers a device rectangle.
    QRect ClientRect(const QRect &device) const {
        const auto down = [this](int v) { return static_cast<int>(std::floor(v / scale)); };
        const auto up = [this](int v) { return static_cast<int>(std::ceil(v / scale)); };
        return QRect(QPoint(down(device.left()), down(device.top())),
                     QPoint(up(device.right() + 1) - 1, up(device.bottom() + 1) - 1));
    }

    ClientWidget &widget;
    const double scale;
    const QFont font;
    const int widening;  // device pixels, see TextWidening
    QPainter painter;
    QRect touched;  // in device pixels: what this context drew, shown when it is released
};

QtDrawingContext *QtContext(HDC dc) {
    return static_cast<QtDrawingContext *>(dc);
}

}  // namespace

HDC GetDC(MainWindow &window) {
    ClientWidget *widget = ClientWidgetOf(window);
    if (widget == nullptr || window.destroyed()) return nullptr;
    return new QtDrawingContext(*widget);
}

int ReleaseDC(MainWindow &window, HDC dc) {
    QtDrawingContext *context = QtContext(dc);
    if (context == nullptr || ClientWidgetOf(window) != &context->widget) return 0;
    const QRect touched = context->ClientRect(context->touched);
    ClientWidget &widget = context->widget;
    delete context;
    if (!touched.isEmpty()) widget.update(touched);
    return 1;
}

bool TextOut(HDC dc, int x, int y, const char *text, int count) {
    QtDrawingContext *context = QtContext(dc);
    if (context == nullptr || count < 0) return false;
    const QString string = QString::fromLatin1(text, count);
    const QFontMetrics metrics(context->font);
    // With an opaque background, the text's advance over the font's height is filled before
    // the glyphs are drawn. The clip keeps both within the rows of the text's cells; a glyph
    // may reach a pixel past its advance, as it always has.
    const QRect cells = context->DeviceRect(x, y, x + count * kCellWidth, y + kCellHeight);
    context->painter.setClipRect(
        QRect(0, cells.top(), context->widget.image().width(), cells.height()));
    const int baseline = cells.top() + metrics.ascent();
    context->painter.drawText(cells.left(), baseline, string);
    // Above ratio 1 the strokes are widened: the glyphs again, each a pixel further right,
    // without the background that would cover the ones before.
    context->painter.setBackgroundMode(Qt::TransparentMode);
    for (int shift = 1; shift <= context->widening; ++shift)
        context->painter.drawText(cells.left() + shift, baseline, string);
    context->painter.setBackgroundMode(Qt::OpaqueMode);
    context->painter.setClipping(false);
    context->touched |=
        QRect(cells.left(), cells.top(), metrics.horizontalAdvance(string) + context->widening,
              cells.height());
    return true;
}

bool Rectangle(HDC dc, int left, int top, int right, int bottom) {
    QtDrawingContext *context = QtContext(dc);
    if (context == nullptr) return false;
    if (right - left < 2 || bottom - top < 2) return true;  // nothing inside the outline
    // The outline is one client-area pixel wide, in whole device pixels.
    const int pen = std::max(1, static_cast<int>(std::lround(context->scale)));
    const QRect outer = context->DeviceRect(left, top, right, bottom);
    const COLORREF c = context->brush->colour;
    context->painter.fillRect(outer, Qt::black);
    context->painter.fillRect(outer.adjusted(pen, pen, -pen, -pen),
                              QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff));
    context->touched |= outer;
    return true;
}

}  // namespace dz::win
