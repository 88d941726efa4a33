// A Windows helper for the editor tests, run beside the editor in the same Wine session:
//   hold V1 .. Vn   allocate a block of the n values, print its handle, then answer each line
//                   on stdin: "read" prints the values (%.9g, one line), end of input frees it
//   window          wait for the editor's window to be shown; print the screen position of its
//                   client area, its size, the editor's process id and the window's outer
//                   rectangle: "X Y WIDTH HEIGHT PID LEFT TOP RIGHT BOTTOM"
//   metrics         the scroll bars' arrow and thumb widths, the frame and the caption
//                   buttons' sizes: "ARROW THUMB FRAME-X FRAME-Y BUTTON-X BUTTON-Y"
//   objects PID     the GDI objects the editor's drawing calls hold (as its window publishes
//                   them) and the process's GDI objects where the system counts them:
//                   "drawing N system M" (M is 0 where the system does not count)
//   sweep           end every process that shows an editor window or a message box
//   box [ok]        wait for a message box to be shown; print its text on one line, then the
//                   screen centre of its button: "X Y"
//   start PROGRAM HEX   start PROGRAM (a path) with the command line whose characters are the
//                   bytes HEX spells, each one character of 0 .. 255, so that blanks, tabs and
//                   control characters reach it exactly; wait for it and exit with its code
//   close           ask the editor's window to close, as the caption's close button does
//   desktop         keep the session's desktop: wait for its window, print "ready", then hold
//                   it until end of input. Wine ends a desktop, and its explorer, a second
//                   after the last program on it ends, and the next program to need one starts
//                   a new explorer, which takes over that program's standard streams; while
//                   this runs, one desktop serves every test.
// Every wait ends after 40 s with exit code 3.
#define DZ_GLOBALMEM_QUALIFIED_NAMES
// clang-format off
#include "globalmem.h"

#include <windows.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace gm = dz::globalmem;

