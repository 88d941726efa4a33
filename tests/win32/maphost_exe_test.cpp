// maphost.exe as a Windows user runs it, with the commands and options it has on Linux: pictures
// with the Linux build's pixels (to a file of any name, to a pipe, to NUL), check of the pack and
// of broken plug-ins (one that crashes, one that hangs and is killed at the deadline, one that
// eats memory), list, block, edit without an editor, bare names never taken from the current
// folder, and one line for every error.
// clang-format off
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <dozidadad/mapplugin.h>
#include "maphost_render_digests.h"
#include "png_decode.h"

#include <windows.h>
#include <tlhelp32.h>

#include "win32/text.h"
// clang-format on

namespace fs = std::filesystem;

namespace {

using maphost::Narrow;
using maphost::QuotedArgument;
using maphost::Wide;

std::string Utf8(const fs::path &path) {
    return Narrow(path.wstring());
}

const fs::path kBin = fs::absolute(DZ_BIN_DIR);
const fs::path kMaphost = kBin / "maphost.exe";
const fs::path kTestPlugins = fs::absolute(DZ_TEST_PLUGINS);

struct RunResult {
    DWORD exit_code = 0xFFFFFFFF;
    DWORD pid = 0;
    std::string out, err;  // as written, line ends and all
};

// A file for a child's standard output or error, gone when closed, read back after the child
// has ended: unlike a pipe, it keeps nothing waiting on whatever else holds it.
class CapturedOutput {
  public:
    CapturedOutput() {
        wchar_t folder[MAX_PATH], name[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        GetTempFileNameW(folder, L"dzo", 0, name);
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        handle_ = CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                              nullptr);
    }
    ~CapturedOutput() { CloseHandle(handle_); }
    CapturedOutput(const CapturedOutput &) = delete;
    CapturedOutput &operator=(const CapturedOutput &) = delete;
    HANDLE handle() const { return handle_; }
    std::string Read() const {
        std::string text;
        LARGE_INTEGER start{};
        SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN);
        char buffer[65536];
        DWORD got = 0;
        while (ReadFile(handle_, buffer, sizeof buffer, &got, nullptr) && got > 0)
            text.append(buffer, got);
        return text;
    }

  private:
    HANDLE handle_;
};

