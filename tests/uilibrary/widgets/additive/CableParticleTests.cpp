/*
 * Pins down the arithmetic of one cable particle: its settings, the small vector helpers, and how
 * gravity, damping, springs and the pointer change its velocity. Forces go into the velocity
 * through ApplyForces, and only Advance turns velocity into movement, so most tests apply forces
 * once and read the velocity. Particles find their neighbours through raw pointers, which is why
 * chains are linked only after their vector has been filled.
 */
#include "uilibrary/widgets/additive/CablePhysics.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// Settings with the pointer off and nothing but the springs acting, unless a test says otherwise.
CablePhysicsSettings Quiet()
{
    // The time step of 0.01 and the mass of 0.01 keep their defaults, so one ApplyForces
    // multiplies a force by 0.01 x 100 = 1 and the velocity read afterwards equals the force.
    CablePhysicsSettings settings;
    settings.SetGravity(0.0);
    settings.SetAirDamping(0.0);
    settings.SetFingerActive(false);
    return settings;
}

// Three linked particles, the middle one movable at (4, 4) between (0, 0) and (8, 8): the springs
// cancel, and the pointer's reach is sqrt(8 + 8) × 20 = 80.
std::vector<CableParticle> Corner()
{
    // The links point into the vector's own storage, so they are set once all three elements are
    // in place. Returning the vector hands that storage over and keeps them valid, whereas a copy
    // would still point at the original.
    std::vector<CableParticle> chain{{0, 0, 0, 0.01}, {4, 4, 0, 0.01}, {8, 8, 0, 0.01}};
    chain[0].SetNext(&chain[1]);
    chain[1].SetPrevious(&chain[0]);
    chain[1].SetNext(&chain[2]);
    chain[2].SetPrevious(&chain[1]);
    chain[0].SetMovable(false);
    chain[2].SetMovable(false);
    return chain;
}
} // namespace

