// The editor check's editor on Windows: started with its standard error through a pipe, in the
// checking child's job, and watched tick by tick until it ends, refuses or runs out of time.
#include "editor_trial.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "error_output_child.h"
#include "exception_code.h"
#include "read_available.h"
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

}  // namespace

std::string NoDisplayHere() {
    return "";
}

namespace {

ErrorOutputChild StartEditor(const std::filesystem::path &program, std::uint16_t handle) {
    std::vector<wchar_t> environment = EditorEnvironment();
    return StartWithErrorOutput(program.c_str(),
                                QuotedArgument(program.wstring()) + L" " + std::to_wstring(handle),
                                CREATE_UNICODE_ENVIRONMENT, environment.data());
}

// The started editor, watched from here.
class StartedEditor : public RunningEditor {
  public:
    explicit StartedEditor(const ErrorOutputChild &started)
        : process_(started.process), error_output_(started.error_output) {}
    StartedEditor(const StartedEditor &) = delete;
    StartedEditor &operator=(const StartedEditor &) = delete;

    bool Read(std::string &said) override {
        return ReadAvailable(error_output_, said, kEditorSaidBound);
    }
    bool HasEnded() override { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }
    // An anonymous pipe cannot be waited on: the ticks read it.
    void Wait(std::chrono::milliseconds most, bool) override {
        WaitForSingleObject(process_, static_cast<DWORD>(most.count()));
    }

    // Closes the pipe and ends the editor unless it `ended` by itself; its exit code.
    DWORD End(bool ended) {
        CloseHandle(error_output_);
        if (!ended) {
            TerminateProcess(process_, 1);
            WaitForSingleObject(process_, INFINITE);
        }
        DWORD code = 1;
        GetExitCodeProcess(process_, &code);
        CloseHandle(process_);
        return code;
    }

  private:
    HANDLE process_;
    HANDLE error_output_;
};

}  // namespace

EditorTrial TryEditor(const std::filesystem::path &program, std::uint16_t handle,
                      std::chrono::milliseconds deadline) {
    const ErrorOutputChild started = StartEditor(program, handle);
    if (started.process == nullptr)
        return {EditorTrial::End::kNotStarted, ErrorText(started.error)};
    StartedEditor editor(started);
    const std::string name = Narrow(program.filename().wstring());
    EditorWatch watch = WatchEditor(editor, name, deadline);
    const DWORD code = editor.End(watch.ended);
    const EditorTrial trial =
        TrialOf(watch, name, code == 0,
                IsErrorStatus(code) ? CrashedWithException(code)
                                    : "ended with exit code " + std::to_string(code));
    if (!watch.said.empty())
        WriteAll(GetStdHandle(STD_ERROR_HANDLE), watch.said.data(), watch.said.size());
    return trial;
}

}  // namespace maphost
