// The editor check's editor on Windows: started with its standard error through a pipe, in the
// checking child's job, and watched tick by tick until it ends, refuses or runs out of time.
#include "editor_trial.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "error_output_child.h"
#include "exception_code.h"
#include "sandbox.h"
#include "text.h"
#include "write_all.h"

namespace maphost {
namespace {

// This process's environment block with DZ_EXIT_AFTER_FIRST_PAINT=1, as CreateProcessW takes
// it: each entry ended by a null, the whole by one more.
std::vector<wchar_t> EditorEnvironment() {
    constexpr wchar_t kFirstPaint[] = L"DZ_EXIT_AFTER_FIRST_PAINT=";
    constexpr std::size_t kLength = std::size(kFirstPaint) - 1;
    std::vector<wchar_t> block;
    if (wchar_t *strings = GetEnvironmentStringsW()) {
        for (const wchar_t *entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1)
            if (_wcsnicmp(entry, kFirstPaint, kLength) != 0)
                block.insert(block.end(), entry, entry + std::wcslen(entry) + 1);
        FreeEnvironmentStringsW(strings);
    }
    block.insert(block.end(), kFirstPaint, kFirstPaint + kLength);
    block.push_back(L'1');
    block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// Reads what the pipe holds now; false once it is closed.
bool ReadAvailable(HANDLE pipe, std::string &said) {
    char buffer[4096];
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available == 0) return true;
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr))
            return false;
        if (said.size() < (std::size_t{1} << 16)) said.append(buffer, got);
    }
}

}  // namespace

std::string NoDisplayHere() {
    return "";
}

namespace {

// The editor running with its standard error on a pipe of ours, or why it could not be started.
struct Started {
    HANDLE process = nullptr;
    HANDLE error_output = nullptr;  // the pipe's end to read
    std::string why;
};

Started StartEditor(const std::filesystem::path &program, std::uint16_t handle) {
    std::vector<wchar_t> environment = EditorEnvironment();
    const ErrorOutputChild child = StartWithErrorOutput(
        program.c_str(), QuotedArgument(program.wstring()) + L" " + std::to_wstring(handle),
        CREATE_UNICODE_ENVIRONMENT, environment.data());
    if (child.process == nullptr) return {nullptr, nullptr, ErrorText(child.error)};
    return {child.process, child.error_output, ""};
}

// Reads the editor's standard error tick by tick until it ends, refuses or runs out of time,
// and ends it unless it ended by itself; `code` is then its exit code.
EditorWatch WatchEditor(const Started &editor, const std::string &name,
                        std::chrono::milliseconds deadline, DWORD &code) {
    using Clock = std::chrono::steady_clock;
    EditorWatch watch;
    bool open = true;
    const auto give_up = Clock::now() + deadline;
    for (;;) {
        if (open) open = ReadAvailable(editor.error_output, watch.said);
        watch.ended = WaitForSingleObject(editor.process, 0) == WAIT_OBJECT_0;
        // What it wrote before it ended is all in the pipe by now.
        if (watch.ended && open) open = ReadAvailable(editor.error_output, watch.said);
        watch.refusal = RefusalIn(watch.said, name);
        if (watch.ended || !watch.refusal.empty() || Clock::now() >= give_up) break;
        WaitForSingleObject(editor.process, static_cast<DWORD>(child_protocol::kTick.count()));
    }
    CloseHandle(editor.error_output);
    if (!watch.ended) {
        TerminateProcess(editor.process, 1);
        WaitForSingleObject(editor.process, INFINITE);
    }
    code = 1;
    GetExitCodeProcess(editor.process, &code);
    CloseHandle(editor.process);
    return watch;
}

}  // namespace

EditorTrial TryEditor(const std::filesystem::path &program, std::uint16_t handle,
                      std::chrono::milliseconds deadline) {
    const Started editor = StartEditor(program, handle);
    if (editor.process == nullptr) return {EditorTrial::End::kNotStarted, editor.why};
    DWORD code = 1;
    const std::string name = Narrow(program.filename().wstring());
    EditorWatch watch = WatchEditor(editor, name, deadline, code);
    const EditorTrial trial =
        TrialOf(watch, name, code == 0,
                IsErrorStatus(code) ? CrashedWithException(code)
                                    : "ended with exit code " + std::to_string(code));
    if (!watch.said.empty())
        WriteAll(GetStdHandle(STD_ERROR_HANDLE), watch.said.data(), watch.said.size());
    return trial;
}

}  // namespace maphost
