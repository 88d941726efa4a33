// maphost: a reference host for the map plug-ins. It loads them as any host would, prints
// what they say, renders them, checks them, and reads and writes parameter blocks by handle.
#include <dozidadad/blocks.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "block_problem.h"
#include "colours_line.h"
#include "command_line.h"
#include "commands.h"
#include "open_map.h"
#include "png_output.h"
#include "quoted_text.h"
#include "render.h"
#include "sandbox.h"
#include "standard_output.h"
#include "system.h"

namespace maphost {
namespace {

constexpr const char *kHelp =
    "usage: maphost [OPTION...] COMMAND [ARGUMENT...]\n"
    "  maphost list                      the plug-ins found, with kind, block and editor\n"
    "  maphost info PLUGIN               what a plug-in says of itself\n"
    "  maphost check PLUGIN              validate a plug-in against the interface; with\n"
    "                                    a display, its editor is started on its block\n"
    "  maphost sample PLUGIN X Y Z       one point's values\n"
    "  maphost render PLUGIN [COLOURS] -o FILE.png\n"
    "                                    a picture of the map on a sphere\n"
    "  maphost edit PLUGIN [-o FILE.png] run the plug-in's editor on a new block; prints\n"
    "                                    its values, then its COLOURS\n"
    "  maphost block HANDLE [V0 V1 ... | COLOURS]\n"
    "                                    print or set a block's values\n"
    "options, anywhere (-- ends them; a long one may be shortened to a prefix that\n"
    "begins no other, --out=FILE):\n"
    "  -o, --output=FILE   the picture to write, a .png name, a FIFO or a character\n"
    "                      device; - for standard output (not a terminal)\n"
    "  -s, --size=N        width and height in pixels, 1 .. 8192 (default 256)\n"
    "  -j, --threads=N     rendering threads (default: every core)\n"
    "  -t, --timeout=S     check, list: seconds each child that loads a plug-in may take\n"
    "                      before it is killed (default 20)\n"
    "  -h, --help          this text\n"
    "  -V, --version       the version, the copyright and the licence\n"
    "COLOURS is the line edit prints, as it is: colours=#ff0000,#00ff00,0.1/0.2/0.3\n"
    "(#rrggbb where each component is k/255 exactly, else R/G/B in shortest decimals).\n"
    "PLUGIN is a path or a name (SWIRLMAP, CHEQUER, RIDGEMAP) looked up in\n";
// (kLookupHelp follows.)

// What --version says of the licence, after the LICENSE file's copyright line.
constexpr const char *kLicence =
    "MIT License: free to use, copy, modify, merge, publish, distribute, sublicense and sell,\n"
    "with the copyright and permission notice kept; provided as is, without warranty of any kind.";

// The whole text must be one number: strtof stops at the first character it cannot use, so "1.5x"
// leaves `end` on the x and is refused. Empty text needs its own test, since `end` then stands on
// the terminator just as after a good number.
float ParseFloat(const std::string &text, const char *what) {
    // strtof sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would be taken for this one's.
    errno = 0;
    char *end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // ERANGE alone is not enough to refuse: "1e-50" sets it too and is kept as the tiny or zero
    // value strtof returns. "1e39" overflows to infinity and is refused, while a written "inf"
    // leaves errno at 0 and passes.
    if (text.empty() || *end != '\0' || (errno == ERANGE && std::isinf(value)))
        throw UsageError(std::string("bad number for ") + what + ": " + dz::Quoted(text));
    return value;
}

// The count includes the command's own name: "info SWIRLMAP" is 2. Run has made sure by then that
// arguments[0] exists.
void ExpectArguments(const CommandLine &line, std::size_t count, const char *what) {
    if (line.arguments.size() != count) throw UsageError(line.arguments[0] + " takes " + what);
}

// The options a command does not take are refused, not ignored.
void OnlyOptions(const CommandLine &line, bool output, bool picture, bool children = false) {
    // Each flag says that the command accepts that group of options; a refusal is a UsageError, so
    // Main ends with 2.
    const std::string &command = line.arguments[0];
    if (!output && line.output) throw UsageError(command + " writes no picture: no --output");
    if (!picture && (line.size || line.threads))
        throw UsageError(command + " renders nothing: no --size or --threads");
    if (!children && line.timeout)
        throw UsageError(command + " starts no checking child: no --timeout");
}

// The time is for each child, not for the whole command: with -t 5, a listing that meets three
// hanging plug-ins waits about 15 seconds, as List runs its children one after another.
std::chrono::seconds Deadline(const CommandLine &line) {
    return line.timeout ? std::chrono::seconds(*line.timeout) : kDefaultDeadline;
}

int Info(const CommandLine &line) {
    ExpectArguments(line, 2, "one plug-in");
    OnlyOptions(line, false, false);
    const OpenMap map(line.arguments[1]);
    Print("module: %s\n", map.name().c_str());
    Print("file: %s\n", dz_host_map_path(map.get()));
    Print("kind: %s (%s map)\n", map.is_colour_map() ? "CML1" : "BML1",
          map.is_colour_map() ? "colour" : "direction");
    Print("block size: %u bytes\n", static_cast<unsigned>(dz_host_map_block_size(map.get())));
    const char *editor = dz_host_map_editor(map.get());
    Print("editor: %s\n", editor[0] != '\0' ? editor : "(none)");
    // Without a block there are no default colours to read, and the report ends with the editor
    // line.
    if (dz_host_map_block_size(map.get()) != 0) {
        const MapBlock block(map);
        const std::vector<float> values = ReadBlock(block.handle());
        // Only whole triples are printed: of 7 values, those at 0 and 3 start a colour, and 6 does
        // not because 8 < 7 fails. Adding to `c` rather than subtracting from size() keeps an
        // empty vector from wrapping round to a huge unsigned limit.
        for (std::size_t c = 0; c + 2 < values.size(); c += 3) {
            Print("default colour %zu: %.9g %.9g %.9g\n", c / 3 + 1, static_cast<double>(values[c]),
                  static_cast<double>(values[c + 1]), static_cast<double>(values[c + 2]));
        }
    }
    return 0;
}

int Sample(const CommandLine &line) {
    ExpectArguments(line, 5, "a plug-in and X Y Z");
    OnlyOptions(line, false, false);
    // The numbers are parsed before the plug-in is opened, so a mistyped coordinate is reported
    // without running any of its code.
    const float x = ParseFloat(line.arguments[2], "X"), y = ParseFloat(line.arguments[3], "Y"),
                z = ParseFloat(line.arguments[4], "Z");
    const OpenMap map(line.arguments[1]);
    const float xyz[3] = {x, y, z};
    std::vector<float> out(3);
    const MapBlock block(map);
    // Only a colour map is handed the block; a direction map is asked with the point alone. Both
    // calls take a count of points, here 1, and fill three floats for it.
    const dz_host_status status =
        map.is_colour_map() ? dz_host_colours(map.get(), block.handle(), xyz, out.data(), 1)
                            : dz_host_directions(map.get(), xyz, out.data(), 1);
    if (status != DZ_HOST_OK) throw HostError(dz_host_error());
    PrintValues(out);
    return 0;
}

// Works on a block that exists already, found by its handle alone; no plug-in is opened. Two
// arguments read the block, more than two write it.
int Block(const CommandLine &line) {
    if (line.arguments.size() < 2) throw UsageError("block takes a handle");
    OnlyOptions(line, false, false);
    // The bounds passed are those of a nonzero 16-bit number, so the cast loses nothing.
    const auto handle =
        static_cast<std::uint16_t>(ParseWholeNumber(line.arguments[1], 1, 65535, "handle"));
    if (line.arguments.size() == 2) {
        PrintValues(ReadBlock(handle));
        return 0;
    }
    std::vector<float> values;
    // A single argument after the handle may be either a colours line or one plain value, so its
    // form is tested before it is parsed as a number.
    if (line.arguments.size() == 3 && IsColoursLine(line.arguments[2])) {
        values = ParseColoursLine(line.arguments[2]);
    } else {
        // Every value is parsed before WriteBlock is called: a bad third value leaves the first
        // two unwritten as well.
        for (std::size_t i = 2; i < line.arguments.size(); ++i)
            values.push_back(ParseFloat(line.arguments[i], "a value"));
    }
    WriteBlock(handle, values);
    return 0;
}

// Leaves `output` empty when no -o was given and lets the caller decide: Render refuses that,
// RunEdit goes on. The size keeps the default of RenderOptions unless one was given, while the
// thread count is set in either case.
RenderOptions PictureOptions(const CommandLine &line) {
    RenderOptions options;
    if (line.output) {
        if (!IsPngName(*line.output))
            throw UsageError(
                "the picture must be a .png file, - or an existing FIFO or "
                "character device, not " +
                dz::Quoted(*line.output));
        options.output = *line.output;
    }
    if (line.size) options.size = *line.size;
    options.threads = line.threads ? *line.threads : AvailableCores();
    return options;
}

int Render(const CommandLine &line) {
    // The colours to render with, as edit prints them.
    std::vector<float> colours;
    // Three arguments are accepted only if the third is a colours line. Anything else in its place
    // falls to ExpectArguments, which wants 2 and so refuses it.
    if (line.arguments.size() == 3 && IsColoursLine(line.arguments[2]))
        colours = ParseColoursLine(line.arguments[2]);
    else
        ExpectArguments(line, 2, "one plug-in and its colours, if any");
    // What the command line alone can show to be wrong is refused here, before the plug-in is
    // loaded.
    const RenderOptions options = PictureOptions(line);
    if (options.output.empty()) throw UsageError("render needs -o FILE.png (or -o - )");
    const OpenMap map(line.arguments[1]);
    PngOutput output(options.output);  // refused here, before the work, if it cannot be written
    const MapBlock block(map);
    if (!colours.empty()) {
        // A colour is three 4-byte floats, 12 bytes: a block of 24 bytes has room for 2, so nine
        // floats, 3 colours, are refused. A plug-in without a block has room for 0 and refuses any
        // colours. Fewer colours than the room pass this check.
        const std::size_t room = dz_host_map_block_size(map.get()) / 12;
        if (colours.size() / 3 > room)
            throw HostError(map.name() + "'s block holds " + std::to_string(room) +
                            " colours, not " + std::to_string(colours.size() / 3));
        // The count is in colours, not in floats as in WriteBlock's vector.
        if (dz_host_block_set(block.handle(), colours.data(), colours.size() / 3) != DZ_HOST_OK)
            throw HostError(dz_host_error());
    }
    RenderTo(map, block.handle(), options, output);
    // The name is printed only once RenderTo has returned without an error. When the picture
    // itself went to standard output, a line of text after it would become part of the PNG's
    // bytes.
    if (!output.to_standard_output()) Print("%s\n", options.output.c_str());
    return 0;
}

int RunEdit(const CommandLine &line) {
    ExpectArguments(line, 2, "one plug-in");
    const RenderOptions options = PictureOptions(line);
    if (options.output == "-")
        throw UsageError("edit prints the block's values on standard output: give -o a file");
    const OpenMap map(line.arguments[1]);
    return Edit(map, options);
}

}  // namespace

namespace {

// The progress line on a terminal: "rendering SWIRLMAP:  37%". Computing and encoding each count
// every row once, so the line stands at 100% only when the picture is in place; a line cut off
// by an error ends before the error is said.
class ProgressLine {
  public:
    ProgressLine(std::string module, bool shown) : module_(std::move(module)), shown_(shown) {}
    // An exception thrown while rendering or encoding destroys this object before Main's handler
    // writes, so the message starts on a line of its own. At -1 nothing was written, and at 100
    // Finish has ended the line; neither needs another line end.
    ~ProgressLine() {
        if (shown_ && percent_ >= 0 && percent_ < 100) WriteToStandardError("\n");
    }
    // A copy would end the same line a second time when destroyed.
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    // The share of the work done, 0 .. 1; below 100% until Finish.
    void Show(double done) { Advance(std::min(static_cast<int>(done * 100), 99)); }
    // To be called once, after the picture is committed: Show stops at 99, so this is the one way
    // to 100%.
    void Finish() {
        Advance(100);
        if (shown_) WriteToStandardError("\n");
    }

