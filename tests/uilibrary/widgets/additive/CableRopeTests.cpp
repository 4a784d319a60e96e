/*
 * Checks a whole cable of 40 linked particles: how it is laid out, how elapsed time becomes
 * simulation steps, how its ends are moved, how it fades under a resting pointer, and which bounds
 * it reports. The rope keeps a pointer to settings owned by the test, so those must outlive it,
 * and a change to them takes effect at the next Update. Several tests compare two ropes bit for
 * bit, which works because equal steps from an equal start give identical doubles.
 */
#include "uilibrary/widgets/additive/CableRope.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// Positions of two ropes are equal bit for bit.
void ExpectSameChain(const CableRope& a, const CableRope& b, const char* what)
{
    // The size is checked before the loop indexes both chains. A failed ASSERT leaves only this
    // helper, not the test that called it.
    ASSERT_EQ(a.GetParticles().size(), b.GetParticles().size());
    for (std::size_t i = 0; i < a.GetParticles().size(); ++i)
    {
        ASSERT_EQ(a.GetParticles()[i].GetX(), b.GetParticles()[i].GetX()) << what << " particle " << i;
        ASSERT_EQ(a.GetParticles()[i].GetY(), b.GetParticles()[i].GetY()) << what << " particle " << i;
    }
}

// One sub-step per call: the first call measures from 0, the rest find no time elapsed.
void SingleSteps(CableRope& rope, int count)
{
    for (int i = 0; i < count; ++i)
        rope.Update(0);
}

// The component's opacity is kept in eight bits, so a value read back can be off by a fraction of
// 1/255. The fade tests use this as their tolerance.
constexpr float kAlphaStep = 1.0f / 255.0f;
} // namespace

TEST(CableRope, ResetLaysAStraightChainWithAHalfCircleOfDepths)
{
    CablePhysicsSettings settings;
    settings.SetMass(0.5);
    // Forty particles make 39 gaps, so a length of 390 puts them 10 apart. Only the first and last
    // are fixed.
    CableRope rope("Cable", 0, 0, 390, 0, &settings);
    const std::vector<CableParticle>& chain = rope.GetParticles();
    ASSERT_EQ(chain.size(), 40u);
    EXPECT_EQ(rope.GetParticleCount(), 40);
    for (std::size_t i = 0; i < chain.size(); ++i)
    {
        EXPECT_NEAR(chain[i].GetX(), 10.0 * i, 1e-9) << i;
        EXPECT_EQ(chain[i].GetY(), 0.0) << i;
        EXPECT_EQ(chain[i].IsMovable(), i != 0 && i != 39) << i;
        EXPECT_EQ(chain[i].GetMass(), 0.5);
        EXPECT_EQ(chain[i].GetPrevious(), i == 0 ? nullptr : &chain[i - 1]) << i;
        EXPECT_EQ(chain[i].GetNext(), i == 39 ? nullptr : &chain[i + 1]) << i;
    }
    EXPECT_EQ(chain[0].GetX(), 0.0);
    EXPECT_EQ(chain[39].GetX(), 390.0);
    EXPECT_EQ(chain[0].GetDepth(), 0.0);
    EXPECT_EQ(chain[39].GetDepth(), 0.0);
    // The depths fit a half circle of radius 50 crossed in 39 steps: particle 1 lies 100 / 39 =
    // 2.56 along it, and sqrt(50² - 47.44²) is about 15.81. Particles 19 and 20 sit on either side
    // of the top, just under 50.
    EXPECT_NEAR(chain[1].GetDepth(), 15.81, 0.01);
    EXPECT_NEAR(chain[38].GetDepth(), 15.81, 0.01);
    EXPECT_NEAR(chain[19].GetDepth(), 49.98, 0.005);
    EXPECT_NEAR(chain[20].GetDepth(), 49.98, 0.005);

    // A new chain reuses the storage and the links point into it again.
    const CableParticle* storage = chain.data();
    // The neighbour links are raw pointers into this storage, so a relaid chain must link to the
    // particles where they now are.
    rope.Reset(10, 20, 10, 410);
    EXPECT_EQ(rope.GetParticles().data(), storage);
    EXPECT_NEAR(rope.GetParticles()[1].GetY(), 30.0, 1e-9);
    EXPECT_EQ(rope.GetParticles()[1].GetX(), 10.0);
    EXPECT_EQ(rope.GetParticles()[1].GetPrevious(), storage);
}

