// The modulation matrix and the component flasher beside plain JUCE doing the same work: 16 matrix
// lines of 24 cells painted into an image, beside one plain component drawing the same 384 cell
// images; and one flasher tick over 50 components, beside a plain loop doing the same
// interpolatedWith, colour set and repaint. Rounds alternate and the best of each side counts,
// so other load on the machine weighs little. Prints both ratios; the goals are at most 1.3 and
// 1.2.
#include "app/core/Resources.h"
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"
#include "testing/support/HeadlessApplication.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/extended/ComponentFlasher.h"
#include "uilibrary/widgets/extended/MatrixLine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// The view's XML spells out its size as literals, so these constants and that text have to change
// together: 16 rows * 16 pixels * 2 gives the 512 high, and kRowWidth is the 400 wide.
constexpr int kRows = 16;
constexpr int kColumns = 24;
constexpr int kCell = 16;
constexpr int kRowWidth = 400;
constexpr int kPaints = 20;
constexpr int kFlashed = 50;
// One less than the plain side's starting step of 20, so a round blends from 19/20 down to 1/20
// and the unsigned step counter stops at 1.
constexpr int kTicks = 19;
const int kRounds = nrv::bench::Scaled(31);

// The image starts fully transparent and only the area inside a 2-pixel margin is filled, so a
// 16-pixel cell holds a 12-pixel square. An old file is deleted first because
// juce::FileOutputStream opens an existing file at its end and would append the new picture.
void WritePng(const juce::File& file, juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, kCell, kCell, true);
    image.clear(image.getBounds().reduced(2), colour);
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat().writeImageToStream(image, stream);
}

// Wraps the body in a root node, writes it to the file and builds it under root. Returns null when
// the build fails; otherwise the caller keeps the builder, since components and listeners are
// looked up through it.
std::unique_ptr<BasicUIBuilder> BuildView(DeclarativeUI::SmartComponent& root, const juce::File& file,
                                          const std::string& body)
{
    file.replaceWithText("<rootnode>" + body + "</rootnode>");
    auto builder = std::make_unique<BasicUIBuilder>(&root);
    if (!builder->BuildUI(file.getFullPathName().toStdString(), ""))
        return nullptr;
    return builder;
}

// The rows' cells as one plain component draws them: the same images at the same places.
class PlainMatrix : public juce::Component
{
public:
    // The pitch comes from a real matrix line, so both sides space their columns by the same
    // amount.
    PlainMatrix(juce::Image on, juce::Image off, std::vector<int> values, float pitch)
        : mOn(std::move(on))
        , mOff(std::move(off))
        , mValues(std::move(values))
        , mPitch(pitch)
    {
    }

    void paint(juce::Graphics& g) override
    {
        for (std::size_t row = 0; row < mValues.size(); ++row)
            for (int c = 0; c < kColumns; ++c)
            {
                // The shift binds tighter than the mask, so this tests bit c of the row's value.
                // Row 0 holds 0x5a5a5a, whose lowest four bits are 1010: cells 0 and 2 are off,
                // cells 1 and 3 are on.
                const juce::Image& image = (mValues[row] >> c & 1) != 0 ? mOn : mOff;
                // The pitch may be fractional; the position is multiplied out from the column
                // number and then cut to a whole pixel, so rounding does not add up along the row.
                const int x = static_cast<int>(static_cast<float>(c) * mPitch);
                // A cell that would pass the right edge is squeezed to the width left: at x = 390
                // it would be 10 pixels wide. The source is the whole image, so it is scaled, not
                // cropped.
                g.drawImage(image, x, static_cast<int>(row) * kCell * 2, std::min(kCell, kRowWidth - x), kCell, 0, 0,
                            image.getWidth(), image.getHeight());
            }
    }

private:
    juce::Image mOn;
    juce::Image mOff;
    std::vector<int> mValues;
    float mPitch;
};

