/*
 * Calls WriteFile again from where the last call stopped, as one call may take only part of the
 * bytes, until the first failure.
 */
#include "write_all.h"

#include <algorithm>
#include <cstdint>

#include "text.h"

namespace maphost {

std::string WriteAll(HANDLE handle, const void *bytes, std::size_t size) {
    const auto *at = static_cast<const std::uint8_t *>(bytes);
    for (std::size_t done = 0; done < size;) {
        DWORD written = 0;
        // WriteFile takes at most a DWORD's worth at a time.
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        if (!WriteFile(handle, at + done, part, &written, nullptr))
            return ErrorText(GetLastError());
        // A call that succeeds but writes nothing leaves `done` unmoved, so without this the loop
        // might never end.
        if (written == 0) return ErrorText(ERROR_WRITE_FAULT);
        done += written;
    }
    return "";
}

}  // namespace maphost