// Runs maphost.exe with the arguments (UTF-8), extra environment entries ("NAME=value", replacing
// the inherited ones of that name; "NAME=" removes it) and a current folder, and returns what it
// printed. Killed after two minutes, should it hang.
RunResult RunMaphost(const std::vector<std::string> &args, const std::vector<std::string> &env = {},
                     const fs::path &folder = {}) {
    std::wstring line = QuotedArgument(kMaphost.wstring());
    for (const std::string &a : args) line += L" " + QuotedArgument(Wide(a));
    std::map<std::wstring, std::wstring> variables;
    wchar_t *block = GetEnvironmentStringsW();
    for (const wchar_t *e = block; *e != L'\0'; e += wcslen(e) + 1) {
        const std::wstring entry(e);
        const std::size_t equals = entry.find(L'=', 1);
        if (equals != std::wstring::npos) variables[entry.substr(0, equals)] = entry;
    }
    FreeEnvironmentStringsW(block);
    for (const std::string &e : env) {
        const std::wstring entry = Wide(e);
        const std::wstring name = entry.substr(0, entry.find(L'='));
        if (entry.size() == name.size() + 1)
            variables.erase(name);
        else
            variables[name] = entry;
    }
    std::wstring environment;
    for (const auto &[name, entry] : variables) environment += entry + L'\0';
    environment += L'\0';

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const CapturedOutput out, err;
    HANDLE input =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = input;
    start.hStdOutput = out.handle();
    start.hStdError = err.handle();
    PROCESS_INFORMATION process{};
    const bool started =
        CreateProcessW(kMaphost.c_str(), line.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT, environment.data(),
                       folder.empty() ? nullptr : folder.c_str(), &start, &process) != 0;
    CloseHandle(input);
    RunResult run;
    if (started) {
        if (WaitForSingleObject(process.hProcess, 120'000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "maphost.exe had to be killed";
            TerminateProcess(process.hProcess, 9);
            WaitForSingleObject(process.hProcess, INFINITE);
        }
        GetExitCodeProcess(process.hProcess, &run.exit_code);
        run.pid = process.dwProcessId;
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    } else {
        ADD_FAILURE() << "cannot start maphost.exe: " << GetLastError();
    }
    run.out = out.Read();
    run.err = err.Read();
    return run;
}

// The text without the carriage returns of Windows' line ends.
std::string Lines(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

int LineCount(const std::string &text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

std::string ReadFileBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A fresh folder of the test's own, with a name beyond ASCII, removed at the end of its scope.
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string &name)
        : path_(fs::temp_directory_path() /
                Wide("dz-maphost-" + std::to_string(GetCurrentProcessId()) + "-" + name +
                     "-\xc3\xa9t\xc3\xa9")) {
        std::error_code error;
        fs::remove_all(path_, error);
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    const fs::path &path() const { return path_; }

  private:
    fs::path path_;
};

// The processes running now that `pid` started, and those they started, and so on.
std::vector<DWORD> RunningDescendantsOf(DWORD pid) {
    std::multimap<DWORD, DWORD> children;  // parent to child
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
        children.emplace(entry.th32ParentProcessID, entry.th32ProcessID);
    CloseHandle(snapshot);
    std::vector<DWORD> found;
    for (std::vector<DWORD> parents{pid}; !parents.empty();) {
        const DWORD parent = parents.back();
        parents.pop_back();
        const auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            found.push_back(it->second);
            parents.push_back(it->second);
        }
    }
    return found;
}

std::uint64_t DigestOf(const testing_support::DecodedPng &png) {
    return testing_support::PixelDigest(png.rgba.data(), png.rgba.size());
}

TEST(MaphostExe, RendersTheLinuxBuildsPixels) {
    const ScratchFolder folder("render");
    for (const testing_support::RenderDigest &d : testing_support::kRenderDigests) {
        SCOPED_TRACE(std::string(d.module) + " " + std::to_string(d.size));
        // A name beyond ASCII, in a folder whose name is too. One rendering thread: the
        // pixels are the same for any number, as the Linux tests check.
        const fs::path png = folder.path() / Wide(std::string(d.module) + "-" +
                                                  std::to_string(d.size) + "-\xe6\xb8\xb2.png");
        const RunResult r = RunMaphost(
            {"render", d.module, "-o", Utf8(png), "-s", std::to_string(d.size), "-j", "1"});
        ASSERT_EQ(r.exit_code, 0u) << r.err;
        EXPECT_EQ(r.out, Utf8(png) + "\r\n");
        EXPECT_TRUE(r.err.empty()) << r.err;
        const auto decoded = testing_support::DecodePng(ReadFileBytes(png));
        ASSERT_EQ(decoded.error, "");
        ASSERT_EQ(decoded.width, d.size);
        EXPECT_EQ(DigestOf(decoded), d.pixels) << std::hex << DigestOf(decoded);
    }
    // Nothing but the pictures: no temporary file is left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()),
              std::size(testing_support::kRenderDigests));
    // Standard output carries the picture alone, bit for bit: no line ends put in.
    const RunResult piped = RunMaphost({"render", "SWIRLMAP", "-o", "-", "-s", "97", "-j", "1"});
    ASSERT_EQ(piped.exit_code, 0u) << piped.err;
    const auto decoded = testing_support::DecodePng(piped.out);
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(DigestOf(decoded), testing_support::kRenderDigests[0].pixels);
    // A device is written as it is.
    const RunResult null = RunMaphost({"render", "CHEQUER", "-o", "NUL", "-s", "16", "-j", "1"});
    EXPECT_EQ(null.exit_code, 0u) << null.err;
}

// The desktop a Windows session always has. Under Wine the first window of a desktop starts
// its explorer.exe; started by an editor inside a checking child's job, it would be one of the
// job's processes.
void DesktopIsUp() {
    ASSERT_NE(GetDesktopWindow(), nullptr);
}

