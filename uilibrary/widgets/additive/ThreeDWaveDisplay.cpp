/*
 * Turns bound parameters into a 3D surface of one partial's spectral slices and draws it, through
 * a shared OpenGL context or with juce::Graphics. OnParameterChanged and ReloadRows copy camera,
 * play position and rows into mState under mLock. The context's pass, or PaintComponent when no
 * context is attached, then draws from a copy of that state. Displays under the same root share
 * one WaveOpenGLRoot, which their shared pointers keep alive and which calls them in turn.
 * InitAfterAllGUILoaded has to run before a display can use OpenGL.
 */
#include "uilibrary/widgets/additive/ThreeDWaveDisplay.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/XmlTools.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/widgets/additive/AdditiveFactory.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>

namespace Velmora::JuceVelmoraLib
{
namespace
{
constexpr int kPartialCount = 12;
// Read only in InitAfterAllGUILoaded, so a display that already has a context keeps it when this
// turns false.
std::atomic<bool> sOpenGLAllowed{true};

CLog* Log()
{
    return CSingleton<CLog>::GetInstance();
}

// The index counts floats, not bytes. Copying through memcpy avoids alignment and aliasing trouble
// with raw block data. There is no bounds check, so callers compare the block size first.
float FloatAt(const void* data, std::size_t index)
{
    float value = 0.0f;
    std::memcpy(&value, static_cast<const unsigned char*>(data) + index * sizeof(float), sizeof(float));
    return value;
}
} // namespace

// One OpenGL context on a view's root, shared by the displays inside it. Its pass clears the
// root and renders each display in its own viewport, on JUCE's rendering thread.
class WaveOpenGLRoot : public juce::OpenGLRenderer
{
public:
    explicit WaveOpenGLRoot(juce::Component& root)
    {
        // JUCE wants the renderer and the painting flag set before attachTo. Component painting
        // stays on so that the ordinary widgets under the root are still painted over what
        // renderOpenGL draws.
        mContext.setRenderer(this);
        mContext.setComponentPaintingEnabled(true);
        mContext.attachTo(root);
    }
    // Detaching here ends the passes while mDisplays and mLock still exist; as later members they
    // are destroyed before mContext.
    ~WaveOpenGLRoot() override { mContext.detach(); }

    // The root's context, made on first use; message thread only.
    static std::shared_ptr<WaveOpenGLRoot> Of(juce::Component& root)
    {
        // The map holds weak pointers, so the displays own the context and it goes with the last
        // of them. Expired entries are swept on each call to keep closed views from piling up.
        auto& roots = Roots();
        for (auto it = roots.begin(); it != roots.end();)
            it = it->second.expired() ? roots.erase(it) : std::next(it);
        if (auto found = roots[&root].lock())
            return found;
        auto made = std::make_shared<WaveOpenGLRoot>(root);
        roots[&root] = made;
        return made;
    }

    void Add(ThreeDWaveDisplay* display)
    {
        const std::lock_guard<std::mutex> lock(mLock);
        mDisplays.push_back(display);
    }
    // Returns once no pass is drawing the display.
    void Remove(ThreeDWaveDisplay* display)
    {
        // renderOpenGL holds this lock for its whole loop, so waiting for it is what allows a
        // display to be destroyed right after this returns.
        const std::lock_guard<std::mutex> lock(mLock);
        mDisplays.erase(std::remove(mDisplays.begin(), mDisplays.end(), display), mDisplays.end());
    }

    juce::OpenGLContext& Context() { return mContext; }