// Returns the matrix's best time over the plain component's, or -1 when the view did not build, a
// value no ratio of times can take.
double MatrixRatio(const juce::File& folder)
{
    std::string rows;
    // Each line's param is its row number, which is also the id its value is set under below. Rows
    // sit two cell heights apart, so row 3 is at y = 96.
    for (int row = 0; row < kRows; ++row)
        rows += "<matrixline title=\"Row" + std::to_string(row) + "\" x=\"0\" y=\"" + std::to_string(row * kCell * 2) +
                "\" w=\"" + std::to_string(kRowWidth) + "\" h=\"" + std::to_string(kCell) + "\" param=\"" +
                std::to_string(row) + "\" img-path=\"pics/cell\" mask=\"0xffffff\"/>";
    DeclarativeUI::SmartComponent root("Root");
    root.setSize(kRowWidth, kRows * kCell * 2);
    const auto builder = BuildView(root, folder.getChildFile("matrix.xml"),
                                   R"(<components x="0" y="0" w="400" h="512"><smartcomponent title="M" x="0" y="0")"
                                   R"( w="400" h="512">)" +
                                       rows + "</smartcomponent></components>");
    auto* first = builder != nullptr ? dynamic_cast<MatrixLine*>(builder->FindComponent("Row0")) : nullptr;
    juce::Component* matrix = builder != nullptr ? builder->FindComponent("M") : nullptr;
    // A failed build leaves both pointers null, and so does a missing title; a Row0 of another
    // type fails the cast.
    if (first == nullptr || matrix == nullptr)
        return -1.0;
    std::vector<int> values;
    for (int row = 0; row < kRows; ++row)
    {
        // The pattern has one bit for each of the 24 columns, and the exclusive-or changes only
        // the lowest four, so rows differ. It stays below 2^24, so the conversion to float for
        // SetValue is exact and both sides show the same bits.
        values.push_back(0x5a5a5a ^ row);
        BasicParametersDescriptors::GetInstance()->SetValue(row, static_cast<float>(values.back()), false);
    }
    const juce::Image on = juce::ImageFileFormat::loadFrom(folder.getChildFile("pics/cellOn.png"));
    const juce::Image off = juce::ImageFileFormat::loadFrom(folder.getChildFile("pics/cellOff.png"));
    PlainMatrix plain(on, off, values, first->GetColumnPitch());
    plain.setSize(kRowWidth, kRows * kCell * 2);

    juce::Image canvas(juce::Image::ARGB, kRowWidth, kRows * kCell * 2, true);
    // paintEntireComponent draws a component together with its children. The matrix's lines are
    // children of M, so calling its paint alone would leave them out.
    const auto paint = [&](juce::Component& component)
    {
        juce::Graphics g(canvas);
        for (int i = 0; i < kPaints; ++i)
            component.paintEntireComponent(g, false);
    };
    // Painting needs nothing put back between rounds, so the prepare step is empty. Each time
    // covers kPaints paints, a factor that cancels in the ratio and is divided out only for the
    // printed figures.
    const auto [ours, baseline] = nrv::bench::BestOfAlternating<std::milli>(
        kRounds, [] {}, [&] { paint(*matrix); }, [&] { paint(plain); });
    const double ratio = ours / baseline;
    std::cout << "matrix_bench " << kRows << " lines of " << kColumns << " cells " << ours / kPaints
              << " ms per paint, plain " << baseline / kPaints << " ms, ratio " << ratio << " (goal <= 1.3)\n";
    return ratio;
}