// Elapsed milliseconds to sub-steps: one per 10 ms, at least 1 and at most 100.
TEST(CableRope, UpdateRunsSubStepsForTheElapsedTime)
{
    // The first call measures from 0, so it contributes steps as well: 500 then 150 gives 50 + 1 =
    // 51, and 1000 then 1200 gives 100 + 20 = 120. In the wrapping row the first call reaches the
    // limit of 100, and the second finds 6 + 244 = 250 ms across the wrap, or 25 steps.
    struct Case
    {
        std::int32_t first;
        std::int32_t second;
        int steps; // over both calls
    };
    const Case cases[] = {
        {0, 0, 2},                             // 0 ms: 1 + 1
        {0, 15, 2},                            // 15 ms: 1
        {0, 25, 3},                            // 25 ms: 2
        {0, 999, 100},                         // 999 ms: 99
        {0, 1000, 101},                        // 1000 ms: 100
        {0, 60000, 101},                       // 60000 ms: 100
        {-5, -5, 2},                           // a negative first stamp: 1
        {500, 150, 51},                        // a clock going back: 1
        {1000, 1200, 120},                     // 200 ms: 20
        {INT32_MAX - 5, INT32_MIN + 244, 125}, // across the wrap: 250 ms, 25
    };
    CablePhysicsSettings settings;
    for (const Case& c : cases)
    {
        // The number of steps cannot be read from the rope, so it is inferred: a second rope takes
        // the expected number one at a time and must end in exactly the same place.
        CableRope measured("Measured", 0, 0, 390, 0, &settings);
        measured.Update(c.first);
        measured.Update(c.second);
        CableRope stepped("Stepped", 0, 0, 390, 0, &settings);
        SingleSteps(stepped, c.steps);
        ExpectSameChain(measured, stepped, "expected steps");

        // The falling chain never stands still, so one step more or less shows.
        CableRope oneMore("OneMore", 0, 0, 390, 0, &settings);
        SingleSteps(oneMore, c.steps + 1);
        EXPECT_NE(measured.GetParticles()[20].GetY(), oneMore.GetParticles()[20].GetY()) << c.second;
    }
}

// One sub-step is four passes over the chain, every force applied twice: the rope matches the same
// passes run by hand on a copy of its chain, pointer force included.
TEST(CableRope, OneSubStepIsFourPassesWithForcesAppliedTwice)
{
    CablePhysicsSettings settings;
    settings.SetFingerX(150);
    settings.SetFingerY(30);
    CableRope rope("Cable", 0, 0, 390, 40, &settings);
    rope.Bulge(0, 30);
    std::vector<CableParticle> copy = rope.GetParticles();
    // The copied particles still point at neighbours inside the rope, so without new links the
    // hand-run passes would read the rope's particles instead of the copy's.
    for (std::size_t i = 0; i < copy.size(); ++i)
    {
        copy[i].SetPrevious(i == 0 ? nullptr : &copy[i - 1]);
        copy[i].SetNext(i + 1 == copy.size() ? nullptr : &copy[i + 1]);
    }
    for (int step = 0; step < 3; ++step)
    {
        rope.Update(0);
        for (CableParticle& particle : copy)
            particle.AddBendForces();
        // Each sweep covers the whole chain before the next one begins, and positions move only in
        // the final Advance sweep. The comparison below is exact, so this sequence must match what
        // Update does.
        for (int pass = 0; pass < 2; ++pass)
            for (CableParticle& particle : copy)
                particle.ApplyForces(settings);
        for (CableParticle& particle : copy)
            particle.Advance(settings);
        for (std::size_t i = 0; i < copy.size(); ++i)
        {
            ASSERT_EQ(rope.GetParticles()[i].GetX(), copy[i].GetX()) << step << " " << i;
            ASSERT_EQ(rope.GetParticles()[i].GetY(), copy[i].GetY()) << step << " " << i;
            ASSERT_EQ(rope.GetParticles()[i].GetVelocityY(), copy[i].GetVelocityY()) << step << " " << i;
        }
    }
    // The pointer, above particle 15, pushed it down faster than the same rope falls without it.
    CablePhysicsSettings without = settings;
    // A second settings object is needed because both ropes read theirs through a pointer;
    // switching the pointer off in the shared one would affect the first rope too.
    without.SetFingerActive(false);
    CableRope alone("Alone", 0, 0, 390, 40, &without);
    alone.Bulge(0, 30);
    SingleSteps(alone, 3);
    EXPECT_GT(rope.GetParticles()[15].GetVelocityY(), alone.GetParticles()[15].GetVelocityY() + 1);
}

