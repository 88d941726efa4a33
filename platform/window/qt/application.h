// What the Qt application offers the Qt backend's other files beyond the seam window.cpp uses:
// a descriptor watched by the message loop (termination_signals.cpp wakes the loop with one).
#ifndef DOZIDADAD_PLATFORM_WINDOW_APPLICATION_QT_H
#define DOZIDADAD_PLATFORM_WINDOW_APPLICATION_QT_H

#include <functional>

namespace dz::win::backend {

// Calls `ready` from the loop whenever the descriptor has something to read.
void WatchDescriptor(int fd, std::function<void()> ready);

}  // namespace dz::win::backend

#endif  // DOZIDADAD_PLATFORM_WINDOW_APPLICATION_QT_H
