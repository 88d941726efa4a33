// The index a map takes from a quotient, round(atan(q) / π × scale) + offset, decided by table
// lookup instead of an arctangent wherever that is provably the same.
//
// At load, the table finds on this machine, by bisection over long doubles of the very
// expression the plain evaluation computes, each quotient where the index steps. A query then
// finds its bucket from the bits of |q| and compares |q| with the one step inside it. A q within
// a window (relative) of a step is left undecided, for the plain evaluation to answer: that is
// where rounding inside atanl could order things differently from the true arctangent.
// docs/fast-path.md gives the argument.
#ifndef DOZIDADAD_MAPS_ANGLE_INDEX_H
#define DOZIDADAD_MAPS_ANGLE_INDEX_H

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "fast_path.h"

namespace dz::maps {

class AngleIndexTable {
  public:
    // What a query gives: |q| itself, within 2^-50 (relative) of the long double quotient q64
    // that the plain evaluation forms; or q² from quantities within 2^-22 of q64² (the
    // latitude's, from y² / (x² + z²), which skips ρ's square root and rounding to float).
    enum class Measure { kQuotient, kSquare };
    // The relative half-width of the undecided window round each step, for each measure.
    static constexpr double WindowOf(Measure m) {
        return m == Measure::kQuotient ? 0x1p-40 : 0x1p-20;
    }

    // Built once from the local atanl, the same whatever x87 and SSE modes the building thread
    // has; `scale` as the map holds it (200, 100 or 10), `offset` the map's, added to every
    // index it answers.
    AngleIndexTable(float scale, int offset, Measure measure);

    // round(atan(q64) / π × scale) + offset, given |q| or q² as the measure says and the sign
    // of q; nullopt where undecided, and for NaN.
    std::optional<int> Index(double a, bool negative) const {
        const int index = IndexOr(a, negative);
        if (index == kUndecided) return std::nullopt;
        return index;
    }

    // Index as a plain number, kUndecided where Index has nullopt: what the fast paths use, so
    // that no flag beside the number has to be carried through them.
    static constexpr int kUndecided = std::numeric_limits<int>::min();
    int IndexOr(double a, bool negative) const {
        return LookupOr(a, negative, indices_by_slot_.data(), kUndecided);
    }

    // f(index) for each side of each slot, in the order LookupOr reads them: for a map whose
    // answer is a function of the index alone, so that the lookup gives the answer itself and
    // the answer's own table is not one more load after it.
    template <class Value, class Function>
    std::vector<Value> ValuesBySlot(Function f) const {
        std::vector<Value> values;
        for (const std::int16_t index : indices_by_slot_) values.push_back(f(index));
        return values;
    }

    // What IndexOr does, with the values of ValuesBySlot in place of the indices (a 32- or
    // 64-bit integer type, none of them equal to `undecided`), and `undecided` where IndexOr is
    // undecided.
    template <class Value, class Stored>
    Value LookupOr(double a, bool negative, const Stored *values, Value undecided) const {
        // Below the first bucket is the first one's, beyond the last the last one's: their
        // steps are far enough away to decide. NaN takes the first bucket and stays undecided.
        // Written as SSE's max and min are defined, so each is one instruction and no branch.
        const double at_least_lowest = a > lowest_ ? a : lowest_;
        const double key_of = at_least_lowest < highest_ ? at_least_lowest : highest_;
        // The shift is at least 44 (at most 8 fraction bits), so a key has at most 20 bits.
        const std::uint32_t key = fast::BitsShiftedRight(key_of, shift_);
        const std::size_t slot = 2 * (key - static_cast<std::uint32_t>(first_key_)) + negative;
        const double step = steps_by_slot_[slot];
        // Both indices are loaded beside the step, not after comparing with it: the comparison
        // then only picks one, and the lookup's chain of dependent loads is one shorter.
        const Value below = values[2 * slot], above = values[2 * slot + 1];
        // One branch, on being inside the window, which almost never goes that way; which side
        // of the step is a conditional move, since a random point is as likely on either.
        if (!(fast::Magnitude(a - step) >= step * window_)) [[unlikely]]
            return undecided;
        const Value value = fast::AboveOrBelow(a, step, above, below);
        if (value == undecided) __builtin_unreachable();  // no stored value is that
        return value;
    }

    // The same steps, buckets and indices: what the same building gives everywhere.
    bool operator==(const AngleIndexTable &) const = default;

    // False if building found something the lookup cannot stand for; Index then decides
    // nothing, and every point goes to the plain evaluation.
    bool usable() const { return usable_; }

    // The steps for one sign: step k is the smallest long double |q| whose index magnitude is
    // k + 1. For tests.
    const std::vector<long double> &steps(bool negative) const { return steps_[negative]; }

  private:
    // Everything the constructor does, in the modes it sets.
    [[gnu::noinline]] void BuildAll(float scale, int offset);
    bool Build(int fraction_bits, int offset);

    double window_;
    Measure measure_;
    bool usable_ = false;
    int shift_ = 0;
    std::uint64_t first_key_ = 0;
    double lowest_ = 0, highest_ = 0;  // the first and the last bucket's smallest measure
    std::array<std::vector<long double>, 2> steps_;
    // Two slots per bucket, one for each sign (2 × bucket + negative): the bucket's one step as
    // a double, or with none a value beyond any quotient.
    std::vector<double> steps_by_slot_;
    // Two per slot: the index below the slot's step and the index above it (the same in a slot
    // without a step).
    std::vector<std::int16_t> indices_by_slot_;
};

}  // namespace dz::maps

#endif  // DOZIDADAD_MAPS_ANGLE_INDEX_H
