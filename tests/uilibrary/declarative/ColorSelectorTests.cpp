/*
 * Tests a colour picker that steps through a list of named colours and writes the whole list to
 * color.txt in the desktop folder. Selecting or editing a colour changes the picker, whose notice
 * arrives asynchronously; handling that notice writes the file and sends "ColorChanged". The tests
 * therefore call Deliver before they look at the file or the count. An environment variable points
 * the desktop at a folder under the test data.
 */
#include "uilibrary/declarative/ColorSelector.h"

#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"
#include "tests/uilibrary/look/LookTestSupport.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/preset/BasicMidiAssignmentManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace Velmora::JuceVelmoraLib;
using namespace Velmora::JuceVelmoraLib::DeclarativeUI;

namespace
{
// Counts the selector's "ColorChanged".
struct ChangeCounter : Slots
{
    ChangeCounter()
    {
        RegisterSlot<>("Count", 0, SlotFunction<>([this] { ++count; }));
    }
    int count = 0;
};

class ColorSelectorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        desktop = nrv::test::DataRoot().getChildFile("Desktop");
        desktop.createDirectory();
        ::setenv("XDG_DESKTOP_DIR", desktop.getFullPathName().toRawUTF8(), 1);
        selector = std::make_unique<ColorSelector>();
        ASSERT_TRUE(SignalConnector(selector.get(), &counter).Connect("ColorChanged", "Count"));
    }
    // The selector is destroyed while the variable still points at the test's folder.
    void TearDown() override
    {
        selector.reset();
        ::unsetenv("XDG_DESKTOP_DIR");
    }
    // Lets the picker's asynchronous change notice arrive.
    static void Deliver() { ASSERT_TRUE(nrv::test::DeliverPosted()); }
    juce::File ColorFile() const { return desktop.getChildFile("color.txt"); }
    // Calls the key handler directly, so no window or keyboard focus is needed.
    bool Press(int key) { return selector->keyPressed(juce::KeyPress(key)); }

    juce::File desktop;
    ChangeCounter counter;
    std::unique_ptr<ColorSelector> selector;
};

// Green is half transparent, so the file check also covers alpha: its line reads 8000ff00, with
// alpha in the first two digits.
const std::vector<ColorSelector::NamedColour> kThree = {
    {juce::Colour(0xffff0000), "Red"}, {juce::Colour(0x8000ff00), "Green"}, {juce::Colour(0xff0000ff), "Blue"}};
} // namespace

TEST_F(ColorSelectorTest, TheFileIsWrittenAfterThePickerReports)
{
    selector->SetColours(kThree);
    selector->Show();
    EXPECT_TRUE(selector->isVisible());
    EXPECT_EQ(selector->getWidth(), 400);
    EXPECT_EQ(selector->getHeight(), 200);
    // The picker is 400 high in a selector of 200, so it is twice as tall as the area that shows
    // it.
    EXPECT_EQ(selector->GetPicker().getWidth(), 400);
    EXPECT_EQ(selector->GetPicker().getHeight(), 400);
    EXPECT_EQ(selector->getName(), "Color Selector : Red");
    // Show has put the first colour into the picker, but the notice is still waiting, so no file
    // exists yet.
    EXPECT_FALSE(ColorFile().exists());
    Deliver();
    EXPECT_EQ(nrv::test::ReadFile(ColorFile()), "Red : ffff0000\nGreen : 8000ff00\nBlue : ff0000ff\n");
    EXPECT_EQ(counter.count, 1);

    // A key selects the next colour; the file follows the picker's notice, whole.
    EXPECT_TRUE(Press(juce::KeyPress::spaceKey));
    EXPECT_EQ(selector->getName(), "Color Selector : Green");
    EXPECT_EQ(selector->GetPicker().getCurrentColour(), juce::Colour(0x8000ff00));
    // An edit in the picker goes to the selected entry, here Green, and leaves the other two as
    // they were.
    selector->GetPicker().setCurrentColour(juce::Colour(0xff123456));
    Deliver();
    EXPECT_EQ(nrv::test::ReadFile(ColorFile()), "Red : ffff0000\nGreen : ff123456\nBlue : ff0000ff\n");
    // The two notices of the key and the edit arrive as one.
    EXPECT_EQ(counter.count, 2);
}

