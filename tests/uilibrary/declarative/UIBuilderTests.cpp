/*
 * Small XML descriptions are built through a UIBuilder subclass, and the tests compare the
 * resulting components, listeners, constants, resolutions, connections, shared objects and log
 * lines with what is expected. A build wraps a body in a root node, writes it to view.xml in the
 * test data folder and runs BuildUI on it, which returns false on failure. Probe and fake objects
 * append to one process-wide event list, so a test can assert the order of callbacks, slot calls
 * and deletions. Table tests call TearDown and SetUp by hand before each case to get a fresh root
 * and builder, while the parameter store keeps its contents. The two derived fixtures add signal
 * and slot elements, or makers for shared objects, on top of this.
 */
#include "uilibrary/declarative/UIBuilder.h"

#include "app/core/Exception.h"
#include "app/core/Resources.h"
#include "platform/AtomicFile.h"
#include "platform/ScreenMetrics.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/TestEnvironment.h"
#include "tests/uilibrary/look/LookTestSupport.h"
#include "tests/uilibrary/support/TestParameterControllers.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/dialogs/DialogElements.h"
#include "uilibrary/interfaces/SharedElements.h"
#include "uilibrary/look/ALookAndFeel.h"
#include "uilibrary/preset/BasicMidiAssignmentManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;
using namespace Velmora::JuceVelmoraLib::DeclarativeUI;
using nrv::test::TestControllerGenerator;
using nrv::test::TestParameterStore;
using testing::ElementsAre;
using testing::HasSubstr;

namespace
{
// The trailing slash matters: file names are appended to this directly.
const std::string kFixtures = std::string(NRV_UI_FIXTURES_DIR) + "/../declarative/fixtures/";

// What the recording elements saw, in order.
std::vector<std::string>& Events()
{
    // A function-local static is created on first use and then lives for the whole process, so
    // events of an earlier test stay in it until someone clears them.
    static std::vector<std::string> events;
    return events;
}

// Reports two of the builder's later passes over components under the component's name, so both
// the order of the passes and the order inside a pass become visible.
struct Probe : SmartComponent
{
    using SmartComponent::SmartComponent;
    void InitAfterAllGUILoaded(SmartComponent*) override { Events().push_back("init " + getName().toStdString()); }
    void InitAsynchronouslyAtTheEnd() override { Events().push_back("async " + getName().toStdString()); }
};

// The listener counterpart of Probe: it records the moment it is told that the UI is built, under
// its listener name.
struct ProbeAction : ISmartComponentListener
{
    using ISmartComponentListener::ISmartComponentListener;
    void onSmartComponentClicked(SmartComponent*, const juce::MouseEvent&) override {}
    void OnUIBuilt() override { Events().push_back("built " + GetListenerName()); }
};

// Runs at every SetUp, including those called by hand inside loops, so the same names are
// registered many times in one process.
void RegisterProbes()
{
    RegisterComponentElement("probe",
                             {ComponentElementKind::Create,
                              [](const ComponentFactoryArguments& a) -> SmartComponent* { return new Probe(a.title); },
                              true, nullptr});
    // This factory throws instead of returning a component, which lets a test check that BuildUI
    // turns the exception into a false result and a log line.
    RegisterComponentElement("thrower", {ComponentElementKind::Create,
                                         [](const ComponentFactoryArguments&) -> SmartComponent*
                                         { throw Velmora::CException("factory broke", "test", 1); },
                                         true, nullptr});
    RegisterActionElement("probe", [](XmlNode*, const std::string& title, SmartComponentAttributes&, IPresetManager*)
                          { return new ProbeAction(title); });
    RegisterDialogElements();
}

// Sends requests for parameter controllers to a generator built on the test's store. That is how a
// test sees a resolution change arrive as a parameter value, and how it can tell that no
// controller was made.
class TestBuilder : public UIBuilder
{
public:
    // The root is only pointed to and belongs to the fixture. The MIDI manager is fixed to the
    // real singleton, so a test that needs another manager has to derive its own builder.
    TestBuilder(SmartComponent* root, TestParameterStore& store)
        : UIBuilder(nullptr, BasicMidiAssignmentManager::GetInstance(), root, 0)
        , generator(store)
    {
    }
    IParameterController* CreateParameterController(int id, SmartComponent* component, IViewControlled* view) override
    {
        return generator.CreateParameterController(id, component, view);
    }
    TestControllerGenerator generator;
};

// Answers with the same display for every point. Tests change the display member in place between
// calls, so a new scale or area takes effect without registering the object again.
struct FakeScreen : nrv::platform::ScreenMetrics
{
    nrv::platform::DisplayMetrics display;
    nrv::platform::DisplayMetrics GetDisplay(juce::Point<int>) const override { return display; }
};

class UIBuilderTest : public testing::Test
{
protected:
    // Also called by hand in the middle of tests, always after TearDown, to start again with a new
    // root and builder.
    void SetUp() override
    {
        RegisterProbes();
        Events().clear();
        nrv::test::InstallFonts(nrv::test::MakeResourceFolder());
        root = std::make_unique<SmartComponent>("Root");
        // A starting size that the build may replace: a components element with its own width and
        // height resizes the root, for example to 320 x 240.
        root->setSize(300, 200);
        builder = std::make_unique<TestBuilder>(root.get(), store);
    }
    void TearDown() override
    {
        // A FakeScreen is a local variable of its test, so the registered pointer must not stay
        // behind. Because a TearDown called by hand drops it too, tests that restart in the middle
        // have to register their screen again.
        nrv::platform::ScreenMetrics::SetForTesting(nullptr);
        // The view deletes its root before its builder.
        root.reset();
        builder.reset();
    }

    // Files land side by side in the data folder, which is how a view written here can include
    // another one by its bare file name. The full path is returned for BuildUI.
    std::string Write(const std::string& name, const std::string& text)
    {
        const juce::File file = nrv::test::DataRoot().getChildFile(name);
        nrv::test::WriteFile(file, text);
        return file.getFullPathName().toStdString();
    }
    // The body holds the children of the root node, such as constants, components and actions, in
    // whatever order the test wants. Each call overwrites the same view.xml.
    bool Build(const std::string& body)
    {
        return builder->BuildUI(Write("view.xml", "<rootnode>" + body + "</rootnode>"), "");
    }

    // Declared before the builder and therefore destroyed after it, since the builder's generator
    // is constructed on this store. It is not reset by SetUp, so parameters prepared once hold for
    // all cases of a loop.
    TestParameterStore store;
    std::unique_ptr<SmartComponent> root;
    std::unique_ptr<TestBuilder> builder;
};

const std::string kRootGeometry = R"(x="0" y="0")";
// The title goes into the attribute unescaped, so it must not contain quotes or markup characters.
// The extra text is placed inside the tag and may carry more attributes, such as a tooltip.
std::string Label(const std::string& title, const std::string& extra = "")
{
    return "<label title=\"" + title + "\" x=\"1\" y=\"2\" w=\"30\" h=\"40\" " + extra + "/>";
}
} // namespace

TEST_F(UIBuilderTest, GalleryBuildsEveryElementAndRendersIt)
{
    ASSERT_TRUE(builder->BuildUI(kFixtures + "gallery.xml", ""));
    for (const char* name :
         {"View Component", "Header", "Panel", "Inner", "Toolbar", "Cell 0", "Cell 3", "FromFile", "Dialog", "Confirm"})
        EXPECT_NE(builder->FindComponent(name), nullptr) << name;
    // Nesting in the description has to become nesting of components, while a component that comes
    // from an included file hangs directly on the root.
    EXPECT_EQ(builder->FindComponent("Inner")->getParentComponent(), builder->FindComponent("Panel"));
    EXPECT_EQ(builder->FindComponent("FromFile")->getParentComponent(), root.get());
    EXPECT_EQ(builder->FindComponent("Cell 2")->getX(), 460);
    EXPECT_EQ(root->getWidth(), 640);

    // The picture is not compared with a reference. The test asks only that the whole tree can be
    // painted and encoded without an error.
    const juce::Image picture = root->createComponentSnapshot(root->getLocalBounds());
    juce::File out = nrv::test::DataRoot().getChildFile("uibuilder_gallery.png");
    // A JUCE file stream opened on an existing file continues at its end, so a picture left by an
    // earlier run would otherwise stay in front of the new one.
    out.deleteFile();
    juce::FileOutputStream stream(out);
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, stream));
}

