#pragma once

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
// A component that draws under the mouse and lets another widget over it switch that drawing off
// while the other widget handles the mouse.
class IDrawableComponent
{
public:
    virtual ~IDrawableComponent() = default;

    bool IsDrawing() const { return mDrawing; }
    void SetDrawing(bool drawing) { mDrawing = drawing; }

protected:
    bool mDrawing = true;
};
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
