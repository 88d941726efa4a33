// maphost.exe started again as `maphost block HANDLE V0 V1 ...`: a process of its own that
// opens the block by number through the block library, as an editor does, and writes the
// values; its one error line, if it fails, comes back through a pipe.
#include "block_elsewhere.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "error_output_child.h"
#include "module_file.h"
#include "text.h"

namespace maphost {
namespace {

// maphost.exe block HANDLE V0 V1 ..., each value written in full (%.9g gives a float back
// exactly).
std::wstring BlockCommandLine(std::uint16_t handle, const std::vector<unsigned char> &bytes) {
    std::wstring command_line =
        QuotedArgument(ModuleFile(nullptr).wstring()) + L" block " + std::to_wstring(handle);
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        float value;
        std::memcpy(&value, &bytes[i], 4);
        wchar_t text[32];
        std::swprintf(text, 32, L" %.9g", static_cast<double>(value));
        command_line += text;
    }
    return command_line;
}

struct Ended {
    bool started = false;
    DWORD exit_code = 1;
    std::string error_output;  // where it was not started: why, if not for CreateProcessW
};

// Runs the command line with no window, no input and no output but its standard error, which
// comes back whole once it has ended.
Ended RunForErrorOutput(std::wstring command_line) {
    const ErrorOutputChild child =
        StartWithErrorOutput(nullptr, std::move(command_line), DETACHED_PROCESS, nullptr);
    Ended ended;
    ended.started = child.process != nullptr;
    if (!ended.started) {
        if (child.no_pipe) ended.error_output = "no pipe";
        return ended;
    }
    char buffer[256];
    for (DWORD n = 0; ReadFile(child.error_output, buffer, sizeof buffer, &n, nullptr) && n > 0;)
        ended.error_output.append(buffer, n);
    CloseHandle(child.error_output);
    WaitForSingleObject(child.process, INFINITE);
    GetExitCodeProcess(child.process, &ended.exit_code);
    CloseHandle(child.process);
    return ended;
}

}  // namespace

BlockWrite WriteBlockElsewhere(std::uint16_t handle, const std::vector<unsigned char> &bytes) {
    Ended ended = RunForErrorOutput(BlockCommandLine(handle, bytes));
    if (!ended.started)
        return {ended.error_output.empty() ? "no second process (CreateProcessW failed)"
                                           : ended.error_output,
                false};
    if (ended.exit_code == 0) return {"", true};
    std::string &said = ended.error_output;
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
    if (said.rfind("maphost: ", 0) == 0) said.erase(0, 9);
    return {
        said.empty() ? "the second process ended with " + std::to_string(ended.exit_code) : said,
        true};
}

}  // namespace maphost
