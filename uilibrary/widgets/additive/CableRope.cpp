/*
 * Runs the simulation of one cable: a chain of linked particles whose two ends move only when told
 * to. Update turns elapsed time into sub-steps and changes the particles, while RefreshShape
 * copies them into the CableStyle that draws them. Bounds and intersection queries read that copy,
 * so they follow the simulation only after a RefreshShape. The links are raw pointers into the
 * particle vector, which must not grow or be reordered outside Reset.
 */
#include "uilibrary/widgets/additive/CableRope.h"

#include <algorithm>
#include <cmath>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// A time difference on a clock that may wrap: taken modulo 2^32, then read as signed again.
std::int32_t Elapsed(std::int32_t now, std::int32_t then)
{
    // Across the wrap, now = -2147483640 and then = 2147483640 give 16.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(then));
}

// trunc toward zero into 32 bits; a NaN moves nothing.
std::int64_t WholePixels(double v)
{
    if (std::isnan(v))
        return 0;
    // The clamp comes before the cast because converting a double outside the integer's range is
    // undefined.
    return static_cast<std::int64_t>(std::trunc(std::clamp(v, -2147483648.0, 2147483647.0)));
}
} // namespace

// The 40 points given to the style match mParticleCount; with fewer particles than points the
// style would refuse to refresh. The settings must be stored before Reset, which reads the mass
// from them.
CableRope::CableRope(const std::string& name, double x1, double y1, double x2, double y2,
                     const CablePhysicsSettings* settings)
    : mStyle(name, 5, 40)
    , mSettings(settings)
{
    Reset(x1, y1, x2, y2);
}

CableRope::~CableRope() = default;

void CableRope::Reset(double x1, double y1, double x2, double y2)
{
    // Clearing keeps the capacity; the chain is complete before any link points into it.
    mParticles.clear();
    mParticles.reserve(static_cast<std::size_t>(mParticleCount));
    // Positions and depths divide by the count less one, so a chain needs at least two particles.
    const double half = (mParticleCount - 1) * 0.5;
    for (int i = 0; i < mParticleCount; ++i)
    {
        const double x = ((x2 - x1) * i) * (1.0 / (mParticleCount - 1)) + x1;
        const double y = ((y2 - y1) * i) * (1.0 / (mParticleCount - 1)) + y1;
        // Runs from 1 at the first particle to -1 at the last, so the depth follows a half circle:
        // 0 at both ends and about 49.98 at particles 19 and 20 of 40.
        const double along = (half - i) / half;
        const double depth = std::sqrt(1.0 - along * along) * 50.0;
        mParticles.emplace_back(x, y, depth, mSettings->mass);
    }
    const std::size_t last = mParticles.size() - 1;
    for (std::size_t i = 1; i < last; ++i)
    {
        mParticles[i].SetPrevious(&mParticles[i - 1]);
        mParticles[i].SetNext(&mParticles[i + 1]);
    }
    mParticles[0].SetNext(&mParticles[1]);
    mParticles[last].SetPrevious(&mParticles[last - 1]);
    mParticles[0].SetMovable(false);
    mParticles[last].SetMovable(false);
}

// While the pointer is near the cable but more than 20 away from both ends, the cable turns more
// transparent, down to 0.2; otherwise it returns towards 0.8. The change is 0.1 per call, whatever
// time has passed. The finger strength doubles as the distance that counts as near.
void CableRope::Fade(std::int32_t now)
{
    const CablePhysicsSettings& settings = *mSettings;
    // The nearest particle, kept in single precision; a NaN distance is never the nearest.
    float nearest = 2147483648.0f;
    for (const CableParticle& particle : mParticles)
    {
        const double distance = particle.DistanceToFinger(settings);
        if (distance < nearest)
            nearest = static_cast<float>(distance);
    }
    const double toFirst = mParticles.front().DistanceToFinger(settings);
    const double toLast = mParticles.back().DistanceToFinger(settings);
    if (settings.finger_strength > nearest && toFirst > 20 && toLast > 20)
    {
        if (Elapsed(now, mLastClearTime) > 300)
        {
            float alpha = mStyle.getAlpha() - 0.1f;
            if (alpha <= 0.2f)
                alpha = 0.2f;
            mStyle.setAlpha(alpha);
        }
        return;
    }
    // Restamped on every call that finds the pointer away, so the 300 ms delay starts when it
    // comes near.
    mLastClearTime = now;
    float alpha = mStyle.getAlpha() + 0.1f;
    if (alpha >= 0.8f)
        alpha = 0.8f;
    mStyle.setAlpha(alpha);
}

