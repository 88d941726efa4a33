// maphost's own lines on standard output. A write there that fails ends the command with one
// line that names the reason ("standard output: No space left on device"), at the first
// failure that shows rather than at exit, so that no work is done for output that is lost.
#ifndef DOZIDADAD_HOST_STANDARD_OUTPUT_H
#define DOZIDADAD_HOST_STANDARD_OUTPUT_H

#include <string>

namespace maphost {

// The one system test in this file, for the compiler's format check only: to mingw-w64's GCC
// "printf" is msvcrt's format, while the vsnprintf Print calls there is mingw-w64's own
// (__USE_MINGW_ANSI_STDIO, set for C++), which takes the GNU format (%zu, %lld).
#if defined(__MINGW32__)
#define DZ_PRINTF_FORMAT __attribute__((format(gnu_printf, 1, 2)))
#else
#define DZ_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#endif

// printf to standard output, buffered (line by line on a terminal); throws HostError when a
// write fails.
void Print(const char *format, ...) DZ_PRINTF_FORMAT;
// Writes what is buffered; throws HostError when that fails.
void FlushStandardOutput();
// Flushes and closes standard output for good, as the command ends: the reason of a failure
// ("No space left on device"), or "" when everything was written.
std::string CloseStandardOutput();

// Standard output was closed when maphost started (and now reads from the null device): a
// failed write says so rather than give the system's reason.
void NoteStandardOutputClosedAtStart();

}  // namespace maphost

#endif  // DOZIDADAD_HOST_STANDARD_OUTPUT_H
