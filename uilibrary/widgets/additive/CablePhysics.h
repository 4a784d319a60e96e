#pragma once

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
} // namespace Velmora::JuceVelmoraLib
