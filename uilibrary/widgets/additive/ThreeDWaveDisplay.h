#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/widgets/additive/WaveScene.h"

#include <juce_opengl/juce_opengl.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class WaveOpenGLRoot;

// The current partial's 24 spectral values over its valid time slices as a lit surface, drawn
// with fixed-function OpenGL through a context on the view's root (shared by every display of
// that root), or with juce::Graphics when no context can be made. Bound by position: 0 to 5 the
// camera eye and centre, 6 the current partial, 7 the play-state block, 8 on the slice blocks.
// JUCE renders on its own thread: the render draws from a copy of the scene taken under the lock
// the parameter hook and ReloadRows write under.
class ThreeDWaveDisplay : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    static constexpr int kBindingCount = 620;
    static constexpr int kCamera = 0;
    static constexpr int kPartial = 6;
    static constexpr int kPlayState = 7;
    static constexpr int kBlocks = 8;
    static constexpr std::size_t kBlockSize = 448;
    static constexpr std::size_t kPlayStateSize = 288;
    static constexpr const char* kImageKey = "opengl-bg-img";

    // Throws Velmora::CException for fewer than nine base ids.
    ThreeDWaveDisplay(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                      const std::vector<int>& baseIds);
    ~ThreeDWaveDisplay() override;

    // "3dwavedisplay". Throws Velmora::CException for fewer than nine ids or an image that
    // cannot be loaded.
    static ThreeDWaveDisplay* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                     DeclarativeUI::IParameterControllerGenerator* generator,
                                     DeclarativeUI::SmartComponentAttributes& context);
    static std::vector<int> BindingIds(const std::vector<int>& baseIds);
    // False makes every display made afterwards paint without OpenGL.
    static void SetOpenGLAllowed(bool allowed);

    void ReloadRows();
    // A copy of what the next render draws.
    WaveScene::State GetState() const;
    int GetCurrentPartial() const;
    // Whether the scene goes through an OpenGL context now; false paints it with juce::Graphics.
    bool UsesOpenGL() const;
    juce::OpenGLContext* GetOpenGLContext() const;
    // The whole pass of the root's context (its clear, then every display in its own viewport)
    // into the target bound now, as JUCE's thread runs it; call it on that thread.
    void RenderRootPass();
    const std::vector<int>& GetBindingIds() const { return mIds; }

    void UpdateAfterChildrenLoading() override;
    void InitAfterAllGUILoaded(DeclarativeUI::SmartComponent* root) override;
    void OnParameterChanged(int parameterId) override;
    // The OpenGL pass, viewport set to this component's area.
    void RenderOpenGL() override;
    void PaintComponent(juce::Graphics& g) override;
    void resized() override;
    void moved() override;

private:
    friend class WaveOpenGLRoot;

    // This component's area in the root and the root's size, for the root's pass.
    void UpdateArea();
    void PaintWithoutOpenGL(juce::Graphics& g, const WaveScene::State& state);
    IParameterController* Controller(int position);

    std::vector<int> mIds;
    std::unordered_map<int, int> mPositions;
    mutable std::mutex mLock;
    WaveScene::State mState;
    int mCurrentPartial = 0;
    juce::Rectangle<int> mArea;
    juce::Rectangle<int> mRootArea;
    juce::Image mBackground;
    std::shared_ptr<WaveOpenGLRoot> mOpenGL;
    bool mFallbackLogged = false;
};
} // namespace Velmora::JuceVelmoraLib
