// What the editor check reads of an editor's end, on every system.
#include "editor_trial.h"

#include <algorithm>

#include "sandbox.h"

namespace maphost {

std::string RefusalIn(const std::string &said, const std::string &program) {
    const std::string start = program + ": ";
    for (std::size_t line = 0; line < said.size();) {
        const std::size_t end = said.find('\n', line);
        if (end == std::string::npos) break;  // not a whole line yet
        if (said.compare(line, start.size(), start) == 0) {
            std::string message = said.substr(line + start.size(), end - line - start.size());
            if (!message.empty() && message.back() == '\r') message.pop_back();
            return message;
        }
        line = end + 1;
    }
    return "";
}

EditorWatch WatchEditor(RunningEditor &editor, const std::string &program,
                        std::chrono::milliseconds deadline) {
    using Clock = std::chrono::steady_clock;
    EditorWatch watch;
    bool open = true;
    const auto give_up = Clock::now() + deadline;
    for (;;) {
        if (open) open = editor.Read(watch.said);
        watch.ended = editor.HasEnded();
        // What it wrote before it ended is all in the pipe by now.
        if (watch.ended && open) open = editor.Read(watch.said);
        watch.refusal = RefusalIn(watch.said, program);
        if (watch.ended || !watch.refusal.empty() || Clock::now() >= give_up) break;
        editor.Wait(child_protocol::kTick, open);
    }
    return watch;
}

EditorTrial TrialOf(EditorWatch &watch, const std::string &program, bool exited_zero,
                    const std::string &how) {
    if (!watch.refusal.empty()) {
        const std::size_t at = watch.said.find(program + ": " + watch.refusal);
        watch.said.erase(at, watch.said.find('\n', at) + 1 - at);
        return {EditorTrial::End::kRefused, watch.refusal};
    }
    if (!watch.ended) return {EditorTrial::End::kHung, ""};
    if (exited_zero) return {EditorTrial::End::kShown, ""};
    return {EditorTrial::End::kFailed, how};
}

std::chrono::milliseconds EditorDeadline(std::chrono::seconds deadline) {
    // Fifteen seconds (three quarters of the default deadline) leave room for a cold start under
    // Wine on a loaded machine; three quarters of a short check's deadline leave the check time
    // to end the editor and answer.
    return std::min<std::chrono::milliseconds>(std::chrono::seconds(15), deadline * 3 / 4);
}

}  // namespace maphost