TEST(CableRope, TheEndsStayWhereTheyArePut)
{
    CablePhysicsSettings settings;
    CableRope rope("Cable", 0, 0, 390, 0, &settings);
    // A first stamp of 5000 ms is cut to 100 steps, enough for a clear sag while the fixed ends
    // stay exactly in place.
    rope.Update(5000);
    EXPECT_EQ(rope.GetParticles()[0].GetX(), 0.0);
    EXPECT_EQ(rope.GetParticles()[0].GetY(), 0.0);
    EXPECT_EQ(rope.GetParticles()[39].GetX(), 390.0);
    EXPECT_EQ(rope.GetParticles()[39].GetY(), 0.0);
    EXPECT_GT(rope.GetParticles()[20].GetY(), 10.0); // it sags
}

TEST(CableRope, MoveEndCarriesTheInnerParticlesAlong)
{
    CablePhysicsSettings settings;
    CableRope rope("Cable", 0, 0, 61.9, 10.0, &settings);
    // Taken by value on purpose, since a reference would show the chain after the move.
    const std::vector<CableParticle> before = rope.GetParticles();
    rope.MoveEnd(100, 50); // a move of (38, 40) once cut toward zero
    const std::vector<CableParticle> after = rope.GetParticles();
    EXPECT_EQ(after[39].GetX(), 100.0);
    EXPECT_EQ(after[39].GetY(), 50.0);
    EXPECT_EQ(after[0].GetX(), before[0].GetX());
    EXPECT_EQ(after[0].GetY(), before[0].GetY());
    // Each inner particle takes a share of the move that grows with its index: particle 20 goes 20
    // x 38 / 39, about 19.5 px to the right. The last particle is put exactly on the target,
    // without the cut.
    for (int i : {1, 20, 38})
    {
        EXPECT_NEAR(after[i].GetX() - before[i].GetX(), i * 38 / 39.0, 1e-9) << i;
        EXPECT_NEAR(after[i].GetY() - before[i].GetY(), i * 40 / 39.0, 1e-9) << i;
    }

    // A move to the left and down, cut toward zero.
    rope.MoveEnd(90, 60);
    EXPECT_NEAR(rope.GetParticles()[1].GetX(), after[1].GetX() - 10 / 39.0, 1e-9);
    EXPECT_NEAR(rope.GetParticles()[1].GetY(), after[1].GetY() + 10 / 39.0, 1e-9);

    // Less than a pixel carries nothing along; MoveStart moves the first particle alone.
    const std::vector<CableParticle> settled = rope.GetParticles();
    rope.MoveEnd(90, 60);
    rope.MoveStart(-3, 7);
    EXPECT_EQ(rope.GetParticles()[0].GetX(), -3.0);
    EXPECT_EQ(rope.GetParticles()[0].GetY(), 7.0);
    for (int i = 1; i < 39; ++i)
    {
        EXPECT_EQ(rope.GetParticles()[i].GetX(), settled[i].GetX()) << i;
        EXPECT_EQ(rope.GetParticles()[i].GetY(), settled[i].GetY()) << i;
    }
    // The end goes from 61.9 to 62, and a move of 0.1 is cut to 0. The end still lands on 62 while
    // the inner particles stay put.
    CableRope fraction("Fraction", 0, 0, 61.9, 10.0, &settings);
    fraction.MoveEnd(62, 10);
    EXPECT_EQ(fraction.GetParticles()[39].GetX(), 62.0);
    EXPECT_EQ(fraction.GetParticles()[20].GetX(), before[20].GetX());
}

