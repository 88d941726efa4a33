// The host library through its C calls only, as a host uses it: the lookup path, opening and
// each refusal, blocks, many points against the exports one by one, bad input, threads.
#include <dozidadad/host.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "plugin_support.h"
#include "point_tables.h"

namespace fs = std::filesystem;
using testing_support::Bits;
using testing_support::kBinDir;
using testing_support::kInf;
using testing_support::kNaN;
using testing_support::LoadPlugin;
using testing_support::Point;

namespace {

// The folder of the plug-ins made only for the tests, such as not_a_map.so and broken_editor.so.
// The maps themselves come from kBinDir.
const std::string kTestBin = DZ_TEST_BIN_DIR;

// A folder of the test's own, removed at the end.
class Scratch {
  public:
    explicit Scratch(const std::string &name) {
        // mkdtemp writes over the six X in place, so it needs a writable string of our own. The
        // name it makes is unused until then, so two runs at once get different folders.
        std::string pattern = (fs::temp_directory_path() / ("dz-host-" + name + "-XXXXXX"));
        path_ = mkdtemp(pattern.data());
    }
    ~Scratch() { fs::remove_all(path_); }
    const fs::path &path() const { return path_; }
    fs::path operator/(const std::string &file) const { return path_ / file; }

  private:
    fs::path path_;
};

// DOZIDADAD_MAP_PATH set for one scope, as it was afterwards.
class MapPath {
  public:
    explicit MapPath(const std::string &value) {
        // The old value is copied because setenv may end the life of the text getenv points to.
        // had_ keeps a variable that was set to "" apart from one that was not set at all, and the
        // destructor treats the two differently.
        if (const char *old = getenv("DOZIDADAD_MAP_PATH")) old_ = old, had_ = true;
        setenv("DOZIDADAD_MAP_PATH", value.c_str(), 1);
    }
    ~MapPath() {
        if (had_)
            setenv("DOZIDADAD_MAP_PATH", old_.c_str(), 1);
        else
            unsetenv("DOZIDADAD_MAP_PATH");
    }

  private:
    std::string old_;
    bool had_ = false;
};

// A copy of one dz_host_plugin_info that owns its texts. The lookup test frees the list and still
// compares these entries with the next list, which pointers into the list would not allow.
struct Entry {
    std::string name, path;
    dz_host_kind kind;
    std::uint32_t block_size;
    std::string editor, problem;
};

// Copies the whole list out in its own order, which the lookup test then checks. The list stays
// the caller's to free. The texts go straight into std::string, so a plug-in without an editor or
// a problem must give "" and not a null pointer.
std::vector<Entry> Entries(dz_host_list *list) {
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < dz_host_list_size(list); ++i) {
        dz_host_plugin_info info{};
        EXPECT_EQ(dz_host_list_get(list, i, &info), DZ_HOST_OK);
        entries.push_back(
            {info.name, info.path, info.kind, info.block_size, info.editor, info.problem});
    }
    return entries;
}

using Map = std::unique_ptr<dz_host_map, void (*)(dz_host_map *)>;
// unique_ptr does not call its deleter on null, so a refused open makes no further library call
// and dz_host_error() still holds the open's own line when the test reads it.
Map Open(const std::string &name) {
    return Map(dz_host_open(name.c_str()), dz_host_close);
}

// ---- Finding ------------------------------------------------------------------------------

