#include "tests/support/CapturedLogLines.h"
#include "testing/support/KeepGraphicsDriverLoaded.h"
#include "tests/uilibrary/widgets/additive/SliceTestSupport.h"
#include "uilibrary/widgets/additive/ThreeDWaveDisplay.h"

#include <gtest/gtest.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace Velmora::JuceVelmoraLib;
using nrv::test::BlockId;
using nrv::test::SetBlock;
using nrv::test::SliceBlock;

namespace
{
constexpr int kWidth = 400;
constexpr int kHeight = 300;


class ThreeDWaveTest : public nrv::test::SliceWidgetTest
{
protected:
    void SetUp() override
    {
        nrv::testsupport::KeepGraphicsDriverLoaded();
        nrv::test::SliceWidgetTest::SetUp();
    }

    void TearDown() override
    {
        ThreeDWaveDisplay::SetOpenGLAllowed(true);
        nrv::test::SliceWidgetTest::TearDown();
    }

    static void SetPartial(int index) { SetParameter(1000, static_cast<float>(index) / 12.0f); }

    // Partial `partial` (0-based) holds valid slices at these levels, then an invalid one.
    static void Rows(int partial, const std::vector<float>& levels)
    {
        for (std::size_t s = 0; s < levels.size(); ++s)
            SetBlock(BlockId(partial, static_cast<int>(s)), SliceBlock(true, levels[s]));
        SetBlock(BlockId(partial, static_cast<int>(levels.size())), SliceBlock(false, 0.9f));
    }

    // The play state block with partial `partial` at `position` (× 51 the slice) and `fraction`.
    static void PlayState(int partial, float position, float fraction, std::size_t size = 288)
    {
        std::vector<float> block(size / sizeof(float) + 1, 0.0f);
        block[static_cast<std::size_t>(partial * 6 + 4)] = position;
        block[static_cast<std::size_t>(partial * 6 + 5)] = fraction;
        BasicParametersDescriptors::GetInstance()->SetData(1510, block.data(), size, true);
    }

    ThreeDWaveDisplay& Display(const std::string& attributes = "")
    {
        EXPECT_TRUE(BuildAdditive(R"(<3dwavedisplay title="D" x="0" y="0" w="400" h="300" )" + attributes + ">" +
                                  nrv::test::ParamList(nrv::test::kDisplayIds) + "</3dwavedisplay>"));
        auto* display = Find<ThreeDWaveDisplay>("D");
        EXPECT_NE(display, nullptr);
        return *display;
    }

    // One render of the display into a framebuffer of the root's size, read back (RGBA rows from
    // the bottom).
    static std::vector<unsigned char> Render(ThreeDWaveDisplay& display)
    {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth * kHeight * 4), 0);
        juce::OpenGLContext* context = display.GetOpenGLContext();
        EXPECT_NE(context, nullptr);
        if (context == nullptr)
            return pixels;
        context->executeOnGLThread(
            [&](juce::OpenGLContext& c)
            {
                using namespace juce::gl;
                juce::OpenGLFrameBuffer target;
                ASSERT_TRUE(target.initialise(c, kWidth, kHeight));
                target.makeCurrentRenderingTarget();
                glViewport(0, 0, kWidth, kHeight);
                display.RenderOpenGL();
                glFinish();
                glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
                target.releaseAsRenderingTarget();
            },
            true);
        return pixels;
    }

    // The root context's whole pass (as JUCE's thread runs it) into a framebuffer of the root's
    // size, read back like Render's.
    static std::vector<unsigned char> RenderRoot(ThreeDWaveDisplay& display)
    {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth * kHeight * 4), 0);
        juce::OpenGLContext* context = display.GetOpenGLContext();
        EXPECT_NE(context, nullptr);
        if (context == nullptr)
            return pixels;
        context->executeOnGLThread(
            [&](juce::OpenGLContext& c)
            {
                using namespace juce::gl;
                juce::OpenGLFrameBuffer target;
                ASSERT_TRUE(target.initialise(c, kWidth, kHeight));
                target.makeCurrentRenderingTarget();
                // What the screen held before the pass: the pass clears it all first.
                glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT);
                display.RenderRootPass();
                glFinish();
                glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
                target.releaseAsRenderingTarget();
            },
            true);
        return pixels;
    }

    // Pixel (x, y) from the top left.
    static juce::Colour At(const std::vector<unsigned char>& pixels, int x, int y)
    {
        const std::size_t i = static_cast<std::size_t>(((kHeight - 1 - y) * kWidth + x) * 4);
        return juce::Colour(pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]);
    }

    // Camera at (0.5, 0.2, 0.5) looking along +z: a surface rising from row 0 to row 1 faces it.
    static void FrontCamera()
    {
        const float values[6] = {0.75f, 0.6f, 0.75f, 0.75f, 0.6f, 1.0f};
        for (int i = 0; i < 6; ++i)
            SetParameter(1500 + i, values[i]);
    }
};