    void newOpenGLContextCreated() override {}
    void openGLContextClosing() override {}
    void renderOpenGL() override
    {
        const double scale = mContext.getRenderingScale();
        WaveScene::ClearRoot();
        // Held across the calls to the displays, not just while the list is read. The order is
        // this lock and then a display's own mLock, so code holding a display's mLock must not
        // call Add or Remove.
        const std::lock_guard<std::mutex> lock(mLock);
        for (ThreeDWaveDisplay* display : mDisplays)
        {
            juce::Rectangle<int> area;
            juce::Rectangle<int> root;
            {
                // Released before RenderOpenGL is called, which takes the same non-recursive mutex
                // itself.
                const std::lock_guard<std::mutex> state(display->mLock);
                area = display->mArea;
                root = display->mRootArea;
            }
            const auto scaled = [scale](int v) { return juce::roundToInt(v * scale); };
            // OpenGL counts y from the bottom edge, JUCE from the top. For a root 400 high, an
            // area ending at 300 and a scale of 2, the viewport starts at y = (400 - 300) * 2 =
            // 200.
            WaveScene::SetViewport(scaled(area.getX()), scaled(root.getHeight() - area.getBottom()),
                                   scaled(area.getWidth()), scaled(area.getHeight()));
            display->RenderOpenGL();
        }
    }

private:
    static std::map<juce::Component*, std::weak_ptr<WaveOpenGLRoot>>& Roots()
    {
        static std::map<juce::Component*, std::weak_ptr<WaveOpenGLRoot>> roots;
        return roots;
    }

    juce::OpenGLContext mContext;
    std::mutex mLock;
    std::vector<ThreeDWaveDisplay*> mDisplays;
};

ThreeDWaveDisplay::ThreeDWaveDisplay(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                                     const std::vector<int>& baseIds)
    : SmartComponent(name)
    , IViewControlled(generator, BindingIds(baseIds), this)
    , mIds(BindingIds(baseIds))
{
    // Runs from the last position to the first, so that the lowest position wins when two share an
    // id.
    for (int p = kBindingCount - 1; p >= 0; --p)
        mPositions[mIds[static_cast<std::size_t>(p)]] = p;
    // OnParameterChanged does nothing for the slice blocks, so this slot is how new block contents
    // reach the rows while the partial stays the same.
    RegisterSlot("Update", 0, DeclarativeUI::SlotFunction<>([this] { ReloadRows(); }));
}

ThreeDWaveDisplay::~ThreeDWaveDisplay()
{
    // If other displays share the context it outlives this one, so its list must let go of this
    // pointer first. The reset then destroys the context if this was its last user.
    if (mOpenGL != nullptr)
        mOpenGL->Remove(this);
    mOpenGL.reset();
}

std::vector<int> ThreeDWaveDisplay::BindingIds(const std::vector<int>& baseIds)
{
    if (baseIds.size() < 9)
        NRV_THROW("[ThreeDWaveDisplay] 9 parameters are needed");
    // The first eight ids are taken as given; the ninth starts a consecutive run. Row s of partial
    // p ends up at position kBlocks + kRowCount * p + s, the formula ReloadRows uses.
    std::vector<int> ids(baseIds.begin(), baseIds.begin() + kBlocks);
    for (int i = 0; i < kPartialCount * WaveScene::kRowCount; ++i)
        ids.push_back(baseIds[kBlocks] + i);
    return ids;
}

void ThreeDWaveDisplay::SetOpenGLAllowed(bool allowed)
{
    sOpenGLAllowed = allowed;
}

ThreeDWaveDisplay* ThreeDWaveDisplay::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                             DeclarativeUI::IParameterControllerGenerator* generator,
                                             DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::ParametersAttributes parameters =
        AdditiveFactory::Parameters(element, name, context, 9, "[ThreeDWaveDisplay] 9 parameters are needed");
    // Held in a unique_ptr so that a throw over the image frees the display; on success the caller
    // takes ownership of the raw pointer.
    auto display = std::make_unique<ThreeDWaveDisplay>(name, generator, parameters.mParameterIds);
    if (const DeclarativeUI::XmlAttribute* image = element->first_attribute(kImageKey))
    {
        const std::string file = DeclarativeUI::ReplaceAliases(xml_tools::Text(image), context.mConstants);
        // The image must load, be found under its key and be valid. Without the attribute
        // mBackground stays invalid, which the drawing code tests for.
        if (!display->SetImage(kImageKey, file, false) || display->FindImage(kImageKey) == nullptr ||
            !display->FindImage(kImageKey)->isValid())
            throw CException("Can't find image " + file + " for 3dwavedisplay ",
                             "Velmora::JuceVelmoraLib::ThreeDWaveDisplay::Create", __LINE__);
        display->mBackground = *display->FindImage(kImageKey);
    }
    return display.release();
}