TEST(CableRope, MoveEndOfAFarPointNeverOverflows)
{
    CablePhysicsSettings settings;
    CableRope rope("Cable", -2e9, 0, 0, 0, &settings);
    rope.MoveEnd(INT_MAX, INT_MIN);
    EXPECT_EQ(rope.GetParticles()[39].GetX(), static_cast<double>(INT_MAX));
    // Particle 38 starts at -2e9 / 39 and takes 38/39 of the move. The product 38 x INT_MAX would
    // not fit in 32 bits, so the share has to be computed in floating point.
    EXPECT_NEAR(rope.GetParticles()[38].GetX(), -2e9 / 39 + 38 * (INT_MAX / 39.0), 1.0);
}

TEST(CableRope, BulgeIsBellShaped)
{
    CablePhysicsSettings settings;
    CableRope rope("Cable", 0, 0, 390, 0, &settings);
    rope.Bulge(0, 39);
    const std::vector<CableParticle>& chain = rope.GetParticles();
    // Particle 20 takes the whole offset. With 40 particles it lies just off the middle, so
    // particle 1 is 19 places away and particle 38 only 18, which is why the second gets slightly
    // more. The fixed ends get none.
    EXPECT_DOUBLE_EQ(chain[20].GetY(), 39.0);
    EXPECT_NEAR(chain[1].GetY(), 39 * 0.769, 0.02);
    EXPECT_NEAR(chain[38].GetY(), 39 * 0.792, 0.02);
    EXPECT_EQ(chain[0].GetY(), 0.0);
    EXPECT_EQ(chain[39].GetY(), 0.0);
    for (const CableParticle& particle : chain)
        EXPECT_NEAR(particle.GetX(), 10.0 * (&particle - chain.data()), 1e-9);
}

// The pointer resting on a long straight cable with the hover fade on (finger_active false).
class CableFade : public testing::Test
{
protected:
    CableFade()
    {
        // With no gravity and the pointer force off, the cable stays on y = 0 and the pointer
        // rests 10 px below its middle. Only the alpha can then change between updates.
        settings.SetGravity(0); // the chain stays where it lies
        settings.SetFingerActive(false);
        settings.SetFingerX(195);
        settings.SetFingerY(10);
    }
    float Alpha() const { return rope.GetStyle().getAlpha(); }

    // Declared before the rope because members are initialised in this order and the rope takes
    // this object's address.
    CablePhysicsSettings settings;
    CableRope rope{"Cable", 0, 0, 390, 0, &settings};
};

TEST_F(CableFade, FadesAfterRestingThenComesBack)
{
    EXPECT_EQ(Alpha(), 1.0f);
    // The first stamp counts as clear time 0; the alpha waits for more than 300 ms.
    for (const std::int32_t now : {0, 100, 300})
    {
        rope.Update(now);
        EXPECT_EQ(Alpha(), 1.0f) << now;
    }
    // Every update changes the alpha by one step of 0.1, however little time has passed. The
    // expectation starts from the alpha actually read, so the eight-bit rounding does not add up
    // over the loop.
    float previous = Alpha();
    for (std::int32_t now = 301; now < 320; ++now)
    {
        rope.Update(now);
        const float expected = std::max(previous - 0.1f, 0.2f);
        EXPECT_NEAR(Alpha(), expected, kAlphaStep) << now;
        previous = Alpha();
    }
    EXPECT_NEAR(Alpha(), 0.2f, kAlphaStep / 2);

    // Coming back needs no waiting time: the alpha rises on the first update with the pointer away
    // and stops at 0.8, not at the initial 1.0.
    settings.SetFingerY(200); // away
    for (std::int32_t now = 320; now < 330; ++now)
    {
        rope.Update(now);
        const float expected = std::min(previous + 0.1f, 0.8f);
        EXPECT_NEAR(Alpha(), expected, kAlphaStep) << now;
        previous = Alpha();
    }
    EXPECT_NEAR(Alpha(), 0.8f, kAlphaStep / 2);

    // Back over the cable: the clear time is now 329, so the fade waits until 630.
    settings.SetFingerY(10);
    // 629 - 329 is exactly 300 ms, which is not yet more than the wait; one millisecond later the
    // first step down follows.
    rope.Update(629);
    EXPECT_NEAR(Alpha(), 0.8f, kAlphaStep / 2);
    rope.Update(630);
    EXPECT_NEAR(Alpha(), 0.7f, kAlphaStep);
}

