// The application object's Win32 side: per-monitor DPI awareness, the window class, the fonts,
// the message loop and the failure message box.
// clang-format off
#include "native_window.h"

#include <windows.h>
// clang-format on
#undef CreateWindow
#undef TextOut

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace dz::win {

LRESULT CALLBACK MainWindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
extern const wchar_t kWindowClassName[];

namespace {

bool g_display_open = false;
HINSTANCE g_instance = nullptr;
std::map<long, HFONT> g_cell_fonts, g_button_fonts;  // by scale in thousandths

// Declared per-monitor aware before any window exists, through whichever call this system
// has: Windows 10 1703 and later take the per-monitor context, older ones are at least told
// that the program scales itself.
void DeclareDpiAwareness() {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    using SetContext = BOOL(WINAPI *)(HANDLE);
    if (auto set = reinterpret_cast<SetContext>(
            reinterpret_cast<void *>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")))) {
        // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, then the first per-monitor version.
        if (set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4))) ||
            set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3))))
            return;
    }
    using SetAware = BOOL(WINAPI *)();
    if (auto set = reinterpret_cast<SetAware>(
            reinterpret_cast<void *>(GetProcAddress(user32, "SetProcessDPIAware"))))
        set();
}

long ScaleKey(double scale) {
    return std::lround(scale * 1000);
}

// Dispatches every message for the loop's thread, as a plain message loop does: no dialog
// navigation, no accelerators.
void Dispatch(MSG &message) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

}  // namespace

std::wstring Wide(const std::string &text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    std::wstring wide;
    if (length > 0) {
        wide.resize(static_cast<std::size_t>(length));
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    } else {
        for (const char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return wide;
}

int DevicePixels(int v, double scale) {
    return static_cast<int>(std::lround(v * scale));
}

HFONT CellFont(double scale) {
    HFONT &font = g_cell_fonts[ScaleKey(scale)];
    if (font == nullptr) {
        // A TrueType face of fixed pitch that every Windows has, asked for by its cell: the
        // character height (a negative height) is what fills the cell's rows with its
        // ascenders and descenders, the width the cell's columns.
        font = CreateFontW(-DevicePixels(kCellHeight - 2, scale), DevicePixels(kCellWidth, scale),
                           0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                           CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN,
                           L"Courier New");
    }
    return font;
}

HFONT ButtonFont(double scale) {
    HFONT &font = g_button_fonts[ScaleKey(scale)];
    if (font == nullptr) {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        LOGFONTW face{};
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
            face = metrics.lfMessageFont;
        } else {
            face.lfHeight = -11;
            face.lfWeight = FW_NORMAL;
            lstrcpyW(face.lfFaceName, L"Tahoma");
        }
        // The system's message font is for the system's DPI; the window's may differ.
        ::HDC screen = ::GetDC(nullptr);
        const int system_dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
        face.lfHeight =
            static_cast<LONG>(std::lround(face.lfHeight * scale * 96.0 / std::max(system_dpi, 1)));
        font = CreateFontIndirectW(&face);
    }
    return font;
}

unsigned WindowDpi(HWND hwnd) {
    using GetDpi = UINT(WINAPI *)(HWND);
    static const auto get = reinterpret_cast<GetDpi>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (get != nullptr && hwnd != nullptr) {
        const UINT dpi = get(hwnd);
        if (dpi != 0) return dpi;
    }
    ::HDC screen = ::GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned>(dpi) : 96;
}

void OuterSizeFor(HWND, unsigned long style, unsigned long ex_style, unsigned dpi, int &width,
                  int &height) {
    using AdjustForDpi = BOOL(WINAPI *)(RECT *, DWORD, BOOL, DWORD, UINT);
    static const auto adjust_for_dpi = reinterpret_cast<AdjustForDpi>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    RECT r{0, 0, width, height};
    if (adjust_for_dpi == nullptr || !adjust_for_dpi(&r, style, FALSE, ex_style, dpi))
        AdjustWindowRectEx(&r, style, FALSE, ex_style);
    width = r.right - r.left;
    height = r.bottom - r.top;
}

void ReportFirstPaintIfAsked(MainWindow &window) {
    static const bool asked = std::getenv("DZ_EXIT_AFTER_FIRST_PAINT") != nullptr;
    MainWindow::Native *native = NativeOf(window);
    if (!asked || native == nullptr || native->hwnd == nullptr) return;
    // The controls paint after the client area: once their paint requests are answered too,
    // nothing of the first paint is left.
    UpdateWindow(native->hwnd);
    for (Control *control : detail::Backend::controls(window)) {
        HWND child = GetDlgItem(native->hwnd, control->id());
        if (child != nullptr) UpdateWindow(child);
    }
    FILETIME created, exited, kernel, user, now;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME &t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    std::printf("first-paint-ms %.1f\n", static_cast<double>(ticks(now) - ticks(created)) / 1e4);
    std::fflush(stdout);
    window.Destroy();
}

namespace backend {

// Backslashes and slashes alike, as Windows reads a path.
const char *FolderSeparators() {
    return "/\\";
}

bool OpenDisplay(const std::string &, const std::string &, int &, char **, std::string &failure) {
    DeclareDpiAwareness();
    g_instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = MainWindowProcedure;
    window_class.hInstance = g_instance;
    window_class.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.hbrBackground = reinterpret_cast<::HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    window_class.lpszClassName = kWindowClassName;
    if (RegisterClassExW(&window_class) == 0) {
        failure = "the window class could not be registered (error " +
                  std::to_string(GetLastError()) + ")";
        return false;
    }
    g_display_open = true;
    return true;
}

void CloseDisplay() {
    if (!g_display_open) return;
    for (auto *fonts : {&g_cell_fonts, &g_button_fonts}) {
        for (auto &[scale, font] : *fonts) ::DeleteObject(font);
        fonts->clear();
    }
    UnregisterClassW(kWindowClassName, g_instance);
    g_display_open = false;
}

bool DisplayOpen() {
    return g_display_open;
}

void RunLoop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) Dispatch(message);
}

void EndLoop() {
    PostQuitMessage(0);
}

// Windows has no termination signals: a program is ended by a close request to its window.
void CloseOnTerminationSignals(MainWindow &) {}

void ShowFailure(const std::string &caption, const std::string &message) {
    MessageBoxW(nullptr, Wide(message).c_str(), Wide(caption).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace backend
}  // namespace dz::win
