// The editors' fixed look: the Fusion style in light colours and DejaVu fonts, the same under
// any platform theme, colour scheme or desktop font setting.
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>
#include <map>

#include "widgets.h"

namespace dz::win {
namespace {

// Fusion's colours on a light desktop, role by role, for active and inactive windows and for
// disabled controls. They are spelled out because every palette Qt makes itself (the
// style's standard palette included) follows the platform theme's dark or light appearance.
struct RoleColours {
    QPalette::ColorRole role;
    QRgb enabled;
    QRgb disabled;
};
constexpr RoleColours kLightColours[] = {
    {QPalette::WindowText, 0xff000000, 0xffbebebe},
    {QPalette::Button, 0xffefefef, 0xffefefef},
    {QPalette::Light, 0xffffffff, 0xffffffff},
    {QPalette::Midlight, 0xffcacaca, 0xffcacaca},
    {QPalette::Dark, 0xff9f9f9f, 0xffbebebe},
    {QPalette::Mid, 0xffb8b8b8, 0xffb8b8b8},
    {QPalette::Text, 0xff000000, 0xffbebebe},
    {QPalette::BrightText, 0xffffffff, 0xffffffff},
    {QPalette::ButtonText, 0xff000000, 0xffbebebe},
    {QPalette::Base, 0xffffffff, 0xffefefef},
    {QPalette::Window, 0xffefefef, 0xffefefef},
    {QPalette::Shadow, 0xff767676, 0xffb1b1b1},
    {QPalette::Highlight, 0xff308cc6, 0xff919191},
    {QPalette::HighlightedText, 0xffffffff, 0xffffffff},
    {QPalette::Link, 0xff0000ff, 0xff0000ff},
    {QPalette::LinkVisited, 0xffff00ff, 0xffff00ff},
    {QPalette::AlternateBase, 0xfff7f7f7, 0xfff7f7f7},
    {QPalette::ToolTipBase, 0xffffffdc, 0xffffffdc},
    {QPalette::ToolTipText, 0xff000000, 0xff000000},
    {QPalette::PlaceholderText, 0x80000000, 0x80000000},
};

// Fusion draws the thumb in the button colour, a shade lighter than the groove (#F8F8F8 on
// #E6E6E6, 1.2:1), so that it is hard to find. These greys meet WCAG's 3:1 for the parts of a
// control: the inside is 3.3:1 or more from the groove (#E6E6E6 .. #E1E1E1) and 4:1 or more
// from the arrow buttons (#F8F8F8); the outline is 4.5:1 or more from all around it (the
// groove's and the arrows' borders, #BABABA .. #C2C2C2, and the window); the black focus mark
// is 3.5:1 or more from the inside. Palette and theme play no part, so neither does a desktop's.
const QColor kThumbOutline(0x4a, 0x4a, 0x4a);
const QColor kThumbInside(0x70, 0x70, 0x70);
const QColor kThumbUnderPointer(0x7a, 0x7a, 0x7a);
const QColor kThumbDragged(0x64, 0x64, 0x64);
const QColor kFocusMark = Qt::black;

// Fusion, with the scroll bars' thumb in the colours above and, on the bar with the keyboard
// focus, the focus mark inside it. Fusion draws the rest of the bar; its own thumb is left out
// rather than painted over.
class FixedLookStyle : public QProxyStyle {
  public:
    FixedLookStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override {
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (control != CC_ScrollBar || bar == nullptr) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        QStyleOptionSlider without_thumb = *bar;
        without_thumb.subControls &= ~SC_ScrollBarSlider;
        QProxyStyle::drawComplexControl(control, &without_thumb, painter, widget);
        if (bar->subControls & SC_ScrollBarSlider) DrawThumb(*bar, painter, widget);
    }

  private:
    void DrawThumb(const QStyleOptionSlider &bar, QPainter *painter, const QWidget *widget) const {
        const QRect thumb = subControlRect(CC_ScrollBar, &bar, SC_ScrollBarSlider, widget);
        const bool on_thumb = (bar.activeSubControls & SC_ScrollBarSlider) != 0;
        const QColor inside = on_thumb && (bar.state & State_Sunken)      ? kThumbDragged
                              : on_thumb && (bar.state & State_MouseOver) ? kThumbUnderPointer
                                                                          : kThumbInside;
        // On the thumb's own rectangle (Fusion's outline reached a pixel past it on both sides).
        painter->fillRect(thumb, kThumbOutline);
        painter->fillRect(thumb.adjusted(1, 1, -1, -1), inside);
        if (!(bar.state & State_HasFocus)) return;
        painter->save();
        painter->setPen(QPen(kFocusMark, 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(thumb.adjusted(2, 2, -3, -3));
        painter->restore();
    }
};

QPalette LightPalette() {
    QPalette palette;
    for (const RoleColours &c : kLightColours) {
        const QColor enabled = QColor::fromRgba(c.enabled);
        palette.setColor(QPalette::Active, c.role, enabled);
        palette.setColor(QPalette::Inactive, c.role, enabled);
        palette.setColor(QPalette::Disabled, c.role, QColor::fromRgba(c.disabled));
    }
    return palette;
}

}  // namespace

void UseFixedLook() {
    QApplication::setStyle(new FixedLookStyle);
    QApplication::setPalette(LightPalette());
    QFont font("DejaVu Sans");
    font.setPixelSize(11);
    QApplication::setFont(font);
}

QFont WindowFont(double scale) {
    QFont font("DejaVu Sans Mono");
    // Rounded down, so that a character's advance never passes its cell.
    font.setPixelSize(std::max(1, static_cast<int>(std::floor(10 * scale + 1e-9))));
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

namespace {

// How wide `font` draws the left stem of a capital H, in pixels: the first run of ink on a
// row in the upper half of the letter, above its bar.
int StemWidth(const QFont &font) {
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(QLatin1Char('H')) + 2, metrics.height(),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(1, metrics.ascent(), QStringLiteral("H"));
    painter.end();
    const int y = std::clamp(metrics.ascent() - metrics.capHeight() * 3 / 4, 0, image.height() - 1);
    int x = 0;
    while (x < image.width() && qGray(image.pixel(x, y)) >= 128) ++x;
    int width = 0;
    while (x + width < image.width() && qGray(image.pixel(x + width, y)) < 128) ++width;
    return width;
}

}  // namespace

int TextWidening(double scale) {
    // The hinter rounds stems to whole pixels, at 10 pixels up (a bold stem of 1.5 pixels is
    // drawn 2 wide) and at larger sizes by less (2 of 2.25 at 15 pixels, 3 of 3 at 20), so the
    // same font looks bold at ratio 1 and regular at 1.5 and 2. Widening by the difference keeps
    // the stems at ratio 1's width in client-area pixels.
    if (scale <= 1.0) return 0;
    static std::map<double, int> widening;  // by scale: few ever occur
    const auto known = widening.find(scale);
    if (known != widening.end()) return known->second;
    const int wanted = static_cast<int>(std::lround(StemWidth(WindowFont(1.0)) * scale));
    return widening[scale] = std::max(0, wanted - StemWidth(WindowFont(scale)));
}

}  // namespace dz::win
