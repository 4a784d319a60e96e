// Patch cables without a display: 32 ropes advanced by 100 sub-steps per Update with the hover
// fade on, beside a plain loop over 32 arrays of 40 plain structs doing the same fade and the same
// four passes with the same arithmetic; and one cable of 40 points and width 5 painted into a
// 400 x 300 image, beside a plain juce::Component stroking the same path three times with the
// same colours and strokes. Medians of interleaved rounds; prints both ratios.
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "uilibrary/widgets/additive/CableRope.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// Runs the same rope physics through CableRope and through PlainRope, then the same three strokes
// through CableStyle and PlainCable, timing each pair side by side. Both rope versions read one
// CablePhysicsSettings object, start each round from the same layout and see the same clock steps,
// so they must end at the same numbers. PlainRope gathers bending forces, turns forces into
// velocities and moves its points last. The exit code is 0 only if one chosen point agrees exactly
// on both sides and GoalMet accepts the two ratios.
constexpr int kRopes = 32;
constexpr int kParticles = 40;
constexpr int kUpdates = 4;
constexpr int kPaints = 200;
const int kRounds = nrv::bench::Scaled(15);
// Volatile, so storing a final position here keeps the compiler from dropping the loops that
// computed it.
volatile double gSink = 0;

struct PlainParticle
{
    // Nothing here changes bend from 0, so the bending pass does its arithmetic but adds no force.
    double fx = 0, fy = 0, gravityFactor = 1, bend = 0, x, y, depth, vx = 0, vy = 0, mass, inverseMass;
    bool movable = true;
    // Neighbours are indices into the rope's array; -1 means there is none.
    int previous = -1;
    int next = -1;
};

struct PlainVector
{
    double x, y, z;
};

// Lengths under 1e-4 give the zero vector, so coinciding points cause no division by zero.
PlainVector Unit(double x, double y)
{
    const double length = std::sqrt(x * x + y * y + 0.0 * 0.0);
    if (length < 1e-4)
        return {0, 0, 0};
    const double inverse = 1.0 / length;
    return {x * inverse, y * inverse, 0.0 * inverse};
}

