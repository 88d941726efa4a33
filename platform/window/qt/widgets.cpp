// The main window and its controls on Qt widgets.
#include "widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <cmath>

#include "startup_probe.h"

namespace dz::win {

ClientWidget::ClientWidget(MainWindow &owner) : owner_(owner) {
    // Tells Qt that paintEvent covers every pixel it is asked for, so Qt does not erase the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Starts a blank image at the screen's current ratio. What was drawn before is lost, so a full
// paint step is requested. Sizes round up so that the image reaches the last partial pixel: 101
// units at ratio 1.5 are 151.5, giving 152 pixels.
void ClientWidget::MakeImage() {
    scale_ = devicePixelRatioF();
    const QSize device(static_cast<int>(std::ceil(width() * scale_)),
                       static_cast<int>(std::ceil(height() * scale_)));
    image_ = QImage(device, QImage::Format_RGB32);
    image_.fill(kWindowColour);
    paint_pending_ = true;
}

void ClientWidget::paintEvent(QPaintEvent *event) {
    // A new pixel ratio may come without a resize, so it is checked here; MakeImage sets
    // paint_pending_, and the block below then redraws at the new scale.
    if (devicePixelRatioF() != scale_) MakeImage();
    if (paint_pending_) {
        // Cleared before drawing: ReleaseDC calls update() for the touched area, and the paint
        // event that follows must only copy the image, not run the paint step again.
        paint_pending_ = false;
        image_.fill(kWindowColour);
        HDC dc = GetDC(owner_);
        detail::Backend::Paint(owner_, dc);
        ReleaseDC(owner_, dc);
    }
    QPainter painter(this);
    const QRectF area = event->rect();
    // The source rectangle is in image pixels: at ratio 1.5, an exposed area at (10, 20) of 30 ×
    // 40 is read from (15, 30), 45 × 60.
    painter.drawImage(area, image_, QRectF(area.topLeft() * scale_, area.size() * scale_));
    ReportFirstPaintIfAsked();
}

void ClientWidget::resizeEvent(QResizeEvent *) {
    // The window class redraws all of its client area when its size changes.
    MakeImage();
}

void ClientWidget::closeEvent(QCloseEvent *event) {
    event->accept();
    owner_.Destroy();
}

// Child controls pass Tab up to their window's widget, so this refusal holds for them as well.
bool ClientWidget::focusNextPrevChild(bool) {
    return false;
}

namespace {

// Assistive tools see the main window as a window named by its caption: a plain QWidget
// would be announced as a filler.
QAccessibleInterface *WindowAccessibility(const QString &, QObject *object) {
    // ClientWidget has no Q_OBJECT, so the class name Qt passes cannot identify it; the cast does.
    // Null leaves other objects to Qt's remaining factories.
    auto *window = dynamic_cast<ClientWidget *>(object);
    return window != nullptr ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
}

void InstallWindowAccessibility() {
    // The static's initialiser runs once, so creating several windows installs a single factory.
    static const bool installed = (QAccessible::installFactory(WindowAccessibility), true);
    (void)installed;
}

}  // namespace

namespace backend {

bool CreateWindow(MainWindow &window) {
    InstallWindowAccessibility();
    auto *widget = new ClientWidget(window);
    detail::Backend::native(window) = new MainWindow::Native{widget};
    widget->setWindowTitle(QString::fromStdString(window.attributes.caption));
    widget->resize(ClientWidth(window.attributes.width), ClientHeight(window.attributes.height));
    return true;
}

void ShowWindow(MainWindow &window) {
    if (ClientWidget *widget = ClientWidgetOf(window)) widget->show();
}

// Native stays allocated until FreeWindow, and ClientWidgetOf still returns the hidden widget
// until the deferred deletion runs.
void DestroyWindow(MainWindow &window) {
    MainWindow::Native *native = detail::Backend::native(window);
    if (native == nullptr || native->widget == nullptr) return;
    native->widget->hide();
    // Destroy may run inside one of the widget's own handlers: delete it once they return.
    native->widget->deleteLater();
}

void FreeWindow(MainWindow &window) {
    MainWindow::Native *&native = detail::Backend::native(window);
    if (native == nullptr) return;
    // If the deferred deletion has already run, the QPointer is null and this does nothing; if it
    // is still queued, Qt drops it along with the widget.
    delete native->widget;  // its child controls go with it
    delete native;
    native = nullptr;
}

}  // namespace backend

NotifyingScrollBar::NotifyingScrollBar(Qt::Orientation orientation, QWidget *parent,
                                       ScrollBar &owner)
    : QScrollBar(orientation, parent), owner_(owner) {}

void NotifyingScrollBar::mouseReleaseEvent(QMouseEvent *event) {
    // The base class goes first because it emits sliderReleased: a drag ending at 40 reports
    // SB_THUMBPOSITION with 40, and only then SB_ENDSCROLL.
    QScrollBar::mouseReleaseEvent(event);
    detail::Backend::ScrollAction(owner_, SB_ENDSCROLL, 0);
}

namespace {

// Shared by key press and release, so that the keys that start a scroll are also the ones whose
// release ends it.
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
    // Moves the slider position, then emits actionTriggered, which CreateScrollBar's handler
    // reports. From 5, Page Down gives SB_PAGERIGHT with 15, if the range allows it.
    triggerAction(action);
    event->accept();
}

void NotifyingScrollBar::keyReleaseEvent(QKeyEvent *event) {
    QScrollBar::keyReleaseEvent(event);
    // A held key may produce auto-repeat releases; skipping them leaves one SB_ENDSCROLL, at the
    // real release.
    if (KeyAction(event->key()) != QAbstractSlider::SliderNoAction && !event->isAutoRepeat())
        detail::Backend::ScrollAction(owner_, SB_ENDSCROLL, 0);
}

namespace {

// The scroll code of each action of a Qt scroll bar; -1 for none.
int ScrollCodeOf(int action) {
    // Vertical bars use the same codes: left stands for up, right for down.
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            return SB_LINELEFT;
        case QAbstractSlider::SliderSingleStepAdd:
            return SB_LINERIGHT;
        case QAbstractSlider::SliderPageStepSub:
            return SB_PAGELEFT;
        case QAbstractSlider::SliderPageStepAdd:
            return SB_PAGERIGHT;
        case QAbstractSlider::SliderToMinimum:
            return SB_LEFT;
        case QAbstractSlider::SliderToMaximum:
            return SB_RIGHT;
        case QAbstractSlider::SliderMove:
            return SB_THUMBTRACK;
        default:
            return -1;
    }
}

}  // namespace

namespace backend {

bool CreateScrollBar(MainWindow &parent, ScrollBar &owner) {
    auto *bar = new NotifyingScrollBar(owner.horizontal() ? Qt::Horizontal : Qt::Vertical,
                                       ClientWidgetOf(parent), owner);
    detail::Backend::native(owner) = new ScrollBar::Native{bar};
    bar->setGeometry(owner.x(), owner.y(), owner.width(), owner.height());
    // The range must precede the value, which Qt clamps to the current range: with Qt's initial 0
    // to 99, a position of 150 would become 99.
    bar->setRange(owner.minimum(), owner.maximum());
    bar->setValue(owner.GetPosition());
    bar->setSingleStep(1);
    bar->setPageStep(10);
    bar->setFocusPolicy(Qt::StrongFocus);
    if (!owner.name().empty()) bar->setAccessibleName(QString::fromStdString(owner.name()));
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [&owner, bar](int action) {
        // Qt has already moved sliderPosition() to where the action takes the thumb.
        const int code = ScrollCodeOf(action);
        if (code >= 0) detail::Backend::ScrollAction(owner, code, bar->sliderPosition());
    });
    QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [&owner, bar] {
        detail::Backend::ScrollAction(owner, SB_THUMBPOSITION, bar->sliderPosition());
    });
    // A child added to a window that is already visible stays hidden until shown explicitly.
    bar->show();
    return true;
}

