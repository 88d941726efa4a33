// The plug-in DLLs as a Windows host meets them: exactly the eight names of the export table at
// their ordinals, each export removing its own arguments on 32-bit Windows, and the same bits
// as the maps written out the plain way, on the main thread and on a new one (which Windows
// starts at 53-bit x87 precision), whatever the caller's floating-point modes.
#include <dozidadad/mapplugin.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "reference_maps.h"

namespace {

std::uint32_t Bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// A plug-in DLL loaded from the build's bin folder, with its exports.
class Dll {
  public:
    explicit Dll(const std::string &module)
        : module_(LoadLibraryExA((std::string(DZ_BIN_DIR "\\") + module + ".DLL").c_str(), nullptr,
                                 LOAD_WITH_ALTERED_SEARCH_PATH)) {}
    ~Dll() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    Dll(const Dll &) = delete;
    Dll &operator=(const Dll &) = delete;
    HMODULE get() const { return module_; }
    template <class Fn>
    Fn Export(const char *name) const {
        return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(module_, name)));
    }

  private:
    HMODULE module_;
};

// The export directory of a loaded module: its name, and each exported name with its ordinal.
struct ExportTable {
    std::string module_name;
    std::map<std::string, unsigned> ordinals;
    unsigned functions = 0;
};

ExportTable ExportsOf(HMODULE module) {
    const auto *base = reinterpret_cast<const unsigned char *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &entry =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto *dir = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + entry.VirtualAddress);
    ExportTable table;
    table.module_name = reinterpret_cast<const char *>(base + dir->Name);
    table.functions = dir->NumberOfFunctions;
    const auto *names = reinterpret_cast<const DWORD *>(base + dir->AddressOfNames);
    const auto *indices = reinterpret_cast<const WORD *>(base + dir->AddressOfNameOrdinals);
    for (DWORD i = 0; i < dir->NumberOfNames; ++i)
        table.ordinals[reinterpret_cast<const char *>(base + names[i])] = dir->Base + indices[i];
    return table;
}

struct MapCase {
    const char *module;
    const char *table;  // "NAME=ordinal ...", as the build's export table has it
};
const MapCase kMaps[] = {
    {"SWIRLMAP", DZ_EXPORTS_SWIRLMAP},
    {"CHEQUER", DZ_EXPORTS_CHEQUER},
    {"RIDGEMAP", DZ_EXPORTS_RIDGEMAP},
};

TEST(PluginDlls, ExportExactlyTheTablesNamesAtTheirOrdinals) {
    for (const MapCase &c : kMaps) {
        SCOPED_TRACE(c.module);
        const Dll dll(c.module);
        ASSERT_NE(dll.get(), nullptr) << GetLastError();
        std::map<std::string, unsigned> expected;
        std::istringstream entries(c.table);
        for (std::string entry; entries >> entry;)
            expected[entry.substr(0, entry.find('='))] =
                std::stoul(entry.substr(entry.find('=') + 1));
        const ExportTable got = ExportsOf(dll.get());
        EXPECT_EQ(expected.size(), 8u);
        EXPECT_EQ(got.ordinals, expected);
        EXPECT_EQ(got.functions, 8u);
        EXPECT_EQ(got.module_name, std::string(c.module) + ".DLL");
        // A host may also ask by ordinal.
        for (const auto &[name, ordinal] : expected) {
            EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(dll.get(), name.c_str())),
                      reinterpret_cast<void *>(GetProcAddress(
                          dll.get(), reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(ordinal)))))
                << name;
        }
    }
}

// Points of every kind: random ones at many scales, the axes, the origin, huge and tiny ones,
// and the non-finite ones.
std::vector<std::array<float, 3>> Points() {
    std::vector<std::array<float, 3>> points;
    std::mt19937 random(20261220);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-40, 40);
    for (int i = 0; i < 100'000; ++i) {
        const float scale = std::ldexp(1.0f, exponent(random));
        points.push_back({unit(random) * scale, unit(random) * scale, unit(random) * scale});
    }
    const float inf = INFINITY, nan = NAN;
    for (const float a : {0.0f, -0.0f, 1e-30f, 1.0f, 1e30f, 3e38f, inf, -inf, nan})
        for (const float b : {0.0f, 1.0f, -1.0f, 1e-6f, inf, nan})
            points.push_back({a, b, 1.0f}), points.push_back({1.0f, a, b}),
                points.push_back({b, 1.0f, a});
    return points;
}