TEST_F(ThreeDWaveTest, BindsTheCameraPartialPlayStateAndSliceBlocks)
{
    SetPartial(1);
    ThreeDWaveDisplay& display = Display();
    const std::vector<int>& ids = display.GetBindingIds();
    ASSERT_EQ(ids.size(), 620u);
    EXPECT_EQ(ids[5], 1505);
    EXPECT_EQ(ids[6], 1000);
    EXPECT_EQ(ids[7], 1510);
    EXPECT_EQ(ids[8], 2000);
    EXPECT_EQ(ids[619], 2611);

    // Camera values v give 2v - 1.
    for (int i = 0; i < 3; ++i)
    {
        SetParameter(1500 + i, 1.0f);
        SetParameter(1503 + i, 0.5f);
    }
    const WaveScene::State state = display.GetState();
    EXPECT_EQ(state.camera, (std::array<float, 6>{1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}));
    // The loaded (empty) play state reads as slice 0 at fraction 0: nothing brightened.
    EXPECT_EQ(state.playSlice, 0);
    EXPECT_FLOAT_EQ(WaveScene::StripBrightness(0, state.playSlice, state.playFraction), 1.0f);
}

TEST_F(ThreeDWaveTest, RowsStopAtTheFirstInvalidSlice)
{
    struct Case
    {
        std::vector<float> levels;
        int lastRow;
    };
    const Case cases[] = {
        {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f}, 9},
        {{0.5f}, 0},
        {{}, -1},
    };
    for (const Case& c : cases)
    {
        SetPartial(3);
        for (int s = 0; s < 12; ++s)
            SetBlock(BlockId(2, s), SliceBlock(false, 0.0f));
        Rows(2, c.levels);
        ThreeDWaveDisplay& display = Display();
        const WaveScene::State state = display.GetState();
        EXPECT_EQ(state.lastRow, c.lastRow) << c.levels.size();
        if (c.lastRow >= 0)
        {
            EXPECT_FLOAT_EQ(state.rows[static_cast<std::size_t>(c.lastRow)][23], c.levels.back());
        }
    }

    // A block of another size ends the surface too; changes show after "Update".
    SetPartial(3);
    Rows(2, {0.1f, 0.2f, 0.3f});
    ThreeDWaveDisplay& display = Display();
    SetBlock(BlockId(2, 1), std::vector<float>(100, 1.0f));
    EXPECT_EQ(display.GetState().lastRow, 2);
    nrv::test::CallSlot(display, "Update");
    EXPECT_EQ(display.GetState().lastRow, 0);
}

TEST_F(ThreeDWaveTest, PlayStateBrightensThePlayedStrip)
{
    SetPartial(2);
    ThreeDWaveDisplay& display = Display();
    PlayState(1, 3.0f / 51.0f + 0.001f, 0.6f);
    WaveScene::State state = display.GetState();
    EXPECT_EQ(state.playSlice, 3);
    EXPECT_FLOAT_EQ(WaveScene::StripBrightness(3, state.playSlice, state.playFraction), 0.8f);
    EXPECT_FLOAT_EQ(WaveScene::StripBrightness(2, state.playSlice, state.playFraction), 1.0f);
    // Slice 0 at fraction 0 is not brightened.
    EXPECT_FLOAT_EQ(WaveScene::StripBrightness(0, 0, 0.0f), 1.0f);

    // Blocks of other sizes are ignored.
    PlayState(1, 10.0f / 51.0f, 0.2f, 287);
    PlayState(1, 10.0f / 51.0f, 0.2f, 289);
    state = display.GetState();
    EXPECT_EQ(state.playSlice, 3);
    EXPECT_FLOAT_EQ(state.playFraction, 0.6f);
}

TEST_F(ThreeDWaveTest, WithoutAPartialThereAreNoRowsAndNoHighlight)
{
    Rows(0, {0.1f, 0.2f});
    SetPartial(0);
    ThreeDWaveDisplay& display = Display();
    PlayState(0, 3.0f / 51.0f, 0.5f);
    const WaveScene::State state = display.GetState();
    EXPECT_EQ(display.GetCurrentPartial(), -1);
    EXPECT_EQ(state.lastRow, -1);
    EXPECT_EQ(state.playSlice, -1);
}

TEST_F(ThreeDWaveTest, ABackgroundThatCannotBeLoadedIsRefused)
{
    nrv::test::CapturedLogLines log("gui error\n");
    EXPECT_FALSE(BuildAdditive(R"(<3dwavedisplay title="D" x="0" y="0" w="400" h="300" opengl-bg-img="nope.png">)" +
                               nrv::test::ParamList(nrv::test::kDisplayIds) + "</3dwavedisplay>"));
    EXPECT_EQ(log.Count("Can't find image nope.png for 3dwavedisplay "), 1);
    EXPECT_FALSE(BuildAdditive(R"(<3dwavedisplay title="D" x="0" y="0" w="400" h="300">)" +
                               nrv::test::ParamList({1500, 1501}) + "</3dwavedisplay>"));
    EXPECT_EQ(log.Count("[ThreeDWaveDisplay] 9 parameters are needed"), 1);
}

