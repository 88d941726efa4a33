// The main window and its controls on USER windows: a window class of the program's own,
// SCROLLBAR and BUTTON child controls, and the window procedure that turns the system's
// messages into the layer's paint and notification steps.
// clang-format off
#include "native_window.h"

#include <windows.h>
// clang-format on
#undef CreateWindow
#undef TextOut

namespace dz::win {

extern const wchar_t kWindowClassName[] = L"DozidadadParameterWindow";

// The drawing context of a paint request, on BeginPaint's device context (draw.cpp).
HDC BeginPaintContext(MainWindow &window, ::HDC hdc);
void EndPaintContext(HDC dc);

namespace {

// Private to the window class: destroy the window, posted by DestroyWindow so that a window
// is never destroyed under the control whose notification asked for it.
constexpr UINT kDestroyLater = WM_APP + 1;

MainWindow *OwnerOf(HWND hwnd) {
    return reinterpret_cast<MainWindow *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

HWND ChildWindowOf(Control &control) {
    if (auto *bar = dynamic_cast<ScrollBar *>(&control)) {
        ScrollBar::Native *native = detail::Backend::native(*bar);
        return native != nullptr ? native->hwnd : nullptr;
    }
    if (auto *button = dynamic_cast<PushButton *>(&control)) {
        PushButton::Native *native = detail::Backend::native(*button);
        return native != nullptr ? native->hwnd : nullptr;
    }
    return nullptr;
}

// The system has destroyed the window and its children: their handles are forgotten.
void ForgetHandles(MainWindow &window) {
    for (Control *control : detail::Backend::controls(window)) {
        if (auto *bar = dynamic_cast<ScrollBar *>(control)) {
            if (ScrollBar::Native *native = detail::Backend::native(*bar)) native->hwnd = nullptr;
        } else if (auto *button = dynamic_cast<PushButton *>(control)) {
            if (PushButton::Native *native = detail::Backend::native(*button))
                native->hwnd = nullptr;
        }
    }
    if (MainWindow::Native *native = NativeOf(window)) native->hwnd = nullptr;
}

// The client area is the design's size at the window's scale, whatever the frame and caption
// of this system measure: the outer size is made from it, and checked against what the
// system then reports.
void SizeForClientArea(MainWindow &window, const RECT *suggested) {
    MainWindow::Native *native = NativeOf(window);
    const HWND hwnd = native->hwnd;
    const int client_width = DevicePixels(ClientWidth(window.attributes.width), native->scale);
    const int client_height = DevicePixels(ClientHeight(window.attributes.height), native->scale);
    int width = client_width, height = client_height;
    OuterSizeFor(hwnd, static_cast<unsigned long>(GetWindowLongW(hwnd, GWL_STYLE)),
                 static_cast<unsigned long>(GetWindowLongW(hwnd, GWL_EXSTYLE)), WindowDpi(hwnd),
                 width, height);
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (suggested == nullptr ? SWP_NOMOVE : 0);
    const int x = suggested != nullptr ? suggested->left : 0;
    const int y = suggested != nullptr ? suggested->top : 0;
    SetWindowPos(hwnd, nullptr, x, y, width, height, flags);
    RECT client;
    GetClientRect(hwnd, &client);
    const int short_x = client_width - (client.right - client.left);
    const int short_y = client_height - (client.bottom - client.top);
    if (short_x != 0 || short_y != 0)
        SetWindowPos(hwnd, nullptr, 0, 0, width + short_x, height + short_y,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
}

void OnScrollMessage(MainWindow &window, WPARAM wparam, LPARAM lparam) {
    const HWND child = reinterpret_cast<HWND>(lparam);
    if (child == nullptr) return;  // the window's own scroll bars: it has none
    auto *bar = dynamic_cast<ScrollBar *>(window.control(GetDlgCtrlID(child)));
    if (bar == nullptr) return;
    const int code = LOWORD(wparam);
    int thumb = 0;
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
        // The 32-bit tracking position, not the message's 16 bits.
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        GetScrollInfo(child, SB_CTL, &info);
        thumb = info.nTrackPos;
    }
    detail::Backend::ScrollAction(*bar, code, thumb);
}

void OnCommand(MainWindow &window, WPARAM wparam, LPARAM lparam) {
    if (lparam == 0 || HIWORD(wparam) != BN_CLICKED) return;
    const int id = LOWORD(wparam);
    if (dynamic_cast<PushButton *>(window.control(id)) != nullptr)
        detail::Backend::Notify(window, id, BN_CLICKED);
}

void OnDpiChanged(MainWindow &window, WPARAM wparam, const RECT *suggested) {
    NativeOf(window)->scale = LOWORD(wparam) / 96.0;
    SizeForClientArea(window, suggested);
    PlaceControls(window);
    InvalidateRect(NativeOf(window)->hwnd, nullptr, TRUE);
}

// The window's first message: the MainWindow it belongs to, handed over by CreateWindowExW.
void OnNcCreate(HWND hwnd, const CREATESTRUCTW *create) {
    auto *window = static_cast<MainWindow *>(create->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    NativeOf(*window)->hwnd = hwnd;
}

// A paint request: the window's Paint step on the request's context, and the first paint
// reported to whoever asked for it.
void OnPaint(MainWindow &window, HWND hwnd) {
    PAINTSTRUCT paint;
    ::HDC hdc = BeginPaint(hwnd, &paint);
    if (!window.destroyed()) {
        HDC dc = BeginPaintContext(window, hdc);
        detail::Backend::Paint(window, dc);
        EndPaintContext(dc);
    }
    EndPaint(hwnd, &paint);
    MainWindow::Native *native = NativeOf(window);
    if (!native->painted) {
        native->painted = true;
        ReportFirstPaintIfAsked(window);
    }
}

}  // namespace

LRESULT CALLBACK MainWindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        OnNcCreate(hwnd, reinterpret_cast<const CREATESTRUCTW *>(lparam));
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    MainWindow *window = OwnerOf(hwnd);
    if (window == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
    switch (message) {
        case WM_PAINT:
            OnPaint(*window, hwnd);
            return 0;
        case WM_HSCROLL:
        case WM_VSCROLL:
            OnScrollMessage(*window, wparam, lparam);
            return 0;
        case WM_COMMAND:
            OnCommand(*window, wparam, lparam);
            return 0;
        case WM_CLOSE:
            // A close request always closes, writing nothing.
            window->Destroy();
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;  // the session may end: nothing is kept from it
        case WM_ENDSESSION:
            if (wparam) window->Destroy();
            return 0;
        case kDestroyLater:
            ::DestroyWindow(hwnd);
            return 0;
        case WM_DPICHANGED:
            OnDpiChanged(*window, wparam, reinterpret_cast<const RECT *>(lparam));
            return 0;
        case WM_DESTROY:
            if (!window->destroyed()) window->Destroy();
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            ForgetHandles(*window);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            return DefWindowProcW(hwnd, message, wparam, lparam);
        default:
            return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

void PlaceControls(MainWindow &window) {
    MainWindow::Native *native = NativeOf(window);
    const double s = native->scale;
    for (Control *control : detail::Backend::controls(window)) {
        const HWND child = ChildWindowOf(*control);
        if (child == nullptr) continue;
        const int left = DevicePixels(control->x(), s), top = DevicePixels(control->y(), s);
        MoveWindow(child, left, top, DevicePixels(control->x() + control->width(), s) - left,
                   DevicePixels(control->y() + control->height(), s) - top, TRUE);
        if (dynamic_cast<PushButton *>(control) != nullptr)
            SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(ButtonFont(s)), TRUE);
    }
}

namespace backend {

bool CreateWindow(MainWindow &window) {
    auto *native = new MainWindow::Native;
    detail::Backend::native(window) = native;
    // Made at the system's DPI; a window that lands on a monitor of another DPI is told so
    // at once and takes that monitor's scale.
    native->scale = WindowDpi(nullptr) / 96.0;
    const auto style = static_cast<DWORD>(window.attributes.style) & ~WS_VISIBLE;
    int width = DevicePixels(ClientWidth(window.attributes.width), native->scale);
    int height = DevicePixels(ClientHeight(window.attributes.height), native->scale);
    OuterSizeFor(nullptr, style, 0, WindowDpi(nullptr), width, height);
    const HWND hwnd = CreateWindowExW(0, kWindowClassName, Wide(window.attributes.caption).c_str(),
                                      style, window.attributes.x, window.attributes.y, width,
                                      height, nullptr, nullptr, GetModuleHandleW(nullptr), &window);
    if (hwnd == nullptr) return false;
    native->scale = WindowDpi(hwnd) / 96.0;
    SizeForClientArea(window, nullptr);
    return true;
}

void ShowWindow(MainWindow &window) {
    MainWindow::Native *native = NativeOf(window);
    if (native == nullptr || native->hwnd == nullptr) return;
    ::ShowWindow(native->hwnd, SW_SHOWNORMAL);
    UpdateWindow(native->hwnd);
}

void DestroyWindow(MainWindow &window) {
    MainWindow::Native *native = NativeOf(window);
    if (native == nullptr || native->hwnd == nullptr) return;
    ::ShowWindow(native->hwnd, SW_HIDE);
    PostMessageW(native->hwnd, kDestroyLater, 0, 0);
}

void FreeWindow(MainWindow &window) {
    MainWindow::Native *&native = detail::Backend::native(window);
    if (native == nullptr) return;
    if (native->hwnd != nullptr) {
        // Nothing of the object is left to tell: the window goes without calling it.
        const HWND hwnd = native->hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        ForgetHandles(window);
        ::DestroyWindow(hwnd);
    }
    delete native;
    native = nullptr;
}

bool CreateScrollBar(MainWindow &parent, ScrollBar &bar) {
    MainWindow::Native *owner = NativeOf(parent);
    if (owner == nullptr || owner->hwnd == nullptr) return false;
    const double s = owner->scale;
    const int left = DevicePixels(bar.x(), s), top = DevicePixels(bar.y(), s);
    const DWORD style =
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | (bar.horizontal() ? SBS_HORZ : SBS_VERT);
    // The window text is the name assistive tools announce.
    const HWND hwnd = CreateWindowExW(0, L"SCROLLBAR", Wide(bar.name()).c_str(), style, left, top,
                                      DevicePixels(bar.x() + bar.width(), s) - left,
                                      DevicePixels(bar.y() + bar.height(), s) - top, owner->hwnd,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(bar.id())),
                                      GetModuleHandleW(nullptr), nullptr);
    if (hwnd == nullptr) return false;
    detail::Backend::native(bar) = new ScrollBar::Native{hwnd};
    SyncScrollBar(bar);
    return true;
}

void SyncScrollBar(ScrollBar &bar) {
    ScrollBar::Native *native = detail::Backend::native(bar);
    if (native == nullptr || native->hwnd == nullptr) return;
    SCROLLINFO shown{};
    shown.cbSize = sizeof shown;
    shown.fMask = SIF_RANGE | SIF_POS;
    GetScrollInfo(native->hwnd, SB_CTL, &shown);
    if (shown.nMin == bar.minimum() && shown.nMax == bar.maximum() &&
        shown.nPos == bar.GetPosition())
        return;
    // No page: the thumb keeps the control's own size and every position up to the maximum
    // can be reached.
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_POS;
    info.nMin = bar.minimum();
    info.nMax = bar.maximum();
    info.nPos = bar.GetPosition();
    SetScrollInfo(native->hwnd, SB_CTL, &info, TRUE);
}

void FreeScrollBar(ScrollBar &bar) {
    ScrollBar::Native *&native = detail::Backend::native(bar);
    if (native == nullptr) return;
    if (native->hwnd != nullptr) ::DestroyWindow(native->hwnd);
    delete native;
    native = nullptr;
}

bool CreatePushButton(MainWindow &parent, PushButton &button) {
    MainWindow::Native *owner = NativeOf(parent);
    if (owner == nullptr || owner->hwnd == nullptr) return false;
    const double s = owner->scale;
    const int left = DevicePixels(button.x(), s), top = DevicePixels(button.y(), s);
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                        (button.is_default() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    const HWND hwnd =
        CreateWindowExW(0, L"BUTTON", Wide(button.text()).c_str(), style, left, top,
                        DevicePixels(button.x() + button.width(), s) - left,
                        DevicePixels(button.y() + button.height(), s) - top, owner->hwnd,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(button.id())),
                        GetModuleHandleW(nullptr), nullptr);
    if (hwnd == nullptr) return false;
    detail::Backend::native(button) = new PushButton::Native{hwnd};
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(ButtonFont(s)), FALSE);
    return true;
}

void FreePushButton(PushButton &button) {
    PushButton::Native *&native = detail::Backend::native(button);
    if (native == nullptr) return;
    if (native->hwnd != nullptr) ::DestroyWindow(native->hwnd);
    delete native;
    native = nullptr;
}

}  // namespace backend
}  // namespace dz::win