// For unit b, Cross(b, Cross(a, b)) is the part of a at right angles to b: a = (1, 0) and b = (0,
// 1) give (1, 0) back, while parallel vectors give zero.
PlainVector Cross(const PlainVector& a, const PlainVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

struct PlainRope
{
    std::array<PlainParticle, kParticles> particles;
    std::int32_t lastUpdate = 0;
    std::int32_t lastClear = 0;
    float alpha = 1.0f;

    void Reset(double x1, double y1, double x2, double y2, double mass)
    {
        const double half = (kParticles - 1) * 0.5;
        for (int i = 0; i < kParticles; ++i)
        {
            // Runs from 1 at the first point to -1 at the last, so depth follows a half circle: 0
            // at both ends, about 43.7 at i = 10 and just under 50 in the middle.
            const double along = (half - i) / half;
            PlainParticle p{};
            p.gravityFactor = 1;
            p.x = ((x2 - x1) * i) * (1.0 / (kParticles - 1)) + x1;
            p.y = ((y2 - y1) * i) * (1.0 / (kParticles - 1)) + y1;
            p.depth = std::sqrt(1.0 - along * along) * 50.0;
            p.mass = mass;
            // A mass of practically zero gets inverse 0, so forces leave its velocity alone
            // instead of dividing by zero.
            p.inverseMass = mass > 1e-25 ? 1.0 / mass : 0.0;
            p.movable = i != 0 && i != kParticles - 1;
            p.previous = i - 1;
            p.next = i + 1 < kParticles ? i + 1 : -1;
            particles[static_cast<std::size_t>(i)] = p;
        }
    }

    // Measures from the finger to the point as shifted away from the depth centre in proportion to
    // its depth. The end points have depth 0 and are measured where they stand.
    double Distance(const PlainParticle& p, const CablePhysicsSettings& s) const
    {
        const double px = ((p.x - s.depth_centre_x) * p.depth * s.depth_scale) + p.x;
        const double py = ((p.y - s.depth_centre_y) * p.depth * s.depth_scale) + p.y;
        const double dx = s.finger_x - px;
        const double dy = s.finger_y - py;
        return std::sqrt(dx * dx + dy * dy);
    }

    // Adds to the neighbours' force sums, not to the point's own, so Apply may run only after
    // every point has been bent.
    void Bend(int i)
    {
        PlainParticle& p = particles[static_cast<std::size_t>(i)];
        PlainParticle* q = p.previous >= 0 ? &particles[static_cast<std::size_t>(p.previous)] : nullptr;
        PlainParticle* n = p.next >= 0 ? &particles[static_cast<std::size_t>(p.next)] : nullptr;
        const double qx = q ? q->x : p.x;
        // A missing neighbour is replaced by a spot one unit further along y, which gives the end
        // points a direction to bend against.
        const double qy = q ? q->y : p.y + 1.0;
        const double nx = n ? n->x : p.x;
        const double ny = n ? n->y : p.y + 1.0;
        const PlainVector a = Unit(p.x - qx, p.y - qy);
        const PlainVector b = Unit(nx - p.x, ny - p.y);
        const PlainVector towardNext = Cross(b, Cross(a, b));
        const PlainVector c = Unit(p.x - nx, p.y - ny);
        const PlainVector d = Unit(qx - p.x, qy - p.y);
        const PlainVector towardPrevious = Cross(d, Cross(c, d));
        if (n)
        {
            n->fx += p.bend * towardNext.x;
            n->fy += p.bend * towardNext.y;
        }
        if (q)
        {
            q->fx += p.bend * towardPrevious.x;
            q->fy += p.bend * towardPrevious.y;
        }
    }

    // Changes only this point's velocity and reads neighbours' positions, which stay put during
    // the pass, so the order of the points does not matter.
    void Apply(PlainParticle& p, const CablePhysicsSettings& s)
    {
        if (!p.movable)
            return;
        // Works on copies: p.fx and p.fy keep the bending force, and the second pass of the
        // sub-step starts from it again.
        double fx = p.fx;
        double fy = p.fy;
        if (p.previous >= 0)
        {
            fx = (particles[static_cast<std::size_t>(p.previous)].x - p.x) * s.spring_strength + fx;
            fy = (particles[static_cast<std::size_t>(p.previous)].y - p.y) * s.spring_strength + fy;
        }
        if (p.next >= 0)
        {
            fx = (particles[static_cast<std::size_t>(p.next)].x - p.x) * s.spring_strength + fx;
            fy = (particles[static_cast<std::size_t>(p.next)].y - p.y) * s.spring_strength + fy;
        }
        fx = fx - s.air_damping * p.vx;
        fy = (p.gravityFactor * s.gravity * p.mass) + (fy - s.air_damping * p.vy);
        if (s.finger_active && p.previous >= 0 && p.next >= 0)
        {
            const PlainParticle& q = particles[static_cast<std::size_t>(p.previous)];
            const PlainParticle& n = particles[static_cast<std::size_t>(p.next)];
            const double px = ((p.x - s.depth_centre_x) * p.depth * s.depth_scale) + p.x;
            const double py = ((p.y - s.depth_centre_y) * p.depth * s.depth_scale) + p.y;
            const double dx = s.finger_x - px;
            const double dy = s.finger_y - py;
            const double d2 = dx * dx + dy * dy;
            // The reach grows with the gap between the two neighbours: 9 apart in x and 7 in y
            // gives sqrt(16) = 4 times finger_size.
            const double reach = std::sqrt(std::fabs(q.x - n.x) + std::fabs(q.y - n.y)) * s.finger_size;
            if (reach * reach > d2 && d2 > 1e-25)
            {
                const double d = std::sqrt(d2);
                // Falls linearly from finger_strength at the finger to 0 at the edge of the reach;
                // halfway out it is half the strength.
                const double k = (1.0 - d / reach) * s.finger_strength;
                fx += ((px - s.finger_x) * k) * (1.0 / d);
                fy += ((py - s.finger_y) * k) * (1.0 / d);
            }
        }
        // Adding and subtracting 1e-50 leaves ordinary values as they are but rounds vanishing
        // ones to zero, which keeps slow denormal numbers out of the loop. Regrouping the terms
        // could change the last bits that main compares.
        p.vx = ((p.inverseMass * fx * s.delta_time) + 1e-50 + p.vx) - 1e-50;
        p.vy = ((p.inverseMass * fy * s.delta_time) + 1e-50 + p.vy) - 1e-50;
    }

    void Update(std::int32_t now, const CablePhysicsSettings& s)
    {
        // Subtracting as unsigned keeps the difference right, and defined, when the 32-bit clock
        // wraps.
        const std::int32_t elapsed =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(lastUpdate));
        lastUpdate = now;
        // One sub-step per 10 clock units, from 1 to 100: 1000 elapsed gives 100, while 5, or a
        // clock set back, still gives 1.
        const int steps = std::clamp(static_cast<int>(elapsed * 0.1), 1, 100);
        float nearest = 2147483648.0f;
        for (const PlainParticle& p : particles)
        {
            const double distance = Distance(p, s);
            if (distance < nearest)
                nearest = static_cast<float>(distance);
        }
        // finger_strength serves here as a distance limit, and finger_active is not consulted, so
        // the fade works with the push switched off. A finger within 20 of either end does not
        // fade the rope.
        if (s.finger_strength > nearest && Distance(particles.front(), s) > 20 && Distance(particles.back(), s) > 20)
        {
            if (static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(lastClear)) >
                300)
                alpha = std::max(alpha - 0.1f, 0.2f);
        }
        else
        {
            lastClear = now;
            // Recovery stops at 0.8, so a fresh rope at 1.0 drops to 0.8 on its first Update
            // without hover.
            alpha = std::min(alpha + 0.1f, 0.8f);
        }
        for (int step = 0; step < steps; ++step)
        {
            for (int i = 0; i < kParticles; ++i)
                Bend(i);
            for (PlainParticle& p : particles)
                Apply(p, s);
            // The second pass sees the velocities left by the first, so damping acts on the newer
            // speed; positions are still the old ones.
            for (PlainParticle& p : particles)
                Apply(p, s);
            for (PlainParticle& p : particles)
            {
                // Positions move only after both velocity passes. The force sums are cleared here
                // because Bend adds to them and would otherwise carry them into the next sub-step.
                p.x = ((p.vx * s.delta_time) + 1e-50 + p.x) - 1e-50;
                p.y = ((p.vy * s.delta_time) + 1e-50 + p.y) - 1e-50;
                p.fx = 0;
                p.fy = 0;
            }
        }
    }
};