TEST_F(UIBuilderTest, OrderPassesAndCount)
{
    nrv::test::CapturedLogLines log("gui debug\ntiming debug\n");
    // The file lists components before constants and actions before both; the fixed order holds.
    ASSERT_TRUE(Build(R"(<actions><probe title="Zed"/><probe title="Alpha"/></actions>
        <components x="0" y="0" w="320" h="240"><probe title="NAMEb" x="0" y="0" w="9" h="9"/><probe title="a" x="0" y="0" w="9" h="9"/></components>
        <constants><string name="NAME" value="p"/></constants>)"));
    // Every pass goes by name and not by position in the file: "a" comes before "pb" and Alpha
    // before Zed, although both pairs are written the other way round. The title NAMEb has become
    // "pb" because the constant NAME is "p", which shows that constants were applied first even
    // though they stand last. Components are initialised, then listeners are told, and the
    // asynchronous calls come at the end.
    EXPECT_THAT(Events(), ElementsAre("init a", "init pb", "built Alpha", "built Zed", "async a", "async pb"));
    // Two probes are written but three components are counted, so the count is one higher than the
    // number of elements in the body.
    EXPECT_EQ(log.Count("[XML] Parse file OK. (3 Components)"), 1);
    EXPECT_EQ(log.Count("[XML] (0) Add node 1:probe, attribute = a"), 1);
    // Without "resolutions" the one resolution takes the root's size.
    ASSERT_EQ(builder->GetResolutions().size(), 1u);
    // The size is the w and h of the components element, not the 300 x 200 the fixture gave the
    // root.
    EXPECT_EQ(builder->GetResolutions()[0].w, 320);
    EXPECT_EQ(builder->GetResolutions()[0].h, 240);
}

TEST_F(UIBuilderTest, FailuresLogTheirLineAndKeepEarlierComponents)
{
    // The file names itself as an include, so the first include succeeds and the second one, from
    // inside it, has to be stopped.
    Write("includes_itself.xml", "<rootnode><components><xmlfile_component title=\"Again\" "
                                 "filename=\"includes_itself.xml\"/></components></rootnode>");
    // The components element is left open here on purpose: each body that starts with this text
    // has to close the tag itself.
    const std::string early = "<components x=\"0\" y=\"0\">" + Label("Early");
    struct Case
    {
        std::string body;
        std::string line;
    };
    // Names are unique over the whole view and not per parent: label A inside P clashes with a
    // later A beside P. Components and actions share the same names too, so an action called Early
    // is refused because a component has that name. The tag name is case-sensitive, so Button is
    // unknown.
    const std::vector<Case> cases = {
        {"<constants/>", "Node (components) required not defined"},
        {early + "<label title=\"P\" x=\"0\" y=\"0\" w=\"50\" h=\"50\">" + Label("A") + "</label>" + Label("A") +
             "</components>",
         "Component A already found."},
        {early + "<Button title=\"b\" x=\"0\" y=\"0\"/></components>", "(0) Node not existing Button title = b"},
        {early + "<thrower title=\"t\" x=\"0\" y=\"0\"/></components>", "factory broke"},
        {early + "<xmlfile_component title=\"f\" filename=\"nowhere.xml\"/></components>", "File not found "},
        {early + "<xmlfile_component title=\"f\" filename=\"includes_itself.xml\"/></components>",
         "File included recursively "},
        {early + "</components><actions><probe title=\"T\"/><probe title=\"T\"/></actions>",
         "ComponentListener T already found."},
        {early + "</components><actions><probe title=\"Early\"/></actions>", "Name already used for component Early."},
        {early + "</components><actions><bogus title=\"B\"/></actions>", "[XML] Actions - Node not existing bogus"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body);
        // Without a fresh builder the names of the previous case would still be taken, and the
        // next build would fail for the wrong reason.
        TearDown();
        SetUp();
        // The capture starts after SetUp and ends with the loop pass, so the count of exactly one
        // covers this build alone.
        nrv::test::CapturedLogLines log("gui debug\n");
        EXPECT_FALSE(Build(c.body));
        EXPECT_EQ(log.Count(c.line), 1);
        // The case without a components element never gets as far as making Early. In all the
        // others Early was made before the error and has to survive it.
        if (c.body != "<constants/>")
        {
            EXPECT_NE(builder->FindComponent("Early"), nullptr);
        }
    }
    // The unknown action keeps its title reserved.
    EXPECT_EQ(builder->GetAttributes().mListeners.count("B"), 1u);

    nrv::test::CapturedLogLines log("gui debug\n");
    // Nothing writes missing.xml. A path that does not exist has to give false and one log line,
    // not an exception that reaches the caller.
    EXPECT_FALSE(
        builder->BuildUI(nrv::test::DataRoot().getChildFile("missing.xml").getFullPathName().toStdString(), ""));
    EXPECT_EQ(log.Count("[XML] File not existing "), 1);
}

TEST_F(UIBuilderTest, ConstantNamesAndKinds)
{
    struct Case
    {
        std::string constants;
        bool ok;
        std::string line;
    };
    const std::string collide = "Constants already existing in map (substring or extrastring) : ";
    const std::string leading = "Constants can't begin with a '-' or a number: ";
    // The first four names are refused although their case defines no other constant, so the map
    // already holds names they collide with. COL and COLOR clash in either order because
    // replacement works on parts of a text, and COL would also match inside COLOR. The log names
    // whichever came second. A string COLOR followed by a double COL is accepted, and so is the
    // value "2.5x" for a double.
    const std::vector<Case> cases = {
        {R"(<double name="W" value="1"/>)", false, collide + "W"},
        {R"(<double name="X" value="1"/>)", false, collide + "X"},
        {R"(<double name="ILL" value="1"/>)", false, collide + "ILL"},
        {R"(<double name="PWM" value="1"/>)", false, collide + "PWM"},
        {R"(<string name="COLOR" value="a"/><string name="COL" value="b"/>)", false, collide + "COL"},
        {R"(<string name="COL" value="a"/><string name="COLOR" value="b"/>)", false, collide + "COLOR"},
        {R"(<string name="COLOR" value="a"/><double name="COL" value="2.5x"/>)", true, ""},
        {R"(<double name="-x" value="1"/>)", false, leading + "-x"},
        {R"(<double name="2x" value="1"/>)", false, leading + "2x"},
        {R"(<double name="" value="1"/>)", false, leading},
        {R"(<integer name="K" value="1"/><string name="AFTER" value="b"/>)", false,
         "[XML] Constants Node not existing integer title = K"},
        {R"(<string name="__SKIN__" value="dark"/>)", true, "[XML] Set Current skin to dark"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.constants);
        TearDown();
        SetUp();
        nrv::test::CapturedLogLines log("gui debug\n");
        EXPECT_EQ(Build("<constants>" + c.constants + "</constants><components x=\"0\" y=\"0\">" + Label("L") +
                        "</components>"),
                  c.ok);
        // An empty line means that the case only checks the result of the build.
        if (!c.line.empty())
        {
            EXPECT_EQ(log.Count(c.line), 1);
        }
    }
    // The unknown kind stops the constants but not the build; the skin value made no controller.
    EXPECT_TRUE(builder->generator.created.empty());
    EXPECT_EQ(builder->GetAttributes().mSkinName, "dark");
    TearDown();
    SetUp();
    // The build returns false, yet the components are still made. Only the constants after the
    // unknown kind are lost, so L exists and AFTER does not.
    EXPECT_FALSE(Build(R"(<constants><integer name="K" value="1"/><string name="AFTER" value="b"/></constants>
        <components x="0" y="0">)" +
                       Label("L") + "</components>"));
    EXPECT_NE(builder->FindComponent("L"), nullptr);
    EXPECT_EQ(builder->GetAttributes().mConstants.count("AFTER"), 0u);
}

