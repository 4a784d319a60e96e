// A mapping's conversions on a 1251-point table curve, one million values each, beside the plain
// forms of the same work over the same points: std::lower_bound plus linear interpolation for
// ToNormalized, array interpolation for FromNormalized. Prints the ratios.
#include "bench/QuickRun.h"

#include "basictools/Mapping.h"
#include "basictools/PotardMapping.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>
#include <vector>

using namespace Velmora::MappingTools;
using Velmora::Plethon::PlethonPotardMapping;

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kValues = 1'000'000;
const int kRounds = nrv::bench::Scaled(7);
volatile float gSink = 0;

// Times whole passes over the inputs and returns the median of the rounds, so a single disturbed
// pass does not count; of 7 sorted rounds it is the one at index 3. The conversion is a template
// parameter, so the compiler can inline it into the loop instead of calling it through a wrapper.
template <typename Convert>
double NanosecondsPerValue(const std::vector<float>& inputs, Convert&& convert)
{
    std::vector<double> rounds;
    for (int round = 0; round < kRounds; ++round)
    {
        float sum = 0;
        const auto start = Clock::now();
        for (const float input : inputs)
            sum += convert(input);
        rounds.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kValues);
        // Stored after the clock has been read: it keeps the conversions from being optimized away
        // without adding to their time.
        gSink = sum;
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}
} // namespace

int main()
{
    const int index = 0;
    const Mapping mapping(0.0f, 1.0f, std::string("PlethonTable(") + PlethonPotardMapping::TableName(index) + ")", -1);
    const float* points = PlethonPotardMapping::Points(index);
    const int n = static_cast<int>(PlethonPotardMapping::Intervals(index));
    const float low = PlethonPotardMapping::Low(index);
    const float high = PlethonPotardMapping::High(index);
    // n intervals have n + 1 points, so 1251 points give n = 1250.
    const std::vector<float> table(points, points + n + 1);

    // The fixed seed gives the same inputs on each run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> positions(kValues);
    std::vector<float> values(kValues);
    for (int i = 0; i < kValues; ++i)
    {
        positions[i] = unit(random);
        // Scaled into the range from low to high, so the conversion to a position gets values the
        // curve covers.
        values[i] = low + (high - low) * unit(random);
    }

    const double toNormalized = NanosecondsPerValue(values, [&mapping](float v) { return mapping.ToNormalized(v); });
    const double lowerBound = NanosecondsPerValue(values, [&](float v) {
        // Moves the value from the range low to high into the table's own units. The search that
        // follows needs the points in ascending order.
        const float target = table.front() + (table.back() - table.front()) * ((v - low) / (high - low));
        const auto above = std::lower_bound(table.begin(), table.end(), target);
        if (above == table.begin())
            return 0.0f;
        if (above == table.end())
            return 1.0f;
        // The point before the one found starts the interval. A target halfway between points 2
        // and 3 gives (2 + 0.5) / 1250 = 0.002.
        const std::size_t i = static_cast<std::size_t>(above - table.begin()) - 1;
        return (static_cast<float>(i) + (target - table[i]) / (table[i + 1] - table[i])) / static_cast<float>(n);
    });
    const double fromNormalized =
        NanosecondsPerValue(positions, [&mapping](float x) { return mapping.FromNormalized(x); });
    const double interpolation = NanosecondsPerValue(positions, [&](float x) {
        const float d = x * static_cast<float>(n);
        // At x = 1, d equals n. The limit keeps i + 1 inside the table, and the fraction is then
        // 1, which gives the last point.
        const int i = std::min(static_cast<int>(d), n - 1);
        const float v = table[i] + (table[i + 1] - table[i]) * (d - static_cast<float>(i));
        return low + (high - low) * ((v - table.front()) / (table.back() - table.front()));
    });

    const double toRatio = toNormalized / lowerBound;
    const double fromRatio = fromNormalized / interpolation;
    std::cout << "curve_bench ToNormalized " << toNormalized << " ns, lower_bound " << lowerBound << " ns, ratio "
              << toRatio << " (goal <= 1.5)\n";
    std::cout << "curve_bench FromNormalized " << fromNormalized << " ns, array " << interpolation << " ns, ratio "
              << fromRatio << " (goal <= 1.2)\n";
    return nrv::bench::GoalMet(toRatio <= 1.5 && fromRatio <= 1.2) ? 0 : 1;
}
