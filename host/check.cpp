// maphost check: a validator for plug-ins written against the header by others. Each check
// runs the plug-in in a child process of its own (sandbox.h), so that a crash, a hang or a
// process left behind is a failed check.
#include <dozidadad/blocks.h>
#include <dozidadad/host.h>
#include <dozidadad/mapplugin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "block_elsewhere.h"
#include "commands.h"
#include "editor_trial.h"
#include "exported_functions.h"
#include "plugin.h"
#include "sandbox.h"
#include "standard_output.h"
#include "system.h"

namespace maphost {
namespace {

// The verdict of one check. The detail is printed for a pass as well as for a failure. CheckTask
// flattens the pair to one string and InChild takes it apart again on the parent's side.
struct Outcome {
    bool passed;
    std::string detail;
};

// The plug-in's exports as a child process sees them; each pointer null when missing.
struct Loaded : PluginExports {
    void *library = nullptr;

    std::string why;  // when the library does not load

    explicit Loaded(const std::string &path) {
        library = library::Open(PathFromUtf8(path), why);
        // The cast assigns the PluginExports part alone, so library and why keep what Open gave
        // them. After a failed load this line is skipped, and checks that need an export find its
        // pointer null.
        if (library != nullptr) static_cast<PluginExports &>(*this) = FindExports(library);
    }
    bool colour() const { return libversion && std::strcmp(libversion(), "CML1") == 0; }
    // Everything the later checks call is there and the kind tag is known.
    bool usable() const {
        // The order of the tests matters: each pointer is tested before it is called, and the text
        // LIBVERSION returns is tested before strcmp reads it. Checks that evaluate the map return
        // early unless this holds, since Evaluate tests no pointer itself.
        return library && libversion && initparameter && getsize && donelibrary && getdialogname &&
               libversion() &&
               (colour() ? getmapcolor != nullptr
                         : std::strcmp(libversion(), "BML1") == 0 && getmapdirection);
    }
    // The three out-values, each `fill` unless the map writes it.
    std::array<float, 3> Evaluate(std::uint16_t handle, float x, float y, float z,
                                  float fill = std::numeric_limits<float>::quiet_NaN()) const {
        std::array<float, 3> out;
        // An out-value the map leaves alone keeps the fill, so the caller picks one that suits its
        // test: zeros in SharedBlock, a marked NaN in OddPoints, the default NaN in Threads.
        out.fill(fill);
        // A direction map is called without the handle, because its function takes only the point
        // and the three out-values.
        if (colour())
            getmapcolor(handle, x, y, z, &out[0], &out[1], &out[2]);
        else
            getmapdirection(x, y, z, &out[0], &out[1], &out[2]);
        return out;
    }
};

Outcome Loads(const std::string &path) {
    const Loaded p(path);
    if (p.library == nullptr) return {false, Shown(p.why)};
    return {true, library::kLoadedDetail};
}

Outcome Exports(const std::string &path) {
    const Loaded p(path);
    if (p.library == nullptr) return {false, "the library does not load"};
    std::string missing;
    std::vector<std::string> names = MissingCommonExports(p);
    // The evaluating function is asked for apart from the common exports because one of the two is
    // enough here. Whether it is the one that suits the kind tag is judged by KindTag.
    if (!p.getmapcolor && !p.getmapdirection) names.emplace_back("GETMAPCOLOR or GETMAPDIRECTION");
    for (const std::string &name : names) missing += (missing.empty() ? "" : ", ") + name;
    if (!missing.empty()) return {false, "missing " + missing};
    return {true, "all eight"};
}

// The design's names as a decorated export spells them: "GETMAPCOLOR" for "_GETMAPCOLOR@28"
// (a 32-bit __stdcall name left as the compiler writes it), "" for any other name.
std::string Undecorated(const std::string &name) {
    // For "_GETMAPCOLOR@28" the last '@' is at 12 and only digits follow it, so the name is the 11
    // characters from 1. "GETSIZE@0" has no underscore and gives "GETSIZE"; "WEP@" has no digits
    // after the '@' and gives "".
    const std::size_t at = name.rfind('@');
    if (at == std::string::npos || at + 1 == name.size() ||
        name.find_first_not_of("0123456789", at + 1) != std::string::npos)
        return "";
    return name.substr(name[0] == '_' ? 1 : 0, at - (name[0] == '_' ? 1 : 0));
}

Outcome OnlyExports(const std::string &path) {
    const Loaded p(path);
    if (p.library == nullptr) return {false, "the library does not load"};
    const ExportedFunctions exported = ReadExportedFunctions(p.library, PathFromUtf8(path));
    if (!exported.why.empty()) return {false, "its exports cannot be listed: " + exported.why};
    std::vector<std::string> allowed = {"LIBVERSION",  "INITPARAMETER", "GETSIZE", "SETSIZE",
                                        "DONELIBRARY", "GETDIALOGNAME", "WEP"};
    // A map exports the one evaluating function of its kind; of an unknown kind, either.
    const char *tag = p.libversion ? p.libversion() : nullptr;
    const bool direction = tag && std::strcmp(tag, "BML1") == 0;
    // With the tag "BML1" only GETMAPDIRECTION is added, with "CML1" only GETMAPCOLOR, so a map
    // that exports the function of the other kind fails. A tag of neither kind lets both through.
    if (!direction) allowed.emplace_back("GETMAPCOLOR");
    if (direction || !p.colour()) allowed.emplace_back("GETMAPDIRECTION");
    std::string extra, decorated, fix;
    for (const std::string &name : exported.names) {
        if (std::find(allowed.begin(), allowed.end(), name) != allowed.end()) continue;
        const std::string plain = Undecorated(name);
        // A name that would be allowed once undecorated goes to its own list, because its cure is
        // a link option and not the removal of a function. An undecorated name gives "" here,
        // which is not in allowed, and so lands in extra.
        std::string &list =
            std::find(allowed.begin(), allowed.end(), plain) != allowed.end() ? decorated : extra;
        list += (list.empty() ? "" : ", ") + Shown(name);
        // The address tells which list was chosen. The plain names gather in the same order as the
        // decorated ones, so that the message can say what the .def has to name.
        if (&list == &decorated) fix += (fix.empty() ? "" : ", ") + plain;
    }
    if (!decorated.empty())
        return {false, "decorated " + decorated + ": link with --kill-at or a .def that names " +
                           fix + (extra.empty() ? "" : "; exports another function: " + extra)};
    if (!extra.empty()) return {false, "exports another function: " + extra};
    return {true, "no function beyond the eight"};
}

// Unlike usable(), this tells the ways a tag can fail apart: LIBVERSION missing, a null text, an
// unknown tag, or a known tag without the evaluating function of its kind.
Outcome KindTag(const std::string &path) {
    const Loaded p(path);
    if (!p.libversion) return {false, "no LIBVERSION"};
    const char *tag = p.libversion();
    if (tag == nullptr) return {false, "LIBVERSION returns NULL"};
    if (std::strcmp(tag, "CML1") == 0)
        return p.getmapcolor ? Outcome{true, "CML1, a colour map"}
                             : Outcome{false, "CML1 without GETMAPCOLOR"};
    if (std::strcmp(tag, "BML1") == 0)
        return p.getmapdirection ? Outcome{true, "BML1, a direction map"}
                                 : Outcome{false, "BML1 without GETMAPDIRECTION"};
    // The text comes from the plug-in and may be of any length, so at most 16 characters of it are
    // quoted.
    return {false, "unknown kind tag " + dz::Quoted(std::string(tag).substr(0, 16))};
}

Outcome StableTexts(const std::string &path) {
    const Loaded p(path);
    if (!p.libversion || !p.getdialogname) return {false, "LIBVERSION or GETDIALOGNAME missing"};
    const char *tag = p.libversion(), *editor = p.getdialogname();
    if (tag == nullptr || editor == nullptr) return {false, "a text is NULL"};
    // The pointers are compared, not the characters: a plug-in that returns a new copy of the same
    // text at some call fails. The first addresses are the reference for all 100 rounds.
    for (int i = 0; i < 100; ++i)
        if (p.libversion() != tag || p.getdialogname() != editor)
            return {false, "a text moves between calls"};
    return {true, "LIBVERSION and GETDIALOGNAME keep their addresses"};
}

Outcome BlockSize(const std::string &path) {
    const Loaded p(path);
    if (!p.usable()) return {false, "the exports or the kind tag fail"};
    const std::uint16_t size = p.getsize();
    const std::uint16_t handle = p.initparameter();
    if (size == 0) {
        // A size of 0 passes whatever INITPARAMETER returned, but a handle that was given is still
        // handed back.
        if (handle != 0) p.donelibrary(handle);
        return {true, "no block (GETSIZE 0)"};
    }
    if (handle == 0)
        return {false, "INITPARAMETER gave no block though GETSIZE is " + std::to_string(size)};
    std::uint32_t real = 0;
    std::string detail = "GETSIZE " + std::to_string(size);
    bool passed = true;
    // When the block library does not know the handle, the check still passes: the real size
    // cannot be compared then, and the detail says that only the handle was looked at.
    if (dz_block_size(handle, &real, nullptr) == DZ_BLOCK_OK) {
        std::vector<float> values(size / 4);
        if (real != size) {
            passed = false;
            detail += ", but the block holds " + std::to_string(real) + " bytes";
        } else if (dz_block_read(handle, values.data(), size, nullptr) != DZ_BLOCK_OK) {
            passed = false;
            detail += ", but the block cannot be read";
        } else {
            detail += ", the block's " + std::to_string(values.size()) + " values read back";
        }
    } else {
        detail += " (the block is not one of this pack's layer: only its handle is checked)";
    }
    // From the size comparison on, the branches only set passed and detail and do not return, so
    // this one call releases the block for all of them.
    p.donelibrary(handle);
    return {passed, detail};
}

// Another process (an editor) opens the block by its number and fills every colour slot with
// one colour no map gives on its own; the map must then answer with it at every point that is
// not grey, as it would with the colours an editor saved.
Outcome SharedBlock(const std::string &path) {
    const Loaded p(path);
    if (!p.usable()) return {false, "the exports or the kind tag fail"};
    if (!p.colour()) return {true, "no block (a direction map)"};
    const std::uint16_t size = p.getsize();
    if (size == 0) return {true, "no block (GETSIZE 0)"};
    const std::uint16_t handle = p.initparameter();
    if (handle == 0) return {false, "INITPARAMETER gave no block"};
    // The three components differ, so the colour cannot be taken for grey below, and each is a sum
    // of powers of two (1/8, 5/8, 7/8), so a float holds it exactly and it can be compared without
    // a tolerance.
    constexpr std::array<float, 3> kColour = {0.125f, 0.625f, 0.875f};
    std::vector<unsigned char> bytes(size, 0);
    // Bytes 0 to 3 get 0.125, 4 to 7 get 0.625, 8 to 11 get 0.875, and byte 12 starts the next
    // colour. A tail shorter than 4 bytes stays zero, as the bound keeps memcpy inside the vector.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
        std::memcpy(&bytes[i], &kColour[(i / 4) % 3], 4);
    // The handle has to be held across this call, since the other side finds the block by its
    // number. It is released only after the map has been evaluated on what was written.
    const BlockWrite write = WriteBlockElsewhere(handle, bytes);
    if (!write.why.empty()) {
        p.donelibrary(handle);
        return {false, "its block " + std::to_string(handle) +
                           " cannot be opened by another process: " + write.why};
    }
    int coloured = 0;
    std::string wrong;
    // The points spread over x within 2 of zero, y from -4 to 4 and z within 3 of zero. The loop
    // stops at the first wrong answer, which is the one the message shows.
    for (int i = 0; i < 64 && wrong.empty(); ++i) {
        const double t = i * 0.39269908;
        const float x = static_cast<float>(std::cos(t) * 2), y = static_cast<float>(i % 9 - 4),
                    z = static_cast<float>(std::sin(t * 1.7) * 3);
        // Filled with zeros, a call that writes none of its out-values looks grey and is passed
        // over. Unwritten values are the business of OddPoints.
        const std::array<float, 3> got = p.Evaluate(handle, x, y, z, 0.0f);
        if (got[0] == got[1] && got[1] == got[2]) continue;  // grey: no colour slot used
        if (got == kColour) {
            ++coloured;
            continue;
        }
        char text[160];
        std::snprintf(text, sizeof text, "(%g, %g, %g) gives (%g, %g, %g)", static_cast<double>(x),
                      static_cast<double>(y), static_cast<double>(z), static_cast<double>(got[0]),
                      static_cast<double>(got[1]), static_cast<double>(got[2]));
        wrong = text;
    }
    p.donelibrary(handle);
    const std::string colour = "(0.125, 0.625, 0.875)";
    // Where no second process could be started, the write can still have succeeded. The map is
    // judged the same way then, and the detail says which process wrote.
    const std::string by = write.other_process ? "another process" : "this process";
    if (!wrong.empty())
        return {false, "block " + std::to_string(handle) + " holds " + colour + " from " + by +
                           ", but " + wrong};
    // Grey answers say nothing about the block, so a map that gives only grey at these points
    // fails: nothing has shown that it reads the colours.
    if (coloured == 0) return {false, "no point of 64 gives a colour other than grey"};
    return {true, "block " + std::to_string(handle) + " written by " + by + ", " +
                      std::to_string(coloured) + " points give its colour"};
}

Outcome OddPoints(const std::string &path) {
    const Loaded p(path);
    if (!p.usable()) return {false, "the exports or the kind tag fail"};
    const std::uint16_t handle = p.initparameter();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float huge = std::numeric_limits<float>::max();
    // The last but one point uses the smallest floats above and below zero. The origin stands last
    // as an ordinary value among the odd ones.
    const std::array<float, 3> points[] = {
        {nan, 0, 0},    {0, nan, 0},        {0, 0, nan},      {inf, 1, 1},          {-inf, 1, 1},
        {1, inf, -inf}, {huge, huge, huge}, {-huge, 1, huge}, {1e-45f, 0, -1e-45f}, {0, 0, 0},
    };
    for (const auto &q : points) {
        // Out-values start as a NaN of an odd payload, which no map writes.
        constexpr std::uint32_t kMarker = 0x7fc0dead;
        // The bits are compared because a NaN never equals itself with ==. Each of the three
        // values is tested on its own, so a map that writes only two of them fails. What was
        // written is not judged: an ordinary NaN as an answer passes.
        for (const float v : p.Evaluate(handle, q[0], q[1], q[2], std::bit_cast<float>(kMarker))) {
            if (std::bit_cast<std::uint32_t>(v) == kMarker) {
                // This return leaves both loops, so the block has to be released here as well as
                // after them.
                if (handle != 0) p.donelibrary(handle);
                char text[96];
                std::snprintf(text, sizeof text, "(%g, %g, %g) left an out-value unwritten",
                              static_cast<double>(q[0]), static_cast<double>(q[1]),
                              static_cast<double>(q[2]));
                return {false, text};
            }
        }
    }
    if (handle != 0) p.donelibrary(handle);
    return {true, "NaN, infinite and huge coordinates answered, all three values written"};
}

// The editor beside the plug-in, then, where a window can be shown, the editor started on the
// map's block as a host starts it: it must take the block, show its window and end by itself
// (editor_trial.h), as the pack's editors do when DZ_EXIT_AFTER_FIRST_PAINT is set.
Outcome Editor(const std::string &path) {
    const Loaded p(path);
    if (!p.getdialogname || !p.getdialogname()) return {false, "no GETDIALOGNAME text"};
    const std::string editor = p.getdialogname();
    // An empty name, unlike a null one, is a valid answer: the map has no editor, and the check
    // passes without looking for a file.
    if (editor.empty()) return {true, "none"};
    // The name is joined to a folder below, so it must be a bare file name. The two dot names are
    // tested apart because they name folders without containing a separator.
    if (IsPathName(editor) || editor == "." || editor == "..")
        return {false, dz::Quoted(editor) + " is not a file name"};
    // The folder is asked of the loaded library, with the given path passed along, and not taken
    // from the current directory.
    const std::filesystem::path program =
        library::FolderOf(p.library, PathFromUtf8(path)) / PathFromUtf8(editor);
    if (!IsExecutableFile(program))
        return {false, Shown(editor) + " is not an executable file next to the plug-in"};
    const std::string beside = Shown(editor) + " next to the plug-in";
    // This comes before the plug-in is asked for a block: without a display the file beside the
    // plug-in is all that can be checked, and that is enough to pass.
    if (const std::string none = NoDisplayHere(); !none.empty())
        return {true, beside + "; not started: " + none};
    if (!p.usable()) return {false, beside + ", but the exports or the kind tag fail"};
    const std::uint16_t handle = p.initparameter();
    const std::chrono::milliseconds deadline = EditorDeadline(ChildDeadline());
    const EditorTrial trial = TryEditor(program, handle, deadline);
    // The block is released only once the trial is over, because the editor is started on its
    // number and has to find it there.
    if (handle != 0) p.donelibrary(handle);
    const std::string block = "block " + std::to_string(handle);
    switch (trial.end) {
        case EditorTrial::End::kShown:
            return {true, beside + ", started on " + block + ": its window shown, it ended"};
        case EditorTrial::End::kRefused:
            return {false, Shown(editor) + " refused the block: " + Shown(trial.text)};
        case EditorTrial::End::kFailed:
            return {false, Shown(editor) + " " + trial.text + " on " + block};
        case EditorTrial::End::kHung: {
            char seconds[32];
            // The deadline is in milliseconds and the message in seconds: 2500 is shown as "2.5
            // s".
            std::snprintf(seconds, sizeof seconds, "%g s",
                          static_cast<double>(deadline.count()) / 1000);
            return {false, Shown(editor) + " on " + block +
                               " neither ended once its window was shown nor refused within " +
                               seconds + ", killed"};
        }
        // The only end that leaves the switch; the return below it reports why the start failed.
        case EditorTrial::End::kNotStarted:
            break;
    }
    return {false, "cannot start " + Shown(editor) + ": " + trial.text};
}

Outcome Threads(const std::string &path) {
    const Loaded p(path);
    if (!p.usable()) return {false, "the exports or the kind tag fail"};
    const std::uint16_t handle = p.initparameter();
    constexpr int kPoints = 4000;
    // The point depends on i alone, so the first pass and all the threads work out the same points
    // without sharing anything that is written.
    const auto point = [](int i) {
        const double t = i * 0.7853981;
        return std::array<float, 3>{static_cast<float>(std::cos(t) * (1 + i % 7)),
                                    static_cast<float>(std::sin(t * 0.37) * 3),
                                    static_cast<float>(std::sin(t) * (1 + i % 5))};
    };
    // The reference answers are complete before the first thread starts. After that they are only
    // read.
    std::vector<std::array<float, 3>> alone(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        const auto q = point(i);
        alone[i] = p.Evaluate(handle, q[0], q[1], q[2]);
    }
    constexpr int kThreads = 8;
    // Each thread counts in its own element, so no lock or atomic is needed. The sum is taken
    // after the joins.
    std::vector<int> differing(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and outlives the threads, as they are joined below.
        threads.emplace_back([&, t] {
            // All threads walk the points in the same order from 0, which makes calls for the same
            // or nearby points likely to overlap. With 5 rounds of 4000 points in 8 threads,
            // 160000 answers are compared.
            for (int round = 0; round < 5; ++round)
                for (int i = 0; i < kPoints; ++i) {
                    const auto q = point(i);
                    // Compared as bytes, a NaN with the same bits counts as the same answer, and
                    // the default fill matches itself where a value is left unwritten. In turn 0
                    // and -0 count as different.
                    if (std::memcmp(p.Evaluate(handle, q[0], q[1], q[2]).data(), alone[i].data(),
                                    sizeof alone[i]) != 0)
                        ++differing[t];
                }
        });
    }
    // The joins must come before the release: a thread still evaluating would use a block that has
    // been given back.
    for (std::thread &t : threads) t.join();
    if (handle != 0) p.donelibrary(handle);
    int total = 0;
    for (const int d : differing) total += d;
    if (total != 0)
        return {false, std::to_string(total) + " answers from 8 threads differ from one thread's"};
    return {true, "8 threads at once give one thread's answers"};
}

// Keeps two verdicts apart. passed decides the printed line and the count of failures; own_verdict
// decides in Check whether the later checks are worth running.
struct CheckResult : Outcome {
    bool own_verdict = false;  // the check itself passed, whatever the child left running
};

// One row serves both sides: the parent prints name and hands task to the child, where CheckTask
// finds the same row by task and calls run.
struct CheckSpec {
    const char *name;
    const char *task;  // the child's task
    Outcome (*run)(const std::string &);
};

// The order is the order of running and printing. Loads must stay first, because Check treats row
// 0 as the one that decides whether the rest are run.
constexpr CheckSpec kChecks[] = {
    {"loads", "loads", Loads},
    {"exports", "exports", Exports},
    {"exports only", "exports-only", OnlyExports},
    {"kind tag", "kind-tag", KindTag},
    {"stable texts", "stable-texts", StableTexts},
    {"block size", "block-size", BlockSize},
    {"shared block", "shared-block", SharedBlock},
    {"odd points", "odd-points", OddPoints},
    {"editor", kEditorTask, Editor},
    {"threads", "threads", Threads},
};

// Runs one check in a child of its own (see sandbox.h); a crash, a hang, no answer or a process
// left running fails it.
CheckResult InChild(const CheckSpec &check, const std::string &path,
                    std::chrono::seconds deadline) {
    const ChildRun run = RunInChild(check.task, path, deadline);
    // Starts as a failure with the run's own reason, which stands unless the child answered.
    CheckResult outcome{{false, run.Failure()}};
    if (run.answered()) {
        if (run.answer.empty()) return {{false, "the check gave no answer"}};
        // The first character is the verdict and the rest the detail: "1all eight" becomes a pass
        // with "all eight". This is the form CheckTask writes.
        outcome = {{run.answer[0] == '1', run.answer.substr(1)}, run.answer[0] == '1'};
    }
    if (const std::string left = run.Leftovers(); !left.empty()) {
        // Only passed is cleared. After a load that worked but left a process behind, own_verdict
        // stays true and the other checks still run.
        outcome.passed = false;
        outcome.detail += "; " + left;
    }
    return outcome;
}

}  // namespace

// The child's side of InChild. found is set apart from the result so that the caller can tell an
// unknown task from a check that answered.
std::string CheckTask(const std::string &task, const std::string &path, bool &found) {
    for (const CheckSpec &check : kChecks) {
        if (task != check.task) continue;
        found = true;
        const Outcome outcome = check.run(path);
        return (outcome.passed ? '1' : '0') + outcome.detail;
    }
    found = false;
    return "";
}

int Check(const std::string &name_or_path, std::chrono::seconds deadline) {
    const char *located = nullptr;
    if (dz_host_locate(name_or_path.c_str(), &located) != DZ_HOST_OK)
        throw HostError(dz_host_error());
    const std::string path = located;
    Print("checking %s\n", Shown(path).c_str());
    int failed = 0;
    for (std::size_t k = 0; k < std::size(kChecks); ++k) {
        const CheckResult outcome = InChild(kChecks[k], path, deadline);
        // Adds 1 for a failed check and 0 for a passed one.
        failed += !outcome.passed;
        Print("%s %-13s %s\n", outcome.passed ? "ok  " : "FAIL", kChecks[k].name,
              outcome.detail.c_str());
        // Written out after each check, since the next child may take up to its whole deadline
        // before there is another line.
        FlushStandardOutput();
        // Every later check loads the library again: where it does not load (or its loading
        // crashes or hangs), they would all fail for that one reason.
        if (k == 0 && !outcome.own_verdict) {
            std::string rest;
            // The skipped checks are named but not counted, so a library that does not load ends
            // with "1 check failed".
            for (std::size_t j = 1; j < std::size(kChecks); ++j)
                rest += std::string(j == 1 ? "" : ", ") + kChecks[j].name;
            Print("skip the other checks (%s): the library does not load\n", rest.c_str());
            break;
        }
    }
    if (failed == 0)
        Print("all checks passed\n");
    else
        Print("%d %s failed\n", failed, failed == 1 ? "check" : "checks");
    return failed == 0 ? 0 : 1;
}

}  // namespace maphost
