// A small window class library and the drawing calls the editors make: an application object,
// a main-window type with set-up, paint and per-control notification steps, scroll-bar and
// push-button components, and a drawing context with GetDC, TextOut, brushes and Rectangle.
//
// Coordinates are client-area pixels, origin at the top left. Drawing outside a paint request
// (GetDC in a notification handler) lands in the window at once and looks exactly as if a
// paint request had drawn it. Everything runs on the thread that created the application.
#ifndef DOZIDADAD_PLATFORM_WINDOW_H
#define DOZIDADAD_PLATFORM_WINDOW_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dz::win {

// Size of the frame and caption bar around the client area, as the original platform drew
// them: the outer size minus these is the client size.
inline constexpr int kFrameWidth = 4;
inline constexpr int kCaptionHeight = 20;
constexpr int ClientWidth(int outer_width) {
    return outer_width - 2 * kFrameWidth;
}
constexpr int ClientHeight(int outer_height) {
    return outer_height - 2 * kFrameWidth - kCaptionHeight;
}

// TextOut draws every character in a cell of this size (the look is pinned).
inline constexpr int kCellWidth = 6;
inline constexpr int kCellHeight = 11;

using COLORREF = std::uint32_t;

constexpr COLORREF RGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) |
           (static_cast<COLORREF>(blue) << 16);
}

// Window styles; a top-level window is shown with a caption and a frame in any case.
inline constexpr std::uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr std::uint32_t WS_POPUP = 0x80000000;
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000;
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// Notification codes of a horizontal scroll bar.
enum ScrollCode : int {
    SB_LINELEFT = 0,
    SB_LINERIGHT = 1,
    SB_PAGELEFT = 2,
    SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_LEFT = 6,
    SB_RIGHT = 7,
    SB_ENDSCROLL = 8,
};
// The one notification of a push button.
inline constexpr int BN_CLICKED = 0;

class DrawingContext;
class GdiObject;
using HDC = DrawingContext *;
using HGDIOBJ = GdiObject *;
using HBRUSH = GdiObject *;

class MainWindow;

// A drawing context for the window's client area with default attributes: the window font,
// black text on an opaque window-coloured background, a 1-pixel black pen, a white brush.
HDC GetDC(MainWindow &window);
int ReleaseDC(MainWindow &window, HDC dc);
// Draws exactly `count` characters of `text` with its top-left corner at (x, y).
bool TextOut(HDC dc, int x, int y, const char *text, int count);
HBRUSH CreateSolidBrush(COLORREF colour);
// Selects a brush into the context and returns the one it replaces.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Outline in the pen on columns left .. right − 1 and rows top .. bottom − 1, the inside
// filled with the selected brush.
bool Rectangle(HDC dc, int left, int top, int right, int bottom);
// False, and nothing deleted, for a stock object or one still selected into a context.
bool DeleteObject(HGDIOBJ object);

struct WindowAttributes {
    std::string caption;
    std::uint32_t style = WS_OVERLAPPEDWINDOW;
    int x = CW_USEDEFAULT;
    int y = 0;
    int width = 0;  // outer size, frame and caption bar included
    int height = 0;
};

class Control;
namespace detail {
struct Backend;
}

// The main window. A derived type sets its attributes and creates its controls in its
// constructor; the library creates the window and its controls, calls SetupWindow, shows it,
// calls Paint for every paint request and the registered handler for every control
// notification, and on a close request destroys the window, which ends the program.
class MainWindow {
  public:
    MainWindow();
    virtual ~MainWindow();
    MainWindow(const MainWindow &) = delete;
    MainWindow &operator=(const MainWindow &) = delete;

    WindowAttributes attributes;

    // Creates the window and its controls and runs SetupWindow. False when the window system
    // refused; the reason is then in failure().
    bool Create();
    void Show();
    // Destroys the window with its controls; the message loop ends.
    void Destroy();
    bool destroyed() const { return destroyed_; }

    // Ends the program with a non-zero exit code once the window is gone, after telling the
    // user `message`.
    void Fail(std::string message);
    const std::string &failure() const { return failure_; }

    // The control with this id, or nullptr.
    Control *control(int id) const;

    struct Native;  // the window system's side, from Create until the object goes

  protected:
    virtual void SetupWindow() {}
    virtual void Paint(HDC dc) { (void)dc; }
    void OnNotify(int control_id, std::function<void(int code)> handler);

  private:
    friend class Control;
    friend class ScrollBar;
    friend struct detail::Backend;
    void Notify(int control_id, int code);

    std::vector<Control *> controls_;  // in creation order
    std::map<int, std::function<void(int)>> handlers_;
    std::string failure_;
    bool destroyed_ = false;
    Native *native_ = nullptr;
};

// A child control of a main window; its window is created with the main window's.
class Control {
  public:
    Control(MainWindow &parent, int id, int x, int y, int width, int height);
    virtual ~Control();
    Control(const Control &) = delete;
    Control &operator=(const Control &) = delete;
    int id() const { return id_; }
    int x() const { return x_; }
    int y() const { return y_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The name assistive tools announce for the control; set before the window is created.
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string &name() const { return name_; }

  protected:
    MainWindow &parent_;

  private:
    friend class MainWindow;
    virtual bool CreateNative() = 0;

    const int id_, x_, y_, width_, height_;
    std::string name_;
};

// A horizontal (or vertical) scroll bar. Range 0 .. 100 when created, line step 1, page
// step 10. On every scroll action it first moves its own position (arrows ±1, shaft ±10,
// clamped; the thumb to where it is dragged; to the start or end), then notifies the parent,
// also when the position could not move; every release of the mouse on it is followed by
// SB_ENDSCROLL.
class ScrollBar : public Control {
  public:
    ScrollBar(MainWindow &parent, int id, int x, int y, int width, int height, bool horizontal);
    ~ScrollBar() override;
    bool horizontal() const { return horizontal_; }
    // The position is clamped into the new range; redraw is accepted for the caller's sake.
    void SetRange(int minimum, int maximum, bool redraw = false);
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int GetPosition() const { return position_; }
    // Clamped into the range; the control is redrawn only when the position changes.
    void SetPosition(int position);

    struct Native;

  private:
    friend struct detail::Backend;
    bool CreateNative() override;
    // For each scroll action of the native control; thumb_position only for the thumb's.
    void HandleAction(int code, int thumb_position);

    bool horizontal_;
    int minimum_ = 0, maximum_ = 100, position_ = 0;
    Native *native_ = nullptr;
};

class PushButton : public Control {
  public:
    PushButton(MainWindow &parent, int id, std::string text, int x, int y, int width, int height,
               bool is_default);
    ~PushButton() override;
    const std::string &text() const { return text_; }
    bool is_default() const { return is_default_; }

    struct Native;

  private:
    friend struct detail::Backend;
    bool CreateNative() override;

    std::string text_;
    bool is_default_;
    Native *native_ = nullptr;
};

// The application object: opens the display, creates the main window that `make` returns,
// shows it and runs the message loop until the window is destroyed. The result is the
// program's exit code: 0, or 1 after a failure (told on stderr and, on a real display, in a
// message box).
class Application {
  public:
    Application(std::string name, int &argc, char **argv);
    ~Application();
    int Run(const std::function<std::unique_ptr<MainWindow>()> &make);

    // Tells the user about a failure: one line on stderr, and a message box on a display.
    static void Report(const std::string &caption, const std::string &message);

  private:
    std::string failure_;  // why the display could not be opened
};

}  // namespace dz::win

#endif  // DOZIDADAD_PLATFORM_WINDOW_H
