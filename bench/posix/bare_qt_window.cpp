// The yardstick for the editors' start-up (bench/posix/editor_startup.py): the barest Qt 6 Widgets
// window of the editor's size with one button, and the editors' own first-paint probe.
#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include "startup_probe.h"

namespace {

class BareWindow : public QWidget {
  protected:
    void paintEvent(QPaintEvent *event) override {
        QWidget::paintEvent(event);
        dz::win::ReportFirstPaintIfAsked();
    }
};

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    BareWindow window;
    window.setWindowTitle("Bare Qt window");
    window.resize(392, 222);  // TRIPICK's client area
    QPushButton button("Ok", &window);
    button.setGeometry(350, 30, 40, 20);  // where TRIPICK has its Ok
    window.show();
    return QApplication::exec();
}
