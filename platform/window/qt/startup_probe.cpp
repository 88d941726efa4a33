#include "startup_probe.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace dz::win {

void ReportFirstPaintIfAsked() {
    static const bool asked = std::getenv("DZ_EXIT_AFTER_FIRST_PAINT") != nullptr;
    static bool reported = false;
    if (!asked || reported) return;
    reported = true;
    // Called from the client area's paint event, which Qt runs before its controls'; the timer
    // fires once the whole window has been painted and handed to the window system.
    QTimer::singleShot(0, [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("first-paint-ns %lld\n",
                    static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}

}  // namespace dz::win