TEST_F(UIBuilderTest, SizeParameterAndStylesChecks)
{
    // Parameter 7 gets three items with texts. Setting it once before the loop is enough because
    // the store outlives the restarts.
    store[7].items = 3;
    store[7].texts = {"small", "medium", "large"};
    // The param attribute ties __SIZE__ to parameter 7, which makes the resolutions answerable to
    // that parameter's items.
    const std::string size = R"(<constants><string name="__SIZE__" param="7"/></constants>)";
    struct Case
    {
        std::string body;
        std::string line;
    };
    // The resolutions must match the parameter's items in number and, position by position, in
    // name. Two resolutions against three items fail on the number. In the second case the numbers
    // agree, but item 1 is "medium" while the second resolution is "large". The style message is
    // expected with a backslash followed by a t, two characters and not a tab, because that is how
    // the captured line shows it.
    const std::vector<Case> cases = {
        {size + R"(<resolutions><r name="small" w="1" h="1"/><r name="medium" w="2" h="2"/></resolutions>)",
         "The number of resolutions is not the same."},
        {size +
             R"(<resolutions><r name="small" w="1" h="1"/><r name="large" w="2" h="2"/><r name="medium" w="3" h="3"/></resolutions>)",
         "Got \"medium\" in param, \"large\" in resolution node."},
        {R"(<predefined-styles><predefined-style title="S"/><predefined-style title="S"/></predefined-styles>)",
         "Style\\tS already found\\tin predefined styles"},
        {R"(<resolutions><r name="small" w="1"/></resolutions>)", "Attribute (h) required not defined"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body);
        TearDown();
        SetUp();
        nrv::test::CapturedLogLines log("gui debug\n");
        EXPECT_FALSE(Build(c.body + "<components x=\"0\" y=\"0\"/>"));
        EXPECT_EQ(log.Count(c.line), 1);
    }
}

TEST_F(UIBuilderTest, ResolutionsFollowTheDisplay)
{
    FakeScreen screen;
    // This area is larger than both resolutions, so the size of the screen plays no part until the
    // display is replaced further down.
    screen.display.userArea = {0, 0, 4000, 3000};
    nrv::platform::ScreenMetrics::SetForTesting(&screen);
    // Two items whose texts match the two resolution names in the same order, which the build
    // requires before it accepts the description.
    store[7].items = 2;
    store[7].texts = {"small", "large"};
    ASSERT_TRUE(Build(R"(<constants><string name="__SIZE__" param="7"/></constants>
        <resolutions><r name="small" path="s" w="800" h="600"/><r name="large" w="1600" h="1200"/></resolutions>
        <components x="0" y="0" w="800" h="600"/>)"));

    for (const double scale : {1.0, 2.0})
    {
        SCOPED_TRACE(scale);
        screen.display.scale = scale;
        // Asking for the current resolution does nothing, so the name is cleared to make sure the
        // next call is carried out whatever the build or the previous pass left there.
        builder->GetAttributes().mCurrentResolutionName.clear();
        builder->SetResolution("small");
        // The sizes of the description are divided by the display scale: 800 x 600 stays as it is
        // at scale 1 and becomes 400 x 300 at scale 2.
        EXPECT_EQ(root->getWidth(), static_cast<int>(800 / scale));
        EXPECT_EQ(root->getHeight(), static_cast<int>(600 / scale));
        // The expected height comes to 22 at scale 1 and 11 at scale 2, so the default font
        // shrinks together with the root.
        EXPECT_FLOAT_EQ(ALookAndFeel::GetInstance()->GetStoredDefaultFont().getHeight(),
                        static_cast<float>(22.0 * 2 / scale * 0.5));
        // Choosing a resolution also writes the parameter. With two items, the first one is value
        // 0 and the last one is value 1.
        EXPECT_FLOAT_EQ(store[7].value, 0.0f);
        builder->SetResolution("large");
        EXPECT_EQ(root->getWidth(), static_cast<int>(1600 / scale));
        EXPECT_FLOAT_EQ(store[7].value, 1.0f);
    }
    EXPECT_EQ(builder->GetCurrentResolutionName(), "large");
    // The same name again changes nothing, even after a resize by hand.
    root->setSize(10, 10);
    builder->SetResolution("large");
    EXPECT_EQ(root->getWidth(), 10);

    nrv::test::CapturedLogLines log("gui debug\n");
    builder->SetResolution("huge");
    EXPECT_EQ(log.Count("Resolution huge not found in UIBuilder"), 1);
    // The display scale is still 2 from the loop. At that scale "large" comes to 1600 / 2 = 800,
    // whereas "small" would be 400.
    EXPECT_EQ(root->getWidth(), 800);

    // A small display takes the first resolution.
    screen.display = {1.0, {0, 0, 500, 400}};
    // The parameter points at the second item, "large", but neither resolution fits into 500 x
    // 400. The first one is taken even though it is wider than the display, and the parameter goes
    // back to 0 with it.
    store[7].discreteIndex = 1;
    builder->FitToScreen();
    EXPECT_EQ(log.Count("[XML] Set Current size to small"), 1);
    EXPECT_EQ(root->getWidth(), 800);
    EXPECT_FLOAT_EQ(store[7].value, 0.0f);
}

TEST_F(UIBuilderTest, ZeroWidthsNeitherDivideNorBreakTheSize)
{
    FakeScreen screen;
    screen.display.userArea = {0, 0, 4000, 3000};
    nrv::platform::ScreenMetrics::SetForTesting(&screen);
    // Resolution "z" has no width. It is never selected here, but the build has to accept it
    // without failing.
    ASSERT_TRUE(Build(R"(<resolutions><r name="a" w="800" h="600"/><r name="z" w="0" h="50"/></resolutions>
        <components x="0" y="0" w="100" h="100"/>)"));
    // A root without width gives no old width to compare a new one with, so no font factor can be
    // formed from it.
    root->setSize(0, 100);
    // Taken just before the change. The font has to keep this height while the root still gets its
    // full 800 x 600.
    const float font = ALookAndFeel::GetInstance()->GetStoredDefaultFont().getHeight();
    builder->SetResolution("a");
    EXPECT_FLOAT_EQ(ALookAndFeel::GetInstance()->GetStoredDefaultFont().getHeight(), font);
    EXPECT_EQ(root->getWidth(), 800);
    EXPECT_EQ(root->getHeight(), 600);

    // An empty resolutions element leaves nothing to fit to or to fall back on.
    TearDown();
    SetUp();
    // The TearDown above dropped the screen, so it is registered once more for the second half.
    nrv::platform::ScreenMetrics::SetForTesting(&screen);
    ASSERT_TRUE(Build(R"(<resolutions/><components x="0" y="0" w="120" h="90"/>)"));
    nrv::test::CapturedLogLines log("gui debug\n");
    // Neither call finds a resolution. Each of the two messages appears once, and the root keeps
    // the 120 x 90 that the components element gave it.
    builder->FitToScreen();
    builder->SetResolution("any");
    EXPECT_EQ(log.Count("Resolution list empty in UIBuilder"), 1);
    EXPECT_EQ(log.Count("Resolution any not found in UIBuilder"), 1);
    EXPECT_EQ(root->getBounds(), juce::Rectangle<int>(0, 0, 120, 90));
}

// Sizes a description computes to nothing or to far beyond any screen give a root inside the
// bound the drawables keep, whichever way the resolution is chosen and at any display scale.
TEST_F(UIBuilderTest, UnboundedResolutionSizesStayInsideTheDrawableBound)
{
    // This is 1048576, the largest width or height expected in either direction.
    constexpr int kBound = 1 << 20;
    struct Case
    {
        const char* w;
        const char* h;
        int width; // At scale 1.
        int height;
    };
    // Attributes are evaluated as expressions, so 1/0 becomes infinite and ends at the bound,
    // while 0/0 is not a number and becomes 0. The value 99999999999 is finite but beyond the
    // range of int, and it has to be limited before it is converted. The sign is kept, so the
    // bound applies below zero as well.
    const Case cases[] = {
        {"1/0", "50", kBound, 50},
        {"0/0", "50", 0, 50},
        {"99999999999", "-99999999999", kBound, -kBound},
        // About 1e44, beyond the range of float too: the reader takes no exponent, so no "1e300".
        {"-1/0", "99999999999*99999999999*99999999999*99999999999", -kBound, kBound},
    };
    FakeScreen screen;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.w) + " x " + c.h);
        TearDown();
        SetUp();
        screen.display = {1.0, {0, 0, 4000, 3000}};
        nrv::platform::ScreenMetrics::SetForTesting(&screen);
        ASSERT_TRUE(Build(std::string(R"(<resolutions><r name="big" w=")") + c.w + R"(" h=")" + c.h +
                          R"("/></resolutions><components x="0" y="0" w="100" h="100"/>)"));
        // The limit is already in place in the stored resolutions right after the build, before
        // any of them is selected.
        EXPECT_EQ(builder->GetAttributes().mResolutions.front().w, c.width);
        EXPECT_EQ(builder->GetAttributes().mResolutions.front().h, c.height);
        // A scale below 1 makes sizes grow: 1048576 / 0.25 would be 4194304. Limiting the stored
        // size is therefore not enough, and the result of the division has to stay inside the
        // bound too.
        for (const double scale : {1.0, 0.25})
        {
            screen.display.scale = scale;
            // Keeps the second pass from being skipped as a repeated choice of the same
            // resolution.
            builder->GetAttributes().mCurrentResolutionName.clear();
            builder->SetResolution("big");
            EXPECT_LE(std::abs(root->getWidth()), kBound) << scale;
            EXPECT_LE(std::abs(root->getHeight()), kBound) << scale;
            // An unknown name and the fit to the screen reach a resolution in other ways than by
            // its name, and they have to respect the same bound.
            builder->SetResolution("none");
            builder->FitToScreen();
            EXPECT_LE(std::abs(root->getWidth()), kBound) << scale;
            EXPECT_LE(std::abs(root->getHeight()), kBound) << scale;
        }
    }
}

