#pragma once

#include <cmath>

namespace Velmora::JuceVelmoraLib
{
// The constants of the cable simulation. A cable manager keeps one and every rope it owns reads it
// through a pointer at each step; the pointer position is moved while the mouse moves.
struct CablePhysicsSettings
{
    double gravity = 500.0;
    double spring_damping = 2.0;
    double air_damping = 0.04;
    double spring_strength = 15.0;
    double delta_time = 0.01;
    double mass = 0.01;
    bool finger_active = true;
    double finger_x = -40.0;
    double finger_y = -40.0;
    double finger_strength = 50.0;
    double finger_size = 20.0;
    double cable_tension = 1.3;
    double depth_scale = 0.0;
    double depth_centre_x = 0.0;
    double depth_centre_y = 0.0;

    void SetGravity(double value) { gravity = value; }
    void SetSpringDamping(double value) { spring_damping = value; }
    void SetAirDamping(double value) { air_damping = value; }
    void SetSpringStrength(double value) { spring_strength = value; }
    void SetDeltaTime(double value) { delta_time = value; }
    void SetMass(double value) { mass = value; }
    void SetFingerActive(bool value) { finger_active = value; }
    void SetFingerX(double value) { finger_x = value; }
    void SetFingerY(double value) { finger_y = value; }
    void SetFingerStrength(double value) { finger_strength = value; }
    void SetFingerSize(double value) { finger_size = value; }
    void SetCableTension(double value) { cable_tension = value; }
};

struct CableVector3
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    static double Length(const CableVector3& v);
    // The zero vector for anything shorter than 1e-4.
    static CableVector3 Normalized(const CableVector3& v);
    static CableVector3 Cross(const CableVector3& a, const CableVector3& b);
};

// One mass point of a cable. The neighbour links point into the rope's particle storage.
class CableParticle
{
public:
    CableParticle(double x, double y, double depth, double mass);

    void SetPosition(double x, double y);
    void Translate(double dx, double dy);
    void SetMovable(bool movable) { mMovable = movable; }
    void SetPrevious(CableParticle* previous) { mPrevious = previous; }
    void SetNext(CableParticle* next) { mNext = next; }

    // Adds the bend forces of this corner to the neighbours' accumulated forces.
    void AddBendForces();
    // Springs, drag, gravity and the pointer into the velocity. The accumulated force is kept, so a
    // second call before Advance applies it again.
    void ApplyForces(const CablePhysicsSettings& settings);
    // Velocity into the position; clears the accumulated force.
    void Advance(const CablePhysicsSettings& settings);
    double DistanceToFinger(const CablePhysicsSettings& settings) const;
    double ProjectedX(const CablePhysicsSettings& settings) const;
    double ProjectedY(const CablePhysicsSettings& settings) const;

    double GetX() const { return mX; }
    double GetY() const { return mY; }
    double GetDepth() const { return mDepth; }
    double GetVelocityX() const { return mVelocityX; }
    double GetVelocityY() const { return mVelocityY; }
    double GetForceX() const { return mForceX; }
    double GetForceY() const { return mForceY; }
    double GetMass() const { return mMass; }
    double GetInverseMass() const { return mInverseMass; }
    double GetGravityFactor() const { return mGravityFactor; }
    double GetBendStiffness() const { return mBendStiffness; }
    bool IsMovable() const { return mMovable; }
    CableParticle* GetPrevious() const { return mPrevious; }
    CableParticle* GetNext() const { return mNext; }

private:
    double mForceX = 0.0;
    double mForceY = 0.0;
    double mGravityFactor = 1.0;
    double mBendStiffness = 0.0;
    double mX;
    double mY;
    double mDepth;
    double mVelocityX = 0.0;
    double mVelocityY = 0.0;
    double mMass;
    double mInverseMass;
    bool mMovable = true;
    CableParticle* mPrevious = nullptr;
    CableParticle* mNext = nullptr;
};

// The per-particle steps run for every particle several times per sub-step: defined here so the
// rope's passes inline them. The sums keep their written order (velocity change, +1e-50, old
// value, -1e-50): the results of the edge cases depend on it.
namespace CableDetail
{
constexpr double kTiny = 1e-50;

inline CableVector3 Difference(double ax, double ay, double bx, double by)
{
    return {ax - bx, ay - by, 0.0};
}
} // namespace CableDetail

