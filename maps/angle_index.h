// The index a map takes from a quotient, round(atan(q) / π × scale), decided by table lookup
// instead of an arctangent wherever that is provably the same.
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
#include <optional>
#include <vector>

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

    // Built once from the local atanl; `scale` as the map holds it (200, 100 or 10).
    AngleIndexTable(float scale, Measure measure);

    // round(atan(q64) / π × scale), given |q| or q² as the measure says and the sign of q;
    // nullopt where undecided.
    std::optional<int> Index(double a, bool negative) const {
        // Bucket 0 takes every a below the first step's binade, the last one every a from the
        // binade after the last step's on.
        std::int64_t key =
            static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(a) >> shift_) - first_key_ + 1;
        key = key < 0 ? 0 : key > last_bucket_ ? last_bucket_ : key;
        const double step = buckets_[static_cast<std::size_t>(negative * (last_bucket_ + 1) + key)];
        // One branch, on being inside the window, which almost never goes that way; which side
        // of the step is arithmetic, since a random point is as likely on either.
        if (!(std::fabs(a - step) >= step * window_)) [[unlikely]]
            return std::nullopt;
        const int magnitude =
            static_cast<int>(std::bit_cast<std::uint64_t>(step) & 0xff) + (a > step);
        return negative ? -magnitude : magnitude;
    }

    // False if building found something the lookup cannot stand for; Index then decides
    // nothing, and every point goes to the plain evaluation.
    bool usable() const { return usable_; }

    // The steps for one sign: step k is the smallest long double |q| whose index magnitude is
    // k + 1. For tests.
    const std::vector<long double> &steps(bool negative) const { return steps_[negative]; }

  private:
    bool Build(int fraction_bits, float scale);

    double window_;
    Measure measure_;
    bool usable_ = false;
    int shift_ = 0;
    std::int64_t first_key_ = 0;
    std::int64_t last_bucket_ = 0;
    std::array<std::vector<long double>, 2> steps_;
    // Per sign, one double per bucket: the bucket's one step (or, with none, a value beyond
    // any quotient), with the index magnitude below it in the lowest 8 bits of its significand.
    // That moves the step by less than 2^-44 of itself, well inside the window.
    std::vector<double> buckets_;
};

}  // namespace dz::maps

#endif  // DOZIDADAD_MAPS_ANGLE_INDEX_H
