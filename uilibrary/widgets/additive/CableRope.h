#pragma once

#include "uilibrary/widgets/additive/CablePhysics.h"
#include "uilibrary/widgets/additive/CableStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// One simulated patch cable: a chain of particles hung between two end points and the component
// that draws it. The owner passes the time to Update, so the simulation runs on any clock.
class CableRope
{
public:
    // The settings belong to the owner and must outlive the rope.
    CableRope(const std::string& name, double x1, double y1, double x2, double y2,
              const CablePhysicsSettings* settings);
    ~CableRope();
    CableRope(const CableRope&) = delete;
    CableRope& operator=(const CableRope&) = delete;

    // A straight chain at rest between the two points; the time stamps and the fade stay.
    void Reset(double x1, double y1, double x2, double y2);
    // The hover fade, then the sub-steps for the milliseconds since the previous call.
    void Update(std::int32_t now);
    // The last particle onto the point; the inner ones follow by their share of its move.
    void MoveEnd(int x, int y);
    void MoveStart(int x, int y);
    void Bulge(double dx, double dy);
    void SetColour(juce::Colour colour);
    // Reshapes the drawing when the particles moved far enough from it.
    void RefreshShape();
    void SetFadeSuspended(bool suspended) { mFadeSuspended = suspended; }
    juce::Rectangle<int> GetCableBounds() const;
    bool CableIntersects(juce::Rectangle<int> area) const;

    CableStyle& GetStyle() { return mStyle; }
    const CableStyle& GetStyle() const { return mStyle; }
    const std::vector<CableParticle>& GetParticles() const { return mParticles; }
    int GetParticleCount() const { return mParticleCount; }
    bool IsFadeSuspended() const { return mFadeSuspended; }

private:
    void Fade(std::int32_t now);

    std::int32_t mParticleCount = 40;
    CableStyle mStyle;
    std::int32_t mLastUpdateTime = 0;
    std::int32_t mLastClearTime = 0;
    std::vector<CableParticle> mParticles;
    const CablePhysicsSettings* mSettings;
    bool mFadeSuspended = false;
};
} // namespace Velmora::JuceVelmoraLib