inline double CableVector3::Length(const CableVector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

inline CableVector3 CableVector3::Normalized(const CableVector3& v)
{
    const double length = Length(v);
    if (length < 1e-4)
        return {};
    const double inverse = 1.0 / length;
    return {v.x * inverse, v.y * inverse, v.z * inverse};
}

inline CableVector3 CableVector3::Cross(const CableVector3& a, const CableVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline CableParticle::CableParticle(double x, double y, double depth, double mass)
    : mX(x)
    , mY(y)
    , mDepth(depth)
    , mMass(mass)
    , mInverseMass(mass > 1e-25 ? 1.0 / mass : 0.0)
{
}

inline void CableParticle::SetPosition(double x, double y)
{
    mX = x;
    mY = y;
}

inline void CableParticle::Translate(double dx, double dy)
{
    mX += dx;
    mY += dy;
}

inline void CableParticle::AddBendForces()
{
    // A missing neighbour is stood in for by the point one pixel below; its share is dropped.
    const double previousX = mPrevious != nullptr ? mPrevious->mX : mX;
    const double previousY = mPrevious != nullptr ? mPrevious->mY : mY + 1.0;
    const double nextX = mNext != nullptr ? mNext->mX : mX;
    const double nextY = mNext != nullptr ? mNext->mY : mY + 1.0;
    const double k = mBendStiffness;

    const CableVector3 a = CableVector3::Normalized(CableDetail::Difference(mX, mY, previousX, previousY));
    const CableVector3 b = CableVector3::Normalized(CableDetail::Difference(nextX, nextY, mX, mY));
    const CableVector3 towardNext = CableVector3::Cross(b, CableVector3::Cross(a, b));
    const CableVector3 c = CableVector3::Normalized(CableDetail::Difference(mX, mY, nextX, nextY));
    const CableVector3 d = CableVector3::Normalized(CableDetail::Difference(previousX, previousY, mX, mY));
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

inline double CableParticle::ProjectedX(const CablePhysicsSettings& settings) const
{
    return ((mX - settings.depth_centre_x) * mDepth * settings.depth_scale) + mX;
}

inline double CableParticle::ProjectedY(const CablePhysicsSettings& settings) const
{
    return ((mY - settings.depth_centre_y) * mDepth * settings.depth_scale) + mY;
}

inline double CableParticle::DistanceToFinger(const CablePhysicsSettings& settings) const
{
    const double dx = settings.finger_x - ProjectedX(settings);
    const double dy = settings.finger_y - ProjectedY(settings);
    return std::sqrt(dx * dx + dy * dy);
}

inline void CableParticle::ApplyForces(const CablePhysicsSettings& settings)
{
    if (!mMovable)
        return;
    double fx = mForceX;
    double fy = mForceY;
    if (mPrevious != nullptr)
    {
        fx = (mPrevious->mX - mX) * settings.spring_strength + fx;
        fy = (mPrevious->mY - mY) * settings.spring_strength + fy;
    }
    if (mNext != nullptr)
    {
        fx = (mNext->mX - mX) * settings.spring_strength + fx;
        fy = (mNext->mY - mY) * settings.spring_strength + fy;
    }
    fx = fx - settings.air_damping * mVelocityX;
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
        const double reach = std::sqrt(std::fabs(mPrevious->mX - mNext->mX) + std::fabs(mPrevious->mY - mNext->mY)) *
                             settings.finger_size;
        if (reach * reach > distanceSquared && distanceSquared > 1e-25)
        {
            const double distance = std::sqrt(distanceSquared);
            const double k = (1.0 - distance / reach) * settings.finger_strength;
            fx += ((px - settings.finger_x) * k) * (1.0 / distance);
            fy += ((py - settings.finger_y) * k) * (1.0 / distance);
        }
    }

    mVelocityX = ((mInverseMass * fx * settings.delta_time) + CableDetail::kTiny + mVelocityX) - CableDetail::kTiny;
    mVelocityY = ((mInverseMass * fy * settings.delta_time) + CableDetail::kTiny + mVelocityY) - CableDetail::kTiny;
}

inline void CableParticle::Advance(const CablePhysicsSettings& settings)
{
    mX = ((mVelocityX * settings.delta_time) + CableDetail::kTiny + mX) - CableDetail::kTiny;
    mY = ((mVelocityY * settings.delta_time) + CableDetail::kTiny + mY) - CableDetail::kTiny;
    mForceX = 0.0;
    mForceY = 0.0;
}
} // namespace Velmora::JuceVelmoraLib
