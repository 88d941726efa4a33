#include "read_available.h"

#include <algorithm>

namespace maphost {

bool ReadAvailable(HANDLE pipe, std::string &text, std::size_t bound) {
    char buffer[4096];
    for (std::size_t read_now = 0; read_now < bound;) {
        // An anonymous pipe has no reads that do not wait: what it holds is asked first.
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available == 0) return true;
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr))
            return false;
        read_now += got;
        if (text.size() < bound) text.append(buffer, got);
    }
    return true;
}

}  // namespace maphost