TEST(HostFind, FollowsTheLookupPathAndNeverTheCurrentFolder) {
    // MYMAP.so is in two folders with different contents, CHEQUER in first and SWIRLMAP in second,
    // so the entry's folder shows which one won. HERE.so is only in the current folder and must
    // not turn up in a list.
    const Scratch first("first"), second("second"), current("current");
    fs::copy_file(kBinDir + "/CHEQUER.so", first / "MYMAP.so");
    fs::copy_file(kBinDir + "/SWIRLMAP.so", second / "MYMAP.so");  // hidden by first's
    fs::copy_file(kBinDir + "/RIDGEMAP.so", second / "RIDGE2.so");
    fs::copy_file(kTestBin + "/not_a_map.so", second / "NOTMAP.so");
    fs::copy_file(kBinDir + "/CHEQUER.so", second / "IGNORED.so.txt");  // no library's name
    fs::copy_file(kBinDir + "/CHEQUER.so", current / "HERE.so");
    const fs::path was = fs::current_path();
    fs::current_path(current.path());
    // The library's paths are compared with this as whole paths, so links and dots are resolved
    // here. The current folder has already changed at this point, so kBinDir has to be absolute.
    const std::string bin = fs::canonical(kBinDir).string();
    struct Case {
        std::string map_path;
        std::vector<std::pair<std::string, std::string>> first_entries;  // name, folder
    };
    // In the first case first comes before second, so MYMAP is first's. In the second case the
    // order is turned round, and the empty items, "." and "relative" must add nothing, so MYMAP is
    // second's. In the last the path is empty, which leaves the plug-ins beside the program.
    // Within a folder the names are expected in alphabetical order.
    const Case cases[] = {
        {first.path().string() + ":" + second.path().string(),
         {{"MYMAP", first.path()}, {"NOTMAP", second.path()}, {"RIDGE2", second.path()}}},
        {"::" + second.path().string() + ":.:relative:" + first.path().string(),
         {{"MYMAP", second.path()}, {"NOTMAP", second.path()}, {"RIDGE2", second.path()}}},
        {"", {{"CHEQUER", bin}, {"RIDGEMAP", bin}, {"SWIRLMAP", bin}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("DOZIDADAD_MAP_PATH=" + c.map_path);
        // Set anew in each round and put back at its end, so one case's path does not reach the
        // next.
        const MapPath path(c.map_path);
        dz_host_list *list = dz_host_find();
        ASSERT_NE(list, nullptr);
        const std::vector<Entry> entries = Entries(list);
        std::vector<std::string> names;
        for (const Entry &e : entries) {
            names.push_back(e.name);
            EXPECT_NE(e.name, "HERE") << "taken from the current folder";
            EXPECT_NE(e.name, "IGNORED");
            EXPECT_TRUE(fs::path(e.path).is_absolute()) << e.path;
        }
        // Each name once, where it is found first; the build's plug-ins after the path's,
        // beside the program.
        std::vector<std::string> sorted = names;
        // std::unique only notices equal neighbours, hence the sort. With A, A, B it would return
        // one before the end, and the check would fail.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
        // Only the head of the list is compared, entry by entry and in order. What follows may be
        // any further plug-ins, so one more map in the build does not break the first two cases.
        std::size_t at = 0;
        for (const auto &[name, folder] : c.first_entries) {
            ASSERT_LT(at, entries.size());
            EXPECT_EQ(entries[at].name, name);
            EXPECT_EQ(fs::path(entries[at].path).parent_path(), fs::path(folder));
            ++at;
        }
        EXPECT_NE(std::find(names.begin(), names.end(), "SWIRLMAP"), names.end());
        for (const Entry &e : entries) {
            // Only first's MYMAP is a CHEQUER with a 24-byte block. In the second case MYMAP is
            // second's copy of SWIRLMAP, to which these numbers do not apply, so the folder is
            // tested as well as the name.
            if (e.name == "MYMAP" && e.path.find(first.path().string()) == 0) {
                EXPECT_EQ(e.kind, DZ_HOST_COLOUR);
                EXPECT_EQ(e.block_size, 24u);
                EXPECT_EQ(e.editor, "DUOPICK.EXE");
                EXPECT_EQ(e.problem, "");
            }
            // A library that is no map stays in the list with its reason, instead of being
            // dropped, so a host can show why it cannot be used.
            if (e.name == "NOTMAP") {
                EXPECT_EQ(e.kind, DZ_HOST_UNUSABLE);
                EXPECT_NE(e.problem.find("is not a map plug-in: it has no INITPARAMETER"),
                          std::string::npos)
                    << e.problem;
            }
            if (e.name == "RIDGEMAP") {
                EXPECT_EQ(e.kind, DZ_HOST_DIRECTION);
                EXPECT_EQ(e.block_size, 0u);
            }
        }
        dz_host_list_free(list);
        // The files alone: the same names and paths, nothing loaded.
        list = dz_host_find_files();
        const std::vector<Entry> files = Entries(list);
        // Stops the test here if the sizes differ, since the loop below uses one index for both
        // vectors.
        ASSERT_EQ(files.size(), entries.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(files[i].path, entries[i].path);
            EXPECT_EQ(files[i].kind, DZ_HOST_UNUSABLE);
            EXPECT_EQ(files[i].problem, "not loaded");
        }
        dz_host_list_free(list);
        EXPECT_STREQ(dz_host_error(), "");  // this program's folder is known
    }
    // Bare names: the current folder is never looked in, whatever the path says.
    const MapPath path(".:relative");
    EXPECT_EQ(Open("HERE").get(), nullptr);
    EXPECT_NE(std::string(dz_host_error()).find("no plug-in file HERE.so in DOZIDADAD_MAP_PATH"),
              std::string::npos)
        << dz_host_error();
    const char *located = nullptr;
    EXPECT_EQ(dz_host_locate("HERE", &located), DZ_HOST_NOT_FOUND);
    // The slash makes this a path, not a name to look up, so it does count from the current
    // folder. The same file asked for as HERE is not found.
    EXPECT_EQ(dz_host_locate("./HERE.so", &located), DZ_HOST_OK);
    EXPECT_EQ(fs::path(located), fs::absolute("HERE.so"));
    EXPECT_EQ(dz_host_locate("CHEQUER", &located), DZ_HOST_OK);
    EXPECT_EQ(fs::path(located), fs::path(bin) / "CHEQUER.so");
    // Goes back before the Scratch folders are removed at the end of the scope. Otherwise the
    // process would be left in a deleted folder, and later tests that ask for the current path
    // would fail.
    fs::current_path(was);
}

// ---- Opening ------------------------------------------------------------------------------

TEST(HostOpen, OpensByNameOrPathAndSaysWhatTheMapIs) {
    struct Case {
        std::string name;
        dz_host_kind kind;
        std::uint32_t block_size;
        const char *editor;
    };
    // The three ways to ask for a map: a bare name, a full path and a file name without a folder.
    // A colour is three floats, 12 bytes, so 36 is a block of three colours and 24 one of two. The
    // direction map has neither block nor editor.
    const Case cases[] = {
        {"SWIRLMAP", DZ_HOST_COLOUR, 36, "TRIPICK.EXE"},
        {kBinDir + "/CHEQUER.so", DZ_HOST_COLOUR, 24, "DUOPICK.EXE"},
        {"RIDGEMAP.so", DZ_HOST_DIRECTION, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Map map = Open(c.name);
        ASSERT_NE(map.get(), nullptr) << dz_host_error();
        EXPECT_EQ(dz_host_map_kind(map.get()), c.kind);
        EXPECT_EQ(dz_host_map_block_size(map.get()), c.block_size);
        EXPECT_STREQ(dz_host_map_editor(map.get()), c.editor);
        const fs::path path = dz_host_map_path(map.get());
        EXPECT_TRUE(path.is_absolute());
        // The map's name is the file name without folder and suffix, however it was asked for:
        // /some/folder/CHEQUER.so is CHEQUER.
        EXPECT_EQ(path.stem().string(), dz_host_map_name(map.get()));
    }
    EXPECT_STREQ(dz_host_version(), "1.0");
}

TEST(HostOpen, RefusesWhatIsNoMapWithOneLine) {
    const Scratch folder("refusals");
    fs::copy_file(kBinDir + "/CHEQUER.so", folder / "GOOD.so");
    std::ofstream(folder / "TEXT.so") << "not a library\n";
    struct Case {
        std::string name;
        dz_host_status status;
        std::string says;
    };
    // says is the start of the line, not all of it. For TEXT.so it stops after "cannot be loaded:
    // ", because the rest is the system loader's own wording. The last row names this test
    // program, so renaming the program changes the expected text.
    const Case cases[] = {
        {kTestBin + "/not_a_map.so", DZ_HOST_NOT_A_MAP,
         kTestBin + "/not_a_map.so is not a map plug-in: it has no INITPARAMETER"},
        {(folder / "TEXT.so").string(), DZ_HOST_FAILED,
         (folder / "TEXT.so").string() + " cannot be loaded: "},
        {"/nonexistent/MAP.so", DZ_HOST_NOT_FOUND, "no plug-in file /nonexistent/MAP.so"},
        {"NOSUCHMAP", DZ_HOST_NOT_FOUND,
         "no plug-in file NOSUCHMAP.so in DOZIDADAD_MAP_PATH, the installed plug-in folder or "
         "next to host_library_test"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Open(c.name).get(), nullptr);
        const std::string line = dz_host_error();
        EXPECT_EQ(line.compare(0, c.says.size(), c.says), 0) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        // The status as the open's own call for the same file says it, by dz_host_locate too.
        const char *path = nullptr;
        const dz_host_status located = dz_host_locate(c.name.c_str(), &path);
        // Locating only finds the file and does not judge it. not_a_map.so and TEXT.so are
        // therefore located, although opening them is refused, and only the two missing files are
        // not found.
        EXPECT_EQ(located, c.status == DZ_HOST_NOT_FOUND ? DZ_HOST_NOT_FOUND : DZ_HOST_OK);
    }
    // A test plug-in of each fault loads: they are sound maps apart from their fault.
    const Map broken = Open(kTestBin + "/broken_editor.so");
    ASSERT_NE(broken.get(), nullptr) << dz_host_error();
    EXPECT_EQ(dz_host_map_kind(broken.get()), DZ_HOST_COLOUR);
    EXPECT_EQ(dz_host_map_block_size(broken.get()), 0u);
}

// The kind: colours only of a colour map, directions only of a direction map.
TEST(HostOpen, EvaluatesOnlyWhatTheMapsKindGives) {
    const Map swirl = Open("SWIRLMAP"), ridge = Open("RIDGEMAP");
    const float xyz[3] = {1, 0, 0};
    float out[3];
    EXPECT_EQ(dz_host_directions(swirl.get(), xyz, out, 1), DZ_HOST_WRONG_KIND);
    EXPECT_STREQ(dz_host_error(), "SWIRLMAP is a colour map: it gives no directions");
    EXPECT_EQ(dz_host_colours(ridge.get(), 0, xyz, out, 1), DZ_HOST_WRONG_KIND);
    EXPECT_STREQ(dz_host_error(), "RIDGEMAP is a direction map: it gives no colours");
    // Starts at 1 so that the 0 expected below can only have been written by the call.
    std::uint16_t handle = 1;
    EXPECT_EQ(dz_host_block_new(ridge.get(), &handle), DZ_HOST_OK);
    EXPECT_EQ(handle, 0);  // a direction map has no block
}

// ---- Blocks -------------------------------------------------------------------------------

TEST(HostBlocks, MadeReadWrittenAndFreed) {
    const Map map = Open("SWIRLMAP");
    std::uint16_t handle = 0;
    ASSERT_EQ(dz_host_block_new(map.get(), &handle), DZ_HOST_OK) << dz_host_error();
    ASSERT_NE(handle, 0);
    float rgb[9];
    ASSERT_EQ(dz_host_block_get(handle, rgb, 3), DZ_HOST_OK);
    EXPECT_EQ(std::vector<float>(rgb, rgb + 9), std::vector<float>({1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // Two colours for a block of three: the first six floats change and the third colour, 0, 0, 1,
    // must stay as it was.
    const float two[6] = {0.25f, 0.5f, 0.75f, 0.125f, 1, 0};
    ASSERT_EQ(dz_host_block_set(handle, two, 2), DZ_HOST_OK);
    ASSERT_EQ(dz_host_block_get(handle, rgb, 3), DZ_HOST_OK);
    EXPECT_EQ(std::vector<float>(rgb, rgb + 9),
              std::vector<float>({0.25f, 0.5f, 0.75f, 0.125f, 1, 0, 0, 0, 1}));
    // The map sees it: colour 1 at x = 1 (as the map's own export gives it).
    float out[3];
    const float xyz[3] = {1, 0, 0};
    ASSERT_EQ(dz_host_colours(map.get(), handle, xyz, out, 1), DZ_HOST_OK);
    float r, g, b;
    // Asks the plug-in's export directly with the same handle, past the host library, so the
    // colours are compared with a second road to the same block.
    LoadPlugin("SWIRLMAP").getmapcolor(handle, 1, 0, 0, &r, &g, &b);
    EXPECT_EQ(std::vector<float>(out, out + 3), std::vector<float>({r, g, b}));
    // rgb has room for three colours only, so the refusal must come before anything is copied.
    // Filling in three and then failing would be wrong too, as the caller asked for four.
    EXPECT_EQ(dz_host_block_get(handle, rgb, 4), DZ_HOST_BAD_ARGUMENT);
    EXPECT_EQ(std::string(dz_host_error()),
              "block " + std::to_string(handle) + " holds only 3 colours");
    ASSERT_EQ(dz_host_block_free(map.get(), handle), DZ_HOST_OK);
    EXPECT_EQ(dz_host_block_get(handle, rgb, 3), DZ_HOST_NOT_FOUND);
    EXPECT_EQ(std::string(dz_host_error())
                  .rfind("no block " + std::to_string(handle) + " that this user can open", 0),
              0u)
        << dz_host_error();
    EXPECT_EQ(dz_host_block_free(map.get(), handle), DZ_HOST_NOT_FOUND);
    EXPECT_EQ(dz_host_colours(map.get(), handle, xyz, out, 1), DZ_HOST_NOT_FOUND);
}

// A block still held when its map closes goes with it (DONELIBRARY), and the map's blocks are
// another map's to read by number.
TEST(HostBlocks, CloseFreesTheMapsBlocksAndOthersReadThemByNumber) {
    // A plain pointer, not a Map, because the close is itself what is tested and the blocks are
    // looked at after it.
    dz_host_map *chequer = dz_host_open("CHEQUER");
    ASSERT_NE(chequer, nullptr);
    std::uint16_t a = 0, b = 0;
    ASSERT_EQ(dz_host_block_new(chequer, &a), DZ_HOST_OK);
    ASSERT_EQ(dz_host_block_new(chequer, &b), DZ_HOST_OK);
    EXPECT_NE(a, b);
    // Black differs from the ones that out starts with, and both colours are black, so the result
    // is all zeros whichever colour a point falls on.
    const float black[6] = {0, 0, 0, 0, 0, 0};
    ASSERT_EQ(dz_host_block_set(b, black, 2), DZ_HOST_OK);
    {
        // Another map of the same kind colours from it by its number.
        const Map other = Open(kBinDir + "/CHEQUER.so");
        const float xyz[6] = {1, 0, 0, -1, 0, 0.5f};
        float out[6] = {1, 1, 1, 1, 1, 1};
        ASSERT_EQ(dz_host_colours(other.get(), b, xyz, out, 2), DZ_HOST_OK) << dz_host_error();
        EXPECT_EQ(std::vector<float>(out, out + 6), std::vector<float>(6, 0.0f));
    }
    dz_host_close(chequer);
    float rgb[6];
    EXPECT_EQ(dz_host_block_get(a, rgb, 2), DZ_HOST_NOT_FOUND);
    EXPECT_EQ(dz_host_block_get(b, rgb, 2), DZ_HOST_NOT_FOUND);
}

// ---- Many points --------------------------------------------------------------------------

std::vector<Point> AllPointTables() {
    std::vector<Point> points = testing_support::BandEdgePoints();
    for (const auto &more :
         {testing_support::PointsAtEverySteps(), testing_support::RandomPoints(50000)})
        points.insert(points.end(), more.begin(), more.end());
    // Values at the limits of float: NaN, the infinities, both zeros, 3e38, whose square
    // overflows, and 1e-45, which rounds to the smallest number above zero. Each goes into x, y
    // and z alone and then into all three, so the seven values add 28 points.
    for (const float odd : {kNaN, kInf, -kInf, 0.0f, -0.0f, 3e38f, 1e-45f}) {
        points.push_back({odd, 1, 1});
        points.push_back({1, odd, 1});
        points.push_back({1, 1, odd});
        points.push_back({odd, odd, odd});
    }
    return points;
}

TEST(HostPoints, GiveBitForBitWhatTheExportGivesPointByPoint) {
    const std::vector<Point> points = AllPointTables();
    const std::size_t n = points.size();
    std::vector<float> xyz;
    // Laid out flat as the library takes them: point i is at 3 * i, 3 * i + 1 and 3 * i + 2, and
    // its result has the same places in the output.
    for (const Point &p : points) xyz.insert(xyz.end(), {p.x, p.y, p.z});
    for (const char *module : {"SWIRLMAP", "CHEQUER", "RIDGEMAP"}) {
        SCOPED_TRACE(module);
        const Map map = Open(module);
        const maphost::Plugin &plugin = LoadPlugin(module);
        std::uint16_t handle = 0;
        ASSERT_EQ(dz_host_block_new(map.get(), &handle), DZ_HOST_OK);
        if (handle != 0) {  // colours all different, none of them grey
            const float colours[9] = {0.1f, 0.2f, 0.3f, 0.4f, 0.55f, 0.6f, 0.7f, 0.8f, 0.9f};
            // The size over 12 bytes is the number of colours: 36 / 12 = 3 for SWIRLMAP, and 24 /
            // 12 = 2 for CHEQUER, which takes only the first six floats.
            ASSERT_EQ(dz_host_block_set(handle, colours, dz_host_map_block_size(map.get()) / 12),
                      DZ_HOST_OK);
        }
        // Filled with NaN so that a result left unwritten shows up wherever the export gives a
        // number.
        std::vector<float> many(3 * n, kNaN);
        const bool colour = dz_host_map_kind(map.get()) == DZ_HOST_COLOUR;
        ASSERT_EQ(colour ? dz_host_colours(map.get(), handle, xyz.data(), many.data(), n)
                         : dz_host_directions(map.get(), xyz.data(), many.data(), n),
                  DZ_HOST_OK);
        // In place too: the output over the points.
        std::vector<float> in_place = xyz;
        // Here a point's three coordinates must all be read before its first result is stored, or
        // y and z would be computed from an x already replaced.
        ASSERT_EQ(colour ? dz_host_colours(map.get(), handle, in_place.data(), in_place.data(), n)
                         : dz_host_directions(map.get(), in_place.data(), in_place.data(), n),
                  DZ_HOST_OK);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < n; ++i) {
            float one[3];
            const Point &p = points[i];
            if (colour)
                plugin.getmapcolor(handle, p.x, p.y, p.z, &one[0], &one[1], &one[2]);
            else
                plugin.getmapdirection(p.x, p.y, p.z, &one[0], &one[1], &one[2]);
            for (int c = 0; c < 3; ++c) {
                // Bits are compared, not floats: with == a NaN would differ from the same NaN, and
                // -0 would pass for 0. Each channel counts by itself, so one bad point can add up
                // to six, and the count gives one message instead of thousands.
                wrong += Bits(one[c]) != Bits(many[3 * i + c]);
                wrong += Bits(one[c]) != Bits(in_place[3 * i + c]);
            }
        }
        EXPECT_EQ(wrong, 0u) << "of " << n << " points";
        if (handle != 0) {
            EXPECT_EQ(dz_host_block_free(map.get(), handle), DZ_HOST_OK);
        }
    }
}

// ---- Bad input ----------------------------------------------------------------------------

TEST(HostBadInput, IsAnsweredWithAStatusAndALine) {
    const Map swirl = Open("SWIRLMAP");
    // closed keeps the old address after the close. None of the calls below opens a map, so no new
    // map can take that address over and turn the refusals into successes.
    dz_host_map *closed = dz_host_open("CHEQUER");
    dz_host_close(closed);
    int not_a_map = 0;
    // The address of an int, with less memory behind it than a map could need. The library has to
    // tell that it never gave out this pointer without reading through it.
    auto *stranger = reinterpret_cast<dz_host_map *>(&not_a_map);
    std::uint16_t handle = 0;
    ASSERT_EQ(dz_host_block_new(swirl.get(), &handle), DZ_HOST_OK);
    const float xyz[3] = {1, 2, 3};
    float out[3];
    int code = 0;
    // The rows fix some finer rules. A count of 0 allows null pointers, but the map's kind is
    // still checked, so directions of SWIRLMAP fail even then. Freeing handle 0 is fine, since
    // that is what a direction map gets as its block, while colouring from it or reading it is
    // not.
    struct Case {
        const char *what;
        dz_host_status status, expected;
    };
    // The calls run here, in the order of the rows, before the loop looks at a status.
    // dz_host_error() would by then hold only the last call's state, so the table checks statuses
    // alone. In "too many points" the size in bytes, 12 * (SIZE_MAX / 4), does not fit in size_t
    // and must be refused before any point is read.
    const Case cases[] = {
        {"open NULL", dz_host_open(nullptr) ? DZ_HOST_OK : DZ_HOST_BAD_ARGUMENT,
         DZ_HOST_BAD_ARGUMENT},
        {"locate NULL", dz_host_locate(nullptr, nullptr), DZ_HOST_BAD_ARGUMENT},
        {"colours of NULL", dz_host_colours(nullptr, handle, xyz, out, 1), DZ_HOST_BAD_ARGUMENT},
        {"colours of a closed map", dz_host_colours(closed, 1, xyz, out, 1), DZ_HOST_BAD_ARGUMENT},
        {"colours of no map", dz_host_colours(stranger, 1, xyz, out, 1), DZ_HOST_BAD_ARGUMENT},
        {"NULL points", dz_host_colours(swirl.get(), handle, nullptr, out, 1),
         DZ_HOST_BAD_ARGUMENT},
        {"NULL out", dz_host_colours(swirl.get(), handle, xyz, nullptr, 1), DZ_HOST_BAD_ARGUMENT},
        {"count 0", dz_host_colours(swirl.get(), handle, nullptr, nullptr, 0), DZ_HOST_OK},
        {"directions count 0", dz_host_directions(swirl.get(), nullptr, nullptr, 0),
         DZ_HOST_WRONG_KIND},
        {"too many points", dz_host_colours(swirl.get(), handle, xyz, out, SIZE_MAX / 4),
         DZ_HOST_BAD_ARGUMENT},
        {"handle of no block", dz_host_colours(swirl.get(), 65535, xyz, out, 1), DZ_HOST_NOT_FOUND},
        {"handle 0", dz_host_colours(swirl.get(), 0, xyz, out, 1), DZ_HOST_NOT_FOUND},
        {"new into NULL", dz_host_block_new(swirl.get(), nullptr), DZ_HOST_BAD_ARGUMENT},
        {"new of a closed map", dz_host_block_new(closed, &handle), DZ_HOST_BAD_ARGUMENT},
        {"free of another map's", dz_host_block_free(stranger, handle), DZ_HOST_BAD_ARGUMENT},
        {"free of no block", dz_host_block_free(swirl.get(), 65535), DZ_HOST_NOT_FOUND},
        {"free of 0", dz_host_block_free(swirl.get(), 0), DZ_HOST_OK},
        {"get of NULL", dz_host_block_get(handle, nullptr, 1), DZ_HOST_BAD_ARGUMENT},
        {"get of 0 colours", dz_host_block_get(handle, nullptr, 0), DZ_HOST_OK},
        {"get of block 0", dz_host_block_get(0, out, 1), DZ_HOST_NOT_FOUND},
        {"set of too many", dz_host_block_set(handle, xyz, 1000), DZ_HOST_BAD_ARGUMENT},
        {"set of NULL", dz_host_block_set(handle, nullptr, 1), DZ_HOST_BAD_ARGUMENT},
        {"list of NULL", dz_host_list_get(nullptr, 0, nullptr), DZ_HOST_BAD_ARGUMENT},
        {"edit of a closed map", dz_host_edit(closed, handle, DZ_HOST_EDIT_WAIT, &code),
         DZ_HOST_BAD_ARGUMENT},
        {"edit with unknown flags", dz_host_edit(swirl.get(), handle, 64, &code),
         DZ_HOST_BAD_ARGUMENT},
        {"edit of no block", dz_host_edit(swirl.get(), 65535, DZ_HOST_EDIT_WAIT, &code),
         DZ_HOST_NOT_FOUND},
    };
    for (const Case &c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
    // Each failure leaves a line; the texts of a closed or unknown map are "".
    EXPECT_EQ(dz_host_edit(stranger, handle, 0, nullptr), DZ_HOST_BAD_ARGUMENT);
    EXPECT_STREQ(dz_host_error(),
                 "that is not an open map (closed, or never opened by "
                 "dz_host_open)");
    EXPECT_STREQ(dz_host_map_name(closed), "");
    EXPECT_EQ(dz_host_map_kind(stranger), DZ_HOST_UNUSABLE);
    EXPECT_EQ(dz_host_map_block_size(nullptr), 0u);
    dz_host_list *list = dz_host_find_files();
    dz_host_plugin_info info{};
    // The index equal to the size is the first one past the end.
    EXPECT_EQ(dz_host_list_get(list, dz_host_list_size(list), &info), DZ_HOST_BAD_ARGUMENT);
    dz_host_list_free(list);
    EXPECT_EQ(dz_host_list_size(list), 0u);  // freed: no longer a list
    dz_host_list_free(list);                 // nor freed twice
    dz_host_close(closed);                   // nor closed twice
    dz_host_close(nullptr);
    // The block must have lived through all the refused calls above, among them the free through a
    // stranger's pointer and the new on a closed map, which was given this same handle to write
    // to.
    EXPECT_EQ(dz_host_block_free(swirl.get(), handle), DZ_HOST_OK);
}

// ---- Threads ------------------------------------------------------------------------------

// Many threads at once evaluate one map, open and close maps of their own, and each sees only
// its own error line.
TEST(HostThreads, EvaluateOpenCloseAndFailEachOnItsOwn) {
    const Map swirl = Open("SWIRLMAP");
    std::uint16_t handle = 0;
    ASSERT_EQ(dz_host_block_new(swirl.get(), &handle), DZ_HOST_OK);
    const std::vector<Point> points = testing_support::RandomPoints(20000);
    std::vector<float> xyz;
    for (const Point &p : points) xyz.insert(xyz.end(), {p.x, p.y, p.z});
    // Worked out on one thread before the others start. The assertions stay up here too: a failed
    // one returns from the test, and a thread still unjoined then would end the whole program.
    std::vector<float> expected(xyz.size());
    ASSERT_EQ(dz_host_colours(swirl.get(), handle, xyz.data(), expected.data(), points.size()),
              DZ_HOST_OK);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is copied because the loop goes on changing it. Everything else is shared by reference
        // and outlives the threads, as they are joined before the scope ends. Faults are only
        // counted, in an atomic, and judged after the join.
        threads.emplace_back([&, t] {
            // A name of its own for each thread: if thread 3 read a line about NOSUCH5.so, the
            // error text would be shared between threads.
            const std::string missing = "NOSUCH" + std::to_string(t);
            for (int round = 0; round < 10; ++round) {
                std::vector<float> out(xyz.size());
                if (dz_host_colours(swirl.get(), handle, xyz.data(), out.data(), points.size()) !=
                        DZ_HOST_OK ||
                    out != expected)
                    ++wrong;
                // Four threads open and close CHEQUER and four RIDGEMAP, so the same plug-in is
                // often being opened in one thread while another closes it, all while SWIRLMAP is
                // evaluated.
                dz_host_map *own = dz_host_open(t % 2 ? "CHEQUER" : "RIDGEMAP");
                if (own == nullptr) ++wrong;
                dz_host_close(own);
                if (dz_host_open(missing.c_str()) != nullptr ||
                    std::string(dz_host_error()).find(missing + ".so") == std::string::npos)
                    ++wrong;
            }
        });
    }
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