TEST(CablePhysicsSettings, DefaultsAndSetters)
{
    CablePhysicsSettings settings;
    EXPECT_EQ(settings.gravity, 500.0);
    EXPECT_EQ(settings.spring_damping, 2.0);
    EXPECT_EQ(settings.air_damping, 0.04);
    EXPECT_EQ(settings.spring_strength, 15.0);
    EXPECT_EQ(settings.delta_time, 0.01);
    EXPECT_EQ(settings.mass, 0.01);
    EXPECT_TRUE(settings.finger_active);
    EXPECT_EQ(settings.finger_x, -40.0);
    EXPECT_EQ(settings.finger_y, -40.0);
    EXPECT_EQ(settings.finger_strength, 50.0);
    EXPECT_EQ(settings.finger_size, 20.0);
    EXPECT_EQ(settings.cable_tension, 1.3);
    EXPECT_EQ(settings.depth_scale, 0.0);
    EXPECT_EQ(settings.depth_centre_x, 0.0);
    EXPECT_EQ(settings.depth_centre_y, 0.0);

    // Each setter gets a different number, so a setter that writes to the wrong field shows up as
    // a wrong or misplaced value in the list below.
    settings.SetGravity(1);
    settings.SetSpringDamping(2);
    settings.SetAirDamping(3);
    settings.SetSpringStrength(4);
    settings.SetDeltaTime(5);
    settings.SetMass(6);
    settings.SetFingerActive(false);
    settings.SetFingerX(7);
    settings.SetFingerY(8);
    settings.SetFingerStrength(9);
    settings.SetFingerSize(10);
    settings.SetCableTension(11);
    const std::vector<double> stored{settings.gravity,         settings.spring_damping, settings.air_damping,
                                     settings.spring_strength, settings.delta_time,     settings.mass,
                                     settings.finger_x,        settings.finger_y,       settings.finger_strength,
                                     settings.finger_size,     settings.cable_tension};
    EXPECT_EQ(stored, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_FALSE(settings.finger_active);
}

TEST(CableVector3, LengthNormalizedAndCross)
{
    EXPECT_EQ(CableVector3::Length({3, 4, 12}), 13.0);
    // A zero vector has no direction and yields zeros instead of a division by zero. The length
    // 0.00009 is treated the same way, so the cut-off lies above it.
    const CableVector3 zero = CableVector3::Normalized({0, 0, 0});
    EXPECT_EQ(zero.x, 0.0);
    EXPECT_EQ(zero.y, 0.0);
    EXPECT_EQ(zero.z, 0.0);
    const CableVector3 tiny = CableVector3::Normalized({0.00009, 0, 0});
    EXPECT_EQ(tiny.x, 0.0);
    const CableVector3 unit = CableVector3::Normalized({3, 4, 0});
    EXPECT_DOUBLE_EQ(unit.x, 0.6);
    EXPECT_DOUBLE_EQ(unit.y, 0.8);
    EXPECT_EQ(unit.z, 0.0);
    // Worked out: 2 x 6 - 3 x 5 = -3, 3 x 4 - 1 x 6 = 6 and 1 x 5 - 2 x 4 = -3.
    const CableVector3 cross = CableVector3::Cross({1, 2, 3}, {4, 5, 6});
    EXPECT_EQ(cross.x, -3.0);
    EXPECT_EQ(cross.y, 6.0);
    EXPECT_EQ(cross.z, -3.0);
}

TEST(CableParticle, FallsTwiceAsFastWhenForcesAreAppliedTwice)
{
    CablePhysicsSettings settings;
    settings.SetFingerActive(false);
    CableParticle particle(10, 20, 0, 0.01);
    EXPECT_EQ(particle.GetInverseMass(), 1.0 / 0.01);

    // The first call adds gravity, 500 x 0.01 = 5. The second adds 5 again less the air damping on
    // the speed already reached, 0.04 x 5 = 0.2, which gives 9.8. Advancing then moves the
    // particle 9.8 x 0.01 = 0.098.
    particle.ApplyForces(settings);
    EXPECT_DOUBLE_EQ(particle.GetVelocityY(), 5.0);
    EXPECT_EQ(particle.GetVelocityX(), 0.0);
    particle.ApplyForces(settings);
    EXPECT_DOUBLE_EQ(particle.GetVelocityY(), 9.8);
    particle.Advance(settings);
    EXPECT_NEAR(particle.GetY() - 20, 0.098, 1e-12);
    EXPECT_EQ(particle.GetX(), 10.0);
}

TEST(CableParticle, WeightlessOrFixedParticlesKeepTheirVelocity)
{
    CablePhysicsSettings settings;
    settings.SetFingerActive(false);
    // A mass that is zero, negative or vanishingly small gets an inverse mass of 0, so no force
    // can move the particle. For 1e-25 a plain division would give 1e25 and throw it far away.
    for (const double mass : {0.0, 1e-25, -1.0})
    {
        CableParticle particle(1, 2, 0, mass);
        EXPECT_EQ(particle.GetInverseMass(), 0.0) << mass;
        particle.ApplyForces(settings);
        EXPECT_EQ(particle.GetVelocityY(), 0.0) << mass;
    }

    // This particle has a normal mass, so only the movable flag can be what holds it still.
    CableParticle fixed(1, 2, 0, 0.01);
    fixed.SetMovable(false);
    fixed.ApplyForces(settings);
    fixed.ApplyForces(settings);
    fixed.Advance(settings);
    EXPECT_EQ(fixed.GetVelocityY(), 0.0);
    EXPECT_EQ(fixed.GetX(), 1.0);
    EXPECT_EQ(fixed.GetY(), 2.0);
}

TEST(CableParticle, PositionSteps)
{
    CableParticle particle(1, 2, 3, 0.01);
    // Translate is relative and SetPosition absolute; neither touches the depth.
    particle.Translate(10, -20);
    EXPECT_EQ(particle.GetX(), 11.0);
    EXPECT_EQ(particle.GetY(), -18.0);
    particle.SetPosition(-5, 6);
    EXPECT_EQ(particle.GetX(), -5.0);
    EXPECT_EQ(particle.GetY(), 6.0);
    EXPECT_EQ(particle.GetDepth(), 3.0);
}

TEST(CableParticle, SpringsPullTowardBothNeighbours)
{
    const CablePhysicsSettings settings = Quiet();
    std::vector<CableParticle> chain = Corner();
    // The springs have no rest length: each pulls with the full offset to its neighbour, so a
    // particle between two neighbours is drawn toward their midpoint, here (4, 4).
    chain[1].SetPosition(4, 2);
    chain[1].ApplyForces(settings);
    // (0 − 4 + 8 − 4) × 15 and (0 − 2 + 8 − 2) × 15, times 100 × 0.01.
    EXPECT_DOUBLE_EQ(chain[1].GetVelocityX(), 0.0);
    EXPECT_DOUBLE_EQ(chain[1].GetVelocityY(), 60.0);
}

// The pointer pushes a particle away with a force falling linearly from finger_strength at the
// particle to 0 at the reach (80 here); nothing on the point itself or with the pointer off.
TEST(CableParticle, PointerForce)
{
    // With a reach of 80, a pointer 40 px away gives 50 x (1 - 40 / 80) = 25 and one 20 px away
    // gives 50 x (1 - 20 / 80) = 37.5. The sign points away from the pointer. A pointer exactly on
    // the particle gives no direction to push in, hence zero.
    struct Case
    {
        double fingerX;
        double fingerY;
        bool active;
        double velocityX;
        double velocityY;
    };
    const Case cases[] = {
        {4, 4, true, 0, 0},      // on the point
        {84, 4, true, 0, 0},     // at the reach
        {4, 84, true, 0, 0},     // at the reach, below
        {44, 4, true, -25, 0},   // half way: 25 toward −x
        {4, -36, true, 0, 25},   // half way above: pushed down
        {24, 4, true, -37.5, 0}, // a quarter of the way
        {44, 4, false, 0, 0},    // pointer off
    };
    for (const Case& c : cases)
    {
        CablePhysicsSettings settings = Quiet();
        settings.SetFingerActive(c.active);
        settings.SetFingerX(c.fingerX);
        settings.SetFingerY(c.fingerY);
        // Velocity adds up over calls, so each case starts from a chain at rest.
        std::vector<CableParticle> chain = Corner();
        chain[1].ApplyForces(settings);
        EXPECT_NEAR(chain[1].GetVelocityX(), c.velocityX, 1e-9) << c.fingerX << "," << c.fingerY;
        EXPECT_NEAR(chain[1].GetVelocityY(), c.velocityY, 1e-9) << c.fingerX << "," << c.fingerY;
    }
}

// The reach is measured between both neighbours: a movable particle lacking one feels no pointer.
TEST(CableParticle, NoPointerForceWithoutBothNeighbours)
{
    CablePhysicsSettings settings = Quiet();
    settings.SetFingerActive(true);
    // The pointer is only 10 px from the particle, close enough to push it if a reach could be
    // measured.
    settings.SetFingerX(14);
    settings.SetFingerY(4);
    std::vector<CableParticle> chain = Corner();
    chain[2].SetMovable(true);
    chain[2].SetPosition(4, 4);
    chain[2].ApplyForces(settings); // springs toward (4, 4) only: none
    EXPECT_EQ(chain[2].GetVelocityX(), 0.0);
    EXPECT_EQ(chain[2].GetVelocityY(), 0.0);
}

TEST(CableParticle, DepthProjection)
{
    CablePhysicsSettings settings;
    settings.SetFingerX(13);
    settings.SetFingerY(24);
    const CableParticle particle(10, 20, 30, 0.01);
    // With the default scale of 0 the projected point is the position, whatever the depth.
    EXPECT_EQ(particle.ProjectedX(settings), 10.0);
    EXPECT_EQ(particle.ProjectedY(settings), 20.0);
    // The offsets to the pointer are 3 and 4, so the distance is 5.
    EXPECT_DOUBLE_EQ(particle.DistanceToFinger(settings), 5.0);

    settings.depth_scale = 0.1;
    settings.depth_centre_x = 5;
    settings.depth_centre_y = 30;
    // Depth moves the point away from the depth centre in proportion to its offset: x is 5 x 30 x
    // 0.1 + 10 = 25 and y is -10 x 30 x 0.1 + 20 = -10.
    EXPECT_DOUBLE_EQ(particle.ProjectedX(settings), (10 - 5) * 30 * 0.1 + 10);
    EXPECT_DOUBLE_EQ(particle.ProjectedY(settings), (20 - 30) * 30 * 0.1 + 20);
}

TEST(CableParticle, BendForcesWithoutStiffnessAddNothing)
{
    std::vector<CableParticle> chain = Corner();
    // The bend is made as visible as possible so that the zeros below come from the default
    // stiffness of 0 and not from a straight chain.
    chain[1].SetPosition(0, 8); // a right angle
    EXPECT_EQ(chain[1].GetBendStiffness(), 0.0);
    for (CableParticle& particle : chain)
        particle.AddBendForces();
    for (const CableParticle& particle : chain)
    {
        EXPECT_EQ(particle.GetForceX(), 0.0);
        EXPECT_EQ(particle.GetForceY(), 0.0);
    }
}