TEST_F(ColorSelectorTest, KeysWrapAroundTheList)
{
    selector->SetColours(kThree);
    EXPECT_EQ(selector->GetSelectedIndex(), 0);
    // Going back from index 0 wraps to the last of the three, 2, and going forward from 2 wraps to
    // 0.
    EXPECT_TRUE(Press(juce::KeyPress::backspaceKey));
    EXPECT_EQ(selector->GetSelectedIndex(), 2);
    EXPECT_EQ(selector->getName(), "Color Selector : Blue");
    EXPECT_TRUE(Press(juce::KeyPress::spaceKey));
    EXPECT_EQ(selector->GetSelectedIndex(), 0);
    // Other keys are reported as handled too, although the selection stays where it is.
    EXPECT_TRUE(Press('a'));
    EXPECT_EQ(selector->GetSelectedIndex(), 0);
}

TEST_F(ColorSelectorTest, AnEmptyListChangesNothing)
{
    // With nothing to select the index stays at -1, the title gets no colour name, and neither a
    // file nor a signal follows. The keys are still reported as handled, so wrapping must cope
    // with a list of length 0.
    selector->SetColours({});
    selector->Show();
    EXPECT_EQ(selector->GetSelectedIndex(), -1);
    EXPECT_TRUE(Press(juce::KeyPress::spaceKey));
    EXPECT_TRUE(Press(juce::KeyPress::backspaceKey));
    EXPECT_EQ(selector->GetSelectedIndex(), -1);
    EXPECT_EQ(selector->getName(), "Color Selector");
    Deliver();
    EXPECT_EQ(counter.count, 0);
    EXPECT_FALSE(ColorFile().exists());
}

TEST_F(ColorSelectorTest, AnUnwritableDesktopLeavesNoFileAndStillSignals)
{
    // A regular file where the desktop folder should be: even root cannot create a file in it.
    const juce::File blocked = nrv::test::DataRoot().getChildFile("NotAFolder");
    nrv::test::WriteFile(blocked, "x");
    ::setenv("XDG_DESKTOP_DIR", blocked.getFullPathName().toRawUTF8(), 1);
    // SetUp has already built the selector at this point, so the test relies on the folder being
    // looked up after construction.
    selector->SetColours(kThree);
    selector->Show();
    Deliver();
    // The signal does not depend on the file: listeners hear of the change even though writing
    // failed.
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(nrv::test::ReadFile(blocked), "x");
    EXPECT_FALSE(blocked.getChildFile("color.txt").exists());
}

TEST_F(ColorSelectorTest, TheBuildersSharedSelectorOpensWithMyColor)
{
    nrv::test::InstallFonts(nrv::test::MakeResourceFolder());
    // The view binds no parameters, so a null controller is enough here.
    struct Builder : UIBuilder
    {
        explicit Builder(SmartComponent* root)
            : UIBuilder(nullptr, BasicMidiAssignmentManager::GetInstance(), root, 0)
        {
        }
        IParameterController* CreateParameterController(int, SmartComponent*, IViewControlled*) override
        {
            return nullptr;
        }
    };
    auto root = std::make_unique<SmartComponent>("Root");
    auto builder = std::make_unique<Builder>(root.get());
    const juce::File view = nrv::test::DataRoot().getChildFile("view.xml");
    nrv::test::WriteFile(view, R"(<rootnode><sharedcomponents><color_selector/></sharedcomponents>
        <components x="0" y="0" w="10" h="10"/></rootnode>)");
    // The element alone creates the selector, gives it one red entry and opens it; the test does
    // not call Show.
    ASSERT_TRUE(builder->BuildUI(view.getFullPathName().toStdString(), ""));
    ColorSelector* shared = builder->GetColorSelector();
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(shared->isVisible());
    EXPECT_EQ(shared->getName(), "Color Selector : MyColor");
    EXPECT_EQ(shared->GetPicker().getCurrentColour(), juce::Colour(0xffff0000));
    Deliver();
    EXPECT_EQ(nrv::test::ReadFile(ColorFile()), "MyColor : ffff0000\n");
    // Left to the end of the scope, the builder would be destroyed first, as it was declared last.
    // The explicit resets make the component tree go while its builder still exists.
    root.reset();
    builder.reset();
}
