// A host that traps on invalid operations, division by zero and overflow (a debugging host
// unmasks them in the x87 control word and in MXCSR) calls every export of every plug-in, the
// pack's three and a colour and a direction map made with the map kit (RINGS, WAVES), with
// NaNs of both kinds and signs, infinities, subnormals, huge and ordinary values. No call may
// trap; each must give back the caller's control word and MXCSR bit for bit, leave those three
// exception flags as the caller had them, and answer what it answers under the default
// environment. The calls run in a forked child, so that a trap ends only the child; the child
// records what each call did in memory shared with the test.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "support.h"

using testing_support::Bits;
using testing_support::FromBits;
using testing_support::LoadPlugin;

namespace {

// Invalid, divide-by-zero and overflow: the same bits (0, 2, 3) are the flags in the x87
// status word and the masks in its control word; in MXCSR the flags are bits 0, 2 and 3 and
// the masks bits 7, 9 and 10.
constexpr std::uint16_t kX87Three = 0x0d;
constexpr std::uint32_t kSseThreeFlags = 0x0d;
constexpr std::uint32_t kSseThreeMasks = kSseThreeFlags << 7;
constexpr std::uint32_t kSseAllFlags = 0x3f;
// What a process starts with: everything masked, round to nearest, 64-bit x87 precision.
constexpr std::uint16_t kDefaultX87 = 0x037f;
constexpr std::uint32_t kDefaultMxcsr = 0x1f80;

struct FpState {
    std::uint16_t control;  // x87 control word
    std::uint16_t status;   // x87 status word
    std::uint32_t mxcsr;
};

// Reads without waiting: a pending x87 exception is seen in the status word, not taken.
FpState ReadFpState() {
    FpState s;
    asm volatile("fnstcw %0\n\tfnstsw %1\n\tstmxcsr %2"
                 : "=m"(s.control), "=m"(s.status), "=m"(s.mxcsr)
                 :
                 : "memory");
    return s;
}

// Sets the x87 control word and the exception flags of the status word in one step (and
// clears the others and any pending exception), then MXCSR. This function keeps nothing on
// the x87 stack, whose state the environment also holds.
[[gnu::noinline]] void LoadFpState(std::uint16_t control, std::uint16_t x87_flags,
                                   std::uint32_t mxcsr) {
    std::uint16_t environment[14];  // the 28-byte x87 environment: control word, status word
                                    // at words 0 and 2
    asm volatile("fnclex\n\tfnstenv %0" : "=m"(environment) : : "memory");
    environment[0] = control;
    environment[2] = static_cast<std::uint16_t>((environment[2] & ~0x80ffu) | x87_flags);
    asm volatile("fldenv %0\n\tldmxcsr %1" : : "m"(environment), "m"(mxcsr) : "memory");
}

void LoadDefaultFpState() {
    LoadFpState(kDefaultX87, 0, kDefaultMxcsr);
}

// The caller's environment during the calls.
struct Caller {
    const char *what;
    std::uint16_t control;
    std::uint32_t mxcsr;  // the control bits; the flags are those of three_flags_raised
    bool three_flags_raised;
};

constexpr std::uint16_t X87Trapping(unsigned rounding, unsigned precision = 3) {
    return static_cast<std::uint16_t>((kDefaultX87 & ~kX87Three & ~0x0f00u) | rounding << 10 |
                                      precision << 8);
}
constexpr std::uint32_t SseTrapping(unsigned rounding, std::uint32_t extra = 0) {
    return (kDefaultMxcsr & ~kSseThreeMasks) | rounding << 13 | extra;
}
constexpr std::uint32_t kFtzDaz = 0x8040;

const Caller kCallers[] = {
    {"invalid, divide-by-zero and overflow unmasked", X87Trapping(0), SseTrapping(0), false},
    {"the three unmasked, rounding downward", X87Trapping(1), SseTrapping(1), false},
    {"the three unmasked, rounding upward, x87 53-bit precision", X87Trapping(2, 2), SseTrapping(2),
     false},
    {"the three unmasked, rounding toward zero, FTZ and DAZ", X87Trapping(3),
     SseTrapping(3, kFtzDaz), false},
    // Masked, so that the caller can have them raised already: they must stay raised, and
    // where the caller had them clear they must stay clear.
    {"all masked, the three raised before the call", kDefaultX87, kDefaultMxcsr, true},
    {"all masked, no flag raised", kDefaultX87, kDefaultMxcsr, false},
};

// Coordinates and SETSIZE's float: the points are every triple of these.
const std::uint32_t kValueBits[] = {
    0x7fc00000,  // quiet NaN
    0xffc00001,  // quiet NaN, negative
    0x7fa00000,  // signalling NaN
    0xffa00001,  // signalling NaN, negative
    0x7f800000,  // +infinity
    0xff800000,  // -infinity
    0x00000001,  // the smallest subnormal
    0x807fffff,  // the largest subnormal, negative
    0x7f7fffff,  // FLT_MAX
    0xff61b1e6,  // -3e38
    0x7149f2ca,  // 1e30
    0x00000000,  // +0
    0x80000000,  // -0
    0x3f800000,  // 1
    0xbe1a9fbe,  // -0.151
    0x3e99999a,  // 0.3
    0x3727c5ac,  // 9.99999975e-6, just below the axis threshold
    0x2edbe6ff,  // 1.00000001e-10, just above RIDGEMAP's plane threshold
};

enum class Export {
    kLibversion,
    kInitAndDone,  // INITPARAMETER, then DONELIBRARY of its handle
    kDoneUnknown,  // DONELIBRARY of handle 0
    kGetsize,
    kSetsize,
    kDialogName,
    kWep,
    kEvaluate,  // GETMAPCOLOR or GETMAPDIRECTION
};

struct Call {
    const char *module;
    Export what;
    float x, y, z;         // the point; x is SETSIZE's float
    std::uint16_t handle;  // the block an evaluation of a colour map reads
};

struct Record {
    std::uint64_t value;   // a pointer or number returned
    std::uint32_t out[3];  // the out-values of an evaluation
    FpState after;
};

constexpr std::uint32_t kUnwritten = 0x7fc0dead;

// The kit maps the tests build from examples/rings and examples/waves.
constexpr const char *kKitRings = DZ_TEST_BIN_DIR "/RINGS";
constexpr const char *kKitWaves = DZ_TEST_BIN_DIR "/WAVES";

// A plug-in and the block its evaluations read (0 for a direction map).
struct Map {
    const char *module;
    std::uint16_t handle;
};

// Every export of every plug-in of `maps`.
std::vector<Call> AllCalls(const std::vector<Map> &maps) {
    std::vector<Call> calls;
    for (const auto &[module, handle] : maps) {
        for (const Export e : {Export::kLibversion, Export::kInitAndDone, Export::kDoneUnknown,
                               Export::kGetsize, Export::kDialogName, Export::kWep})
            calls.push_back({module, e, 0, 0, 0, 0});
        for (const std::uint32_t b : kValueBits)
            calls.push_back({module, Export::kSetsize, FromBits(b), 0, 0, 0});
        for (const std::uint32_t x : kValueBits) {
            for (const std::uint32_t y : kValueBits) {
                for (const std::uint32_t z : kValueBits)
                    calls.push_back(
                        {module, Export::kEvaluate, FromBits(x), FromBits(y), FromBits(z), handle});
            }
        }
    }
    return calls;
}

std::string Describe(const Call &c) {
    static const char *const kNames[] = {"LIBVERSION",
                                         "INITPARAMETER+DONELIBRARY",
                                         "DONELIBRARY(0)",
                                         "GETSIZE",
                                         "SETSIZE",
                                         "GETDIALOGNAME",
                                         "WEP",
                                         "evaluation"};
    char point[64];
    std::snprintf(point, sizeof point, " (%08x, %08x, %08x)", Bits(c.x), Bits(c.y), Bits(c.z));
    return std::string(c.module) + " " + kNames[static_cast<int>(c.what)] + point;
}

// One call, its result as bits: no floating-point operation touches the values here.
void Perform(const Call &c, Record &r) {
    const maphost::Plugin &plugin = LoadPlugin(c.module);
    float out[3] = {FromBits(kUnwritten), FromBits(kUnwritten), FromBits(kUnwritten)};
    switch (c.what) {
        case Export::kLibversion:
            r.value = reinterpret_cast<std::uintptr_t>(plugin.libversion());
            break;
        case Export::kInitAndDone: {
            const std::uint16_t handle = plugin.initparameter();
            r.value = handle != 0;
            plugin.donelibrary(handle);
            break;
        }
        case Export::kDoneUnknown:
            plugin.donelibrary(0);
            break;
        case Export::kGetsize:
            r.value = plugin.getsize();
            break;
        case Export::kSetsize:
            plugin.setsize(-1, c.x, 0x7fffffff, 0);
            break;
        case Export::kDialogName:
            r.value = reinterpret_cast<std::uintptr_t>(plugin.getdialogname());
            break;
        case Export::kWep:
            r.value = static_cast<std::uint16_t>(plugin.wep(-1));
            break;
        case Export::kEvaluate:
            if (plugin.is_colour_map())
                plugin.getmapcolor(c.handle, c.x, c.y, c.z, &out[0], &out[1], &out[2]);
            else
                plugin.getmapdirection(c.x, c.y, c.z, &out[0], &out[1], &out[2]);
            break;
    }
    for (int i = 0; i < 3; ++i) r.out[i] = Bits(out[i]);
}

// Every call under `caller`'s environment, set afresh before each one; the state right after
// each call is recorded, then the default environment is set again.
void RunAll(const std::vector<Call> &calls, const Caller &caller, Record *records,
            volatile std::size_t *progress) {
    const std::uint16_t x87_flags = caller.three_flags_raised ? kX87Three : 0;
    const std::uint32_t sse_flags = caller.three_flags_raised ? kSseThreeFlags : 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        *progress = i;
        Record &r = records[i];
        r = Record{};
        LoadFpState(caller.control, x87_flags, caller.mxcsr | sse_flags);
        Perform(calls[i], r);
        r.after = ReadFpState();
        LoadDefaultFpState();
    }
    *progress = calls.size();
}