namespace {

constexpr wchar_t kEditorClass[] = L"DozidadadParameterWindow";

template <typename Found>
bool WaitFor(Found found) {
    for (int attempt = 0; attempt < 400; ++attempt) {
        if (found()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

HWND EditorWindow() {
    HWND hwnd = FindWindowW(kEditorClass, nullptr);
    return hwnd != nullptr && IsWindowVisible(hwnd) ? hwnd : nullptr;
}

// Collects the process ids of the windows that are an editor's or a message box.
BOOL CALLBACK NoteEditorOrBox(HWND window, LPARAM found) {
    wchar_t class_name[64];
    GetClassNameW(window, class_name, 64);
    if (lstrcmpW(class_name, kEditorClass) == 0 || lstrcmpW(class_name, L"#32770") == 0) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        reinterpret_cast<std::vector<DWORD> *>(found)->push_back(pid);
    }
    return TRUE;
}

// Ends every process that shows an editor window or a message box: what an earlier run left
// behind in the same Wine session (a killed `wine` launcher leaves its Windows process).
int Sweep() {
    std::vector<DWORD> owners;
    EnumWindows(NoteEditorOrBox, reinterpret_cast<LPARAM>(&owners));
    std::sort(owners.begin(), owners.end());
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    for (const DWORD pid : owners) {
        HANDLE process = OpenProcess(
            PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        if (process == nullptr) continue;
        // Only the editors: the desktop's own windows are left alone.
        wchar_t image[MAX_PATH];
        DWORD length = MAX_PATH;
        std::wstring name;
        if (QueryFullProcessImageNameW(process, 0, image, &length)) name.assign(image, length);
        const auto ends_with = [&](const wchar_t *tail) {
            const std::wstring t = tail;
            return name.size() >= t.size() &&
                   lstrcmpiW(name.c_str() + name.size() - t.size(), t.c_str()) == 0;
        };
        if (ends_with(L"\\TRIPICK.EXE") || ends_with(L"\\DUOPICK.EXE")) {
            TerminateProcess(process, 9);
            WaitForSingleObject(process, 2000);
        }
        CloseHandle(process);
    }
    return 0;
}

int Hold(int argc, char **argv) {
    const int count = argc - 2;
    const gm::HGLOBAL h = gm::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, count * sizeof(float));
    auto *values = static_cast<float *>(h != 0 ? gm::GlobalLock(h) : nullptr);
    if (values == nullptr) return 2;
    for (int i = 0; i < count; ++i) values[i] = std::strtof(argv[i + 2], nullptr);
    gm::GlobalUnlock(h);
    std::printf("%u\n", static_cast<unsigned>(h));
    char line[64];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        std::vector<float> read(static_cast<std::size_t>(count));
        if (!gm::GlobalRead(h, 0, read.data(), static_cast<std::uint32_t>(count * sizeof(float)))) {
            std::printf("gone\n");
            continue;
        }
        std::string out;
        for (const float v : read) {
            char number[32];
            std::snprintf(number, sizeof number, "%s%.9g", out.empty() ? "" : " ",
                          static_cast<double>(v));
            out += number;
        }
        std::printf("%s\n", out.c_str());
    }
    return gm::GlobalFree(h) == 0 ? 0 : 4;
}

int Window() {
    HWND hwnd = nullptr;
    if (!WaitFor([&] { return (hwnd = EditorWindow()) != nullptr; })) return 3;
    RECT client;
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    RECT outer;
    GetWindowRect(hwnd, &outer);
    std::printf("%ld %ld %ld %ld %lu %ld %ld %ld %ld\n", origin.x, origin.y, client.right,
                client.bottom, pid, outer.left, outer.top, outer.right, outer.bottom);
    return 0;
}

int Objects(DWORD pid) {
    HWND hwnd = EditorWindow();
    if (hwnd == nullptr) return 3;
    const auto drawing = reinterpret_cast<INT_PTR>(GetPropW(hwnd, L"Dozidadad.DrawingObjects"));
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
    const DWORD system = process != nullptr ? GetGuiResources(process, GR_GDIOBJECTS) : 0;
    if (process != nullptr) CloseHandle(process);
    // The window publishes the count plus one, so that 0 means "not published yet".
    std::printf("drawing %ld system %lu\n", static_cast<long>(drawing) - 1, system);
    return 0;
}

// Notes the first shown top-level dialog (a message box's class). FindWindowW would give the
// first of the class in z-order, shown or not, and so could keep missing a shown one.
BOOL CALLBACK NoteShownBox(HWND window, LPARAM found) {
    wchar_t class_name[64];
    GetClassNameW(window, class_name, 64);
    if (lstrcmpW(class_name, L"#32770") != 0 || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND *>(found) = window;
    return FALSE;
}

int Box(bool press_ok) {
    HWND box = nullptr;
    const auto shown_box = [&] {
        EnumWindows(NoteShownBox, reinterpret_cast<LPARAM>(&box));
        return box != nullptr;
    };
    if (!WaitFor(shown_box)) return 3;
    std::string text;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t class_name[32], caption[512];
        GetClassNameW(child, class_name, 32);
        if (lstrcmpiW(class_name, L"Static") != 0) continue;
        const int length = GetWindowTextW(child, caption, 512);
        for (int i = 0; i < length; ++i)
            text += caption[i] < 128 ? static_cast<char>(caption[i]) : '?';
    }
    HWND button = GetDlgItem(box, IDOK);
    if (button == nullptr) return 3;
    RECT r;
    GetWindowRect(button, &r);
    std::printf("%s\n%ld %ld\n", text.c_str(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // A click on Ok as the button takes one, whether or not the box is in front yet.
    if (press_ok)
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
    return 0;
}

int Start(const char *program, const char *hex) {
    std::wstring command_line;
    for (const char *p = hex; p[0] != '\0' && p[1] != '\0'; p += 2) {
        const char byte[3] = {p[0], p[1], '\0'};
        command_line += static_cast<wchar_t>(std::strtoul(byte, nullptr, 16));
    }
    std::wstring path;
    for (const char *p = program; *p != '\0'; ++p) path += static_cast<wchar_t>(*p);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;  // the editor's one line goes where the probe's would
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process)) {
        std::fprintf(stderr, "cannot start %s: error %lu\n", program, GetLastError());
        return 3;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 3;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

int KeepDesktop() {
    // GetDesktopWindow starts the desktop's explorer if there is none and waits for it.
    if (!WaitFor([] { return IsWindowVisible(GetDesktopWindow()) != FALSE; })) return 3;
    std::printf("ready\n");
    while (std::fgetc(stdin) != EOF) {
    }
    return 0;
}

int Close() {
    HWND hwnd = nullptr;
    if (!WaitFor([&] { return (hwnd = EditorWindow()) != nullptr; })) return 3;
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const std::string command = argc >= 2 ? argv[1] : "";
    if (command == "hold" && argc >= 3) return Hold(argc, argv);
    if (command == "window" && argc == 2) return Window();
    if (command == "sweep" && argc == 2) return Sweep();
    if (command == "metrics" && argc == 2) {
        std::printf("%d %d %d %d %d %d\n", GetSystemMetrics(SM_CXHSCROLL),
                    GetSystemMetrics(SM_CXHTHUMB), GetSystemMetrics(SM_CXSIZEFRAME),
                    GetSystemMetrics(SM_CYSIZEFRAME), GetSystemMetrics(SM_CXSIZE),
                    GetSystemMetrics(SM_CYSIZE));
        return 0;
    }
    if (command == "objects" && argc == 3)
        return Objects(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
    if (command == "box" && argc == 2) return Box(false);
    if (command == "box" && argc == 3 && std::strcmp(argv[2], "ok") == 0) return Box(true);
    if (command == "start" && argc == 4) return Start(argv[2], argv[3]);
    if (command == "close" && argc == 2) return Close();
    if (command == "desktop" && argc == 2) return KeepDesktop();
    std::fprintf(stderr,
                 "usage: editor_probe hold V.. | window | metrics | objects PID | sweep | box [ok]"
                 " | start PROGRAM HEX | close | desktop\n");
    return 2;
}
