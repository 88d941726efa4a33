// Drawing contexts and brushes on the client area's image, with QPainter and no antialiasing.
#include <QFontMetrics>
#include <QPainter>

#include "window_qt.h"

namespace dz::win {

class GdiObject {
  public:
    GdiObject(QColor colour, bool stock) : colour(colour), stock(stock) {}
    const QColor colour;
    const bool stock;
    int selections = 0;  // contexts it is selected into
};

namespace {
GdiObject g_white_brush(Qt::white, true);
}

class DrawingContext {
  public:
    explicit DrawingContext(ClientWidget &widget) : widget(widget), painter(&widget.image()) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setFont(WindowFont());
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(kWindowColour);
        painter.setPen(QPen(Qt::black, 1));
        brush = &g_white_brush;
        ++brush->selections;
    }
    ~DrawingContext() { --brush->selections; }

    ClientWidget &widget;
    QPainter painter;
    GdiObject *brush;
    QRect touched;  // what this context drew, shown when it is released
};

HDC GetDC(MainWindow &window) {
    ClientWidget *widget = ClientWidgetOf(window);
    if (widget == nullptr || window.destroyed()) return nullptr;
    return new DrawingContext(*widget);
}

int ReleaseDC(MainWindow &window, HDC dc) {
    if (dc == nullptr || ClientWidgetOf(window) != &dc->widget) return 0;
    const QRect touched = dc->touched;
    ClientWidget &widget = dc->widget;
    delete dc;
    if (!touched.isEmpty()) widget.update(touched);
    return 1;
}

bool TextOut(HDC dc, int x, int y, const char *text, int count) {
    if (dc == nullptr || count < 0) return false;
    const QString string = QString::fromLatin1(text, count);
    const QFontMetrics metrics(dc->painter.font());
    // With an opaque background, the cell from (x, y) over the text's advance and the font's
    // height is filled before the glyphs are drawn.
    dc->painter.drawText(x, y + metrics.ascent(), string);
    dc->touched |= QRect(x, y, metrics.horizontalAdvance(string), metrics.height());
    return true;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    return new GdiObject(QColor(colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff), false);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (dc == nullptr || object == nullptr) return nullptr;
    GdiObject *previous = dc->brush;
    --previous->selections;
    dc->brush = object;
    ++object->selections;
    return previous;
}

bool Rectangle(HDC dc, int left, int top, int right, int bottom) {
    if (dc == nullptr) return false;
    if (right - left < 2 || bottom - top < 2) return true;  // nothing inside the outline
    dc->painter.setBrush(dc->brush->colour);
    // With a 1-pixel pen and no antialiasing this outlines columns left .. right − 1 and
    // rows top .. bottom − 1 and fills the inside.
    dc->painter.drawRect(left, top, right - left - 1, bottom - top - 1);
    dc->touched |= QRect(left, top, right - left, bottom - top);
    return true;
}

bool DeleteObject(HGDIOBJ object) {
    if (object == nullptr || object->stock || object->selections != 0) return false;
    delete object;
    return true;
}

}  // namespace dz::win
