// The window layer's toolkit-independent part: the control registry and notification
// dispatch, the scroll bar's actions and clamping, brushes, and the application's run.
#include <algorithm>
#include <cstdio>

#include "window_backend.h"

namespace dz::win {
namespace {

// Prefix of the messages on stderr; this default stands until an Application is constructed with a
// non-empty argv.
std::string g_program = "editor";

}  // namespace

MainWindow::MainWindow() = default;

MainWindow::~MainWindow() {
    backend::FreeWindow(*this);
}

// The window comes first because the controls are created as its children, and SetupWindow runs
// last, when every control has its native side. A false return leaves the reason in failure_.
bool MainWindow::Create() {
    if (!backend::CreateWindow(*this)) {
        failure_ = "the window could not be created";
        return false;
    }
    for (Control *control : controls_) {
        if (!control->CreateNative()) {
            failure_ = "the window's controls could not be created";
            return false;
        }
    }
    SetupWindow();
    return true;
}

void MainWindow::Show() {
    if (!destroyed_) backend::ShowWindow(*this);
}

void MainWindow::Destroy() {
    if (destroyed_) return;
    // Set before the backend is called: the Win32 procedure calls Destroy again on WM_DESTROY if
    // the flag is still clear. From here on Notify drops whatever arrives.
    destroyed_ = true;
    backend::DestroyWindow(*this);
    backend::EndLoop();
}

void MainWindow::Fail(std::string message) {
    // The first failure is kept, so a follow-up error can't hide its cause.
    if (failure_.empty()) failure_ = std::move(message);
}

// Searches in order of registration, so with duplicate ids the control constructed first is found;
// null if there is none.
Control *MainWindow::control(int id) const {
    for (Control *c : controls_)
        if (c->id() == id) return c;
    return nullptr;
}

void MainWindow::Notify(int control_id, int code) {
    if (destroyed_) return;
    const auto handler = handlers_.find(control_id);
    if (handler != handlers_.end()) handler->second(code);
}

void MainWindow::OnNotify(int control_id, std::function<void(int)> handler) {
    handlers_[control_id] = std::move(handler);
}

Control::Control(MainWindow &parent, int id, int x, int y, int width, int height)
    : parent_(parent), id_(id), x_(x), y_(y), width_(width), height_(height) {
    // The parent holds a bare pointer, which the destructor removes again; the parent must
    // therefore outlive its controls.
    parent_.controls_.push_back(this);
}

Control::~Control() {
    std::erase(parent_.controls_, this);
}

ScrollBar::ScrollBar(MainWindow &parent, int id, int x, int y, int width, int height,
                     bool horizontal)
    : Control(parent, id, x, y, width, height), horizontal_(horizontal) {}

ScrollBar::~ScrollBar() {
    backend::FreeScrollBar(*this);
}

bool ScrollBar::CreateNative() {
    return backend::CreateScrollBar(parent_, *this);
}

// Steps are added unclamped and SetPosition limits the result: at 95 in a range of 0 to 100,
// SB_PAGERIGHT gives 105 and ends at 100. The thumb position counts only for the two thumb codes.
void ScrollBar::HandleAction(int code, int thumb_position) {
    int position = position_;
    switch (code) {
        case SB_LINELEFT:
            position -= 1;
            break;
        case SB_LINERIGHT:
            position += 1;
            break;
        case SB_PAGELEFT:
            position -= 10;
            break;
        case SB_PAGERIGHT:
            position += 10;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            position = thumb_position;
            break;
        case SB_LEFT:
            position = minimum_;
            break;
        case SB_RIGHT:
            position = maximum_;
            break;
        default:
            break;
    }
    SetPosition(position);
    // Sent after the position is stored, so a handler reads the new value. It goes out even when
    // the position did not change or the code is not handled above.
    parent_.Notify(id(), code);
}

void ScrollBar::SetRange(int minimum, int maximum, bool) {
    minimum_ = minimum;
    // std::clamp needs its limits in order, so a reversed range collapses to the minimum:
    // SetRange(5, 3) gives 5 to 5 and position 5.
    maximum_ = std::max(minimum, maximum);
    position_ = std::clamp(position_, minimum_, maximum_);
    if (native_ != nullptr) backend::SyncScrollBar(*this);
}

void ScrollBar::SetPosition(int position) {
    position_ = std::clamp(position, minimum_, maximum_);
    // Before CreateNative there is nothing to update; the Win32 backend copies range and position
    // when it creates the bar.
    if (native_ != nullptr) backend::SyncScrollBar(*this);
}

PushButton::PushButton(MainWindow &parent, int id, std::string text, int x, int y, int width,
                       int height, bool is_default)
    : Control(parent, id, x, y, width, height), text_(std::move(text)), is_default_(is_default) {}

PushButton::~PushButton() {
    backend::FreePushButton(*this);
}

bool PushButton::CreateNative() {
    return backend::CreatePushButton(parent_, *this);
}

DrawingContext::DrawingContext() : brush(&WhiteBrush()) {
    // The context counts as a user of its brush, which keeps DeleteObject from freeing a brush
    // still selected.
    ++brush->selections;
}

DrawingContext::~DrawingContext() {
    --brush->selections;
}

GdiObject &WhiteBrush() {
    static GdiObject white(RGB(255, 255, 255), true);
    return white;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    return new GdiObject(colour, false);
}

// Returns the brush selected before, so that the caller can put it back. Selecting the current
// brush again leaves its count unchanged.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (dc == nullptr || object == nullptr) return nullptr;
    GdiObject *previous = dc->brush;
    --previous->selections;
    dc->brush = object;
    ++object->selections;
    return previous;
}

// A brush must be deselected from every context first; otherwise, as for a stock object, nothing
// is freed and the result is false.
bool DeleteObject(HGDIOBJ object) {
    if (object == nullptr || object->stock || object->selections != 0) return false;
    delete object;
    return true;
}

Application::Application(std::string name, int &argc, char **argv) {
    if (argc > 0) {
        // Without a separator find_last_of returns npos, and npos + 1 wraps to 0, which keeps the
        // whole string.
        const std::string path = argv[0];
        // The program's own name, without its folder.
        g_program = path.substr(path.find_last_of(backend::FolderSeparators()) + 1);
    }
    backend::OpenDisplay(g_program, name, argc, argv, failure_);
}

Application::~Application() {
    backend::CloseDisplay();
}

void Application::Report(const std::string &caption, const std::string &message) {
    std::fprintf(stderr, "%s: %s\n", g_program.c_str(), message.c_str());
    if (backend::DisplayOpen()) backend::ShowFailure(caption, message);
}

int Application::Run(const std::function<std::unique_ptr<MainWindow>()> &make) {
    if (!backend::DisplayOpen()) {
        std::fprintf(stderr, "%s: %s\n", g_program.c_str(), failure_.c_str());
        return 1;
    }
    std::unique_ptr<MainWindow> window = make();
    const bool created = window->Create();
    // Both are checked because SetupWindow can record a failure through Fail while Create still
    // returns true.
    if (!created || !window->failure().empty()) {
        Report(window->attributes.caption, window->failure());
        return 1;
    }
    window->Show();
    backend::CloseOnTerminationSignals(*window);
    // A window already destroyed has asked the loop to end before it began, so the loop is not
    // entered.
    if (!window->destroyed()) backend::RunLoop();
    // Catches failures recorded while the window was shown or the loop ran; they too make the exit
    // code 1.
    if (!window->failure().empty()) {
        Report(window->attributes.caption, window->failure());
        return 1;
    }
    return 0;
}

}  // namespace dz::win