// Builds a grid of ten components to a row and times the flasher against a hand-written loop over
// the same components. Returns -1 when the view or the flasher is missing.
double FlasherRatio(const juce::File& folder)
{
    std::string components;
    std::string children;
    for (int i = 0; i < kFlashed; ++i)
    {
        // The title ties the two XML parts together: the component and the flasher's entry for it
        // must carry the same one. C37 lands at x = 7 * 20 = 140 and y = 3 * 20 = 60.
        const std::string title = "C" + std::to_string(i);
        components += "<smartcomponent title=\"" + title + "\" x=\"" + std::to_string(i % 10 * 20) + "\" y=\"" +
                      std::to_string(i / 10 * 20) + "\" w=\"20\" h=\"20\" bg-color=\"ff204060\"/>";
        children += "<smartcomponent title=\"" + title + "\" flash-type=\"bg-color\"/>";
    }
    DeclarativeUI::SmartComponent root("Root");
    root.setSize(200, 100);
    // JUCE drops a repaint of an invisible component, and a repaint needs a native window to
    // reach. Showing the root on the desktop keeps that cost in the measurement.
    root.setVisible(true);
    root.addToDesktop(0);
    const auto builder = BuildView(root, folder.getChildFile("flasher.xml"),
                                   R"(<actions><component-flasher title="F" flash-color="ffffff00">)" + children +
                                       R"(</component-flasher></actions><components x="0" y="0" w="200" h="100">)" +
                                       components + "</components>");
    auto* flasher = builder != nullptr ? dynamic_cast<ComponentFlasher*>(builder->FindListener("F")) : nullptr;
    if (flasher == nullptr)
        return -1.0;
    // Looked up once before the timing, so the plain loop does not pay for finding components by
    // title.
    std::vector<DeclarativeUI::SmartComponent*> targets;
    for (int i = 0; i < kFlashed; ++i)
        targets.push_back(builder->FindComponent("C" + std::to_string(i)));

    // The plain side: the same components, tinted from their base colour step by step.
    const juce::Colour base(0xff204060);
    // This and the base colour repeat the flash-color and bg-color written in the XML above; a
    // change to one needs the same change to the other.
    const juce::Colour flash(0xffffff00);
    unsigned plainStep = 20;
    // The prepare step runs before each side of each round, so the flasher is started again and
    // the plain counter is back at 20 whichever side is timed next.
    const auto [ours, baseline] = nrv::bench::BestOfAlternating<std::micro>(
        kRounds,
        [&]
        {
            flasher->Flash();
            plainStep = 20;
        },
        [&]
        {
            // Ticks are made by direct calls. The message loop does not run during the rounds, so
            // no timer callback can slip in between them.
            for (int tick = 0; tick < kTicks; ++tick)
                flasher->timerCallback();
        },
        [&]
        {
            for (int tick = 0; tick < kTicks; ++tick)
            {
                // Lowered before use: the first tick blends 0.95 of the way to the flash colour,
                // the tenth 0.5 and the nineteenth 0.05.
                --plainStep;
                for (DeclarativeUI::SmartComponent* component : targets)
                {
                    component->SetBackgroundColour(base.interpolatedWith(flash, static_cast<float>(plainStep) / 20.0f));
                    component->repaint();
                }
            }
        });
    // Stopped while the flashed components still exist; the builder and the root go only when the
    // function returns.
    flasher->Stop();
    root.removeFromDesktop();
    const double ratio = ours / baseline;
    std::cout << "matrix_bench flasher tick over " << kFlashed << " components " << ours / kTicks << " us, plain "
              << baseline / kTicks << " us, ratio " << ratio << " (goal <= 1.2)\n";
    return ratio;
}
} // namespace

int main()
{
    juce::JUCEApplicationBase::createInstance = &nrv::testsupport::HeadlessApplication::Create;
    // Declared ahead of the views' construction and alive until main returns, so components are
    // made and destroyed while JUCE is initialised.
    juce::ScopedJuceInitialiser_GUI juce;
    nrv::bench::ScopedDataRoot dataRoot("matrix_bench");
    // createTempFile only picks an unused name and creates nothing, so the name can serve as a
    // folder.
    const juce::File folder = juce::File::createTempFile("matrix_bench");
    nrv::bench::CopyLookFont(folder);
    // Has to exist before the pictures are written, because an output stream does not create
    // missing folders.
    folder.getChildFile("pics").createDirectory();
    WritePng(folder.getChildFile("pics/cellOn.png"), juce::Colours::orange);
    WritePng(folder.getChildFile("pics/cellOff.png"), juce::Colours::darkgrey);
    Velmora::Resources::GetInstance()->AddNewResourcesPath(folder.getFullPathName().toStdString() + "/");
    std::string parameters = "<rootnode>";
    // Declares ids 0 to 15, one for each matrix line. They are loaded before MatrixRatio sets
    // values by those ids.
    for (int i = 0; i < kRows; ++i)
        parameters += "<param name=\"P" + std::to_string(i) + "\" paramid=\"" + std::to_string(i) + "\"/>";
    folder.getChildFile("params.xml").replaceWithText(parameters + "</rootnode>");
    BasicParametersDescriptors::GetInstance()->LoadFile(
        folder.getChildFile("params.xml").getFullPathName().toStdString());
    RegisterAllElements();

    const double matrix = MatrixRatio(folder);
    const double flasher = FlasherRatio(folder);
    // Both functions write their XML into this folder, so it goes only after the second one, and
    // before the early return so a failed build leaves nothing behind.
    folder.deleteRecursively();
    // Checked before the goals, because -1 would pass both "at most" comparisons below.
    if (matrix < 0.0 || flasher < 0.0)
    {
        std::cout << "matrix_bench: a view did not build\n";
        return 1;
    }
    return nrv::bench::GoalMet(matrix <= 1.3 && flasher <= 1.2) ? 0 : 1;
}