// What each map gives at every point: the block's colour index, or -1 for grey; RIDGEMAP's
// first component.
std::vector<std::uint32_t> Evaluate(const Dll &swirl, const Dll &chequer, const Dll &ridge,
                                    const std::vector<std::array<float, 3>> &points,
                                    std::uint16_t swirl_block, std::uint16_t chequer_block) {
    const auto swirl_colour = swirl.Export<GETMAPCOLOR_fn>("GETMAPCOLOR");
    const auto chequer_colour = chequer.Export<GETMAPCOLOR_fn>("GETMAPCOLOR");
    const auto direction = ridge.Export<GETMAPDIRECTION_fn>("GETMAPDIRECTION");
    std::vector<std::uint32_t> out;
    for (const auto &p : points) {
        float a[3], b[3], c[3];
        swirl_colour(swirl_block, p[0], p[1], p[2], &a[0], &a[1], &a[2]);
        chequer_colour(chequer_block, p[0], p[1], p[2], &b[0], &b[1], &b[2]);
        direction(p[0], p[1], p[2], &c[0], &c[1], &c[2]);
        for (const float v : {a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]})
            out.push_back(Bits(v));
    }
    return out;
}

TEST(PluginDlls, GiveThePlainMapsBitsOnEveryThread) {
    const Dll swirl("SWIRLMAP"), chequer("CHEQUER"), ridge("RIDGEMAP");
    const std::uint16_t swirl_block = swirl.Export<INITPARAMETER_fn>("INITPARAMETER")();
    const std::uint16_t chequer_block = chequer.Export<INITPARAMETER_fn>("INITPARAMETER")();
    ASSERT_NE(swirl_block, 0);
    ASSERT_NE(chequer_block, 0);
    const auto points = Points();
    const auto here = Evaluate(swirl, chequer, ridge, points, swirl_block, chequer_block);

    // The defaults: red, green, blue; white, black.
    const float swirl_rgb[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const float chequer_rgb[2][3] = {{1, 1, 1}, {0, 0, 0}};
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto &p = points[i];
        const int s = reference::Swirl(p[0], p[1], p[2]);
        const int c = reference::Chequer(p[0], p[1], p[2]);
        const float ridge_first = reference::RidgeFirst(p[0], p[2]);
        for (int k = 0; k < 3; ++k) {
            const float want_s = s < 0 ? 0.5f : swirl_rgb[s][k];
            const float want_c = c < 0 ? 0.5f : chequer_rgb[c][k];
            wrong += here[9 * i + k] != Bits(want_s);
            wrong += here[9 * i + 3 + k] != Bits(want_c);
        }
        wrong += here[9 * i + 6] != Bits(ridge_first);
        wrong += here[9 * i + 7] != Bits(0.0f) || here[9 * i + 8] != Bits(1.0f);
    }
    EXPECT_EQ(wrong, 0u) << "of " << points.size() << " points";

    // A new thread starts at 53-bit x87 precision on Windows; the maps must not notice.
    std::vector<std::uint32_t> there;
    std::uint16_t thread_control_word = 0;
    std::thread([&] {
        asm volatile("fnstcw %0" : "=m"(thread_control_word));
        there = Evaluate(swirl, chequer, ridge, points, swirl_block, chequer_block);
    }).join();
    EXPECT_EQ(there, here) << "a new thread, x87 control word 0x" << std::hex
                           << thread_control_word;
    swirl.Export<DONELIBRARY_fn>("DONELIBRARY")(swirl_block);
    chequer.Export<DONELIBRARY_fn>("DONELIBRARY")(chequer_block);
}

