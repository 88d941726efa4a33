// The yardstick for the editors' start-up (bench/editor_startup.py): the barest Qt 6 Widgets
// window of the editor's size with one button, and the same first-paint probe as the editors
// (with DZ_EXIT_AFTER_FIRST_PAINT set, once the window's first paint, its button's included,
// is done, the program prints the CLOCK_MONOTONIC time and ends).
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

class BareWindow : public QWidget {
  protected:
    void paintEvent(QPaintEvent *event) override {
        QWidget::paintEvent(event);
        static const bool asked = std::getenv("DZ_EXIT_AFTER_FIRST_PAINT") != nullptr;
        static bool reported = false;
        if (!asked || reported) return;
        reported = true;
        // The window is painted before its button; the timer fires once both are done.
        QTimer::singleShot(0, [] {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("first-paint-ns %lld\n",
                        static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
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
