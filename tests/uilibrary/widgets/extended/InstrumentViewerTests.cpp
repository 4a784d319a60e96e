#include "tests/uilibrary/widgets/extended/ExtendedTestSupport.h"
#include "uilibrary/widgets/extended/InstrumentViewer.h"

#include <gtest/gtest.h>

using namespace Velmora::JuceVelmoraLib;
using DeclarativeUI::SmartComponent;

namespace
{
// A 200 × 150 viewer showing "Panel" (400 × 300) with parts at (0, 0, 300, 200) and
// (250, 150, 100, 100) that keep their own bounds.
class Viewer : public nrv::test::ExtendedWidgetTest
{
protected:
    InstrumentViewer& Make(const std::string& attributes, const std::string& partAttributes = R"(is-resizing="0")")
    {
        EXPECT_TRUE(Build(R"(<instrument-viewer title="Viewer" x="0" y="0" w="200" h="150" )" + attributes + R"(>
            <smartcomponent title="Panel" x="0" y="0" w="400" h="300" is-resizing="0" check-bounds="0">
              <smartcomponent title="Part A" x="0" y="0" w="300" h="200" )" +
                          partAttributes + R"(/>
              <smartcomponent title="Part B" x="250" y="150" w="100" h="100" )" +
                          partAttributes + R"(/>
            </smartcomponent></instrument-viewer>)"));
        auto* viewer = Find<InstrumentViewer>("Viewer");
        EXPECT_NE(viewer, nullptr);
        return *viewer;
    }

    SmartComponent& Part(const std::string& name) { return *Find<SmartComponent>(name); }
};
} // namespace

TEST_F(Viewer, ShowsThePanelInItsViewport)
{
    InstrumentViewer& viewer = Make(R"(attached_comp="Panel")");
    SmartComponent& panel = Part("Panel");
    EXPECT_EQ(viewer.GetAttachedComponent(), &panel);
    EXPECT_EQ(viewer.GetViewport().getViewedComponent(), &panel);
    EXPECT_EQ(viewer.GetViewport().getParentComponent(), &viewer);
    EXPECT_EQ(viewer.GetViewport().getName(), "Viewport");
    EXPECT_EQ(viewer.getIndexOfChildComponent(&viewer.GetViewport()), 0);
    EXPECT_NE(panel.getParentComponent(), &viewer);
    // Still one of the viewer's recorded children.
    EXPECT_EQ(viewer.GetChildComponent("Panel", false), &panel);
    EXPECT_EQ(viewer.GetListenerName(), "Viewer_Listener");

    viewer.setSize(300, 250);
    EXPECT_EQ(viewer.GetViewport().getBounds(), juce::Rectangle<int>(0, 0, 300, 250));
}

// The panel takes the bounding box of its visible parts at a resize notice or a show request;
// hiding a part refits only at the next of them.
TEST_F(Viewer, FitsThePanelToItsVisibleParts)
{
    Make(R"(attached_comp="Panel")");
    SmartComponent& panel = Part("Panel");
    Part("Part B").setVisible(true);
    EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(0, 0, 350, 250));

    Part("Part B").setVisible(false);
    EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(0, 0, 350, 250));
    Part("Part A").setSize(310, 200);
    EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(0, 0, 310, 200));

    // Counted before it shows.
    Part("Part B").setVisible(true);
    EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(0, 0, 350, 250));
    EXPECT_TRUE(Part("Part B").isVisible());
}

TEST_F(Viewer, KeepsThePanelWhenNotFittingOrNotFound)
{
    {
        InstrumentViewer& viewer = Make(R"(attached_comp="Panel" fit-instrument="0")");
        EXPECT_FALSE(viewer.GetFitInstrument());
        Part("Part B").setVisible(true);
        Part("Part A").setSize(310, 200);
        EXPECT_EQ(Part("Panel").getBounds(), juce::Rectangle<int>(0, 0, 400, 300));
    }
    NewView();
    {
        InstrumentViewer& viewer = Make(R"(attached_comp="Nothing")");
        EXPECT_EQ(viewer.GetAttachedComponent(), nullptr);
        EXPECT_EQ(viewer.GetViewport().getParentComponent(), nullptr);
        EXPECT_EQ(Part("Panel").getParentComponent(), &viewer);
        Part("Part B").setVisible(true);
        EXPECT_EQ(Part("Panel").getBounds(), juce::Rectangle<int>(0, 0, 400, 300));
    }
    NewView();
    {
        nrv::test::CapturedLogLines log("gui error\n");
        EXPECT_FALSE(Build(R"(<instrument-viewer title="Viewer" x="0" y="0" w="10" h="10" fit-instrument="yes"/>)"));
        EXPECT_EQ(log.Count("Invalid argument for attribute fit-instrument in node instrument-viewer: required 0 or 1"),
                  1);
    }
}

// Parts laid out in proportion to the panel follow its new size, and their notices come back
// while it is being fitted: the fit happens once instead of feeding itself.
TEST_F(Viewer, ProportionalPartsDoNotRefitWhileFitting)
{
    Make(R"(attached_comp="Panel")", "");
    Part("Part B").setVisible(true);
    EXPECT_EQ(Part("Panel").getBounds(), juce::Rectangle<int>(0, 0, 350, 250));
    EXPECT_EQ(Part("Part A").getBounds(), juce::Rectangle<int>(0, 0, 263, 167));
}
