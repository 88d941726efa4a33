// dozidadad-host.dll as a Windows host meets it: bare names from DOZIDADAD_MAP_PATH and the
// DLL's own folder, never the current folder; each refusal in one line; blocks; many points bit
// for bit against the exports one by one (__stdcall on 32-bit Windows), from many threads; bad
// input; the editor that is missing or is no program.
#include <dozidadad/host.h>
#include <dozidadad/mapplugin.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "point_tables.h"
#include "text.h"

namespace fs = std::filesystem;
using testing_support::Point;

namespace {

// Made absolute before any test runs, because the first test changes the current folder and a
// relative path would then lead elsewhere.
const fs::path kBin = fs::absolute(DZ_BIN_DIR);
const fs::path kTestPlugins = fs::absolute(DZ_TEST_PLUGINS);

// Comparing bits tells -0 from 0 and lets a NaN equal itself, which == on floats does not.
std::uint32_t Bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

std::string Utf8(const fs::path &path) {
    return maphost::Narrow(path.wstring());
}

class Scratch {
  public:
    // The process id keeps test processes running at the same time apart. A folder left by an
    // earlier process with the same id is removed first, so each test starts with an empty one.
    explicit Scratch(const std::string &name)
        : path_(fs::temp_directory_path() /
                fs::path("dz-host-dll-" + std::to_string(GetCurrentProcessId()) + "-" + name)) {
        std::error_code error;
        fs::remove_all(path_, error);
        fs::create_directories(path_);
    }
    // The error_code form does not throw for a file that cannot be removed. Windows does not
    // delete a DLL that is still loaded, so a Map opened from this folder is declared after the
    // Scratch and thus closed before it.
    ~Scratch() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    const fs::path &path() const { return path_; }

