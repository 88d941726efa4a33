// The window layer's seam between what every toolkit shares (window.cpp: the control registry,
// notification dispatch, scroll actions and clamping, brushes, the application's run) and one
// toolkit's side (qt/ on Linux, win32/ on Windows). Internal to the layer: the editors never
// include it.
#ifndef DOZIDADAD_PLATFORM_WINDOW_BACKEND_H
#define DOZIDADAD_PLATFORM_WINDOW_BACKEND_H

#include <string>

#include "window.h"

namespace dz::win {

class GdiObject {
  public:
    GdiObject(COLORREF colour, bool stock) : colour(colour), stock(stock) {}
    const COLORREF colour;
    const bool stock;
    int selections = 0;  // contexts it is selected into
};

// A context's toolkit-independent state; the toolkit derives its own from it.
class DrawingContext {
  public:
    DrawingContext();
    virtual ~DrawingContext();
    DrawingContext(const DrawingContext &) = delete;
    DrawingContext &operator=(const DrawingContext &) = delete;
    GdiObject *brush;
};

// The stock white brush a new context starts with.
GdiObject &WhiteBrush();

namespace detail {

// What the toolkit's side may reach of the objects the editors see.
struct Backend {
    static MainWindow::Native *&native(MainWindow &window) { return window.native_; }
    static ScrollBar::Native *&native(ScrollBar &bar) { return bar.native_; }
    static PushButton::Native *&native(PushButton &button) { return button.native_; }
    static const std::vector<Control *> &controls(const MainWindow &window) {
        return window.controls_;
    }
    static void Paint(MainWindow &window, HDC dc) { window.Paint(dc); }
    static void Notify(MainWindow &window, int control_id, int code) {
        window.Notify(control_id, code);
    }
    static void ScrollAction(ScrollBar &bar, int code, int thumb_position) {
        bar.HandleAction(code, thumb_position);
    }
};

}  // namespace detail

// The calls window.cpp makes of the toolkit. Each object's native side is made by its Create
// call and freed by its Free call, which tolerates an object that was never created.
namespace backend {

// The characters that end a folder in a program's path (argv[0]) on this system.
const char *FolderSeparators();

// Opens the display for the program; on failure `failure` says why and false is returned.
bool OpenDisplay(const std::string &program, const std::string &application, int &argc, char **argv,
                 std::string &failure);
void CloseDisplay();
bool DisplayOpen();
// Runs the message loop until EndLoop.
void RunLoop();
void EndLoop();
// Makes what ends a program besides a close request (the termination signals on POSIX) close
// `window` as a close request does.
void CloseOnTerminationSignals(MainWindow &window);
// A message box, where the display can show one.
void ShowFailure(const std::string &caption, const std::string &message);

bool CreateWindow(MainWindow &window);
void ShowWindow(MainWindow &window);
// Hides the window now and frees its widgets once the current event has been handled.
void DestroyWindow(MainWindow &window);
void FreeWindow(MainWindow &window);

bool CreateScrollBar(MainWindow &parent, ScrollBar &bar);
// Shows the bar's range and position, without telling the bar again.
void SyncScrollBar(ScrollBar &bar);
void FreeScrollBar(ScrollBar &bar);

bool CreatePushButton(MainWindow &parent, PushButton &button);
void FreePushButton(PushButton &button);

}  // namespace backend
}  // namespace dz::win

#endif  // DOZIDADAD_PLATFORM_WINDOW_BACKEND_H
