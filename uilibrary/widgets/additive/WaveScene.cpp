/*
 * Forwards the wave scene's OpenGL work to a module loaded at run time. Each public function asks
 * Module() for the one shared interface pointer, so whichever is called first triggers the load
 * and later calls reuse its outcome. Without the module, drawing and state calls do nothing and
 * the queries return zeros; LoadOpenGL() tells the two cases apart.
 */
#include "uilibrary/widgets/additive/WaveScene.h"

#include "app/core/Log.h"
#include "platform/ProgramModule.h"
#include "uilibrary/widgets/additive/WaveSceneModule.h"

#include <mutex>

namespace Velmora::JuceVelmoraLib::WaveScene
{
namespace
{
Gl::IModule* Module()
{
    static Gl::IModule* module = nullptr;
    static std::once_flag once;
    // Threads racing to the first call wait here until one has finished loading. A load that ends
    // in null counts as done too, so it is not retried and the warning is not repeated.
    std::call_once(
        once,
        []
        {
            // Never released: JUCE's rendering thread may still draw while the
            // program ends.
            static auto* const library = new nrv::platform::ProgramModule(Gl::kModuleFileName, Gl::kEntryPoint,
#ifdef NRV_WAVESCENE_MODULE_BUILD_DIR
                                                                          NRV_WAVESCENE_MODULE_BUILD_DIR
#else
                                                                          ""
#endif
            );
            std::string reason;
            auto entry = reinterpret_cast<Gl::EntryPoint>(library->Entry(&reason));
            module = entry != nullptr ? entry(Gl::kInterfaceVersion) : nullptr;
            // Here the library was found but its entry point returned null for kInterfaceVersion;
            // without an entry point, reason stays as Entry() left it.
            if (entry != nullptr && module == nullptr)
                reason = "built for another version of the program";
            if (module == nullptr)
                CSingleton<CLog>::GetInstance()->Log("gui", CLog::kWarning, "The OpenGL module ", Gl::kModuleFileName,
                                                     " could not be loaded (", reason, ")");
        });
    return module;
}
} // namespace

bool LoadOpenGL()
{
    return Module() != nullptr;
}

void ClearRoot()
{
    if (Gl::IModule* module = Module())
        module->ClearRoot();
}

void SetViewport(int x, int y, int width, int height)
{
    if (Gl::IModule* module = Module())
        module->SetViewport(x, y, width, height);
}

std::array<int, 4> GetViewport()
{
    Gl::IModule* module = Module();
    return module != nullptr ? module->GetViewport() : std::array<int, 4>{};
}

unsigned int BoundFramebuffer()
{
    Gl::IModule* module = Module();
    // 0 is also OpenGL's name for the default framebuffer, so it does not prove the module absent.
    return module != nullptr ? module->BoundFramebuffer() : 0u;
}

void Begin()
{
    if (Gl::IModule* module = Module())
        module->Begin();
}

void RestoreFixedFunction()
{
    if (Gl::IModule* module = Module())
        module->RestoreFixedFunction();
}

void Draw(const State& state)
{
    if (Gl::IModule* module = Module())
        module->Draw(state);
}

void DrawPlainStrips(const State& state)
{
    if (Gl::IModule* module = Module())
        module->DrawPlainStrips(state);
}
} // namespace Velmora::JuceVelmoraLib::WaveScene
