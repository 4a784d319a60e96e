/*
 * Computes how the mass points of a cable move under springs, drag, gravity and a repelling
 * pointer. Each sub-step needs three passes over the whole chain: AddBendForces, then ApplyForces,
 * then Advance. The first writes into the neighbours' force sums and the second reads the
 * neighbours' positions, so finishing one particle before starting the next would make the result
 * depend on the order of the chain.
 */
#include "uilibrary/widgets/additive/CablePhysics.h"

#include <cmath>

namespace Velmora::JuceVelmoraLib
{
// The sums below keep their written order (velocity change, +1e-50, old value, -1e-50): the
// results of the edge cases depend on it.
namespace
{
// Far too small to alter an ordinary sum, but it flushes vanishing ones: 1e-80 + 1e-50 + 0 - 1e-50
// gives exactly 0. Reordering or simplifying the sums would lose this.
constexpr double kTiny = 1e-50;

CableVector3 Difference(double ax, double ay, double bx, double by)
{
    return {ax - bx, ay - by, 0.0};
}
} // namespace

double CableVector3::Length(const CableVector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The length test also prevents a division by zero: two particles on the same spot give no
// direction and therefore no bend force.
CableVector3 CableVector3::Normalized(const CableVector3& v)
{
    const double length = Length(v);
    if (length < 1e-4)
        return {};
    const double inverse = 1.0 / length;
    return {v.x * inverse, v.y * inverse, v.z * inverse};
}

CableVector3 CableVector3::Cross(const CableVector3& a, const CableVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A mass of 1e-25 or less gets the inverse 0, so forces never change that particle's velocity. A
// mass of 0.01 gives 100.
CableParticle::CableParticle(double x, double y, double depth, double mass)
    : mX(x)
    , mY(y)
    , mDepth(depth)
    , mMass(mass)
    , mInverseMass(mass > 1e-25 ? 1.0 / mass : 0.0)
{
}

void CableParticle::SetPosition(double x, double y)
{
    mX = x;
    mY = y;
}

void CableParticle::Translate(double dx, double dy)
{
    mX += dx;
    mY += dy;
}

// The double product b × (a × b) leaves the part of a that is perpendicular to b. With a = (1, 0)
// and b = (0, 1) it is (1, 0), so the next particle's share points the way the incoming segment
// runs. On a straight stretch both products are zero.
void CableParticle::AddBendForces()
{
    // A missing neighbour is stood in for by the point one pixel below; its share is dropped.
    const double previousX = mPrevious != nullptr ? mPrevious->mX : mX;
    const double previousY = mPrevious != nullptr ? mPrevious->mY : mY + 1.0;
    const double nextX = mNext != nullptr ? mNext->mX : mX;
    const double nextY = mNext != nullptr ? mNext->mY : mY + 1.0;
    const double k = mBendStiffness;

    const CableVector3 a = CableVector3::Normalized(Difference(mX, mY, previousX, previousY));
    const CableVector3 b = CableVector3::Normalized(Difference(nextX, nextY, mX, mY));
    const CableVector3 towardNext = CableVector3::Cross(b, CableVector3::Cross(a, b));
    const CableVector3 c = CableVector3::Normalized(Difference(mX, mY, nextX, nextY));
    const CableVector3 d = CableVector3::Normalized(Difference(previousX, previousY, mX, mY));
    const CableVector3 towardPrevious = CableVector3::Cross(d, CableVector3::Cross(c, d));
    if (mNext != nullptr)
    {
        mNext->mForceX += k * towardNext.x;
        mNext->mForceY += k * towardNext.y;
    }
    if (mPrevious != nullptr)
    {
        mPrevious->mForceX += k * towardPrevious.x;
        mPrevious->mForceY += k * towardPrevious.y;
    }
}

// Shifts the point away from the depth centre in proportion to its depth: x 100, centre 0, depth
// 50 and scale 0.001 give 105. At scale 0 it is the plain position.
double CableParticle::ProjectedX(const CablePhysicsSettings& settings) const
{
    return ((mX - settings.depth_centre_x) * mDepth * settings.depth_scale) + mX;
}

double CableParticle::ProjectedY(const CablePhysicsSettings& settings) const
{
    return ((mY - settings.depth_centre_y) * mDepth * settings.depth_scale) + mY;
}

double CableParticle::DistanceToFinger(const CablePhysicsSettings& settings) const
{
    const double dx = settings.finger_x - ProjectedX(settings);
    const double dy = settings.finger_y - ProjectedY(settings);
    return std::sqrt(dx * dx + dy * dy);
}

void CableParticle::ApplyForces(const CablePhysicsSettings& settings)
{
    // A fixed particle keeps its initial velocity of 0, so Advance leaves it in place although it
    // runs on the ends too.
    if (!mMovable)
        return;
    double fx = mForceX;
    double fy = mForceY;
    if (mPrevious != nullptr)
    {
        // The springs have no rest length: the pull grows with the full distance, 2 pixels at
        // strength 15 giving 30.
        fx = (mPrevious->mX - mX) * settings.spring_strength + fx;
        fy = (mPrevious->mY - mY) * settings.spring_strength + fy;
    }
    if (mNext != nullptr)
    {
        fx = (mNext->mX - mX) * settings.spring_strength + fx;
        fy = (mNext->mY - mY) * settings.spring_strength + fy;
    }
    fx = fx - settings.air_damping * mVelocityX;
    // With the default settings gravity adds a force of 500 × 0.01 = 5, which the inverse mass 100
    // and the time step 0.01 turn into 5 units of velocity per call.
    fy = (mGravityFactor * settings.gravity * mMass) + (fy - settings.air_damping * mVelocityY);

    // The pointer's reach is measured between both neighbours; a chain only makes movable
    // particles that have both.
    if (settings.finger_active && mPrevious != nullptr && mNext != nullptr)
    {
        const double px = ProjectedX(settings);
        const double py = ProjectedY(settings);
        const double toPointX = settings.finger_x - px;
        const double toPointY = settings.finger_y - py;
        const double distanceSquared = toPointX * toPointX + toPointY * toPointY;
        // The reach widens as the cable stretches: neighbours 4 pixels apart along one axis give
        // sqrt(4) × 20 = 40.
        const double reach = std::sqrt(std::fabs(mPrevious->mX - mNext->mX) + std::fabs(mPrevious->mY - mNext->mY)) *
                             settings.finger_size;
        // The lower bound keeps 1 / distance finite when the pointer sits exactly on the particle.
        if (reach * reach > distanceSquared && distanceSquared > 1e-25)
        {
            const double distance = std::sqrt(distanceSquared);
            // The push fades linearly to 0 at the edge of the reach; halfway there, strength 50
            // gives 25.
            const double k = (1.0 - distance / reach) * settings.finger_strength;
            fx += ((px - settings.finger_x) * k) * (1.0 / distance);
            fy += ((py - settings.finger_y) * k) * (1.0 / distance);
        }
    }

    mVelocityX = ((mInverseMass * fx * settings.delta_time) + kTiny + mVelocityX) - kTiny;
    mVelocityY = ((mInverseMass * fy * settings.delta_time) + kTiny + mVelocityY) - kTiny;
}

// Moves by the velocity ApplyForces has just updated. The force sums must be cleared here because
// AddBendForces adds to them.
void CableParticle::Advance(const CablePhysicsSettings& settings)
{
    mX = ((mVelocityX * settings.delta_time) + kTiny + mX) - kTiny;
    mY = ((mVelocityY * settings.delta_time) + kTiny + mY) - kTiny;
    mForceX = 0.0;
    mForceY = 0.0;
}
} // namespace Velmora::JuceVelmoraLib