TEST_F(UIBuilderTest, ArraysSubstituteAndSetNumericConstants)
{
    // The replace element makes one copy for each index. IDX runs from 1 to 2 and gives "Knob 1"
    // and "Knob 2". An item adds further aliases to a copy, numbered src2 and dest2 from the
    // second pair on. Each alias is declared as an empty string constant first.
    ASSERT_TRUE(Build(R"(<constants><string name="IDX" value=""/><string name="HALF" value=""/>
        <string name="PIX" value=""/><string name="BIG" value=""/><string name="ACT" value=""/></constants>
        <components x="0" y="0"><array><replace src="IDX" from="1" to="2"><item src="HALF" dest="0.5"/></replace>
          <components><label title="Knob IDX" x="0" y="0" w="5" h="5"/></components></array>
        <array><replace src="PIX" from="0" to="0"><item src="PIX" dest="5px" src2="BIG" dest2="1e999"/></replace>
          <components><label title="Px" x="0" y="0" w="5" h="5"/></components></array></components>
        <actions><array><replace src="ACT" from="3" to="3"/><actions><probe title="Act ACT"/></actions></array></actions>)"));
    EXPECT_NE(builder->FindComponent("Knob 1"), nullptr);
    EXPECT_NE(builder->FindComponent("Knob 2"), nullptr);
    const auto& variables = builder->GetAttributes().mVariables;
    EXPECT_EQ(variables.at("HALF"), 0.5);
    // Both copies set the variable, and the value of the last one, 2, is what remains.
    EXPECT_EQ(variables.at("IDX"), 2.0);
    // PIX is the index and also an item alias. Neither the index 0 nor the 5 at the front of "5px"
    // may remain as a number.
    EXPECT_EQ(variables.count("PIX"), 0u);
    // The text 1e999 is a well-formed number but too large for a double, so it is not accepted as
    // a variable.
    EXPECT_EQ(variables.count("BIG"), 0u);
    // Arrays among the actions replace text, as "Act 3" shows, but here the index leaves no
    // numeric variable behind.
    EXPECT_EQ(variables.count("ACT"), 0u);
    EXPECT_NE(builder->FindListener("Act 3"), nullptr);
}

// An array's alias is a numeric variable when its whole text is a number as the C locale reads
// one, also while the process's locale is a user's whose decimal mark is a comma.
TEST_F(UIBuilderTest, ArraysSetTheSameNumericConstantsWhateverTheLocale)
{
    NRV_NEED_COMMA_LOCALE(comma);
    // An entry without a value must not become a variable. "1,5" and "0,5" are the entries that a
    // reader following the process's locale would accept in full as numbers. "2.5px" and "1.5e"
    // leave characters over after the number. The hexadecimal 0x1.8p1 is 1.5 times 2, which gives
    // 3.
    const struct
    {
        const char* text;
        std::optional<double> variable;
    } cases[] = {{"0.5", 0.5},          {"-1.25e2", -125.0},     {".25", 0.25},       {"7", 7.0},
                 {"0x1.8p1", 3.0},      {"1,5", std::nullopt},   {"0,5", std::nullopt}, {"2.5px", std::nullopt},
                 {"1e999", std::nullopt}, {"1.5e", std::nullopt}};
    // One copy whose item gives alias Vk the text of case k.
    std::string constants = R"(<string name="IDX" value=""/>)";
    std::string item = "<item";
    for (std::size_t k = 0; k < std::size(cases); ++k)
    {
        // One digit per name keeps the string constants apart. The ten cases use V0 to V9; an
        // eleventh would be V10, which contains V1 and would be refused as a collision.
        const std::string name = "V" + std::to_string(k);
        // The first pair of attributes has no number and the next ones count from 2, so case 0
        // uses src and dest while case 1 uses src2 and dest2.
        const std::string suffix = k == 0 ? "" : std::to_string(k + 1);
        constants += "<string name=\"" + name + "\" value=\"\"/>";
        item += " src" + suffix + "=\"" + name + "\" dest" + suffix + "=\"" + cases[k].text + "\"";
    }
    // Switched on only once the texts are put together, and kept until the end of the test, so
    // that the whole build runs under the comma locale.
    const nrv::test::ProcessLocale locale(comma);
    ASSERT_TRUE(Build("<constants>" + constants + R"(</constants><components x="0" y="0"><array>)" +
                      R"(<replace src="IDX" from="0" to="0">)" + item + "/></replace>" +
                      R"(<components><label title="L" x="0" y="0" w="5" h="5"/></components></array></components>)"));
    const auto& variables = builder->GetAttributes().mVariables;
    for (std::size_t k = 0; k < std::size(cases); ++k)
    {
        SCOPED_TRACE(cases[k].text);
        const auto found = variables.find("V" + std::to_string(k));
        // An assertion that ends the test, because the comparison below reads through the iterator
        // and must not do so when nothing was found.
        ASSERT_EQ(found != variables.end(), cases[k].variable.has_value());
        if (cases[k].variable)
        {
            EXPECT_EQ(found->second, *cases[k].variable);
        }
    }
}

TEST_F(UIBuilderTest, IncludedFilesAndTheirStylesOutliveTheBuild)
{
    // The fixtures are copied next to view.xml because the description includes them by bare file
    // name.
    Write("included_plain.xml", juce::File(kFixtures + "included_plain.xml").loadFileAsString().toStdString());
    Write("included_attributes.xml",
          juce::File(kFixtures + "included_attributes.xml").loadFileAsString().toStdString());
    ASSERT_TRUE(Build(
        R"(<components x="0" y="0" w="700" h="500"><xmlfile_component title="Plain" filename="included_plain.xml"/>
        <xmlfile_component title="Boxed" filename="included_attributes.xml"/></components>)"));
    // An included file can leave no component of its own, as with Plain, whose content goes
    // straight to the root. Boxed does become a component: it has its own bounds and is the parent
    // of the file's child.
    EXPECT_EQ(builder->FindComponent("Plain"), nullptr);
    EXPECT_EQ(builder->FindComponent("FromFile")->getParentComponent(), root.get());
    SmartComponent* boxed = builder->FindComponent("Boxed");
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(boxed->getBounds(), juce::Rectangle<int>(5, 6, 70, 80));
    EXPECT_EQ(builder->FindComponent("FileChild")->getParentComponent(), boxed);
    EXPECT_NE(builder->FindListener("FileAction"), nullptr);
    // A style of an included file is read after the build (its document is still there).
    const XmlNode* style = builder->GetAttributes().mPredefinedStyles.at("IncludedStyle");
    EXPECT_STREQ(style->first_attribute("bg-color")->value(), "ff802020");
}

TEST_F(UIBuilderTest, SaveWritesAtomically)
{
    rapidxml::xml_document<char> document;
    {
        // The name and the joined value are gone when this block ends, but the document is saved
        // later. A rapidxml node stores only pointers to its strings, so the helpers have to copy
        // the text into the document for the output to be right.
        const std::string name = "entry";
        // The top node gets no parent and is appended to the document by hand, whereas the child
        // is attached to the parent it is given.
        XmlNode* top = UIBuilder::CreateChildNode(&document, "top", nullptr);
        document.append_node(top);
        XmlNode* child = UIBuilder::CreateChildNode(&document, name, top);
        UIBuilder::AppendAttribute(&document, child, "key", std::string("va") + "lue");
    }
    const std::string path = Write("saved.xml", "old");
    ASSERT_TRUE(UIBuilder::SaveXmlToFile(path, &document));
    EXPECT_EQ(juce::File(path).loadFileAsString().toStdString(), "<top>\n\t<entry key=\"value\"/>\n</top>\n\n");

    // Restores known content, so that a save which touches the file before it fails would be
    // noticed.
    nrv::test::WriteFile(juce::File(path), "old");
    for (const auto fault : {nrv::platform::AtomicWriteFault::Write, nrv::platform::AtomicWriteFault::Rename})
    {
        // The failure is forced once while writing and once while renaming. In both cases the save
        // has to report false and leave the old content whole.
        nrv::platform::SetAtomicWriteFaultForTesting(fault);
        EXPECT_FALSE(UIBuilder::SaveXmlToFile(path, &document));
        // The setting is global, so it is taken back right after the call and before anything else
        // can run into it.
        nrv::platform::SetAtomicWriteFaultForTesting(nrv::platform::AtomicWriteFault::None);
        EXPECT_EQ(juce::File(path).loadFileAsString().toStdString(), "old");
    }
    EXPECT_FALSE(UIBuilder::SaveXmlToFile(path, nullptr));
}

TEST_F(UIBuilderTest, ConstructorRefusesOtherMidiDimensions)
{
    // Rejects every pair of dimensions, which is the answer the constructor of UIBuilder must not
    // accept.
    struct Narrow : BasicMidiAssignmentManager
    {
        bool CheckMidiConfigDimensions(int, int) override { return false; }
    };
    Narrow narrow;
    try
    {
        // TestBuilder cannot be used here because it always passes the real manager. This local
        // class inherits the constructors and so takes the narrow one.
        struct B : UIBuilder
        {
            using UIBuilder::UIBuilder;
            IParameterController* CreateParameterController(int, SmartComponent*, IViewControlled*) override
            {
                return nullptr;
            }
        } refused(nullptr, &narrow, root.get(), 0);
        // Reached only when the constructor did not throw.
        FAIL();
    }
    catch (const Velmora::CException& error)
    {
        EXPECT_THAT(
            error.what(),
            HasSubstr("MidiAssignmentConfig NbChannels/kNbControllersPerChannel not linked to values on VST3 side"));
    }
}

TEST_F(UIBuilderTest, LookUpsByAttributeAndParameterText)
{
    ASSERT_TRUE(Build("<constants><string name=\"WHO\" value=\"Kno\"/></constants><components x=\"0\" y=\"0\">" +
                      Label("Knob") + "</components>"));
    // The buffer is a named, writable string because rapidxml parses in place: it changes the
    // text, and the nodes point into it. It has to live as long as the document.
    std::string text = R"(<animation component="WHOb" other="Missing"/>)";
    rapidxml::xml_document<char> document;
    document.parse<0>(text.data());
    XmlNode* element = document.first_node();
    // Constants are applied to the attribute before the search: WHO stands for "Kno", so "WHOb"
    // becomes "Knob".
    EXPECT_EQ(builder->FindComponentByAttribute(element->first_attribute("component"), "component", "animation", true),
              builder->FindComponent("Knob"));
    // A missing attribute gives null when it is not required. The same call with the last argument
    // true throws, as checked below.
    EXPECT_EQ(builder->FindComponentByAttribute(nullptr, "target", "animation", false), nullptr);
    // Runs a call and returns the text of its exception, or an empty text if nothing was thrown,
    // so that a failure to throw shows up as a mismatch.
    const auto message = [&](const std::function<void()>& call) -> std::string
    {
        try
        {
            call();
        }
        catch (const std::exception& error)
        {
            return error.what();
        }
        return "";
    };
    EXPECT_THAT(message([&] { builder->FindComponentByAttribute(nullptr, "target", "animation", true); }),
                HasSubstr("Attribute (target) required not defined"));
    EXPECT_THAT(
        message([&]
                { builder->FindComponentByAttribute(element->first_attribute("other"), "other", "animation", true); }),
        HasSubstr("Widget (Missing) not found on node animation"));

    // The number is read as std::stoi does it: leading space is skipped and reading stops at the
    // first character that is no digit, so " 12abc" is 12. A text without a number and one beyond
    // the range of int both throw.
    EXPECT_EQ(builder->GetParameterIdFromName("t", " 12abc", false), 12u);
    EXPECT_EQ(message([&] { builder->GetParameterIdFromName("t", "Cutoff", false); }), "invalid stoi argument");
    EXPECT_EQ(message([&] { builder->GetParameterIdFromName("t", "99999999999", false); }),
              "stoi argument out of range");
}

namespace
{
// A component with an int signal "Fire" and an int slot "Hit" (of type `hitType`) that records
// each call.
struct Wired : SmartComponent
{
    // The type decides which kind of slot "Hit" is: 1 takes an int, and 4 takes a string. With 4
    // the name matches but the argument does not fit "Fire", which gives the tests a connection
    // that must be refused.
    explicit Wired(const std::string& name, SignalType hitType = 1)
        : SmartComponent(name)
    {
        // The signal is registered by its address, so the registry entry is valid only as long as
        // this object.
        RegisterSignal("Fire", 1, &fire);
        if (hitType == 1)
            RegisterSlot<int>("Hit", 1,
                              SlotFunction<int>([this](int) { Events().push_back("hit " + getName().toStdString()); }));
        else
            RegisterSlot<const std::string&>("Hit", 4, SlotFunction<const std::string&>([](const std::string&) {}));
    }
    Signal<int> fire;
};

// An action that is a signal and a slot registry; `withHit` false gives it another slot only.
struct WiredAction : ISmartComponentListener, Signals, Slots
{
    WiredAction(const std::string& title, bool withHit)
        : ISmartComponentListener(title)
    {
        RegisterSignal("Fire", 1, &fire);
        // The title is captured by value because the constructor's reference is no longer valid
        // when the slot is called.
        RegisterSlot<int>(withHit ? "Hit" : "Other", 1,
                          SlotFunction<int>([title](int) { Events().push_back("hit " + title); }));
    }
    void onSmartComponentClicked(SmartComponent*, const juce::MouseEvent&) override {}
    Signal<int> fire;
};

void RegisterWired()
{
    RegisterComponentElement("wired",
                             {ComponentElementKind::Create,
                              [](const ComponentFactoryArguments& a) -> SmartComponent* { return new Wired(a.title); },
                              true, nullptr});
    RegisterComponentElement(
        "wired_text",
        {ComponentElementKind::Create,
         [](const ComponentFactoryArguments& a) -> SmartComponent* { return new Wired(a.title, 4); }, true, nullptr});
    RegisterActionElement("wired", [](XmlNode*, const std::string& title, SmartComponentAttributes&, IPresetManager*)
                          { return new WiredAction(title, true); });
    RegisterActionElement("wired_other", [](XmlNode*, const std::string& title, SmartComponentAttributes&,
                                            IPresetManager*) { return new WiredAction(title, false); });
}

// The kind is the registered element name, so "wired_text" gives a component whose slot has the
// wrong type for the signal.
std::string WiredElement(const std::string& title, const std::string& kind = "wired")
{
    return "<" + kind + " title=\"" + title + "\" x=\"0\" y=\"0\" w=\"5\" h=\"5\"/>";
}

class ConnectionTest : public UIBuilderTest
{
protected:
    void SetUp() override
    {
        RegisterWired();
        UIBuilderTest::SetUp();
        // The root answers "Hit" too, so that "*" can reach every component.
        root = std::make_unique<Wired>("Root");
        // The root made by the base class has just been replaced, so the size has to be set again
        // and a builder made for the new root. The old root goes before the old builder, which is
        // the order TearDown keeps as well.
        root->setSize(300, 200);
        builder = std::make_unique<TestBuilder>(root.get(), store);
    }

    // Builds the components and actions; the log lines are kept for the test.
    bool BuildWith(const std::string& components, const std::string& actions)
    {
        // One capture at a time: the old one detaches before the new one attaches.
        log.reset();
        log = std::make_unique<nrv::test::CapturedLogLines>("gui debug\n");
        // Only events from this build on are kept, including those the build itself causes, such
        // as the "built" line of a probe action.
        Events().clear();
        // The constants are there for every connection test: KN stands for "Knob" and ONE for "1".
        return Build("<constants><string name=\"KN\" value=\"Knob\"/><string name=\"ONE\" value=\"1\"/></constants>"
                     "<components x=\"0\" y=\"0\">" +
                     components + "</components><actions>" + actions + "</actions>");
    }
    // Looks for a component first and for an action second. The name has to belong to one of the
    // wired kinds, because the cast to WiredAction is by reference and throws on another type.
    void Fire(const std::string& name, int value = 1)
    {
        if (auto* component = dynamic_cast<Wired*>(builder->FindComponent(name)))
            component->fire(value);
        else
            dynamic_cast<WiredAction&>(*builder->FindListener(name)).fire(value);
    }

    std::unique_ptr<nrv::test::CapturedLogLines> log;
};
} // namespace

TEST_F(ConnectionTest, BroadcastReachesComponentsInNameOrderThenListenersWithTheSlot)
{
    ASSERT_TRUE(BuildWith(WiredElement("Src") + WiredElement("B") + WiredElement("A"),
                          R"(<wired title="Zact"/><wired_other title="NoHit"/><probe title="Plain"/>
                             <connect title="c" src="Src" signal="Fire" slot="Hit" dest="*"/>)"));
    Fire("Src");
    // The components come in name order although B is written before A, and the source is
    // connected to itself as well. The root comes after Src although "Root" sorts before "Src", so
    // its own name is not what places it. Actions follow the components. NoHit has no such slot
    // and Plain has no slots at all, and both are passed over without an error.
    EXPECT_THAT(Events(), ElementsAre("built Plain", "hit A", "hit B", "hit Src", "hit Root", "hit Zact"));
    // The connection element reserved its title without an object.
    EXPECT_EQ(builder->GetAttributes().mListeners.count("c"), 1u);
    EXPECT_EQ(builder->FindListener("c"), nullptr);

    // A component without the slot stops the element; those before it stay connected.
    TearDown();
    SetUp();
    // In name order the destinations are A, Blank, C and Src. Blank is a plain label without the
    // slot, so the work stops there, and C and Src are never connected.
    EXPECT_FALSE(BuildWith(WiredElement("Src") + WiredElement("A") + Label("Blank") + WiredElement("C"),
                           R"(<connect title="c" src="Src" signal="Fire" slot="Hit" dest="*"/>)"));
    EXPECT_EQ(log->Count("Cannot connect signal Fire from component  (Src) to slot Hit for component (Blank)"), 1);
    Fire("Src");
    EXPECT_THAT(Events(), ElementsAre("hit A"));
}

TEST_F(ConnectionTest, PartOfNameOnlyWithAPositiveSubname)
{
    struct Case
    {
        std::string subname;
        std::vector<std::string> hits;
    };
    // The destination KN becomes "Knob". With a positive subname every component whose name
    // contains "Knob" is connected, otherwise only the one with exactly that name. The text is
    // read as a leading number, so "2x" counts as 2 and "abc" as nothing. The constant ONE would
    // turn the last attribute into 1 and give three hits if it were applied.
    const std::vector<Case> cases = {
        {R"(subname="1")", {"hit CutoffKnob", "hit Knob", "hit Knob1"}},
        {R"(subname="2x")", {"hit CutoffKnob", "hit Knob", "hit Knob1"}},
        {R"(subname="0")", {"hit Knob"}},
        {R"(subname="abc")", {"hit Knob"}},
        // "subname" is read as it stands, without the constants.
        {R"(subname="ONE")", {"hit Knob"}},
        {"", {"hit Knob"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.subname);
        TearDown();
        SetUp();
        ASSERT_TRUE(
            BuildWith(WiredElement("Src") + WiredElement("Knob") + WiredElement("Knob1") + WiredElement("CutoffKnob") +
                          Label("Other"),
                      "<connect title=\"c\" src=\"Src\" signal=\"Fire\" slot=\"Hit\" dest=\"KN\" " + c.subname + "/>"));
        Fire("Src");
        EXPECT_EQ(Events(), c.hits);
    }
}

TEST_F(ConnectionTest, SingleFormSourcesAndItsFailures)
{
    // An action as the source and as the destination.
    ASSERT_TRUE(BuildWith(WiredElement("A"), R"(<wired title="Act"/><wired title="Act2"/>
        <connect title="c1" src="Act" signal="Fire" slot="Hit" dest="A"/>
        <connect title="c2" src="A" signal="Fire" slot="Hit" dest="Act2"/>)"));
    Fire("Act");
    // The slot of A only records the call and does not fire again, so the first connection and the
    // second one stay independent.
    Fire("A");
    EXPECT_THAT(Events(), ElementsAre("hit A", "hit Act2"));

    struct Case
    {
        std::string actions;
        std::string message;
    };
    // A plain probe is a listener but has neither signals nor slots, so it counts as not found on
    // both sides. T has the slot under the right name but with a string argument. Connecting A to
    // itself works once, and the same connection made a second time is refused.
    const std::vector<Case> cases = {
        {R"(<probe title="P"/><connect title="c" src="P" signal="Fire" slot="Hit" dest="A"/>)",
         "Connector src (P) not found on component or listener"},
        {R"(<connect title="c" src="Nobody" signal="Fire" slot="Hit" dest="A"/>)",
         "Connector src (Nobody) not found on component or listener"},
        {R"(<connect title="c" src="A" signal="Fire" slot="Hit" dest="Nope"/>)",
         "Component dest (Nope) not found on component or listener"},
        {R"(<probe title="P"/><connect title="c" src="A" signal="Fire" slot="Hit" dest="P"/>)",
         "Component dest (P) not found on component or listener"},
        {R"(<connect title="c" src="A" signal="Fire" slot="Hit" dest="T"/>)",
         "Cannot connect signal Fire from component  (A) to slot Hit for component (T)"},
        {R"(<connect title="c" src="A" signal="Fire" slot="Hit" dest="A"/><connect title="d" src="A" signal="Fire" slot="Hit" dest="A"/>)",
         "Cannot connect signal Fire from component  (A) to slot Hit for component (A)"},
        {R"(<connect title="c" src="A" signal="Fire" slot="Hit"/>)", "Attribute (dest) required not defined"},
        {R"(<connect title="c" signal="Fire" slot="Hit" dest="A"/>)", "Attribute (src) required not defined"},
        {R"(<connect src="A" signal="Fire" slot="Hit" dest="A"/>)", "Attribute (title) required not defined"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.actions);
        TearDown();
        SetUp();
        // Every case gets the same two components: A as a valid partner, and T for the mismatch of
        // types.
        EXPECT_FALSE(BuildWith(WiredElement("A") + WiredElement("T", "wired_text"), c.actions));
        EXPECT_EQ(log->Count(c.message), 1);
    }
}

TEST_F(ConnectionTest, MultiConnectGoesSourceBySource)
{
    // Sources and destinations may be mixed freely. Each source is connected to all destinations
    // in the order these are written, so both S1 and S2 reach D2, D1 and D3.
    ASSERT_TRUE(BuildWith(WiredElement("S1") + WiredElement("S2") + WiredElement("D1") + WiredElement("D2"),
                          R"(<wired title="D3"/><multi_connect title="m" signal="Fire" slot="Hit">
            <src name="S1"/><dest name="D2"/><src name="S2"/><dest name="D1"/><dest name="D3"/></multi_connect>)"));
    Fire("S1");
    Fire("S2");
    EXPECT_THAT(Events(), ElementsAre("hit D2", "hit D1", "hit D3", "hit D2", "hit D1", "hit D3"));

    struct Case
    {
        std::string children;
        std::string message;
        // What S1 still reaches after the failed build, which shows how far the connecting got.
        std::vector<std::string> hitsOfS1;
    };
    // The first three cases are refused before anything is connected, so S1 reaches nothing. In
    // the others the work goes on until the faulty name is met and is not undone. S1 already
    // reaches D1 when the source X turns out to be unknown, and D2 is left out because T stands
    // before it.
    const std::vector<Case> cases = {
        {R"(<src name="S1"/>)", "[multi_connect] Missing sources or destinations", {}},
        {R"(<src name="S1"/><dest name="D1"/><target name="D2"/>)",
         "[multi_connect] Unknown node target, or missing name attribute",
         {}},
        {R"(<src/><dest name="D1"/>)", "[multi_connect] Unknown node src, or missing name attribute", {}},
        {R"(<src name="S1"/><src name="X"/><dest name="D1"/>)",
         "[multi_connect] Connector src (X) not found on component or listener",
         {"hit D1"}},
        {R"(<src name="S1"/><dest name="D1"/><dest name="X"/>)",
         "[multi_connect] Component dest (X) not found on component or listener",
         {"hit D1"}},
        {R"(<src name="S1"/><dest name="D1"/><dest name="T"/><dest name="D2"/>)",
         "[multi_connect] Cannot connect signal Fire from component  (S1) to slot Hit for component (T)",
         {"hit D1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.children);
        TearDown();
        SetUp();
        EXPECT_FALSE(
            BuildWith(WiredElement("S1") + WiredElement("D1") + WiredElement("D2") + WiredElement("T", "wired_text"),
                      "<multi_connect title=\"m\" signal=\"Fire\" slot=\"Hit\">" + c.children + "</multi_connect>"));
        EXPECT_EQ(log->Count(c.message), 1);
        Fire("S1");
        EXPECT_EQ(Events(), c.hitsOfS1);
    }
}

namespace
{
// Stand-ins for the shared objects other subsystems make: each records its deletion.
struct FakeShared
{
    explicit FakeShared(std::string n)
        : name(std::move(n))
    {
    }
    ~FakeShared() { Events().push_back("deleted " + name); }
    std::string name;
};

// A SmartComponent because the message line is placed in the tree and found by name, unlike the
// dialog, which is a plain JUCE component.
struct FakeLine : SmartComponent
{
    using SmartComponent::SmartComponent;
    ~FakeLine() override { Events().push_back("deleted line"); }
};

struct FakeDialog : juce::Component
{
    ~FakeDialog() override { Events().push_back("deleted dialog"); }
};

// One template serves both tooltip interfaces. It records which manager was given which component,
// so a test can see which of two managers is in use.
template <typename Interface> struct FakeTooltips : Interface
{
    explicit FakeTooltips(std::string n)
        : name(std::move(n))
    {
    }
    ~FakeTooltips() override { Events().push_back("deleted " + name); }
    void AddComponent(SmartComponent* component) override
    {
        Events().push_back(name + " shows " + component->getName().toStdString());
    }
    std::string name;
};

// Used for removing the makers and also for checking that each name is unknown without one, so it
// has to list the same names as are registered below.
const char* const kSharedNames[] = {"text_tooltip", "preferences", "multimodulations", "dialog_midi_assign",
                                    "messagemanager"};

// Fake makers for the other subsystems' shared elements; each object is numbered by its maker.
void RegisterFakeSharedMakers()
{
    // Static, so that the makers can use it without capturing it. It is reset at each
    // registration, and every test therefore counts from 1.
    static int made = 0;
    made = 0;
    RegisterSharedElement("text_tooltip",
                          [](const SharedElementArguments&)
                          {
                              SharedElementObjects objects;
                              objects.textTooltipManager = std::make_unique<FakeTooltips<ITextTooltipManager>>(
                                  "text tips " + std::to_string(++made));
                              return objects;
                          });
    for (const char* name : {"preferences", "multimodulations"})
        RegisterSharedElement(name,
                              [](const SharedElementArguments& arguments)
                              {
                                  // The name comes from the arguments and not from the element:
                                  // "multimodulations" arrives as MultiModulations, which is what
                                  // the events show.
                                  auto* object = new FakeShared(arguments.name + " " + std::to_string(++made));
                                  SharedElementObjects objects;
                                  objects.object = MakeSharedObjectHandle(object);
                                  // Only compared, never used as a cache.
                                  objects.multiModulations = reinterpret_cast<MultiModulationsCache*>(object);
                                  return objects;
                              });
    RegisterSharedElement("dialog_midi_assign",
                          [](const SharedElementArguments& arguments)
                          {
                              EXPECT_EQ(arguments.name, "ParamMidiAssignDialog");
                              EXPECT_EQ(arguments.midiAssignmentManager, BasicMidiAssignmentManager::GetInstance());
                              auto* dialog = new FakeDialog();
                              SharedElementObjects objects;
                              // The handle is the one that deletes the dialog. The component
                              // pointer beside it refers to the same object, for placing it in the
                              // tree.
                              objects.object = MakeSharedObjectHandle(dialog);
                              objects.component = dialog;
                              return objects;
                          });
    RegisterSharedElement("messagemanager",
                          [](const SharedElementArguments& arguments)
                          {
                              auto* line = new FakeLine(arguments.name);
                              SharedElementObjects objects;
                              objects.object = MakeSharedObjectHandle(line);
                              objects.messageLine = line;
                              // The line's address serves as the message manager as well, so a
                              // test can compare the pointer with the component. It must not be
                              // called through this type.
                              objects.messageManager = reinterpret_cast<MessageManager*>(line);
                              // The message manager brings both tooltip managers along, which is
                              // why a separate text tooltip can clash with it or replace it.
                              objects.textTooltipManager =
                                  std::make_unique<FakeTooltips<ITextTooltipManager>>("line text tips");
                              objects.paramTooltipManager =
                                  std::make_unique<FakeTooltips<IParamTooltipManager>>("line param tips");
                              return objects;
                          });
}

// The registry is shared by all tests, so the fakes must not stay in it. One test also calls this
// in the middle, and its TearDown then calls it a second time.
void UnregisterFakeSharedMakers()
{
    for (const char* name : kSharedNames)
        UnregisterSharedElement(name);
}

// Records whether the message manager is in the directory when the component is made.
void RegisterSeeker()
{
    RegisterComponentElement("seeker", {ComponentElementKind::Create,
                                        [](const ComponentFactoryArguments& a) -> SmartComponent*
                                        {
                                            // The search runs inside the factory, at the moment
                                            // the component is created, so it shows whether the
                                            // message line was made known before or after the
                                            // components.
                                            Events().push_back(a.builder->FindComponent("Message Manager") != nullptr
                                                                   ? "seeker finds the line"
                                                                   : "seeker finds nothing");
                                            return new SmartComponent(a.title);
                                        },
                                        true, nullptr});
}

class SharedComponentsTest : public UIBuilderTest
{
protected:
    void SetUp() override
    {
        RegisterFakeSharedMakers();
        RegisterSeeker();
        // The colour selector writes to the desktop when its picker reports.
        ::setenv("XDG_DESKTOP_DIR", nrv::test::DataRoot().getFullPathName().toRawUTF8(), 1);
        UIBuilderTest::SetUp();
    }
    void TearDown() override
    {
        // The builder and its shared objects go first, while the makers and the environment
        // variable are still in place.
        UIBuilderTest::TearDown();
        UnregisterFakeSharedMakers();
        ::unsetenv("XDG_DESKTOP_DIR");
    }
    bool BuildShared(const std::string& shared, const std::string& components = "")
    {
        // One capture at a time: the old one detaches before the new one attaches.
        log.reset();
        log = std::make_unique<nrv::test::CapturedLogLines>("gui debug\n");
        Events().clear();
        // Each build defines the style S outside the shared components, so a test can see it
        // copied, or provoke a clash by defining S again.
        return Build(R"(<predefined-styles><predefined-style title="S" bg-color="ff000000"/></predefined-styles>)" +
                     shared + "<components x=\"0\" y=\"0\">" + components + "</components>");
    }
    std::unique_ptr<nrv::test::CapturedLogLines> log;
};
} // namespace

TEST_F(SharedComponentsTest, WithoutTheElementOnlyTheStylesAreCopied)
{
    ASSERT_TRUE(BuildShared(""));
    const SmartComponentAttributes& context = builder->GetAttributes();
    EXPECT_EQ(context.mPredefinedStyles.count("S"), 1u);
    EXPECT_EQ(context.mMessageManager, nullptr);
    EXPECT_EQ(context.mParamTooltipManager, nullptr);
    EXPECT_EQ(context.mMultiModulations, nullptr);
    EXPECT_FALSE(context.mDebugToolbar);
    EXPECT_EQ(builder->FindComponent("Message Manager"), nullptr);

    // A style inside the shared components is one more style; "debugtoolbar" only sets the flag.
    TearDown();
    SetUp();
    ASSERT_TRUE(BuildShared(R"(<sharedcomponents><debugtoolbar/><predefined-style title="T"/></sharedcomponents>)"));
    EXPECT_EQ(builder->GetAttributes().mPredefinedStyles.count("T"), 1u);
    EXPECT_TRUE(builder->GetAttributes().mDebugToolbar);
    // The toolbar element and the style leave nothing in the tree.
    EXPECT_EQ(root->getNumChildComponents(), 0);
}

TEST_F(SharedComponentsTest, RefusedChildren)
{
    // The order of the pair matters: a text tooltip before the message manager is refused, while
    // the reverse order is accepted and replaces the manager. The second style S clashes with the
    // one that every build here defines.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<bogus/>", "sharedcomponent - Node not existing bogus"},
        {"<text_tooltip/><messagemanager/>", "Can't have both \"text_tooltip\" and \"messagemanager\"."},
        {R"(<predefined-style title="S"/>)", "Style\\tS already found\\tin predefined styles"},
        {R"(<messagemanager parent="Nowhere"/>)", "Couldn't find component Nowhere (parent of messagemanager)"},
    };
    for (const auto& [children, message] : cases)
    {
        SCOPED_TRACE(children);
        TearDown();
        SetUp();
        EXPECT_FALSE(BuildShared("<sharedcomponents>" + children + "</sharedcomponents>"));
        EXPECT_EQ(log->Count(message), 1);
    }
    // Without their makers the other subsystems' names are unknown children.
    for (const char* name : kSharedNames)
    {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        // SetUp has just registered the makers again, so they have to be removed in each pass
        // before the build.
        UnregisterFakeSharedMakers();
        EXPECT_FALSE(BuildShared(std::string("<sharedcomponents><") + name + "/></sharedcomponents>"));
        EXPECT_EQ(log->Count(std::string("sharedcomponent - Node not existing ") + name), 1);
    }
}

TEST_F(SharedComponentsTest, MessageManagerPlacesItselfAndCarriesTheTooltips)
{
    ASSERT_TRUE(BuildShared("<sharedcomponents><messagemanager/></sharedcomponents>",
                            R"(<seeker title="Seeker" x="0" y="0" w="5" h="5" tooltip="tip"/>)"));
    SmartComponent* line = builder->FindComponent("Message Manager");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->getName(), "Message Manager");
    EXPECT_EQ(line->getParentComponent(), root.get());
    EXPECT_TRUE(line->isVisible());
    // The line is the first child, and so it lies behind the components that are added later.
    EXPECT_EQ(root->getChildComponent(0), line);
    EXPECT_EQ(builder->GetAttributes().mMessageManager, reinterpret_cast<MessageManager*>(line));
    EXPECT_NE(builder->GetAttributes().mParamTooltipManager, nullptr);
    // Without a parent the line is known before the first component is made. The seeker's tooltip
    // goes to the text manager that came with the line.
    EXPECT_THAT(Events(), ElementsAre("seeker finds the line", "line text tips shows Seeker"));

    // With a parent the line is placed, and found, only after the components.
    TearDown();
    SetUp();
    ASSERT_TRUE(BuildShared(
        R"(<sharedcomponents><messagemanager parent="Panel"/></sharedcomponents>)",
        R"(<seeker title="Seeker" x="0" y="0" w="5" h="5"/><label title="Panel" x="0" y="0" w="9" h="9"/>)"));
    // Panel is an ordinary component of the view, so the line cannot be placed until the
    // components exist, and the seeker misses it.
    EXPECT_THAT(Events(), ElementsAre("seeker finds nothing"));
    EXPECT_EQ(builder->FindComponent("Message Manager")->getParentComponent(), builder->FindComponent("Panel"));

    // A text tooltip after the message manager replaces its text tooltip manager.
    TearDown();
    SetUp();
    ASSERT_TRUE(BuildShared("<sharedcomponents><messagemanager/><text_tooltip/></sharedcomponents>",
                            Label("Tipped", R"(tooltip="tip")")));
    // The line's own manager is deleted during the build, before any component registers a
    // tooltip. The new one has number 1 because the message manager's maker does not count its
    // objects.
    EXPECT_THAT(Events(), ElementsAre("deleted line text tips", "text tips 1 shows Tipped"));
}

TEST_F(SharedComponentsTest, ReplacedObjectsAndTheBuildersDeletionOrder)
{
    ASSERT_TRUE(BuildShared(R"(<sharedcomponents><multimodulations/><preferences/><multimodulations/>
        <dialog_midi_assign/><messagemanager/><text_tooltip/><color_selector/></sharedcomponents>)",
                            Label("Last")));
    // The second multimodulations element deletes the object of the first, and the text tooltip
    // deletes the one that came with the line. The numbers follow the order of making:
    // MultiModulations 1, PreferencesManager 2, MultiModulations 3 and text tips 4.
    EXPECT_THAT(Events(), ElementsAre("deleted MultiModulations 1", "deleted line text tips"));
    const auto* second = reinterpret_cast<const FakeShared*>(builder->GetAttributes().mMultiModulations);
    EXPECT_EQ(second->name, "MultiModulations 3");
    // The dialog is a hidden child of the root, after the message line and before the components.
    ASSERT_EQ(root->getNumChildComponents(), 3);
    // The children are the dialog at 0, the message line at 1 and the label at 2.
    EXPECT_FALSE(root->getChildComponent(0)->isVisible());
    EXPECT_EQ(root->getChildComponent(1), builder->FindComponent("Message Manager"));
    ASSERT_NE(builder->GetColorSelector(), nullptr);

    // From here on only the deletions are recorded.
    Events().clear();
    // The view deletes its root before the builder; the shared objects it placed there are the builder's.
    root.reset();
    builder.reset();
    // Each object is deleted exactly once. A JUCE component does not delete its children, so the
    // dialog and the line survive the root and are left to the builder. The order differs from
    // that of making: the dialog goes first and the line last, after the tooltip managers.
    EXPECT_THAT(Events(), ElementsAre("deleted dialog", "deleted MultiModulations 3", "deleted PreferencesManager 2",
                                      "deleted text tips 4", "deleted line param tips", "deleted line"));
}
