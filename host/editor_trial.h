// A map's editor started on a block for check's editor check, as a host starts it (the handle
// as its one argument), with DZ_EXIT_AFTER_FIRST_PAINT=1 in its environment: an editor that
// takes the block then ends by itself, exit code 0, once its window's first paint is done,
// writing nothing to the block; one that refuses the block says "PROGRAM: message" on its
// standard error before it shows its message box and waits. Started and ended on each system
// in posix/editor_trial.cpp and win32/editor_trial.cpp, watched the same way on both
// (editor_trial.cpp).
#ifndef DOZIDADAD_HOST_EDITOR_TRIAL_H
#define DOZIDADAD_HOST_EDITOR_TRIAL_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace maphost {

struct EditorTrial {
    enum class End {
        kShown,       // it ended with exit code 0: its window was shown, the block taken
        kRefused,     // it said "PROGRAM: message" on its standard error: ended
        kFailed,      // it ended otherwise, saying nothing of the kind
        kHung,        // it neither ended nor refused by the deadline: ended
        kNotStarted,  // it could not be started
    };
    End end = End::kNotStarted;
    // kRefused: the message; kFailed: how it ended ("ended with exit code 1", "was killed by
    // signal 11"); kNotStarted: why.
    std::string text;
};

// Starts `program` with `handle` as its argument and watches it for at most `deadline`; ends
// it unless it ended by itself. What it wrote on its standard error besides a refusal goes to
// this process's standard error.
EditorTrial TryEditor(const std::filesystem::path &program, std::uint16_t handle,
                      std::chrono::milliseconds deadline);

// Why no editor window can be shown from here ("no display: DISPLAY and WAYLAND_DISPLAY are
// not set"), or "" when one can. Windows always has a desktop.
std::string NoDisplayHere();

// The message of the first whole line of `said` that begins "PROGRAM: ", `program` being the
// editor's file name, as the editors' failure lines begin; "" when there is none.
std::string RefusalIn(const std::string &said, const std::string &program);

// What watching an editor saw: what it wrote on its standard error, the refusal among it (""
// for none), and whether it ended by itself before it refused or ran out of time.
struct EditorWatch {
    std::string said, refusal;
    bool ended = false;
};

// The most of an editor's standard error that a watch keeps, and reads in one go.
inline constexpr std::size_t kEditorSaidBound = std::size_t{1} << 16;

// A started editor, as its system sees it (posix/editor_trial.cpp, win32/editor_trial.cpp).
class RunningEditor {
  public:
    virtual ~RunningEditor() = default;
    // Reads what the pipe of its standard error holds now into `said` (kEditorSaidBound at
    // most); false once the pipe is closed.
    virtual bool Read(std::string &said) = 0;
    // True once it has ended by itself; asked until it says so, never after.
    virtual bool HasEnded() = 0;
    // Waits at most `most` for it to end or (`pipe_open`) to write.
    virtual void Wait(std::chrono::milliseconds most, bool pipe_open) = 0;
};

// Reads what `editor` writes on its standard error tick by tick until it ends, refuses or
// `deadline` passes. Ending an editor that has not ended is the caller's.
EditorWatch WatchEditor(RunningEditor &editor, const std::string &program,
                        std::chrono::milliseconds deadline);

// The trial's end from the watch and, where the editor ended by itself, from how: exit code 0,
// or `how` ("ended with exit code 1", "was killed by signal 11 ..."). The refusal line is taken
// out of `watch.said`, which the caller passes on as the rest of what the editor said.
EditorTrial TrialOf(EditorWatch &watch, const std::string &program, bool exited_zero,
                    const std::string &how);

// The most an editor may take to show its window within a check of `deadline`: a few seconds,
// well inside the check's own deadline.
std::chrono::milliseconds EditorDeadline(std::chrono::seconds deadline);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_EDITOR_TRIAL_H
