// A probe for start-up measurements only (bench/posix/editor_startup.py), off unless asked for.
#ifndef DOZIDADAD_PLATFORM_WINDOW_STARTUP_PROBE_QT_H
#define DOZIDADAD_PLATFORM_WINDOW_STARTUP_PROBE_QT_H

namespace dz::win {

// Called from a window's paint event: with DZ_EXIT_AFTER_FIRST_PAINT set, once the window's
// first paint (the client area and its controls) is done, the program prints the
// CLOCK_MONOTONIC time and ends, writing nothing.
void ReportFirstPaintIfAsked();

}  // namespace dz::win

#endif  // DOZIDADAD_PLATFORM_WINDOW_STARTUP_PROBE_QT_H
