/*
 * Puts the status that ended a process into words, padded to eight hex digits.
 */
#include "exception_code.h"

#include <cstdio>

namespace maphost {

std::string CrashedWithException(DWORD code) {
    char text[48];
    std::snprintf(text, sizeof text, "crashed with exception 0x%08lX",
                  static_cast<unsigned long>(code));
    return text;
}

}  // namespace maphost
