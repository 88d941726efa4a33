// The window layer's Win32 side: the native windows behind a main window and its controls, and
// what the backend's files share. Free of <windows.h>: the handles are the system's opaque
// pointer types, declared here as the system declares them.
#ifndef DOZIDADAD_PLATFORM_WINDOW_WIN32_H
#define DOZIDADAD_PLATFORM_WINDOW_WIN32_H

#include <string>

#include "window_backend.h"

struct HWND__;
struct HFONT__;

namespace dz::win {

struct MainWindow::Native {
    HWND__ *hwnd = nullptr;  // null once the system has destroyed the window
    double scale = 1.0;      // device pixels per client-area pixel: the window's DPI / 96
    bool painted = false;    // the first paint request has been answered
};

struct ScrollBar::Native {
    HWND__ *hwnd = nullptr;  // a child of the main window, destroyed with it
};

struct PushButton::Native {
    HWND__ *hwnd = nullptr;
};

// UTF-8 text for the system's wide-character calls (a byte that is not UTF-8 as Latin-1).
std::wstring Wide(const std::string &text);

// A client-area coordinate in device pixels at `scale`: each edge is rounded, so that
// neighbouring cells and rectangles meet without gaps or overlaps at any scale.
int DevicePixels(int v, double scale);

// The font TextOut draws with at `scale`: fixed pitch, one kCellWidth x kCellHeight cell per
// character at scale 1. Made once per scale and kept until the display is closed.
HFONT__ *CellFont(double scale);
// The font of push-button captions at `scale`.
HFONT__ *ButtonFont(double scale);

// The window's DPI as the system reports it (96 where the system cannot say).
unsigned WindowDpi(HWND__ *hwnd);
// Outer window rectangle size for a client area of `width` x `height` device pixels.
void OuterSizeFor(HWND__ *hwnd, unsigned long style, unsigned long ex_style, unsigned dpi,
                  int &width, int &height);

// Places every control of the window at its client-area rectangle at the window's scale.
void PlaceControls(MainWindow &window);

// For start-up measurements only: with DZ_EXIT_AFTER_FIRST_PAINT set, once the window's first
// paint (the client area and its controls) is done, the program prints the milliseconds since
// its process was created and ends, writing nothing.
void ReportFirstPaintIfAsked(MainWindow &window);

inline MainWindow::Native *NativeOf(MainWindow &window) {
    return detail::Backend::native(window);
}

}  // namespace dz::win

#endif  // DOZIDADAD_PLATFORM_WINDOW_WIN32_H