IParameterController* ThreeDWaveDisplay::Controller(int position)
{
    return GetParameterController(mIds[static_cast<std::size_t>(position)]);
}

void ThreeDWaveDisplay::ReloadRows()
{
    int partial = 0;
    {
        const std::lock_guard<std::mutex> lock(mLock);
        // Resetting lastRow first means that no partial, or an invalid first slice, leaves an
        // empty surface. Old row values may remain in the array beyond lastRow.
        mState.lastRow = -1;
        partial = mCurrentPartial;
    }
    if (partial < 0 || partial >= kPartialCount)
        return;
    for (int s = 0; s < WaveScene::kRowCount; ++s)
    {
        const void* data = nullptr;
        std::size_t size = 0;
        Controller(kBlocks + WaveScene::kRowCount * partial + s)->GetData(data, size);
        // The size is tested before the first float is read. A first float other than 1.0 ends the
        // load: with slices 0 to 3 valid and 4 not, lastRow is 3 even if slice 5 is valid.
        if (data == nullptr || size != kBlockSize || FloatAt(data, 0) != 1.0f)
            break;
        WaveScene::Row row{};
        // The values start at float 16; with 24 of them the last one read is float 39, inside the
        // 112 floats of a 448-byte block.
        for (std::size_t k = 0; k < row.size(); ++k)
            row[k] = FloatAt(data, 16 + k);
        // Locked per row, not around GetData. A render in between sees a shorter surface but no
        // half-written row.
        const std::lock_guard<std::mutex> lock(mLock);
        mState.rows[static_cast<std::size_t>(s)] = row;
        mState.lastRow = s;
    }
}

WaveScene::State ThreeDWaveDisplay::GetState() const
{
    const std::lock_guard<std::mutex> lock(mLock);
    return mState;
}

int ThreeDWaveDisplay::GetCurrentPartial() const
{
    const std::lock_guard<std::mutex> lock(mLock);
    return mCurrentPartial;
}

bool ThreeDWaveDisplay::UsesOpenGL() const
{
    return mOpenGL != nullptr && mOpenGL->Context().isAttached();
}

juce::OpenGLContext* ThreeDWaveDisplay::GetOpenGLContext() const
{
    return mOpenGL != nullptr ? &mOpenGL->Context() : nullptr;
}

void ThreeDWaveDisplay::RenderRootPass()
{
    if (mOpenGL != nullptr)
        mOpenGL->renderOpenGL();
}

void ThreeDWaveDisplay::OnParameterChanged(int parameterId)
{
    const auto found = mPositions.find(parameterId);
    if (found == mPositions.end())
        return;
    const int position = found->second;
    IParameterController* controller = Controller(position);
    if (position < kPartial)
    {
        // Maps the parameter range 0 to 1 onto -1 to 1, so 0.75 becomes 0.5.
        const float value = 2.0f * controller->GetValue() - 1.0f;
        const std::lock_guard<std::mutex> lock(mLock);
        mState.camera[static_cast<std::size_t>(position)] = value;
    }
    else if (position == kPartial)
    {
        {
            const std::lock_guard<std::mutex> lock(mLock);
            // The discrete index counts from 1, with 0 for none: index 3 is partial 2, and index 0
            // gives -1, which ReloadRows turns down.
            mCurrentPartial = controller->GetDiscreteIndex() - 1;
            // A partial outside the twelve has no play state either.
            if (mCurrentPartial < 0 || mCurrentPartial >= kPartialCount)
                mState.playSlice = -1;
        }
        // Called after the block above has ended, because ReloadRows locks the same mutex.
        ReloadRows();
    }
    else if (position == kPlayState)
    {
        const void* data = nullptr;
        std::size_t size = 0;
        controller->GetData(data, size);
        if (data == nullptr || size != kPlayStateSize)
            return;
        {
            const std::lock_guard<std::mutex> lock(mLock);
            if (mCurrentPartial < 0 || mCurrentPartial >= kPartialCount)
                return;
            // Six floats per partial: 12 * 6 * 4 bytes make the 288 checked above. Float 4 of a
            // record is the slice as a fraction of the row count, and float 5 becomes
            // playFraction.
            const std::size_t record = static_cast<std::size_t>(mCurrentPartial) * 6;
            const double slice = static_cast<double>(FloatAt(data, record + 4)) * WaveScene::kRowCount;
            // NaN is sorted out first because converting it to int is undefined; the clamp keeps
            // large values in range. A stored 0.5 with 51 rows gives 25.5 and so slice 25.
            mState.playSlice =
                std::isnan(slice) ? -1 : static_cast<int>(std::clamp(slice, -1.0, WaveScene::kRowCount - 1.0));
            const float fraction = FloatAt(data, record + 5);
            mState.playFraction = std::isfinite(fraction) ? fraction : 0.0f;
        }
        if (isShowing())
            repaint();
    }
}

