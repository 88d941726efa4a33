// maphost: a reference host for the map plug-ins. It loads them as any host would, prints
// what they say, renders them, and reads and writes parameter blocks by handle.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "globalmem.h"
#include "plugin.h"
#include "png_file.h"
#include "render.h"

namespace maphost {
namespace {

constexpr const char *kUsage =
    "usage: maphost info PLUGIN\n"
    "       maphost sample PLUGIN X Y Z\n"
    "       maphost render PLUGIN -o FILE.png [--size N]\n"
    "       maphost edit PLUGIN [-o FILE.png] [--size N]\n"
    "       maphost block HANDLE [V0 V1 ...]\n"
    "PLUGIN is a path or a module name next to maphost (SWIRLMAP, CHEQUER, RIDGEMAP).\n";

float ParseFloat(const std::string &text, const char *what) {
    errno = 0;
    char *end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (text.empty() || *end != '\0' || (errno == ERANGE && std::isinf(value)))
        throw HostError(std::string("bad number for ") + what + ": '" + text + "'");
    return value;
}

long ParseInteger(const std::string &text, long low, long high, const char *what) {
    errno = 0;
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high)
        throw HostError(std::string("bad ") + what + " '" + text + "': give a whole number " +
                        std::to_string(low) + " to " + std::to_string(high));
    return value;
}

// "-o FILE" and "--size N" after the plug-in.
RenderOptions ParseRenderOptions(const std::vector<std::string> &args, std::size_t from) {
    RenderOptions options;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if ((arg == "-o" || arg == "--size") && i + 1 >= args.size())
            throw HostError(arg + " needs a value");
        if (arg == "-o") {
            options.output = args[++i];
        } else if (arg == "--size") {
            options.size = static_cast<int>(ParseInteger(args[++i], 1, 8192, "size"));
        } else {
            throw HostError("unknown option '" + arg + "'");
        }
    }
    return options;
}

int Info(const std::vector<std::string> &args) {
    if (args.size() != 2) throw HostError("info takes one plug-in");
    const Plugin plugin(args[1]);
    std::printf("module: %s\n", plugin.module_name().c_str());
    std::printf("kind: %s (%s map)\n", plugin.libversion(),
                plugin.is_colour_map() ? "colour" : "direction");
    std::printf("block size: %u bytes\n", static_cast<unsigned>(plugin.getsize()));
    const char *editor = plugin.getdialogname();
    std::printf("editor: %s\n", editor[0] != '\0' ? editor : "(none)");
    if (plugin.getsize() != 0) {
        const MapInstance instance(plugin);
        const std::vector<float> values = ReadBlock(instance.handle());
        for (std::size_t c = 0; c + 2 < values.size(); c += 3) {
            std::printf("default colour %zu: %.9g %.9g %.9g\n", c / 3 + 1,
                        static_cast<double>(values[c]), static_cast<double>(values[c + 1]),
                        static_cast<double>(values[c + 2]));
        }
    }
    return 0;
}

int Sample(const std::vector<std::string> &args) {
    if (args.size() != 5) throw HostError("sample takes a plug-in and X Y Z");
    const Plugin plugin(args[1]);
    const float x = ParseFloat(args[2], "X"), y = ParseFloat(args[3], "Y"),
                z = ParseFloat(args[4], "Z");
    std::vector<float> out(3);
    if (plugin.is_colour_map()) {
        const MapInstance instance(plugin);
        plugin.getmapcolor(instance.handle(), x, y, z, &out[0], &out[1], &out[2]);
    } else {
        plugin.getmapdirection(x, y, z, &out[0], &out[1], &out[2]);
    }
    PrintValues(out);
    return 0;
}