void SyncScrollBar(ScrollBar &owner) {
    // State goes one way here, from owner to bar; the signals are blocked so that listeners do not
    // take it for a user's change.
    QScrollBar *bar = QtScrollBar(owner);
    if (bar == nullptr) return;
    // setRange puts the thumb back at the value, so during a drag it is called only for a
    // new range; setValue does nothing when the bar already shows the position.
    const QSignalBlocker quiet(bar);
    if (bar->minimum() != owner.minimum() || bar->maximum() != owner.maximum())
        bar->setRange(owner.minimum(), owner.maximum());
    bar->setValue(owner.GetPosition());
}

void FreeScrollBar(ScrollBar &owner) {
    ScrollBar::Native *&native = detail::Backend::native(owner);
    if (native == nullptr) return;
    // The client area may have deleted the bar already as its child; the QPointer is then null and
    // only Native remains to be freed.
    delete native->bar;
    delete native;
    native = nullptr;
}

bool CreatePushButton(MainWindow &parent, PushButton &owner) {
    auto *button = new QPushButton(QString::fromStdString(owner.text()), ClientWidgetOf(parent));
    detail::Backend::native(owner) = new PushButton::Native{button};
    button->setGeometry(owner.x(), owner.y(), owner.width(), owner.height());
    button->setAutoDefault(false);
    if (!owner.name().empty()) button->setAccessibleName(QString::fromStdString(owner.name()));
    button->setDefault(owner.is_default());
    // The connection ends with the button, its context object; parent and owner are captured by
    // reference and must outlive it.
    QObject::connect(button, &QPushButton::clicked, button, [&parent, &owner] {
        detail::Backend::Notify(parent, owner.id(), BN_CLICKED);
    });
    button->show();
    return true;
}

void FreePushButton(PushButton &owner) {
    PushButton::Native *&native = detail::Backend::native(owner);
    if (native == nullptr) return;
    delete native->button;
    delete native;
    native = nullptr;
}

}  // namespace backend
}  // namespace dz::win