void ThreeDWaveDisplay::UpdateAfterChildrenLoading()
{
    // Replays the stored values through the hook. The order of mIds matters: the partial at
    // position 6 must be known before the play state at position 7 is read for it.
    for (const int id : mIds)
        OnParameterChanged(id);
    {
        const std::lock_guard<std::mutex> lock(mLock);
        for (auto& row : mState.rows)
            row.fill(0.0f);
    }
    ReloadRows();
}

void ThreeDWaveDisplay::InitAfterAllGUILoaded(DeclarativeUI::SmartComponent* root)
{
    if (root == nullptr || !root->isParentOf(this))
        return;
    // Without the module that draws the scene, the display paints it with juce::Graphics.
    if (!sOpenGLAllowed || !WaveScene::LoadOpenGL())
        return;
    mOpenGL = WaveOpenGLRoot::Of(*root);
    // UpdateArea looks up the holder set here, so this walk comes before it. The area in turn must
    // be stored before Add lets the rendering thread use it.
    for (juce::Component* c = this; c != nullptr; c = c->getParentComponent())
    {
        if (auto* smart = dynamic_cast<DeclarativeUI::SmartComponent*>(c))
            smart->SetOpenGLContextHolder(root);
        if (c == root)
            break;
    }
    UpdateArea();
    mOpenGL->Add(this);
}

void ThreeDWaveDisplay::UpdateArea()
{
    const juce::Component* root = GetOpenGLContextHolder();
    if (root == nullptr)
        return;
    const juce::Rectangle<int> area = root->getLocalArea(this, getLocalBounds());
    const std::lock_guard<std::mutex> lock(mLock);
    mArea = area;
    mRootArea = root->getLocalBounds();
}

void ThreeDWaveDisplay::resized()
{
    SmartComponent::resized();
    UpdateArea();
}

void ThreeDWaveDisplay::moved()
{
    SmartComponent::moved();
    UpdateArea();
}