  private:
    // Every whole percent up to `percent`, so the line counts up evenly.
    void Advance(int percent) {
        if (!shown_) return;
        char text[32];
        // From 36, a call with 39 writes 37, 38 and 39; a call with the same or a lower number
        // writes nothing, so the line cannot run backwards. The carriage return overwrites the
        // previous text, and the fixed width of %3d leaves no remains of it.
        while (percent_ < percent) {
            std::snprintf(text, sizeof text, ": %3d%%", ++percent_);
            WriteToStandardError("\rrendering " + module_ + text);
        }
    }

    std::string module_;
    bool shown_;
    // Below zero so that the first Advance(0) still writes "0%"; it also tells the destructor that
    // no line was begun.
    int percent_ = -1;
};

}  // namespace

// Computes the whole image first, then encodes it into `output`, which the caller opened. Both
// steps report to one progress line, each filling half of it.
void RenderTo(const OpenMap &map, std::uint16_t handle, const RenderOptions &options,
              PngOutput &output) {
    // Pictures under 512 pixels show no progress, nor does standard error sent to a file or a
    // pipe, where the carriage returns would pile up as text.
    ProgressLine progress(map.name(), StandardErrorIsTerminal() && options.size >= 512);
    const Image image = RenderSphere(map.get(), handle, options.size, options.threads,
                                     [&](double done) { progress.Show(done / 2); });
    // Encoding continues from 50%: 256 of 512 rows give 0.5 + 0.25, shown as 75%. Multiplying by
    // 0.5 first makes the division one of doubles; whole numbers would give 0 until the last row.
    output.Commit(image, [&](int rows) { progress.Show(0.5 + 0.5 * rows / image.height); });
    progress.Finish();
}

// Nine significant digits are enough for a float to be read back unchanged, so the line can be
// given to the block command as its values. An empty vector prints just the line end.
void PrintValues(const std::vector<float> &values) {
    for (std::size_t i = 0; i < values.size(); ++i)
        Print("%s%.9g", i == 0 ? "" : " ", static_cast<double>(values[i]));
    Print("\n");
}

// Asks for the size first, to make the buffer fit. Bytes past the last whole float are left out: a
// block of 14 bytes gives 3 values.
std::vector<float> ReadBlock(std::uint16_t handle) {
    std::uint32_t bytes = 0;
    dz_block_status status = dz_block_size(handle, &bytes, nullptr);
    if (status != DZ_BLOCK_OK) throw HostError(BlockProblem(handle, status));
    std::vector<float> values(bytes / 4);
    status = dz_block_read(handle, values.data(), static_cast<std::uint32_t>(values.size() * 4),
                           nullptr);
    if (status != DZ_BLOCK_OK) throw HostError(BlockProblem(handle, status));
    return values;
}

// Too many values are refused as a whole before anything is written: a 24-byte block takes 6, and
// 7 leave it as it was. Fewer than 6 are passed on with their own length.
void WriteBlock(std::uint16_t handle, const std::vector<float> &values) {
    std::uint32_t bytes = 0;
    dz_block_status status = dz_block_size(handle, &bytes, nullptr);
    if (status != DZ_BLOCK_OK) throw HostError(BlockProblem(handle, status));
    if (values.size() > bytes / 4)
        throw HostError("block " + std::to_string(handle) + " holds only " +
                        std::to_string(bytes / 4) + " values");
    status = dz_block_write(handle, values.data(), static_cast<std::uint32_t>(values.size() * 4),
                            nullptr);
    if (status != DZ_BLOCK_OK) throw HostError(BlockProblem(handle, status));
}

namespace {

// Help comes before version, and both before the command is looked at, so "maphost render --help"
// prints the help although render's arguments are incomplete. Failures leave as exceptions for
// Main to turn into exit codes.
int Run(const std::vector<std::string> &words) {
    const CommandLine line = ParseCommandLine(words);
    if (line.help) {
        Print("%s%s", kHelp, kLookupHelp);
        return 0;
    }
    if (line.version) {
        Print("maphost (Dozidadad maps) %s\n%s\n%s\n", DZ_VERSION, DZ_COPYRIGHT, kLicence);
        return 0;
    }
    // The commands below and their helpers read arguments[0] without a test of their own and rely
    // on this one.
    if (line.arguments.empty())
        throw UsageError("no command given (maphost --help lists the commands)");
    const std::string &command = line.arguments[0];
    if (command == "list") {
        ExpectArguments(line, 1, "no arguments");
        OnlyOptions(line, false, false, true);
        return List(Deadline(line));
    }
    if (command == "info") return Info(line);
    if (command == "check") {
        ExpectArguments(line, 2, "one plug-in");
        OnlyOptions(line, false, false, true);
        return Check(line.arguments[1], Deadline(line));
    }
    if (command == "sample") return Sample(line);
    if (command == "block") return Block(line);
    if (command == "render") return Render(line);
    if (command == "edit") return RunEdit(line);
    throw UsageError("unknown command " + dz::Quoted(command) +
                     " (maphost --help lists the commands)");
}

}  // namespace

// Ends with 2 for a misused command line, 1 for another failure, else with the command's own code.
// The last check can still turn a success into 1, because buffered output may fail only when it is
// finally written.
int Main(const std::vector<std::string> &words) {
    int code = 0;
    try {
        code = Run(words);
    } catch (const UsageError &error) {
        WriteToStandardError(std::string("maphost: ") + error.what() + "\n");
        return 2;
    } catch (const std::exception &error) {
        WriteToStandardError(std::string("maphost: ") + error.what() + "\n");
        return 1;
    }
    // What could not be written to standard output (closed, a full disk) fails the command.
    if (const std::string why = CloseStandardOutput(); !why.empty()) {
        WriteToStandardError("maphost: standard output: " + why + "\n");
        return 1;
    }
    return code;
}

}  // namespace maphost
