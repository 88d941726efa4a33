// Drawing contexts on the window's device context, with GDI. Client-area coordinates are
// mapped to device pixels by rounding each edge (DevicePixels), so that at any DPI
// neighbouring cells and rectangles meet without gaps or overlaps; at 96 DPI the mapping is
// the identity.
// clang-format off
#include "native_window.h"

#include <windows.h>
// clang-format on
#undef CreateWindow
#undef TextOut
#undef RGB

#include <algorithm>
#include <vector>

namespace dz::win {
namespace {

// GDI objects the drawing calls hold at this moment: the brushes and pens that Rectangle
// makes for one call. Published on the window (kObjectsProperty) after every paint and
// notification step, for the tests and for anyone who looks with a window inspector.
long g_drawing_objects = 0;
constexpr wchar_t kObjectsProperty[] = L"Dozidadad.DrawingObjects";

class Win32DrawingContext : public DrawingContext {
  public:
    Win32DrawingContext(HWND hwnd, ::HDC hdc, double scale, bool from_paint)
        : hwnd(hwnd), hdc(hdc), scale(scale), from_paint(from_paint), saved(SaveDC(hdc)) {
        // The layer's defaults: the window font, black text on an opaque window-coloured
        // background, a 1-pixel black pen, a white brush.
        ::SelectObject(hdc, CellFont(scale));
        SetTextColor(hdc, 0x000000);
        SetBkColor(hdc, GetSysColor(COLOR_WINDOW));
        SetBkMode(hdc, OPAQUE);
        SetTextAlign(hdc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
        ::SelectObject(hdc, GetStockObject(BLACK_PEN));
        ::SelectObject(hdc, GetStockObject(WHITE_BRUSH));
    }
    ~Win32DrawingContext() override {
        RestoreDC(hdc, saved);
        SetPropW(hwnd, kObjectsProperty,
                 reinterpret_cast<HANDLE>(static_cast<INT_PTR>(g_drawing_objects + 1)));
    }

    int Device(int v) const { return DevicePixels(v, scale); }

    const HWND hwnd;
    const ::HDC hdc;
    const double scale;
    const bool from_paint;  // BeginPaint's context: EndPaint releases it, not ReleaseDC
    const int saved;
};

Win32DrawingContext *Win32Context(HDC dc) {
    return static_cast<Win32DrawingContext *>(dc);
}

}  // namespace

HDC BeginPaintContext(MainWindow &window, ::HDC hdc) {
    MainWindow::Native *native = NativeOf(window);
    return new Win32DrawingContext(native->hwnd, hdc, native->scale, true);
}

void EndPaintContext(HDC dc) {
    delete Win32Context(dc);
}

HDC GetDC(MainWindow &window) {
    MainWindow::Native *native = NativeOf(window);
    if (native == nullptr || native->hwnd == nullptr || window.destroyed()) return nullptr;
    ::HDC hdc = ::GetDC(native->hwnd);
    if (hdc == nullptr) return nullptr;
    return new Win32DrawingContext(native->hwnd, hdc, native->scale, false);
}

int ReleaseDC(MainWindow &window, HDC dc) {
    Win32DrawingContext *context = Win32Context(dc);
    MainWindow::Native *native = NativeOf(window);
    if (context == nullptr || context->from_paint || native == nullptr ||
        native->hwnd != context->hwnd)
        return 0;
    const HWND hwnd = context->hwnd;
    ::HDC hdc = context->hdc;
    delete context;
    return ::ReleaseDC(hwnd, hdc);
}

bool TextOut(HDC dc, int x, int y, const char *text, int count) {
    Win32DrawingContext *context = Win32Context(dc);
    if (context == nullptr || count < 0) return false;
    if (count == 0) return true;
    // Every character in its own cell: the cells' device edges give the advances, and the
    // cells' rectangle is filled with the background first and clips the glyphs, so that
    // nothing of an earlier text is left around a new one.
    std::wstring wide(static_cast<std::size_t>(count), L' ');
    std::vector<INT> advances(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        wide[static_cast<std::size_t>(i)] =
            static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
        advances[static_cast<std::size_t>(i)] =
            context->Device(x + (i + 1) * kCellWidth) - context->Device(x + i * kCellWidth);
    }
    const RECT cells{context->Device(x), context->Device(y),
                     context->Device(x + count * kCellWidth), context->Device(y + kCellHeight)};
    return ExtTextOutW(context->hdc, cells.left, cells.top, ETO_OPAQUE | ETO_CLIPPED, &cells,
                       wide.data(), static_cast<UINT>(count), advances.data()) != 0;
}

bool Rectangle(HDC dc, int left, int top, int right, int bottom) {
    Win32DrawingContext *context = Win32Context(dc);
    if (context == nullptr) return false;
    if (right - left < 2 || bottom - top < 2) return true;  // nothing inside the outline
    // The selected brush's colour in a brush of the system's for this call, and an outline
    // one client-area pixel wide in whole device pixels, inside the rectangle.
    const int pen_width = std::max(1, context->Device(1));
    ::HBRUSH brush = ::CreateSolidBrush(context->brush->colour);
    HPEN pen = pen_width > 1 ? CreatePen(PS_INSIDEFRAME, pen_width, 0x000000) : nullptr;
    if (brush == nullptr) return false;
    g_drawing_objects += 1 + (pen != nullptr);
    ::HGDIOBJ previous_brush = ::SelectObject(context->hdc, brush);
    ::HGDIOBJ previous_pen = pen != nullptr ? ::SelectObject(context->hdc, pen) : nullptr;
    const bool drawn = ::Rectangle(context->hdc, context->Device(left), context->Device(top),
                                   context->Device(right), context->Device(bottom)) != 0;
    ::SelectObject(context->hdc, previous_brush);
    if (pen != nullptr) ::SelectObject(context->hdc, previous_pen);
    g_drawing_objects -= ::DeleteObject(brush) ? 1 : 0;
    if (pen != nullptr) g_drawing_objects -= ::DeleteObject(pen) ? 1 : 0;
    return drawn;
}

}  // namespace dz::win