  private:
    fs::path path_;
};

// DOZIDADAD_MAP_PATH for one scope.
class MapPath {
  public:
    explicit MapPath(const std::string &value) {
        SetEnvironmentVariableA("DOZIDADAD_MAP_PATH", value.c_str());
    }
    // Removes the variable rather than putting an earlier value back, so these scopes must not be
    // nested.
    ~MapPath() { SetEnvironmentVariableA("DOZIDADAD_MAP_PATH", nullptr); }
};

using Map = std::unique_ptr<dz_host_map, void (*)(dz_host_map *)>;
// A failed open gives an empty Map, for which unique_ptr does not call dz_host_close. The reason
// is then in dz_host_error.
Map Open(const std::string &name) {
    return Map(dz_host_open(name.c_str()), dz_host_close);
}

TEST(HostDll, LooksUpBareNamesOnThePathAndBesideItselfNeverInTheCurrentFolder) {
    const Scratch path("path"), current("current");
    // A copy under another name shows what comes from where: the listed name is the file's, while
    // the kind, the block size and the editor DUOPICK.EXE are still those of the plug-in inside.
    fs::copy_file(kBin / "CHEQUER.DLL", path.path() / "MYMAP.DLL");
    // The decoy: a sound plug-in that only a search of the current folder would find under the
    // name HERE.
    fs::copy_file(kBin / "SWIRLMAP.DLL", current.path() / "HERE.DLL");
    const fs::path was = fs::current_path();
    fs::current_path(current.path());
    {
        // Appended, not ";" + ...: GCC 12 takes the latter for an overlapping copy.
        std::string entries = ";";
        // Gives ";<folder>;.;relative;". The empty entries, "." and "relative" would all lead to
        // or below the current folder if they were followed, so only the absolute entry may count.
        entries += Utf8(path.path()) + ";.;relative;";
        const MapPath map_path(entries);
        dz_host_list *list = dz_host_find();
        ASSERT_NE(list, nullptr);
        std::vector<std::string> names;
        for (std::size_t i = 0; i < dz_host_list_size(list); ++i) {
            dz_host_plugin_info info{};
            ASSERT_EQ(dz_host_list_get(list, i, &info), DZ_HOST_OK);
            // Copied into a std::string, since `names` is used after the list has been freed.
            names.push_back(info.name);
            if (names.back() == "MYMAP") {
                EXPECT_EQ(info.kind, DZ_HOST_COLOUR);
                EXPECT_EQ(info.block_size, 24u);
                EXPECT_STREQ(info.editor, "DUOPICK.EXE");
            }
        }
        dz_host_list_free(list);
        ASSERT_FALSE(names.empty());
        // By name CHEQUER would come before MYMAP, so MYMAP in front shows that the path's folders
        // are listed before the DLL's own.
        EXPECT_EQ(names.front(), "MYMAP");
        for (const char *name : {"CHEQUER", "RIDGEMAP", "SWIRLMAP"})
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        EXPECT_EQ(std::find(names.begin(), names.end(), "HERE"), names.end());
        EXPECT_NE(Open("mymap").get(), nullptr) << dz_host_error();  // any case
        EXPECT_EQ(Open("HERE").get(), nullptr);
        // (The installer's test may have an installation registered meanwhile, which the line
        // would name too.)
        const std::string line = dz_host_error();
        // rfind with position 0 looks only at the start, so a result of 0 means that the line
        // begins with this text.
        EXPECT_EQ(line.rfind("no plug-in file HERE.DLL in DOZIDADAD_MAP_PATH", 0), 0u) << line;
        EXPECT_TRUE(line.ends_with(" or next to host_dll_test.exe")) << line;
        // The same file that the bare name did not reach: a name with a separator is taken as a
        // path, and may be relative to the current folder.
        EXPECT_NE(Open(".\\HERE.DLL").get(), nullptr) << dz_host_error();  // a path
    }
    // Must come before `current` goes out of scope, as Windows does not remove a folder that is a
    // process's current one.
    fs::current_path(was);
}

TEST(HostDll, RefusesWhatIsNoMapWithOneLine) {
    const Scratch folder("refusals");
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before Open sees it.
    std::ofstream(folder.path() / "TEXT.DLL") << "not a library\n";
    const std::string not_a_map = Utf8(kTestPlugins / "not_a_map.DLL");
    EXPECT_EQ(Open(not_a_map).get(), nullptr);
    EXPECT_EQ(std::string(dz_host_error()),
              not_a_map + " is not a map plug-in: it has no INITPARAMETER");
    const std::string text = Utf8(folder.path() / "TEXT.DLL");
    EXPECT_EQ(Open(text).get(), nullptr);
    // Only the start is compared, as the rest of the line is the reason the load failed.
    EXPECT_EQ(std::string(dz_host_error()).rfind(text + " cannot be loaded: ", 0), 0u)
        << dz_host_error();
    // A missing editor does not stop a plug-in from opening. It is refused only when the editor is
    // asked for, here with a check.
    const Map broken = Open(Utf8(kTestPlugins / "broken_editor.DLL"));
    ASSERT_NE(broken.get(), nullptr) << dz_host_error();
    EXPECT_EQ(dz_host_edit(broken.get(), 0, DZ_HOST_EDIT_CHECK, nullptr), DZ_HOST_NO_EDITOR);
    EXPECT_STREQ(dz_host_error(),
                 "broken_editor's editor NOSUCH.EXE is missing: it is not beside the plug-in");
}

TEST(HostDll, BlocksAndManyPointsBitForBitFromManyThreads) {
    std::vector<Point> points = testing_support::BandEdgePoints();
    const auto random = testing_support::RandomPoints(20000);
    points.insert(points.end(), random.begin(), random.end());
    std::vector<float> xyz;
    // Laid out as x, y, z per point, the form the many-point calls take, so point i starts at
    // index 3 * i.
    for (const Point &p : points) xyz.insert(xyz.end(), {p.x, p.y, p.z});
    for (const char *module : {"SWIRLMAP", "CHEQUER", "RIDGEMAP"}) {
        SCOPED_TRACE(module);
        const Map map = Open(module);
        ASSERT_NE(map.get(), nullptr) << dz_host_error();
        // Loads the DLL by its own route to call its exports directly, past the host. With this
        // flag Windows looks for the DLL's dependencies in the DLL's folder, which calls for an
        // absolute path such as kBin gives.
        HMODULE dll = LoadLibraryExW((kBin / (std::string(module) + ".DLL")).c_str(), nullptr,
                                     LOAD_WITH_ALTERED_SEARCH_PATH);
        ASSERT_NE(dll, nullptr);
        // One of the two exports may be absent, and a null `colour` marks a map of directions
        // below. The step through void * avoids the compiler's warning about casts between
        // function types.
        const auto colour = reinterpret_cast<GETMAPCOLOR_fn>(
            reinterpret_cast<void *>(GetProcAddress(dll, "GETMAPCOLOR")));
        const auto direction = reinterpret_cast<GETMAPDIRECTION_fn>(
            reinterpret_cast<void *>(GetProcAddress(dll, "GETMAPDIRECTION")));
        std::uint16_t handle = 0;
        ASSERT_EQ(dz_host_block_new(map.get(), &handle), DZ_HOST_OK) << dz_host_error();
        // A map without a block succeeds with handle 0, and then there is nothing to fill, read
        // back or free.
        if (handle != 0) {
            const float colours[9] = {0.1f, 0.2f, 0.3f, 0.4f, 0.55f, 0.6f, 0.7f, 0.8f, 0.9f};
            // A colour is three floats, 12 bytes: a block of 24 bytes gives 2 colours, one of 36
            // gives 3. The nine floats here suffice for up to 3.
            const std::size_t count = dz_host_map_block_size(map.get()) / 12;
            ASSERT_EQ(dz_host_block_set(handle, colours, count), DZ_HOST_OK);
            float back[9];
            ASSERT_EQ(dz_host_block_get(handle, back, count), DZ_HOST_OK);
            EXPECT_EQ(std::memcmp(back, colours, count * 12), 0);
        }
        std::vector<float> expected(xyz.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Point &p = points[i];
            float *o = &expected[3 * i];
            if (colour != nullptr)
                colour(handle, p.x, p.y, p.z, &o[0], &o[1], &o[2]);
            else
                direction(p.x, p.y, p.z, &o[0], &o[1], &o[2]);
        }
        // Windows starts new threads at 53-bit x87 precision: the answers are the same there.
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // The threads share the map, the handle, the points and the expected values, and only
            // read them. Each has its own output, and failures go into the atomic counter, which
            // is checked once all have been joined.
            threads.emplace_back([&] {
                std::vector<float> out(xyz.size());
                const dz_host_status status =
                    colour != nullptr
                        ? dz_host_colours(map.get(), handle, xyz.data(), out.data(), points.size())
                        : dz_host_directions(map.get(), xyz.data(), out.data(), points.size());
                if (status != DZ_HOST_OK) ++wrong;
                for (std::size_t i = 0; i < out.size(); ++i)
                    if (Bits(out[i]) != Bits(expected[i])) ++wrong;
            });
        }
        for (std::thread &thread : threads) thread.join();
        EXPECT_EQ(wrong.load(), 0);
        if (handle != 0) {
            EXPECT_EQ(dz_host_block_free(map.get(), handle), DZ_HOST_OK);
            float rgb[3];
            EXPECT_EQ(dz_host_block_get(handle, rgb, 1), DZ_HOST_NOT_FOUND);
        }
        // `colour` and `direction` point into this DLL and must not be called after this.
        FreeLibrary(dll);
    }
}

