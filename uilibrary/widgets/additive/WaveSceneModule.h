#pragma once

#include "uilibrary/widgets/additive/WaveScene.h"

// The scene's OpenGL calls (GL and GLU) live in a module of their own, "libnrv_wavescene.so"
// beside the program, which alone links those libraries; the display loads it the first time a
// view holding one is built. This header is all the display and the module share; both are built
// from the same sources together.
namespace Velmora::JuceVelmoraLib::WaveScene::Gl
{
inline constexpr const char* kModuleFileName = "libnrv_wavescene.so";
inline constexpr const char* kEntryPoint = "NrvWaveSceneModule";
// Raised whenever the interface below changes: a module of another build is refused.
inline constexpr int kInterfaceVersion = 1;

// The drawing calls of WaveScene.h, one for one.
class IModule
{
public:
    virtual void ClearRoot() = 0;
    virtual void SetViewport(int x, int y, int width, int height) = 0;
    virtual std::array<int, 4> GetViewport() = 0;
    virtual unsigned int BoundFramebuffer() = 0;
    virtual void Begin() = 0;
    virtual void RestoreFixedFunction() = 0;
    virtual void Draw(const State& state) = 0;
    virtual void DrawPlainStrips(const State& state) = 0;

protected:
    ~IModule() = default;
};

// The module's one export: its interface for this version, or null for another version.
using EntryPoint = IModule* (*)(int interfaceVersion);
} // namespace Velmora::JuceVelmoraLib::WaveScene::Gl
