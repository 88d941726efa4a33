#include "standard_output.h"

#include <cstdarg>
#include <cstdio>

#include "host_error.h"
#include "system.h"

namespace maphost {
namespace {

// maphost keeps its own buffer rather than stdio's, so that the reason of a failed write is the
// one the write gave, whatever else flushed streams in between.
std::string g_pending;
// The first failure's reason; every later write fails with it.
std::string g_failure;
bool g_closed_at_start = false;
constexpr std::size_t kBufferSize = 4096;

}  // namespace

void NoteStandardOutputClosedAtStart() {
    g_closed_at_start = true;
}

void Print(const char *format, ...) {
    std::va_list arguments, again;
    va_start(arguments, format);
    va_copy(again, arguments);
    char small[512];
    const int length = std::vsnprintf(small, sizeof small, format, arguments);
    va_end(arguments);
    if (length < 0) {
        va_end(again);
        throw HostError("cannot format a line of output");
    }
    if (static_cast<std::size_t>(length) < sizeof small) {
        g_pending.append(small, static_cast<std::size_t>(length));
    } else {
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        text.pop_back();
        g_pending += text;
    }
    va_end(again);
    // A person watching sees each line as it is done.
    static const bool by_line = StandardOutputIsTerminal();
    if (g_pending.size() >= kBufferSize || (by_line && g_pending.find('\n') != std::string::npos))
        FlushStandardOutput();
}

void FlushStandardOutput() {
    if (g_failure.empty() && !g_pending.empty()) {
        g_failure = WriteToStandardOutput(g_pending);
        if (!g_failure.empty() && g_closed_at_start) g_failure = "it is closed";
    }
    g_pending.clear();
    if (!g_failure.empty()) throw HostError("standard output: " + g_failure);
}

std::string CloseStandardOutput() {
    try {
        FlushStandardOutput();
    } catch (const HostError &) {
        return g_failure;
    }
    // What a plug-in printed into stdio's buffer goes out first.
    std::fflush(stdout);
    g_failure = CloseStandardOutputFile();
    if (!g_failure.empty() && g_closed_at_start) g_failure = "it is closed";
    return g_failure;
}

}  // namespace maphost
