#pragma once

#include <array>

// The three-dimensional wave display's scene and its fixed-function OpenGL drawing. Kept apart
// from JUCE, whose OpenGL header may not meet the system's GL and GLU headers in one unit. The
// drawing calls go to the OpenGL module (WaveSceneModule.h), loaded by the first of them; without
// the module they do nothing.
namespace Velmora::JuceVelmoraLib::WaveScene
{
constexpr int kRowCount = 51;
constexpr int kValueCount = 24;

using Row = std::array<float, kValueCount>;

// What one render needs, copied out of the display under its lock.
struct State
{
    std::array<Row, kRowCount> rows{};
    // Eye x, y, z, then centre x, y, z.
    std::array<float, 6> camera{};
    int lastRow = -1;
    int playSlice = -1;
    float playFraction = 0.0f;
};

// The green level of a strip: 1, or (fraction + 1) / 2 for the strip being played.
float StripBrightness(int strip, int playSlice, float playFraction);
// The look-at transform of the camera with y up, column-major as OpenGL keeps it.
std::array<double, 16> LookAt(const State& state);

// Loads the OpenGL module when it is not loaded yet; false (logged once) when it cannot be.
bool LoadOpenGL();

// The root pass: clear colour (0, 0, 0, 1) and the colour and depth buffers.
void ClearRoot();
void SetViewport(int x, int y, int width, int height);
std::array<int, 4> GetViewport();
// The framebuffer bound now, for 2D drawing into the same target.
unsigned int BoundFramebuffer();
// Lights on, depth test on, the viewport alone cleared (the displays of a root share its target).
void Begin();
// Back to plain fixed-function state after JUCE's 2D renderer ran its shaders.
void RestoreFixedFunction();
// Camera, light, axes, ticks and the surface.
void Draw(const State& state);
// The surface alone, in the most direct immediate-mode loop: the yardstick of Draw's cost.
void DrawPlainStrips(const State& state);
} // namespace Velmora::JuceVelmoraLib::WaveScene
