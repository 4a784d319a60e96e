// The drum step editor of a 64-step item (1,024 cells, every hit on): LayoutCells plus a paint of
// the editor into an image, once per zoom step and once per rubber-band drag event, beside a plain
// component that paints 1,024 rectangles of the cells' size into the same image. Prints the median
// milliseconds of each and the ratios. Goal: at most 4x the plain component. Needs a display (run
// under xvfb-run).
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"

#include "app/core/ProgramFolders.h"
#include "app/editor/roll/StepEditors.h"
#include "app/midi/VelmoraProtocol.h"
#include "app/model/Device.h"
#include "testing/support/HeadlessApplication.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int kSteps = 64;
const int kRounds = nrv::bench::Scaled(31);

double TimeMs(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// 1,024 filled and outlined rectangles of the cells' size.
class PlainCells : public juce::Component
{
public:
    PlainCells(int cellWidth, int cellHeight)
        : mWidth(cellWidth)
        , mHeight(cellHeight)
    {
    }
    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(32, 32, 32));
        for (int i = 0; i < kSteps * 16; ++i)
        {
            const juce::Rectangle<int> cell((i / 16) * mWidth, (i % 16) * mHeight, mWidth, mHeight);
            g.setColour(juce::Colour(255, 80, 0));
            g.fillRect(cell);
            g.setColour(juce::Colours::white);
            g.drawRect(cell, 1);
        }
    }

private:
    int mWidth;
    int mHeight;
};

void PaintInto(juce::Component& component, juce::Image& image)
{
    juce::Graphics g(image);
    component.paintEntireComponent(g, false);
}
} // namespace

int main()
{
    const nrv::bench::ScopedDataRoot dataRoot;

    int status = 0;
    {
        juce::JUCEApplicationBase::createInstance = &nrv::testsupport::HeadlessApplication::Create;
        juce::ScopedJuceInitialiser_GUI juce;
        nrv::InstallShippedResources(juce::File(NRV_RESOURCES_DIR), nrv::kResourcesDir());
        nrv::RegisterVelmoraProtocols();
        nrv::Device& device = *nrv::Device::GetInstance();
        const juce::Result loaded = device.SetDevice("Stepra.json");
        if (loaded.failed())
        {
            std::printf("description not loaded: %s\n", loaded.getErrorMessage().toRawUTF8());
            return 1;
        }

        // The shipped drum item has 16 steps; its steps are bound round and round over 64.
        const nrv::Item& drums = device.items.at("2");
        nrv::QTPDrumEditor editor(kSteps);
        for (int step = 0; step < kSteps; ++step)
            for (int lane = 0; lane < 16; ++lane)
            {
                const nrv::Item* item =
                    drums.GetSubItems()[static_cast<size_t>(lane)]->GetSubItems()[static_cast<size_t>(step % 16)];
                const auto& fields = item->GetType()->GetFields();
                const auto holder = [&](int i) {
                    return std::make_unique<nrv::FieldHolderBroadcaster>(item, fields[static_cast<size_t>(i)], nullptr);
                };
                editor.SetStep(step * 16 + lane, holder(0), holder(1), holder(2), holder(3));
            }
        nrv::QTPDrumEditorGrid& grid = editor.GetGrid();
        for (int step = 0; step < 16; ++step)
            for (int lane = 0; lane < 16; ++lane)
                grid.GetSteps().CreateNoteAt(step, lane);
        editor.SetBounds(0, 0, 758, 420);
        editor.Update();

        // Zoomed out until the whole item fits, so that every cell is painted.
        while (editor.ZoomHorizontally(0.9, 300))
        {
        }
        const juce::Rectangle<int> cell = grid.GetCell(0)->getBounds();
        PlainCells plain(std::max(1, cell.getWidth()), std::max(1, cell.getHeight()));
        plain.setSize(editor.getWidth(), editor.getHeight());
        juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

        std::vector<double> plainTimes, zoomTimes, bandTimes;
        const juce::Point<int> down(2, 2);
        const auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto dragTo = [&](juce::Point<int> at)
        {
            const juce::Time now = juce::Time::getCurrentTime();
            return juce::MouseEvent(source, at.toFloat(), juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0,
                                    &grid, &grid, now, down.toFloat(), now, 1, true);
        };
        grid.mouseDown(dragTo(down));
        for (int round = 0; round < kRounds; ++round)
        {
            plainTimes.push_back(TimeMs([&] { PaintInto(plain, image); }));
            // One zoom step in, then back out, so the rounds see the same geometry.
            zoomTimes.push_back(TimeMs(
                [&]
                {
                    editor.ZoomHorizontally(round % 2 == 0 ? 1.1 : 0.9, 300);
                    grid.LayoutCells();
                    PaintInto(editor, image);
                }));
            bandTimes.push_back(TimeMs(
                [&]
                {
                    grid.mouseDrag(dragTo({40 + round * 7, 30 + round * 3}));
                    grid.LayoutCells();
                    PaintInto(editor, image);
                }));
        }
        grid.mouseUp(dragTo({40, 30}));

        const double plainMs = Median(plainTimes);
        const double zoomMs = Median(zoomTimes);
        const double bandMs = Median(bandTimes);
        const double zoomRatio = zoomMs / plainMs;
        const double bandRatio = bandMs / plainMs;
        std::printf("cells of %d x %d pixels, editor %d x %d\n", cell.getWidth(), cell.getHeight(), editor.getWidth(),
                    editor.getHeight());
        std::printf("plain 1024 rectangles %.3f ms\n", plainMs);
        std::printf("zoom step            %.3f ms  (%.2fx, goal <= 4)\n", zoomMs, zoomRatio);
        std::printf("rubber-band drag     %.3f ms  (%.2fx, goal <= 4)\n", bandMs, bandRatio);
        status = nrv::bench::GoalMet(zoomRatio <= 4.0 && bandRatio <= 4.0) ? 0 : 1;
        device.SetProtocol(nullptr);
    }
    return status;
}