// Memory the child writes and the test reads after it has ended.
template <class T>
class Shared {
  public:
    explicit Shared(std::size_t count) : bytes_(count * sizeof(T)) {
        void *p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::runtime_error("mmap");
        data_ = static_cast<T *>(p);
    }
    ~Shared() { munmap(data_, bytes_); }
    Shared(const Shared &) = delete;
    Shared &operator=(const Shared &) = delete;
    T *get() const { return data_; }

  private:
    std::size_t bytes_;
    T *data_;
};

TEST(MapTraps, NoExportTrapsOrLeavesAnythingUnderAHostThatUnmasksExceptions) {
    // Blocks made before the child starts, so that the evaluations read colours.
    const testing_support::PluginBlock swirl("SWIRLMAP"), chequer("CHEQUER"), rings(kKitRings);
    const std::vector<Call> calls = AllCalls({{"SWIRLMAP", swirl.handle()},
                                              {"CHEQUER", chequer.handle()},
                                              {"RIDGEMAP", 0},
                                              {kKitRings, rings.handle()},
                                              {kKitWaves, 0}});
    // The answers under the default environment, as a host that masks everything gets them.
    std::vector<Record> expected(calls.size());
    {
        std::size_t progress = 0;
        RunAll(calls, {"default", kDefaultX87, kDefaultMxcsr, false}, expected.data(), &progress);
    }
    const Shared<Record> records(calls.size());
    const Shared<std::size_t> progress(1);

    for (const Caller &caller : kCallers) {
        SCOPED_TRACE(caller.what);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RunAll(calls, caller, records.get(), progress.get());
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const std::size_t reached = *progress.get();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ADD_FAILURE() << (WIFSIGNALED(status)
                                  ? "killed by " + std::string(strsignal(WTERMSIG(status)))
                                  : "exit status " + std::to_string(WEXITSTATUS(status)))
                          << " in call " << reached << ": "
                          << (reached < calls.size() ? Describe(calls[reached])
                                                     : "after the last call");
            continue;
        }

        const std::uint16_t x87_flags = caller.three_flags_raised ? kX87Three : 0;
        const std::uint32_t sse_flags = caller.three_flags_raised ? kSseThreeFlags : 0;
        int wrong = 0;
        for (std::size_t i = 0; i < calls.size() && wrong < 10; ++i) {
            const Record &got = records.get()[i], &want = expected[i];
            const FpState &after = got.after;
            const bool same_answer =
                got.value == want.value && std::memcmp(got.out, want.out, sizeof got.out) == 0;
            const bool same_control =
                after.control == caller.control && (after.mxcsr & ~kSseAllFlags) == caller.mxcsr;
            const bool same_flags = (after.status & kX87Three) == x87_flags &&
                                    (after.mxcsr & kSseThreeFlags) == sse_flags;
            if (same_answer && same_control && same_flags) continue;
            ++wrong;
            ADD_FAILURE() << Describe(calls[i]) << std::hex << ":" << (same_answer ? "" : " answer")
                          << (same_control ? "" : " control word or MXCSR changed")
                          << (same_flags ? "" : " flags not as the caller had them") << "; got "
                          << got.value << " " << got.out[0] << " " << got.out[1] << " "
                          << got.out[2] << ", want " << want.value << " " << want.out[0] << " "
                          << want.out[1] << " " << want.out[2] << "; x87 control " << after.control
                          << " status " << after.status << ", MXCSR " << after.mxcsr;
        }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