TEST_F(CableFade, ANewCableSettlesAtEightTenthsWhenClear)
{
    settings.SetFingerY(200);
    // The limit of 0.8 also applies from above, so a new cable drops from 1.0 in a single update
    // instead of fading by steps.
    rope.Update(0);
    EXPECT_NEAR(Alpha(), 0.8f, kAlphaStep / 2);
}

TEST_F(CableFade, NearAnEndCountsAsClear)
{
    // The clock runs on through both passes, so stamps never go backwards. Eight updates of 0.1
    // take the alpha from 1.0 to 0.2, and ten leave a margin; each lies 400 ms after the last,
    // beyond the 300 ms wait.
    std::int32_t now = 0;
    for (const double x : {10.0, 380.0})
    {
        settings.SetFingerX(195);
        settings.SetFingerY(10);
        for (int i = 0; i < 10; ++i)
            rope.Update(now += 400);
        ASSERT_NEAR(Alpha(), 0.2f, kAlphaStep / 2);
        // On the cable, but within 20 pixels of an end.
        settings.SetFingerX(x);
        settings.SetFingerY(0);
        rope.Update(now += 400);
        EXPECT_NEAR(Alpha(), 0.3f, kAlphaStep) << x;
    }
}

TEST_F(CableFade, SuspendedOrPointerActiveLeavesTheAlpha)
{
    rope.SetFadeSuspended(true);
    EXPECT_TRUE(rope.IsFadeSuspended());
    for (std::int32_t now = 0; now < 2000; now += 100)
        rope.Update(now);
    EXPECT_EQ(Alpha(), 1.0f);
    // While suspended, a pointer that is away must not change the alpha either; otherwise this
    // update would pull it down to 0.8.
    settings.SetFingerY(200);
    rope.Update(3000);
    EXPECT_EQ(Alpha(), 1.0f);

    rope.SetFadeSuspended(false);
    // Suspension is lifted first, so from here on only the active pointer can be what keeps the
    // alpha at 1.
    settings.SetFingerActive(true);
    for (const double y : {200.0, 10.0})
    {
        settings.SetFingerY(y);
        for (std::int32_t now = 4000; now < 6000; now += 100)
            rope.Update(now);
        EXPECT_EQ(Alpha(), 1.0f) << y;
    }
}

TEST(CableRope, RefreshShapeFollowsTheChainAndPassesBoundsThrough)
{
    CablePhysicsSettings settings;
    CableRope rope("Cable", 20, 30, 410, 30, &settings);
    EXPECT_EQ(rope.GetStyle().getName(), "Cable");
    EXPECT_EQ(rope.GetStyle().GetLineWidth(), 5);
    EXPECT_EQ(rope.GetStyle().GetPointCount(), 40);
    // Both flags start as true, so the false values below must have been written by the call.
    bool clicks = true;
    bool childClicks = true;
    rope.GetStyle().getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks);
    EXPECT_FALSE(childClicks);
    rope.RefreshShape();
    // The chain spans x 20 to 410 at y 30. The drawn component adds 10 px on every side and the
    // cable bounds add 5, which gives a cable band from y 25 to 35.
    EXPECT_EQ(rope.GetStyle().getBounds(), juce::Rectangle<int>(10, 20, 410, 20));
    EXPECT_EQ(rope.GetCableBounds(), juce::Rectangle<int>(15, 25, 400, 10));
    // A box whose top lies exactly on the lower edge at 35 still counts as touching; one pixel
    // further down it does not.
    EXPECT_TRUE(rope.CableIntersects({200, 35, 5, 5}));
    EXPECT_FALSE(rope.CableIntersects({200, 36, 5, 5}));

    rope.SetColour(juce::Colours::white);
    // Shade 255 gives back the colour that was set, unchanged.
    EXPECT_EQ(rope.GetStyle().GetShade(255), juce::Colours::white);
}