// Strokes a path three times as the cable does at width 5.
class PlainCable : public juce::Component
{
public:
    PlainCable(const juce::Path& path, std::array<juce::Colour, 3> colours)
        : mPath(path)
        , mColours(colours)
    {
    }
    // The strokes narrow from about 3.33 to 2.33 to 1.33, each drawn over the one before, so the
    // order of the colours matters.
    void paint(juce::Graphics& g) override
    {
        for (int i = 0; i < 3; ++i)
        {
            g.setColour(mColours[static_cast<std::size_t>(i)]);
            g.strokePath(mPath,
                         juce::PathStrokeType(5.0f * 0.6666667f - static_cast<float>(i), juce::PathStrokeType::beveled,
                                              juce::PathStrokeType::rounded),
                         juce::AffineTransform());
        }
    }

private:
    juce::Path mPath;
    std::array<juce::Colour, 3> mColours;
};

// Takes a copy because it sorts. It needs at least one time; 15 times give the eighth smallest,
// and an even count gives the upper of the middle two.
double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
} // namespace

int main()
{
    CablePhysicsSettings settings;
    settings.SetFingerActive(false); // the hover fade runs on every Update
    // Every rope runs from x = 10 to x = 390, so its ends lie at least 190 from this point and
    // only the distance to the nearest point decides the fade.
    settings.SetFingerX(200);
    settings.SetFingerY(120);

    std::vector<std::unique_ptr<CableRope>> ropes;
    std::vector<PlainRope> plain(kRopes);
    // Lays both versions on identical lines, ten units apart in y. It indexes ropes, so it may be
    // called only once that vector is filled.
    const auto layRopes = [&]
    {
        for (int r = 0; r < kRopes; ++r)
        {
            const double y = 10.0 * r;
            ropes[static_cast<std::size_t>(r)]->Reset(10, y, 390, y + 40);
            plain[static_cast<std::size_t>(r)].Reset(10, y, 390, y + 40, settings.mass);
        }
    };
    for (int r = 0; r < kRopes; ++r)
        ropes.push_back(std::make_unique<CableRope>("Cable" + std::to_string(r), 0, 0, 1, 1, &settings));

    // The clocks run on across rounds because PlainRope::Reset keeps lastUpdate. Starting again
    // from 0 would make the elapsed time negative and cut the next Update to a single sub-step.
    std::int32_t ropeClock = 0;
    std::int32_t plainClock = 0;
    const auto updateRopes = [&]
    {
        for (int u = 0; u < kUpdates; ++u)
        {
            ropeClock += 1000; // 100 sub-steps each
            for (auto& rope : ropes)
                rope->Update(ropeClock);
        }
        gSink = ropes[5]->GetParticles()[20].GetY();
    };
    const auto updatePlain = [&]
    {
        for (int u = 0; u < kUpdates; ++u)
        {
            plainClock += 1000;
            for (PlainRope& rope : plain)
                rope.Update(plainClock, settings);
        }
        gSink = plain[5].particles[20].y;
    };

    std::vector<double> ropeTimes;
    std::vector<double> plainTimes;
    for (int round = 0; round < kRounds; ++round)
    {
        layRopes();
        ropeTimes.push_back(nrv::bench::MedianTime<std::milli>(1, updateRopes));
        plainTimes.push_back(nrv::bench::MedianTime<std::milli>(1, updatePlain));
    }
    // Compares doubles for exact equality, so PlainRope has to keep the order of its arithmetic; a
    // difference in the last bit counts.
    const bool same = ropes[5]->GetParticles()[20].GetY() == plain[5].particles[20].y;
    const double ropeMs = Median(ropeTimes);
    const double plainMs = Median(plainTimes);
    const double updateRatio = ropeMs / plainMs;
    std::cout << "cable_bench " << kRopes << " ropes x " << kUpdates << " updates of 100 sub-steps: CableRope "
              << ropeMs << " ms, plain structs " << plainMs << " ms, ratio " << updateRatio << " (goal <= 1.15)"
              << (same ? "" : " RESULTS DIFFER") << "\n";

    // One sagging cable of 40 points.
    CableRope rope("Painted", 20, 40, 380, 60, &settings);
    rope.SetColour(juce::Colour(0xff3080d0));
    rope.Bulge(0, 120);
    rope.RefreshShape();
    const CableStyle& style = rope.GetStyle();
    // Path and shades are taken after RefreshShape, so the plain component strokes the finished
    // sagging shape.
    PlainCable plainCable(style.GetPath(),
                          {style.GetShade(0).withAlpha(0.5f), style.GetShade(170), style.GetShade(255)});
    juce::Image image(juce::Image::ARGB, 400, 300, true, juce::SoftwareImageType());
    const auto paintStyle = [&]
    {
        for (int i = 0; i < kPaints; ++i)
        {
            // Both loops open a new graphics context for each paint, so its cost falls on both
            // sides alike.
            juce::Graphics g(image);
            rope.GetStyle().paint(g);
        }
    };
    const auto paintPlain = [&]
    {
        for (int i = 0; i < kPaints; ++i)
        {
            juce::Graphics g(image);
            plainCable.paint(g);
        }
    };
    std::vector<double> styleTimes;
    std::vector<double> plainPaintTimes;
    for (int round = 0; round < kRounds; ++round)
    {
        // The first stroke is half transparent and builds up over repeated paints, so each timed
        // run starts from an empty image, cleared outside the timing.
        image.clear(image.getBounds());
        styleTimes.push_back(nrv::bench::MedianTime<std::milli>(1, paintStyle));
        image.clear(image.getBounds());
        plainPaintTimes.push_back(nrv::bench::MedianTime<std::milli>(1, paintPlain));
    }
    const double styleMs = Median(styleTimes);
    const double plainPaintMs = Median(plainPaintTimes);
    const double paintRatio = styleMs / plainPaintMs;
    std::cout << "cable_bench " << kPaints << " paints of a 40-point cable of width 5: CableStyle " << styleMs
              << " ms, plain component " << plainPaintMs << " ms, ratio " << paintRatio << " (goal <= 1.1)\n";
    // The agreement test stands outside GoalMet, so differing results fail the run whatever
    // GoalMet returns.
    return same && nrv::bench::GoalMet(updateRatio <= 1.15 && paintRatio <= 1.1) ? 0 : 1;
}