// The caller's x87 rounding and precision and SSE rounding, flush-to-zero and
// denormals-are-zero do not change a result, and come back as they were.
TEST(PluginDlls, GiveTheSameBitsWhateverTheCallersFloatingPointModes) {
    const Dll swirl("SWIRLMAP"), chequer("CHEQUER"), ridge("RIDGEMAP");
    const std::uint16_t swirl_block = swirl.Export<INITPARAMETER_fn>("INITPARAMETER")();
    const std::uint16_t chequer_block = chequer.Export<INITPARAMETER_fn>("INITPARAMETER")();
    std::vector<std::array<float, 3>> points = Points();
    points.resize(20'000);
    for (const float tiny : {1e-39f, -1e-42f, 1e-45f}) points.push_back({tiny, tiny, 1e-38f});
    const auto nearest = Evaluate(swirl, chequer, ridge, points, swirl_block, chequer_block);
    struct Modes {
        const char *what;
        std::uint16_t x87_bits;    // rounding (10-11) and precision (8-9)
        std::uint32_t mxcsr_bits;  // rounding (13-14), flush-to-zero (15), denormals-are-zero (6)
    };
    const Modes modes[] = {
        {"x87 down, 24 bits", 0x0400, 0},
        {"x87 up, 53 bits", 0x0a00, 0},
        {"x87 toward zero, 64 bits", 0x0f00, 0},
        {"SSE down with FTZ and DAZ", 0x0300, 0x2000 | 0x8000 | 0x0040},
        {"SSE toward zero", 0x0300, 0x6000},
    };
    std::uint16_t x87;
    std::uint32_t mxcsr;
    asm volatile("fnstcw %0" : "=m"(x87));
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    for (const Modes &m : modes) {
        SCOPED_TRACE(m.what);
        const std::uint16_t x87_mode = static_cast<std::uint16_t>((x87 & ~0x0f00u) | m.x87_bits);
        const std::uint32_t mxcsr_mode = (mxcsr & ~0xe040u) | m.mxcsr_bits;
        std::uint16_t x87_after;
        std::uint32_t mxcsr_after;
        asm volatile("fldcw %0" : : "m"(x87_mode));
        asm volatile("ldmxcsr %0" : : "m"(mxcsr_mode));
        const auto got = Evaluate(swirl, chequer, ridge, points, swirl_block, chequer_block);
        asm volatile("fnstcw %0" : "=m"(x87_after));
        asm volatile("stmxcsr %0" : "=m"(mxcsr_after));
        asm volatile("fldcw %0" : : "m"(x87));
        asm volatile("ldmxcsr %0" : : "m"(mxcsr));
        EXPECT_EQ(got, nearest);
        EXPECT_EQ(x87_after, x87_mode);
        EXPECT_EQ(mxcsr_after & ~0x3fu, mxcsr_mode & ~0x3fu);
    }
    swirl.Export<DONELIBRARY_fn>("DONELIBRARY")(swirl_block);
    chequer.Export<DONELIBRARY_fn>("DONELIBRARY")(chequer_block);
}

#if defined(_WIN32) && !defined(_WIN64)
// The stack pointer after a call through `fn` with `args`, less the one before: 0 when the
// called function removed exactly the arguments its type pushes.
template <class Fn, class... Args>
long StackMovedBy(Fn fn, Args... args) {
    volatile Fn through = fn;  // a real indirect call, as a host makes it
    std::uintptr_t before, after;
    asm volatile("movl %%esp, %0" : "=r"(before));
    through(args...);
    asm volatile("movl %%esp, %0" : "=r"(after));
    return static_cast<long>(after) - static_cast<long>(before);
}

TEST(PluginDlls, EachExportRemovesItsOwnArgumentsOn32BitWindows) {
    for (const MapCase &c : kMaps) {
        SCOPED_TRACE(c.module);
        const Dll dll(c.module);
        float a, b, d;
        EXPECT_EQ(StackMovedBy(dll.Export<LIBVERSION_fn>("LIBVERSION")), 0);
        EXPECT_EQ(StackMovedBy(dll.Export<GETSIZE_fn>("GETSIZE")), 0);
        EXPECT_EQ(StackMovedBy(dll.Export<GETDIALOGNAME_fn>("GETDIALOGNAME")), 0);
        EXPECT_EQ(StackMovedBy(dll.Export<SETSIZE_fn>("SETSIZE"), 1, 2.0f, 3, 4), 0);
        EXPECT_EQ(StackMovedBy(dll.Export<WEP_fn>("WEP"), int16_t{0}), 0);
        if (const auto colour = dll.Export<GETMAPCOLOR_fn>("GETMAPCOLOR")) {
            EXPECT_EQ(StackMovedBy(colour, std::uint16_t{0}, 0.0f, 0.0f, 0.0f, &a, &b, &d), 0);
        }
        if (const auto direction = dll.Export<GETMAPDIRECTION_fn>("GETMAPDIRECTION")) {
            EXPECT_EQ(StackMovedBy(direction, 1.0f, 0.0f, 1.0f, &a, &b, &d), 0);
        }
        const std::uint16_t handle = dll.Export<INITPARAMETER_fn>("INITPARAMETER")();
        EXPECT_EQ(StackMovedBy(dll.Export<DONELIBRARY_fn>("DONELIBRARY"), handle), 0);
    }
}
#endif

}  // namespace