int Block(const std::vector<std::string> &args) {
    if (args.size() < 2) throw HostError("block takes a handle");
    const auto handle = static_cast<HGLOBAL>(ParseInteger(args[1], 1, 65535, "handle"));
    if (args.size() == 2) {
        PrintValues(ReadBlock(handle));
        return 0;
    }
    std::vector<float> values;
    for (std::size_t i = 2; i < args.size(); ++i) values.push_back(ParseFloat(args[i], "a value"));
    WriteBlock(handle, values);
    return 0;
}

}  // namespace

// Renders to options.output, with a progress line when a person watches a large image grow.
void RenderToFile(const Plugin &plugin, std::uint16_t handle, const RenderOptions &options) {
    const bool show_progress = isatty(STDERR_FILENO) && options.size >= 512;
    int shown = -1;
    const Image image = RenderSphere(plugin, handle, options.size, [&](double done) {
        const int percent = static_cast<int>(done * 100);
        if (show_progress && percent != shown) {
            shown = percent;
            std::fprintf(stderr, "\rrendering %s: %3d%%", plugin.module_name().c_str(), percent);
            if (percent == 100) std::fprintf(stderr, "\n");
        }
    });
    WritePng(image, options.output);
}

void PrintValues(const std::vector<float> &values) {
    for (std::size_t i = 0; i < values.size(); ++i)
        std::printf("%s%.9g", i == 0 ? "" : " ", static_cast<double>(values[i]));
    std::printf("\n");
}

// Why the block layer refused `handle`, from the errno it set.
HostError BlockProblem(std::uint16_t handle, int error) {
    const std::string block = "block " + std::to_string(handle);
    switch (error) {
        case EBUSY:
        case EBADMSG:
            return HostError(block + " is busy or damaged");
        case EPROTONOSUPPORT:
            return HostError(block + " was made by another version of the Dozidadad maps");
        default:
            return HostError("no block " + std::to_string(handle) + " that this user can open");
    }
}

std::vector<float> ReadBlock(std::uint16_t handle) {
    const std::uint32_t bytes = GlobalSize(handle);
    if (bytes == 0) throw BlockProblem(handle, errno);
    std::vector<float> values(bytes / 4);
    if (!GlobalRead(handle, 0, values.data(), static_cast<std::uint32_t>(values.size() * 4)))
        throw BlockProblem(handle, errno);
    return values;
}

void WriteBlock(std::uint16_t handle, const std::vector<float> &values) {
    const std::uint32_t bytes = GlobalSize(handle);
    if (bytes == 0) throw BlockProblem(handle, errno);
    if (values.size() > bytes / 4)
        throw HostError("block " + std::to_string(handle) + " holds only " +
                        std::to_string(bytes / 4) + " values");
    void *block = GlobalLock(handle);
    if (block == nullptr) throw BlockProblem(handle, errno);
    std::memcpy(block, values.data(), values.size() * 4);
    GlobalUnlock(handle);
}

int Run(const std::vector<std::string> &args) {
    if (args.empty() || args[0] == "-h" || args[0] == "--help") {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    const std::string &command = args[0];
    if (command == "info") return Info(args);
    if (command == "sample") return Sample(args);
    if (command == "block") return Block(args);
    if (command == "render" || command == "edit") {
        if (args.size() < 2) throw HostError(command + " takes a plug-in");
        const RenderOptions options = ParseRenderOptions(args, 2);
        if (command == "render" && options.output.empty())
            throw HostError("render needs -o FILE.png");
        const Plugin plugin(args[1]);
        if (command == "edit") return Edit(plugin, options);
        const MapInstance instance(plugin);
        RenderToFile(plugin, instance.handle(), options);
        std::printf("%s\n", options.output.c_str());
        return 0;
    }
    throw HostError("unknown command '" + command + "' (maphost --help lists the commands)");
}

}  // namespace maphost

int main(int argc, char **argv) {
    try {
        return maphost::Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const maphost::HostError &error) {
        std::fprintf(stderr, "maphost: %s\n", error.what());
        return 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "maphost: %s\n", error.what());
        return 1;
    }
}