TEST(MaphostExe, CheckPassesThePackAndNamesTheFaultsOfBrokenPlugins) {
    DesktopIsUp();
    for (const char *module : {"SWIRLMAP", "CHEQUER", "RIDGEMAP"}) {
        SCOPED_TRACE(module);
        const RunResult r = RunMaphost({"check", module});
        const std::string out = Lines(r.out);
        EXPECT_NE(out.find("ok   loads         LoadLibraryExW resolves every import"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("ok   threads       8 threads at once give one thread's answers"),
                  std::string::npos)
            << out;
        // A second maphost.exe opens a colour map's block and changes the map's colours.
        EXPECT_NE(out.find(std::string(module) == "RIDGEMAP"
                               ? "ok   shared block  no block (a direction map)"
                               : "written by another process, 64 points give its colour"),
                  std::string::npos)
            << out;
#if DZ_HAVE_EDITORS
        EXPECT_EQ(r.exit_code, 0u) << out;
        EXPECT_NE(out.find("all checks passed"), std::string::npos) << out;
        // The colour map's editor was started on its block, showed its window and ended.
        if (std::string(module) != "RIDGEMAP") {
            const std::string editor = std::string(module) == "SWIRLMAP" ? "TRIPICK" : "DUOPICK";
            const std::size_t at = out.find("\nok   editor        " + editor +
                                            ".EXE next to the plug-in, started on block ");
            ASSERT_NE(at, std::string::npos) << out;
            EXPECT_EQ(out.substr(out.find(':', at), out.find('\n', at + 1) - out.find(':', at)),
                      ": its window shown, it ended")
                << out;
        }
#else
        // This build has no editors: the editor check of the colour maps fails, and only it.
        const bool colour = std::string(module) != "RIDGEMAP";
        EXPECT_EQ(r.exit_code, colour ? 1u : 0u) << out;
        EXPECT_NE(out.find(colour ? "1 check failed" : "all checks passed"), std::string::npos)
            << out;
#endif
    }
    struct Case {
        const char *file;
        const char *failed_line;
    };
    const Case cases[] = {
        {"broken_crash.DLL", "FAIL odd points    crashed with exception 0x"},
        {"broken_texts.DLL", "FAIL stable texts  a text moves between calls"},
        {"broken_outs.DLL", "FAIL odd points    (nan, 0, 0) left an out-value unwritten"},
        {"broken_editor.DLL", "FAIL editor        NOSUCH.EXE is not an executable file"},
        {"broken_extra.DLL", "FAIL exports only  exports another function: EXTRA_HELPER"},
        {"private_block_map.DLL",
         "FAIL shared block  its block 19763 cannot be opened by another process: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult r = RunMaphost({"check", Utf8(kTestPlugins / c.file)});
        const std::string out = Lines(r.out);
        EXPECT_EQ(r.exit_code, 1u);
        EXPECT_NE(out.find(c.failed_line), std::string::npos) << out;
        EXPECT_NE(out.find("ok   loads"), std::string::npos) << out;
        EXPECT_NE(out.find("\n1 check failed\n"), std::string::npos) << out;
        EXPECT_TRUE(r.err.empty()) << r.err;  // a crash writes no dump
    }
    // Linked without --kill-at and without a .def: on 32-bit Windows the exports keep their @n
    // and the check names them with the fix; 64-bit Windows decorates nothing.
    {
        const RunResult r = RunMaphost({"check", Utf8(kTestPlugins / "broken_decorated.DLL")});
        const std::string out = Lines(r.out);
#if defined(__i386__)
        EXPECT_EQ(r.exit_code, 1u);
        const std::size_t at = out.find("\nFAIL exports only  decorated ");
        ASSERT_NE(at, std::string::npos) << out;
        const std::string line = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
        EXPECT_NE(line.find("GETMAPCOLOR@28"), std::string::npos) << line;
        EXPECT_NE(line.find(": link with --kill-at or a .def that names "), std::string::npos)
            << line;
        EXPECT_NE(line.find(" GETMAPCOLOR"), std::string::npos) << line;
#else
        EXPECT_EQ(r.exit_code, 0u) << out;
        EXPECT_NE(out.find("\nok   exports only  no function beyond the eight\n"),
                  std::string::npos)
            << out;
#endif
    }
    // A file that does not load: one failure, the rest skipped.
    const ScratchFolder folder("not-a-dll");
    const fs::path text = folder.path() / "TEXT.DLL";
    std::ofstream(text) << "hello\n";
    const RunResult r = RunMaphost({"check", Utf8(text)});
    EXPECT_EQ(r.exit_code, 1u);
    EXPECT_EQ(LineCount(r.out), 4) << r.out;
    EXPECT_NE(Lines(r.out).find("\nskip the other checks (exports, exports only, kind tag, stable "
                                "texts, block size, shared block, odd points, editor, threads): "
                                "the library does not load\n"
                                "1 check failed\n"),
              std::string::npos)
        << r.out;
}

// A plug-in that hangs is killed at the deadline, each time, and one that eats memory is
// stopped; nothing of either is left running.

#if DZ_HAVE_EDITORS
// A map whose block only its own process sees passes while its editor is merely there; started
// on that block, the editor refuses it, and the editor check fails with the editor's own line.
TEST(MaphostExe, CheckFailsTheEditorThatRefusesTheMapsBlock) {
    DesktopIsUp();
    const ScratchFolder folder("refused");
    fs::copy_file(kTestPlugins / "private_block_editor.DLL",
                  folder.path() / "private_block_editor.DLL");
    fs::copy_file(kBin / "DUOPICK.EXE", folder.path() / "DUOPICK.EXE");
    const RunResult r = RunMaphost({"check", Utf8(folder.path() / "private_block_editor.DLL")});
    const std::string out = Lines(r.out);
    EXPECT_EQ(r.exit_code, 1u) << out;
    EXPECT_NE(out.find("\nFAIL editor        DUOPICK.EXE refused the block: there is no parameter "
                       "block 19763 that this user may open"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\nFAIL shared block  its block 19763 cannot be opened by another "
                       "process: "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\n2 checks failed\n"), std::string::npos) << out;
    EXPECT_TRUE(RunningDescendantsOf(r.pid).empty()) << "the editor is still running";
}
#endif
TEST(MaphostExe, CheckEndsRunawayPluginsAndLeavesNoProcess) {
    const RunResult spin =
        RunMaphost({"check", "--timeout", "2", Utf8(kTestPlugins / "process_spin.DLL")});
    const std::string out = Lines(spin.out);
    EXPECT_EQ(spin.exit_code, 1u);
    for (const char *check : {"block size", "odd points", "threads"}) {
        std::string line = std::string("FAIL ") + check;
        line.resize(19, ' ');
        EXPECT_NE(out.find(line + "hung: no answer within 2 s, killed\n"), std::string::npos)
            << check << "\n"
            << out;
    }
    EXPECT_NE(out.find("\n3 checks failed\n"), std::string::npos) << out;
    EXPECT_TRUE(RunningDescendantsOf(spin.pid).empty()) << "a checking child is still running";
    const RunResult hog = RunMaphost({"check", Utf8(kTestPlugins / "process_hog.DLL")});
    EXPECT_EQ(hog.exit_code, 1u);
    EXPECT_NE(Lines(hog.out).find("FAIL block size"), std::string::npos) << hog.out;
    // The shared block check asks GETSIZE too.
    EXPECT_NE(Lines(hog.out).find("FAIL shared block"), std::string::npos) << hog.out;
    EXPECT_NE(Lines(hog.out).find("\n2 checks failed\n"), std::string::npos) << hog.out;
    EXPECT_TRUE(RunningDescendantsOf(hog.pid).empty()) << "a checking child is still running";
}

// A plug-in that opens maphost.exe for PROCESS_TERMINATE as it loads, and terminates it: the
// parent's DACL refuses it, every check and the listing go on, and nothing is left running.
TEST(MaphostExe, APluginCannotTerminateItsParent) {
    const ScratchFolder folder("hostile");
    // The plug-in opens it through the C runtime's narrow calls: a name in ASCII.
    const fs::path attempts_file =
        fs::temp_directory_path() / ("dz-attempts-" + std::to_string(GetCurrentProcessId()));
    fs::remove(attempts_file);
    const std::string attempts = Utf8(attempts_file);
    const RunResult check =
        RunMaphost({"check", "--timeout", "10", Utf8(kTestPlugins / "hostile_kill_parent.DLL")},
                   {"DZ_TEST_ATTEMPT=" + attempts});
    EXPECT_EQ(check.exit_code, 0u) << check.out << check.err;
    EXPECT_NE(Lines(check.out).find("\nall checks passed\n"), std::string::npos) << check.out;
    EXPECT_TRUE(RunningDescendantsOf(check.pid).empty()) << "a checking child is still running";
    std::ifstream in(attempts);
    int refused = 0;
    for (std::string line; std::getline(in, line);) {
        EXPECT_EQ(line, "refused");
        ++refused;
    }
    in.close();
    EXPECT_EQ(refused, 10) << "one attempt per check";
    fs::remove(attempts_file);
    fs::copy_file(kTestPlugins / "hostile_kill_parent.DLL", folder.path() / "KILL.dll");
    const RunResult list = RunMaphost(
        {"list"}, {"DOZIDADAD_MAP_PATH=" + Utf8(folder.path()), "DZ_TEST_ATTEMPT=" + attempts});
    EXPECT_EQ(list.exit_code, 0u) << list.err;
    EXPECT_NE(Lines(list.out).find("KILL       CML1 colour map, block 0 bytes, editor (none)\n"),
              std::string::npos)
        << list.out;
    EXPECT_TRUE(RunningDescendantsOf(list.pid).empty()) << "a listing child is still running";
    std::error_code error;
    fs::remove(attempts_file, error);
}

TEST(MaphostExe, ListsThePackAndThePluginsOnTheMapPath) {
    const ScratchFolder folder("list");
    fs::copy_file(kBin / "CHEQUER.DLL", folder.path() / "MYMAP.DLL");
    fs::copy_file(kTestPlugins / "process_spin.DLL", folder.path() / "SPIN.dll");
    // ';'-separated; empty entries and missing folders are skipped.
    const RunResult r = RunMaphost(
        {"list"}, {"DOZIDADAD_MAP_PATH=;" + Utf8(folder.path()) + ";;C:\\nonexistent-dz-folder;"});
    EXPECT_EQ(r.exit_code, 0u) << r.err;
    const std::string out = Lines(r.out);
    for (const char *line :
         {"MYMAP      CML1 colour map, block 24 bytes, editor DUOPICK.EXE (missing or not "
          "executable)\n",
          "SPIN       CML1 colour map, block 0 bytes, editor (none)\n",
          "RIDGEMAP   BML1 direction map, block 0 bytes, editor (none)\n",
          "SWIRLMAP   CML1 colour map, block 36 bytes, editor TRIPICK.EXE"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("dozidadad-blocks"), std::string::npos) << "not a plug-in: not listed";
    EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST(MaphostExe, BlockPrintsALiveBlockAndWritesValues) {
    HMODULE swirl =
        LoadLibraryExW((kBin / "SWIRLMAP.DLL").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(swirl, nullptr);
    const auto init = reinterpret_cast<INITPARAMETER_fn>(
        reinterpret_cast<void *>(GetProcAddress(swirl, "INITPARAMETER")));
    const auto done = reinterpret_cast<DONELIBRARY_fn>(
        reinterpret_cast<void *>(GetProcAddress(swirl, "DONELIBRARY")));
    const std::uint16_t handle = init();
    ASSERT_NE(handle, 0);
    const std::string number = std::to_string(handle);
    RunResult r = RunMaphost({"block", number});
    EXPECT_EQ(r.exit_code, 0u) << r.err;
    EXPECT_EQ(r.out, "1 0 0 0 1 0 0 0 1\r\n");
    r = RunMaphost({"block", number, "0.3", "-2", "1e-3"});
    EXPECT_EQ(r.exit_code, 0u) << r.err;
    r = RunMaphost({"block", number});
    EXPECT_EQ(r.out, "0.300000012 -2 0.00100000005 0 1 0 0 0 1\r\n");
    r = RunMaphost({"block", number, "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    EXPECT_EQ(r.exit_code, 1u);
    EXPECT_EQ(r.err, "maphost: block " + number + " holds only 9 values\r\n");
    done(handle);
    FreeLibrary(swirl);
    r = RunMaphost({"block", number});
    EXPECT_EQ(r.exit_code, 1u);
    EXPECT_EQ(r.err, "maphost: no block " + number + " that this user can open\r\n");
}

// Bare names come from DOZIDADAD_MAP_PATH and maphost.exe's folder, never the current folder;
// a name with a separator is a path.
TEST(MaphostExe, NeverTakesAPluginFromTheCurrentFolder) {
    const ScratchFolder folder("current");
    fs::copy_file(kBin / "CHEQUER.DLL", folder.path() / "MYMAP.DLL");
    RunResult r = RunMaphost({"info", "MYMAP"}, {"DOZIDADAD_MAP_PATH="}, folder.path());
    EXPECT_EQ(r.exit_code, 1u);
    EXPECT_EQ(r.err,
              "maphost: no plug-in file MYMAP.DLL in DOZIDADAD_MAP_PATH or next to "
              "maphost.exe\r\n");
    r = RunMaphost({"info", ".\\MYMAP.DLL"}, {}, folder.path());
    EXPECT_EQ(r.exit_code, 0u) << r.err;
    EXPECT_NE(r.out.find("module: MYMAP\r\n"), std::string::npos) << r.out;
    r = RunMaphost({"info", "mymap.dll"}, {"DOZIDADAD_MAP_PATH=" + Utf8(folder.path())});
    EXPECT_EQ(r.exit_code, 0u) << r.err;
    EXPECT_NE(r.out.find("kind: CML1 (colour map)\r\n"), std::string::npos) << r.out;
}

// Relative DOZIDADAD_MAP_PATH entries name folders by where the user stands: each of these,
// in a current folder whose own SWIRLMAP.DLL and that of every folder the entries could name is
// CHEQUER's, is skipped with one warning line that names the entries (none for the empty
// ones), and the SWIRLMAP.DLL beside maphost.exe is taken. "C:sub" is drive-relative: the
// folder sub in the drive's current folder, which is the scratch folder's drive's here.
TEST(MaphostExe, RelativeMapPathEntriesAreSkippedWithOneWarningLine) {
    const ScratchFolder folder("relative");
    for (const char *sub : {"", "sub"}) {
        fs::create_directories(folder.path() / sub);
        fs::copy_file(kBin / "CHEQUER.DLL", folder.path() / sub / "SWIRLMAP.DLL");
    }
    const std::string drive_relative = Utf8(folder.path().root_name()) + "sub";
    const std::string warning =
        "maphost: skipping DOZIDADAD_MAP_PATH entries that are not absolute paths: ";
    const struct {
        std::string map_path;
        std::string err;
    } cases[] = {
        {".", warning + "'.'\r\n"},
        {"sub", warning + "'sub'\r\n"},
        {"./", warning + "'./'\r\n"},
        {".\\", warning + "'.\\'\r\n"},
        {drive_relative, warning + "'" + drive_relative + "'\r\n"},
        {"\\sub", warning + "'\\sub'\r\n"},
        {"", ""},
        {";;", ""},
        {";.;;sub;C:\\nonexistent-dz-folder", warning + "'.', 'sub'\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.map_path);
        for (const char *command : {"info", "list"}) {
            std::vector<std::string> args{command};
            if (std::string(command) == "info") args.push_back("SWIRLMAP");
            const RunResult r =
                RunMaphost(args, {"DOZIDADAD_MAP_PATH=" + c.map_path}, folder.path());
            EXPECT_EQ(r.exit_code, 0u) << command << "\n" << r.out << r.err;
            EXPECT_EQ(r.err, c.err) << command;
            const std::string out = Lines(r.out);
            if (std::string(command) == "info") {
                EXPECT_NE(out.find("block size: 36 bytes\n"), std::string::npos) << out;
            } else {
                EXPECT_NE(out.find("SWIRLMAP   CML1 colour map, block 36 bytes"), std::string::npos)
                    << out;
                EXPECT_EQ(out.find("SWIRLMAP   CML1 colour map, block 24 bytes"), std::string::npos)
                    << out;
            }
        }
    }
}

TEST(MaphostExe, EditSaysInOneLineThatTheEditorIsMissing) {
    const ScratchFolder folder("edit");
    fs::copy_file(kBin / "CHEQUER.DLL", folder.path() / "MYMAP.DLL");
    const RunResult r =
        RunMaphost({"edit", "MYMAP"}, {"DOZIDADAD_MAP_PATH=" + Utf8(folder.path())});
    EXPECT_EQ(r.exit_code, 1u);
    EXPECT_EQ(r.err,
              "maphost: MYMAP's editor DUOPICK.EXE is missing: it is not beside the plug-in\r\n");
    EXPECT_TRUE(r.out.empty()) << r.out;
}

TEST(MaphostExe, EveryErrorIsOneLineAndExitsTwoForUsageOneForTheRest) {
    struct Case {
        std::vector<std::string> args;
        DWORD exit_code;
        const char *says;
    };
    const Case cases[] = {
        {{}, 2, "no command given"},
        {{"info", "SWIRLMAP", "--frob"}, 2, "unknown option '--frob'; try 'maphost --help'"},
        {{"check", "CHEQUER", "--t", "3"}, 2, "option '--t' is ambiguous: --threads or --timeout"},
        {{"render", "SWIRLMAP", "-o", "x.txt"}, 2, "must be a .png file"},
        {{"block", "70000"}, 2, "bad handle"},
        {{"info", "NOSUCHMAP"}, 1, "no plug-in file NOSUCHMAP.DLL"},
        {{"render", "SWIRLMAP", "-o", "C:\\nonexistent-dz-folder\\x.png"}, 1, "cannot write"},
        {{"edit", "RIDGEMAP"}, 1, "RIDGEMAP has no editor"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.says);
        const RunResult r = RunMaphost(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.err.rfind("maphost: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(LineCount(r.err), 1) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // Long options by their prefixes, as on Linux.
    const RunResult r = RunMaphost({"--vers"});
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_EQ(Lines(r.out).rfind("maphost (Dozidadad maps) ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Copyright (c) 2026 the Dozidadad maps authors\r\n"), std::string::npos);
}

}  // namespace