TEST(HostDll, AnswersBadInputWithAStatus) {
    const Map swirl = Open("SWIRLMAP");
    // The pointer is kept after the close on purpose: the calls below must answer a closed map
    // with DZ_HOST_BAD_ARGUMENT, as they do a null one, and a second close must do no harm.
    dz_host_map *closed = dz_host_open("CHEQUER");
    dz_host_close(closed);
    const float xyz[3] = {1, 2, 3};
    float out[3];
    EXPECT_EQ(dz_host_colours(closed, 1, xyz, out, 1), DZ_HOST_BAD_ARGUMENT);
    EXPECT_EQ(dz_host_colours(nullptr, 1, xyz, out, 1), DZ_HOST_BAD_ARGUMENT);
    EXPECT_EQ(dz_host_colours(swirl.get(), 65535, xyz, out, 1), DZ_HOST_NOT_FOUND);
    EXPECT_EQ(dz_host_colours(swirl.get(), 1, nullptr, out, 1), DZ_HOST_BAD_ARGUMENT);
    // With a count of 0 there is nothing to read or write, so null arrays are accepted. The same
    // null input with a count of 1 is refused above.
    EXPECT_EQ(dz_host_colours(swirl.get(), 1, nullptr, nullptr, 0), DZ_HOST_OK);
    EXPECT_EQ(dz_host_directions(swirl.get(), xyz, out, 1), DZ_HOST_WRONG_KIND);
    EXPECT_EQ(dz_host_block_free(swirl.get(), 65535), DZ_HOST_NOT_FOUND);
    EXPECT_EQ(dz_host_open(nullptr), nullptr);
    EXPECT_EQ(dz_host_list_get(nullptr, 0, nullptr), DZ_HOST_BAD_ARGUMENT);
    EXPECT_EQ(dz_host_edit(closed, 1, DZ_HOST_EDIT_WAIT, nullptr), DZ_HOST_BAD_ARGUMENT);
    dz_host_close(closed);
}

// An editor file beside the plug-in that is no program: neither road starts it, and both say
// why in one line.
TEST(HostDll, SaysWhenTheEditorCannotBeStarted) {
    const Scratch folder("editor");
    fs::copy_file(kBin / "CHEQUER.DLL", folder.path() / "MYMAP.DLL");
    const Map map = Open(Utf8(folder.path() / "MYMAP.DLL"));
    ASSERT_NE(map.get(), nullptr) << dz_host_error();
    std::uint16_t handle = 0;
    ASSERT_EQ(dz_host_block_new(map.get(), &handle), DZ_HOST_OK);
    EXPECT_EQ(dz_host_edit(map.get(), handle, DZ_HOST_EDIT_WAIT, nullptr), DZ_HOST_NO_EDITOR);
    EXPECT_STREQ(dz_host_error(),
                 "MYMAP's editor DUOPICK.EXE is missing: it is not beside the "
                 "plug-in");
    // The map was opened before this file existed, so the editor must be looked for at each edit,
    // not once at opening. The status changes from DZ_HOST_NO_EDITOR to DZ_HOST_FAILED.
    std::ofstream(folder.path() / "DUOPICK.EXE") << "not a program\n";
    // Flags 0 and DZ_HOST_EDIT_WAIT are the two roads. The braces make the flag an int, so that
    // both list elements have one type.
    for (const int flags : {0, int{DZ_HOST_EDIT_WAIT}}) {
        EXPECT_EQ(dz_host_edit(map.get(), handle, flags, nullptr), DZ_HOST_FAILED) << flags;
        EXPECT_EQ(std::string(dz_host_error())
                      .rfind("cannot start " + Utf8(folder.path() / "DUOPICK.EXE") + ": ", 0),
                  0u)
            << dz_host_error();
    }
    // The failed edits must leave the block in place, still the caller's to free.
    EXPECT_EQ(dz_host_block_free(map.get(), handle), DZ_HOST_OK);
}

}  // namespace
