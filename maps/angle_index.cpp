// Building the step tables: bisection over long doubles, then the buckets.
#include "angle_index.h"

#include <cmath>

#include "extended_math.h"

namespace dz::maps {
namespace {

// The smallest long double magnitude a whose index magnitude |AngleIndex(±a)| is k + 1, found
// by bisection inside a bracket of 2^-30 (relative) round the true step tan(π (k + ½) / scale).
// Runs under round-to-nearest with a 64-bit significand, as the plain evaluation does. NaN if
// the bracket does not hold the step, which a sane atanl cannot cause.
long double FindStep(int k, float scale, bool negative) {
    const auto magnitude = [&](long double a) {
        const std::int32_t index = AngleIndex(negative ? -a : a, scale);
        return index < 0 ? -index : index;
    };
    const long double centre = std::tan(kPi * (k + 0.5L) / scale);
    return InExtendedNearest(
        [&](long double t) {
            long double below = t * (1 - 0x1p-30L), above = t * (1 + 0x1p-30L);
            if (!(magnitude(below) <= k && magnitude(above) >= k + 1)) return NAN * 1.0L;
            for (;;) {
                const long double mid = below + (above - below) / 2;
                if (!(mid > below && mid < above)) return above;
                (magnitude(mid) >= k + 1 ? above : below) = mid;
            }
        },
        centre);
}

double WithMagnitude(double step, int below) {
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(step) & ~std::uint64_t{0xff}) |
                                 static_cast<std::uint64_t>(below));
}

}  // namespace

AngleIndexTable::AngleIndexTable(float scale, Measure measure)
    : window_(WindowOf(measure)), measure_(measure) {
    const int half = static_cast<int>(scale) / 2;
    for (const bool negative : {false, true}) {
        for (int k = 0; k < half; ++k) steps_[negative].push_back(FindStep(k, scale, negative));
    }
    // As few buckets as keep each one's neighbourhood to at most one step: the small tables
    // stay in the first-level cache.
    for (int fraction_bits = 1; fraction_bits <= 8 && !usable_; ++fraction_bits)
        usable_ = Build(fraction_bits, scale);
    if (!usable_) {
        // One bucket per sign, never decided: every comparison with NaN fails.
        shift_ = 63;
        first_key_ = 0;
        last_bucket_ = 0;
        buckets_.assign(2, NAN);
    }
}

bool AngleIndexTable::Build(int fraction_bits, float scale) {
    const int half = static_cast<int>(scale) / 2;
    shift_ = 52 - fraction_bits;
    // Each step's window as doubles, widened by the error of storing the magnitude in it.
    const double reach = window_ * (1 + 0x1p-3);
    const auto measured = [&](long double step) {
        return static_cast<double>(measure_ == Measure::kSquare ? step * step : step);
    };
    std::array<std::vector<double>, 2> under, over;
    double lowest = INFINITY, highest = 0;
    for (const bool negative : {false, true}) {
        for (const long double step : steps_[negative]) {
            if (!(step > 0)) return false;
            const double s = measured(step);
            under[negative].push_back(s * (1 - reach));
            over[negative].push_back(s * (1 + reach));
        }
        lowest = std::fmin(lowest, under[negative].front());
        highest = std::fmax(highest, over[negative].back());
    }
    const auto key_of = [&](double a) {
        return static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(a) >> shift_);
    };
    first_key_ = key_of(lowest);
    const std::int64_t buckets = key_of(highest) + 1 - first_key_;
    last_bucket_ = buckets + 1;
    buckets_.clear();
    for (const bool negative : {false, true}) {
        // Below every step: magnitude 0. Beyond every step a value no quotient reaches.
        constexpr double kBeyond = 0x1p1000;
        buckets_.push_back(WithMagnitude(kBeyond, 0));
        for (std::int64_t b = 0; b < buckets; ++b) {
            const auto from =
                std::bit_cast<double>(static_cast<std::uint64_t>(first_key_ + b) << shift_);
            const auto to =
                std::bit_cast<double>(static_cast<std::uint64_t>(first_key_ + b + 1) << shift_);
            double entry = WithMagnitude(kBeyond, 0);
            int below = 0, inside = 0;
            for (int k = 0; k < half; ++k) {
                if (over[negative][k] < from) below = k + 1;
                if (over[negative][k] >= from && under[negative][k] < to) {
                    ++inside;
                    entry = WithMagnitude(measured(steps_[negative][k]), k);
                }
            }
            if (inside > 1) return false;
            if (inside == 0) entry = WithMagnitude(kBeyond, below);
            buckets_.push_back(entry);
        }
        buckets_.push_back(WithMagnitude(kBeyond, half));
    }
    return true;
}

}  // namespace dz::maps