void ThreeDWaveDisplay::RenderOpenGL()
{
    WaveScene::State state;
    juce::Rectangle<int> area;
    juce::Rectangle<int> root;
    juce::Image background;
    {
        const std::lock_guard<std::mutex> lock(mLock);
        state = mState;
        area = mArea;
        root = mRootArea;
        background = mBackground;
    }
    WaveScene::Begin();
    if (mOpenGL != nullptr && background.isValid() && !root.isEmpty())
    {
        juce::OpenGLContext& context = mOpenGL->Context();
        // JUCE's graphics context sets its own viewport, so the one chosen by renderOpenGL is
        // saved here and put back before the scene is drawn.
        const auto viewport = WaveScene::GetViewport();
        const double scale = context.getRenderingScale();
        {
            // Covers the whole root in physical pixels, while the scale transform lets area stay
            // in JUCE coordinates. Leaving the inner block destroys the graphics context, which
            // ends its drawing before the fixed-function state is restored.
            const auto target = juce::createOpenGLGraphicsContext(context, WaveScene::BoundFramebuffer(),
                                                                  juce::roundToInt(root.getWidth() * scale),
                                                                  juce::roundToInt(root.getHeight() * scale));
            juce::Graphics g(*target);
            g.addTransform(juce::AffineTransform::scale(static_cast<float>(scale)));
            g.drawImage(background, area.toFloat(), juce::RectanglePlacement::stretchToFit);
        }
        WaveScene::RestoreFixedFunction();
        WaveScene::SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
    WaveScene::Draw(state);
}

void ThreeDWaveDisplay::PaintComponent(juce::Graphics& g)
{
    // A parent that moves does not trigger moved() here, so painting refreshes the area as well.
    UpdateArea();
    if (UsesOpenGL())
        return;
    if (!mFallbackLogged)
    {
        mFallbackLogged = true;
        Log()->Log("gui", CLog::kWarning, "ThreeDWaveDisplay : no OpenGL context, ", getName().toStdString(),
                   " is drawn without OpenGL");
    }
    PaintWithoutOpenGL(g, GetState());
}

void ThreeDWaveDisplay::PaintWithoutOpenGL(juce::Graphics& g, const WaveScene::State& state)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    g.fillAll(juce::Colours::black);
    if (mBackground.isValid())
        g.drawImage(mBackground, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    // The same look-at transform as the projection, then the viewport.
    const std::array<double, 16> m = WaveScene::LookAt(state);
    // The matrix is column-major, with the translation in elements 12 and 13. Nothing is divided
    // by w, so distance does not shrink the picture. The range -1 to 1 maps to the component's
    // size with y flipped: px = 0.5 at width 200 lands on 150.
    const auto project = [&](double x, double y, double z)
    {
        const double px = m[0] * x + m[4] * y + m[8] * z + m[12];
        const double py = m[1] * x + m[5] * y + m[9] * z + m[13];
        return juce::Point<float>(static_cast<float>(AdditiveFactory::Pixel((px + 1.0) * 0.5 * w)),
                                  static_cast<float>(AdditiveFactory::Pixel((1.0 - py) * 0.5 * h)));
    };
    g.setColour(juce::Colours::white);
    g.drawLine({project(0, 0, 0), project(1, 0, 0)}, 2.0f);
    g.drawLine({project(0, 0, 0), project(0, 1, 0)}, 2.0f);
    g.drawLine({project(0, 0, 0), project(0, 0, 1)}, 2.0f);
    for (int i = 0; i < WaveScene::kValueCount; ++i)
    {
        const double x = static_cast<double>(i) / (WaveScene::kValueCount - 1);
        g.drawLine({project(x, 0, 0), project(x, 0, -0.02)}, 0.5f);
    }

    // lastRow + 1 rows make lastRow strips. With -1 or 0 the loop does not run, so n is not zero
    // in the divisions below; with 4 the rows sit at z = 0, 0.25, 0.5, 0.75 and 1.
    const int n = state.lastRow;
    for (int j = 0; j < n; ++j)
    {
        const float a = WaveScene::StripBrightness(j, state.playSlice, state.playFraction);
        g.setColour(juce::Colour::fromFloatRGBA(0.0f, std::clamp(a, 0.0f, 1.0f), 0.0f, 1.0f));
        const auto& near = state.rows[static_cast<std::size_t>(j)];
        const auto& far = state.rows[static_cast<std::size_t>(j + 1)];
        const double zNear = static_cast<double>(j) / n;
        const double zFar = static_cast<double>(j + 1) / n;
        for (int k = 0; k + 1 < WaveScene::kValueCount; ++k)
        {
            const double x0 = static_cast<double>(k) / (WaveScene::kValueCount - 1);
            const double x1 = static_cast<double>(k + 1) / (WaveScene::kValueCount - 1);
            const auto ku = static_cast<std::size_t>(k);
            // There is no depth test: quads are filled in slice order, so a later strip covers an
            // earlier one where they overlap.
            juce::Path quad;
            quad.startNewSubPath(project(x0, far[ku], zFar));
            quad.lineTo(project(x0, near[ku], zNear));
            quad.lineTo(project(x1, near[ku + 1], zNear));
            quad.lineTo(project(x1, far[ku + 1], zFar));
            quad.closeSubPath();
            g.fillPath(quad);
        }
    }
}
} // namespace Velmora::JuceVelmoraLib
