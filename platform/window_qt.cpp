// The main window and its controls on Qt widgets.
#include "window_qt.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace dz::win {

// The widget covers all of its area from image_, so Qt is told not to clear the background before
// a paint.
ClientWidget::ClientWidget(MainWindow &owner) : owner_(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

namespace {

// For start-up measurements: with DZ_EXIT_AFTER_FIRST_PAINT set, the program prints the
// CLOCK_MONOTONIC time at which its window was first painted, and ends without writing.
void ReportFirstPaint() {
    // paintEvent calls this after each repaint; the static keeps the report to one line per
    // process.
    static bool reported = false;
    if (reported || std::getenv("DZ_EXIT_AFTER_FIRST_PAINT") == nullptr) return;
    reported = true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("first-paint-ns %lld\n",
                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
    // The exit is queued with a zero timer, so the paint event in progress finishes before the
    // message loop ends.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
}

}  // namespace

// The window's paint step runs only for the first paint after creation or a resize. Later
// repaints, such as an uncovered window, just copy image_, so what was drawn through GetDC stays
// on screen.
void ClientWidget::paintEvent(QPaintEvent *event) {
    if (paint_pending_) {
        // Cleared before the paint step, so a resize during that step sets it again and is not
        // lost.
        paint_pending_ = false;
        image_.fill(kWindowColour);
        HDC dc = GetDC(owner_);
        owner_.RunPaint(dc);
        ReleaseDC(owner_, dc);
    }
    QPainter painter(this);
    painter.drawImage(event->rect(), image_, event->rect());
    ReportFirstPaint();
}

void ClientWidget::resizeEvent(QResizeEvent *event) {
    // The window class redraws all of its client area when its size changes.
    image_ = QImage(event->size(), QImage::Format_RGB32);
    // A new QImage has undefined pixels, and anything drawn on the old image is gone with it.
    image_.fill(kWindowColour);
    paint_pending_ = true;
}

void ClientWidget::closeEvent(QCloseEvent *event) {
    event->accept();
    owner_.Destroy();
}

bool ClientWidget::focusNextPrevChild(bool) {
    return false;
}

namespace {

// Assistive tools see the main window as a window named by its caption: a plain QWidget
// would be announced as a filler.
QAccessibleInterface *WindowAccessibility(const QString &, QObject *object) {
    // Null for other objects lets Qt go on to its other factories, so the bars and buttons keep
    // their usual descriptions.
    auto *window = dynamic_cast<ClientWidget *>(object);
    return window != nullptr ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
}

}  // namespace

void InstallWindowAccessibility() {
    static const bool installed = (QAccessible::installFactory(WindowAccessibility), true);
    (void)installed;
}

// Native exists from construction on, so the other methods read its flags without a null check;
// its widget stays null until Create.
MainWindow::MainWindow() : native_(std::make_unique<Native>()) {}

MainWindow::~MainWindow() {
    // After Destroy the widget already belongs to deleteLater, and deleting it here as well would
    // free it twice.
    if (native_->widget != nullptr && !native_->destroyed) delete native_->widget;
}

// The order matters: each control's CreateNative takes the window's widget as its parent, and
// SetupWindow runs once all controls have theirs. After a failure the widget stays in native_ for
// the destructor to delete.
bool MainWindow::Create() {
    InstallWindowAccessibility();
    auto *widget = new ClientWidget(*this);
    native_->widget = widget;
    widget->setWindowTitle(QString::fromStdString(attributes.caption));
    widget->resize(ClientWidth(attributes.width), ClientHeight(attributes.height));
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
    if (native_->widget != nullptr && !native_->destroyed) native_->widget->show();
}

void MainWindow::Destroy() {
    if (native_->destroyed) return;
    // Set before anything else, so a second call returns at once and Notify drops whatever the
    // still living widgets send until they are deleted.
    native_->destroyed = true;
    if (native_->widget != nullptr) {
        native_->widget->hide();
        // Destroy may run inside one of the widget's own handlers: delete it once they return.
        native_->widget->deleteLater();
    }
    QCoreApplication::quit();
}

bool MainWindow::destroyed() const {
    return native_->destroyed;
}

void MainWindow::Fail(std::string message) {
    // The first message is kept; later ones are ignored.
    if (failure_.empty()) failure_ = std::move(message);
}

// Returns the earliest constructed control with this id, or null when there is none.
Control *MainWindow::control(int id) const {
    for (Control *c : controls_)
        if (c->id() == id) return c;
    return nullptr;
}

void MainWindow::Notify(int control_id, int code) {
    if (native_->destroyed) return;
    const auto handler = handlers_.find(control_id);
    if (handler != handlers_.end()) handler->second(code);
}

// One handler per id: a second registration replaces the first.
void MainWindow::OnNotify(int control_id, std::function<void(int)> handler) {
    handlers_[control_id] = std::move(handler);
}

Control::Control(MainWindow &parent, int id, int x, int y, int width, int height)
    : parent_(parent), id_(id), x_(x), y_(y), width_(width), height_(height) {
    // The window keeps a plain pointer and does not own the control. Construction order is the
    // order in which Create makes the native sides, and the window must outlive the control, whose
    // destructor reaches back into this list.
    parent_.controls_.push_back(this);
}

Control::~Control() {
    std::erase(parent_.controls_, this);
}

NotifyingScrollBar::NotifyingScrollBar(Qt::Orientation orientation, QWidget *parent,
                                       ScrollBar &owner)
    : QScrollBar(orientation, parent), owner_(owner) {}

void NotifyingScrollBar::mouseReleaseEvent(QMouseEvent *event) {
    // Qt's handler goes first because it emits sliderReleased: a drag that ends at 40 reports
    // SB_THUMBPOSITION with 40 and then SB_ENDSCROLL.
    QScrollBar::mouseReleaseEvent(event);
    owner_.HandleAction(SB_ENDSCROLL, 0);
}

namespace {

QAbstractSlider::SliderAction KeyAction(int key) {
    switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            return QAbstractSlider::SliderSingleStepSub;
        case Qt::Key_Right:
        case Qt::Key_Down:
            return QAbstractSlider::SliderSingleStepAdd;
        case Qt::Key_PageUp:
            return QAbstractSlider::SliderPageStepSub;
        case Qt::Key_PageDown:
            return QAbstractSlider::SliderPageStepAdd;
        case Qt::Key_Home:
            return QAbstractSlider::SliderToMinimum;
        case Qt::Key_End:
            return QAbstractSlider::SliderToMaximum;
        default:
            return QAbstractSlider::SliderNoAction;
    }
}

}  // namespace

void NotifyingScrollBar::keyPressEvent(QKeyEvent *event) {
    const QAbstractSlider::SliderAction action = KeyAction(event->key());
    if (action == QAbstractSlider::SliderNoAction || event->modifiers() != Qt::NoModifier) {
        QScrollBar::keyPressEvent(event);
        return;
    }
    // Moves Qt's slider position and emits actionTriggered, so keys take the same path to
    // HandleAction as mouse clicks on the bar.
    triggerAction(action);
    event->accept();
}

void NotifyingScrollBar::keyReleaseEvent(QKeyEvent *event) {
    QScrollBar::keyReleaseEvent(event);
    // A held key produces releases marked as auto-repeat; skipping them reports one end of scroll,
    // at the real release.
    if (KeyAction(event->key()) != QAbstractSlider::SliderNoAction && !event->isAutoRepeat())
        owner_.HandleAction(SB_ENDSCROLL, 0);
}

void NotifyingScrollBar::paintEvent(QPaintEvent *event) {
    QScrollBar::paintEvent(event);
    if (!hasFocus()) return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect thumb =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    // A one-pixel pen draws one column and row beyond the rectangle's size, hence 3 against 2: in
    // a thumb covering columns 0 to 19 the outline runs from 2 to 17, two pixels clear on both
    // sides.
    painter.drawRect(thumb.adjusted(2, 2, -3, -3));
}

ScrollBar::ScrollBar(MainWindow &parent, int id, int x, int y, int width, int height,
                     bool horizontal)
    : Control(parent, id, x, y, width, height), horizontal_(horizontal) {}

ScrollBar::~ScrollBar() = default;

bool ScrollBar::CreateNative() {
    ClientWidget *client = ClientWidgetOf(parent_);
    auto *bar = new NotifyingScrollBar(horizontal_ ? Qt::Horizontal : Qt::Vertical, client, *this);
    native_ = std::make_unique<Native>(Native{bar});
    bar->setGeometry(x_, y_, width_, height_);
    bar->setRange(minimum_, maximum_);
    // The steps of 1 and 10 must match those in HandleAction, or Qt's thumb and position_ would
    // move by different amounts.
    bar->setSingleStep(1);
    bar->setPageStep(10);
    bar->setFocusPolicy(Qt::StrongFocus);
    if (!name_.empty()) bar->setAccessibleName(QString::fromStdString(name_));
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [this, bar](int action) {
        // Qt has already moved sliderPosition() to where the action takes the thumb.
        switch (action) {
            case QAbstractSlider::SliderSingleStepSub:
                HandleAction(SB_LINELEFT, 0);
                break;
            case QAbstractSlider::SliderSingleStepAdd:
                HandleAction(SB_LINERIGHT, 0);
                break;
            case QAbstractSlider::SliderPageStepSub:
                HandleAction(SB_PAGELEFT, 0);
                break;
            case QAbstractSlider::SliderPageStepAdd:
                HandleAction(SB_PAGERIGHT, 0);
                break;
            case QAbstractSlider::SliderToMinimum:
                HandleAction(SB_LEFT, 0);
                break;
            case QAbstractSlider::SliderToMaximum:
                HandleAction(SB_RIGHT, 0);
                break;
            case QAbstractSlider::SliderMove:
                // value() still holds the old position while this signal is being emitted.
                HandleAction(SB_THUMBTRACK, bar->sliderPosition());
                break;
            default:
                break;
        }
    });
    QObject::connect(bar, &QAbstractSlider::sliderReleased, bar,
                     [this, bar] { HandleAction(SB_THUMBPOSITION, bar->sliderPosition()); });
    bar->show();
    return true;
}