TEST_F(ThreeDWaveTest, OpenGLRenderDrawsTheSurfaceOnlyWithTwoRows)
{
    SetPartial(1);
    FrontCamera();
    Rows(0, {0.0f, 0.8f});
    ThreeDWaveDisplay& display = Display();
    ASSERT_TRUE(display.UsesOpenGL());
    // The root's components are all recorded as held by the root's context.
    EXPECT_EQ(display.GetOpenGLContextHolder(), root.get());
    EXPECT_EQ(root->GetOpenGLContextHolder(), root.get());

    std::vector<unsigned char> pixels = Render(display);
    const juce::Colour centre = At(pixels, kWidth / 2, kHeight / 2);
    EXPECT_GT(centre.getGreen(), 40) << centre.toString();
    EXPECT_EQ(centre.getRed(), 0) << centre.toString();

    Rows(0, {0.0f});
    nrv::test::CallSlot(display, "Update");
    pixels = Render(display);
    EXPECT_EQ(At(pixels, kWidth / 2, kHeight / 2).getGreen(), 0);
}

// Two displays under one root share its context and its framebuffer: each clears and draws only
// its own area, so both surfaces show after the root's pass, and nothing is left of what was there.
TEST_F(ThreeDWaveTest, TwoDisplaysOfOneRootBothShow)
{
    SetPartial(1);
    FrontCamera();
    Rows(0, {0.0f, 0.8f});
    const std::string ids = nrv::test::ParamList(nrv::test::kDisplayIds);
    ASSERT_TRUE(BuildAdditive(R"(<3dwavedisplay title="Left" x="0" y="0" w="190" h="300">)" + ids +
                              R"(</3dwavedisplay><3dwavedisplay title="Right" x="210" y="0" w="190" h="300">)" + ids +
                              "</3dwavedisplay>"));
    auto* left = Find<ThreeDWaveDisplay>("Left");
    auto* right = Find<ThreeDWaveDisplay>("Right");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    ASSERT_TRUE(left->UsesOpenGL());
    ASSERT_EQ(left->GetOpenGLContext(), right->GetOpenGLContext());

    // Twice: a pass must not leave the next one's clear limited to the last display.
    for (int pass = 0; pass < 2; ++pass)
    {
        const std::vector<unsigned char> pixels = RenderRoot(*left);
        for (const int x : {95, 305})
        {
            const juce::Colour centre = At(pixels, x, kHeight / 2);
            EXPECT_GT(centre.getGreen(), 40) << pass << " " << x << " " << centre.toString();
            EXPECT_EQ(centre.getRed(), 0) << pass << " " << x << " " << centre.toString();
        }
        // The root's clear covers the gap neither display draws.
        EXPECT_EQ(At(pixels, 200, kHeight / 2), juce::Colour(0, 0, 0)) << pass;
    }
}

TEST_F(ThreeDWaveTest, OpenGLRenderDrawsTheBackgroundImage)
{
    Picture("wave-bg.png", 8, 8, juce::Colours::red);
    SetPartial(1);
    FrontCamera();
    ThreeDWaveDisplay& display = Display(R"(opengl-bg-img="wave-bg.png")");
    ASSERT_TRUE(display.UsesOpenGL());
    const std::vector<unsigned char> pixels = Render(display);
    const juce::Colour corner = At(pixels, kWidth - 5, 5);
    EXPECT_GT(corner.getRed(), 200) << corner.toString();
    EXPECT_LT(corner.getGreen(), 30) << corner.toString();
}

TEST_F(ThreeDWaveTest, WithoutOpenGLTheSceneIsPaintedAndLoggedOnce)
{
    ThreeDWaveDisplay::SetOpenGLAllowed(false);
    SetPartial(1);
    FrontCamera();
    Rows(0, {0.0f, 0.8f});
    nrv::test::CapturedLogLines log("gui warning\n");
    ThreeDWaveDisplay& display = Display();
    EXPECT_FALSE(display.UsesOpenGL());
    const juce::Image image = Paint(display);
    Paint(display);
    const juce::Colour centre = image.getPixelAt(kWidth / 2, kHeight / 2);
    EXPECT_EQ(centre, juce::Colour(0, 255, 0)) << centre.toString();
    EXPECT_EQ(log.Count("ThreeDWaveDisplay : no OpenGL context"), 1);
}

// Parameter writes from the message thread while JUCE's thread renders: clean under the thread
// sanitizer (the render works on a copy taken under the display's lock).
TEST_F(ThreeDWaveTest, WritesDuringRendersAreClean)
{
    SetPartial(1);
    FrontCamera();
    Rows(0, {0.0f, 0.8f, 0.3f});
    ThreeDWaveDisplay& display = Display();
    ASSERT_TRUE(display.UsesOpenGL());
    juce::OpenGLContext* context = display.GetOpenGLContext();
    context->setContinuousRepainting(true);
    for (int i = 0; i < 200; ++i)
    {
        SetParameter(1500, static_cast<float>(i % 10) / 10.0f);
        PlayState(0, static_cast<float>(i % 3) / 51.0f, 0.5f);
        SetPartial(1 + i % 2);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    context->setContinuousRepainting(false);
    EXPECT_EQ(display.GetCurrentPartial(), 1);
}
} // namespace