void CableRope::Update(std::int32_t now)
{
    const std::int32_t elapsed = Elapsed(now, mLastUpdateTime);
    mLastUpdateTime = now;
    // One sub-step per 10 ms, the remainder being dropped: 35 ms give 3. The limits keep the cable
    // moving when no time has passed and cap the work after a long pause at 100.
    int steps = static_cast<int>(elapsed * 0.1);
    if (steps >= 100)
        steps = 100;
    if (steps <= 1)
        steps = 1;

    const CablePhysicsSettings& settings = *mSettings;
    if (!settings.finger_active && !mFadeSuspended)
        Fade(now);

    for (int step = 0; step < steps; ++step)
    {
        for (CableParticle& particle : mParticles)
            particle.AddBendForces();
        // Every force is applied twice per sub-step.
        for (CableParticle& particle : mParticles)
            particle.ApplyForces(settings);
        // The positions and force sums are the same as in the first pass, but the drag now sees
        // the velocity that pass produced.
        for (CableParticle& particle : mParticles)
            particle.ApplyForces(settings);
        for (CableParticle& particle : mParticles)
            particle.Advance(settings);
    }
}

// With 40 particles the share is 1/39, so moving the end by 39 pixels moves particle 13 by 13. The
// inner ones use the whole-pixel part of the move, while the end lands exactly on the point.
// Velocities are kept.
void CableRope::MoveEnd(int x, int y)
{
    CableParticle& last = mParticles.back();
    // 64-bit products: the integer shares of the move never overflow.
    const std::int64_t moveX = WholePixels(x - last.GetX());
    const std::int64_t moveY = WholePixels(y - last.GetY());
    const double share = 1.0 / (mParticleCount - 1.0);
    for (int i = 1; i <= mParticleCount - 2; ++i)
    {
        CableParticle& particle = mParticles[static_cast<std::size_t>(i)];
        particle.SetPosition(static_cast<double>(i * moveX) * share + particle.GetX(),
                             static_cast<double>(i * moveY) * share + particle.GetY());
    }
    last.SetPosition(x, y);
}

// The inner particles are not shifted here; the springs draw them along in later updates.
void CableRope::MoveStart(int x, int y)
{
    mParticles.front().SetPosition(x, y);
}

// Offsets the inner particles by a parabolic weight, leaving the ends alone. With 40 particles the
// weight is 1 at particle 20 and about 0.77 at particle 1.
void CableRope::Bulge(double dx, double dy)
{
    const int count = mParticleCount;
    for (int j = 1; j <= count - 2; ++j)
    {
        const double c = (j - count * 0.5) / (count - 0.5);
        const double w = 1.0 - c * c;
        mParticles[static_cast<std::size_t>(j)].Translate(w * dx, w * dy);
    }
}

void CableRope::SetColour(juce::Colour colour)
{
    mStyle.BuildShadeTable(colour);
}

// Small movements are left to build up against the last drawn shape, which saves rebuilding the
// path for them.
void CableRope::RefreshShape()
{
    if (mStyle.NeedsRefresh(mParticles))
        mStyle.UpdateShape(mParticles);
}

juce::Rectangle<int> CableRope::GetCableBounds() const
{
    return mStyle.GetCableBounds();
}

bool CableRope::CableIntersects(juce::Rectangle<int> area) const
{
    return mStyle.CableIntersects(area);
}
} // namespace Velmora::JuceVelmoraLib