// Works out the new position from position_, not from the Qt bar, and leaves the limits to
// SetPosition: in a range of 0 to 255, a page right from 250 gives 260, which becomes 255.
// SB_ENDSCROLL moves nothing but is still passed on. thumb_position counts only for the two thumb
// codes.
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
    // The position is stored before the window is told, so a handler that reads the bar sees the
    // new one.
    SetPosition(position);
    parent_.Notify(id_, code);
}

void ScrollBar::SetRange(int minimum, int maximum, bool) {
    minimum_ = minimum;
    // A maximum below the minimum is raised to it, so (10, 5) becomes 10 to 10; std::clamp is
    // undefined for reversed limits.
    maximum_ = std::max(minimum, maximum);
    position_ = std::clamp(position_, minimum_, maximum_);
    if (native_) {
        // A range set by the program emits no Qt signals and does not notify the window, even if
        // it moves the position.
        const QSignalBlocker quiet(native_->bar);
        native_->bar->setRange(minimum_, maximum_);
    }
}

void ScrollBar::SetPosition(int position) {
    position = std::clamp(position, minimum_, maximum_);
    // Both are compared because CreateNative gives the bar its range but not position_: with
    // position_ at 200 and a new bar at 0, SetPosition(200) must still move the thumb.
    if (position == position_ && (!native_ || native_->bar->value() == position)) return;
    position_ = position;
    if (native_) {
        const QSignalBlocker quiet(native_->bar);
        native_->bar->setValue(position_);
    }
}

PushButton::PushButton(MainWindow &parent, int id, std::string text, int x, int y, int width,
                       int height, bool is_default)
    : Control(parent, id, x, y, width, height), text_(std::move(text)), is_default_(is_default) {}

PushButton::~PushButton() = default;

bool PushButton::CreateNative() {
    auto *button = new QPushButton(QString::fromStdString(text_), ClientWidgetOf(parent_));
    native_ = std::make_unique<Native>(Native{button});
    button->setGeometry(x_, y_, width_, height_);
    // An auto-default button can become the default by taking the focus; with this off,
    // is_default_ alone decides.
    button->setAutoDefault(false);
    if (!name_.empty()) button->setAccessibleName(QString::fromStdString(name_));
    button->setDefault(is_default_);
    // The handler behind Notify may call Destroy while this button is still emitting its signal,
    // which is why Destroy defers the deletion.
    QObject::connect(button, &QPushButton::clicked, button,
                     [this] { parent_.Notify(id_, BN_CLICKED); });
    button->show();
    return true;
}

}  // namespace dz::win
