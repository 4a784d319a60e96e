#include "uilibrary/declarative/UIBuilder.h"

#include "app/core/Exception.h"
#include "app/core/Resources.h"
#include "platform/AtomicFile.h"
#include "platform/ScreenMetrics.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/TestEnvironment.h"
#include "tests/uilibrary/look/LookTestSupport.h"
#include "tests/uilibrary/support/TestParameterControllers.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/dialogs/DialogElements.h"
#include "uilibrary/look/ALookAndFeel.h"
#include "uilibrary/preset/BasicMidiAssignmentManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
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
const std::string kFixtures = std::string(NRV_UI_FIXTURES_DIR) + "/../declarative/fixtures/";

// What the recording elements saw, in order.
std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

struct Probe : SmartComponent
{
    using SmartComponent::SmartComponent;
    void InitAfterAllGUILoaded(SmartComponent*) override { Events().push_back("init " + getName().toStdString()); }
    void InitAsynchronouslyAtTheEnd() override { Events().push_back("async " + getName().toStdString()); }
};

struct ProbeAction : ISmartComponentListener
{
    using ISmartComponentListener::ISmartComponentListener;
    void onSmartComponentClicked(SmartComponent*, const juce::MouseEvent&) override {}
    void OnUIBuilt() override { Events().push_back("built " + GetListenerName()); }
};

void RegisterProbes()
{
    RegisterComponentElement("probe",
                             {ComponentElementKind::Create,
                              [](const ComponentFactoryArguments& a) -> SmartComponent* { return new Probe(a.title); },
                              true, nullptr});
    RegisterComponentElement("thrower", {ComponentElementKind::Create,
                                         [](const ComponentFactoryArguments&) -> SmartComponent*
                                         { throw Velmora::CException("factory broke", "test", 1); },
                                         true, nullptr});
    RegisterActionElement("probe", [](XmlNode*, const std::string& title, SmartComponentAttributes&, IPresetManager*)
                          { return new ProbeAction(title); });
    RegisterDialogElements();
}

class TestBuilder : public UIBuilder
{
public:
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

struct FakeScreen : nrv::platform::ScreenMetrics
{
    nrv::platform::DisplayMetrics display;
    nrv::platform::DisplayMetrics GetDisplay(juce::Point<int>) const override { return display; }
};

class UIBuilderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterProbes();
        Events().clear();
        nrv::test::InstallFonts(nrv::test::MakeResourceFolder());
        root = std::make_unique<SmartComponent>("Root");
        root->setSize(300, 200);
        builder = std::make_unique<TestBuilder>(root.get(), store);
    }
    void TearDown() override
    {
        nrv::platform::ScreenMetrics::SetForTesting(nullptr);
        // The view deletes its root before its builder.
        root.reset();
        builder.reset();
    }

    std::string Write(const std::string& name, const std::string& text)
    {
        const juce::File file = nrv::test::DataRoot().getChildFile(name);
        nrv::test::WriteFile(file, text);
        return file.getFullPathName().toStdString();
    }
    bool Build(const std::string& body)
    {
        return builder->BuildUI(Write("view.xml", "<rootnode>" + body + "</rootnode>"), "");
    }

    TestParameterStore store;
    std::unique_ptr<SmartComponent> root;
    std::unique_ptr<TestBuilder> builder;
};

const std::string kRootGeometry = R"(x="0" y="0")";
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
    EXPECT_EQ(builder->FindComponent("Inner")->getParentComponent(), builder->FindComponent("Panel"));
    EXPECT_EQ(builder->FindComponent("FromFile")->getParentComponent(), root.get());
    EXPECT_EQ(builder->FindComponent("Cell 2")->getX(), 460);
    EXPECT_EQ(root->getWidth(), 640);

    const juce::Image picture = root->createComponentSnapshot(root->getLocalBounds());
    juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile("uibuilder_gallery.png");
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
    EXPECT_THAT(Events(), ElementsAre("init a", "init pb", "built Alpha", "built Zed", "async a", "async pb"));
    EXPECT_EQ(log.Count("[XML] Parse file OK. (3 Components)"), 1);
    EXPECT_EQ(log.Count("[XML] (0) Add node 1:probe, attribute = a"), 1);
    // Without "resolutions" the one resolution takes the root's size.
    ASSERT_EQ(builder->GetResolutions().size(), 1u);
    EXPECT_EQ(builder->GetResolutions()[0].w, 320);
    EXPECT_EQ(builder->GetResolutions()[0].h, 240);
}

TEST_F(UIBuilderTest, FailuresLogTheirLineAndKeepEarlierComponents)
{
    Write("includes_itself.xml", "<rootnode><components><xmlfile_component title=\"Again\" "
                                 "filename=\"includes_itself.xml\"/></components></rootnode>");
    const std::string early = "<components x=\"0\" y=\"0\">" + Label("Early");
    struct Case
    {
        std::string body;
        std::string line;
    };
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
        TearDown();
        SetUp();
        nrv::test::CapturedLogLines log("gui debug\n");
        EXPECT_FALSE(Build(c.body));
        EXPECT_EQ(log.Count(c.line), 1);
        if (c.body != "<constants/>")
        {
            EXPECT_NE(builder->FindComponent("Early"), nullptr);
        }
    }
    // The unknown action keeps its title reserved.
    EXPECT_EQ(builder->GetAttributes().mListeners.count("B"), 1u);

    nrv::test::CapturedLogLines log("gui debug\n");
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
    EXPECT_FALSE(Build(R"(<constants><integer name="K" value="1"/><string name="AFTER" value="b"/></constants>
        <components x="0" y="0">)" +
                       Label("L") + "</components>"));
    EXPECT_NE(builder->FindComponent("L"), nullptr);
    EXPECT_EQ(builder->GetAttributes().mConstants.count("AFTER"), 0u);
}

TEST_F(UIBuilderTest, SizeParameterAndStylesChecks)
{
    store[7].items = 3;
    store[7].texts = {"small", "medium", "large"};
    const std::string size = R"(<constants><string name="__SIZE__" param="7"/></constants>)";
    struct Case
    {
        std::string body;
        std::string line;
    };
    const std::vector<Case> cases = {
        {size + R"(<resolutions><r name="small" w="1" h="1"/><r name="medium" w="2" h="2"/></resolutions>)",
         "The number of resolutions is not the same."},
        {size +
             R"(<resolutions><r name="small" w="1" h="1"/><r name="large" w="2" h="2"/><r name="medium" w="3" h="3"/></resolutions>)",
         "Got \"medium\" in param, \"large\" in resolution node."},
        {R"(<predefined-styles><predefined-style title="S"/><predefined-style title="S"/></predefined-styles>)",
         "Style\tS already found\tin predefined styles"},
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
    screen.display.userArea = {0, 0, 4000, 3000};
    nrv::platform::ScreenMetrics::SetForTesting(&screen);
    store[7].items = 2;
    store[7].texts = {"small", "large"};
    ASSERT_TRUE(Build(R"(<constants><string name="__SIZE__" param="7"/></constants>
        <resolutions><r name="small" path="s" w="800" h="600"/><r name="large" w="1600" h="1200"/></resolutions>
        <components x="0" y="0" w="800" h="600"/>)"));

    for (const double scale : {1.0, 2.0})
    {
        SCOPED_TRACE(scale);
        screen.display.scale = scale;
        builder->GetAttributes().mCurrentResolutionName.clear();
        builder->SetResolution("small");
        EXPECT_EQ(root->getWidth(), static_cast<int>(800 / scale));
        EXPECT_EQ(root->getHeight(), static_cast<int>(600 / scale));
        EXPECT_FLOAT_EQ(ALookAndFeel::GetInstance()->GetStoredDefaultFont().getHeight(),
                        static_cast<float>(22.0 * 2 / scale * 0.5));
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
    EXPECT_EQ(root->getWidth(), 800);

    // A small display takes the first resolution.
    screen.display = {1.0, {0, 0, 500, 400}};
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
    ASSERT_TRUE(Build(R"(<resolutions><r name="a" w="800" h="600"/><r name="z" w="0" h="50"/></resolutions>
        <components x="0" y="0" w="100" h="100"/>)"));
    root->setSize(0, 100);
    const float font = ALookAndFeel::GetInstance()->GetStoredDefaultFont().getHeight();
    builder->SetResolution("a");
    EXPECT_FLOAT_EQ(ALookAndFeel::GetInstance()->GetStoredDefaultFont().getHeight(), font);
    EXPECT_EQ(root->getWidth(), 800);
    EXPECT_EQ(root->getHeight(), 600);

    // An empty resolutions element leaves nothing to fit to or to fall back on.
    TearDown();
    SetUp();
    nrv::platform::ScreenMetrics::SetForTesting(&screen);
    ASSERT_TRUE(Build(R"(<resolutions/><components x="0" y="0" w="120" h="90"/>)"));
    nrv::test::CapturedLogLines log("gui debug\n");
    builder->FitToScreen();
    builder->SetResolution("any");
    EXPECT_EQ(log.Count("Resolution list empty in UIBuilder"), 1);
    EXPECT_EQ(log.Count("Resolution any not found in UIBuilder"), 1);
    EXPECT_EQ(root->getBounds(), juce::Rectangle<int>(0, 0, 120, 90));
}

TEST_F(UIBuilderTest, ArraysSubstituteAndSetNumericConstants)
{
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
    EXPECT_EQ(variables.at("IDX"), 2.0);
    EXPECT_EQ(variables.count("PIX"), 0u);
    EXPECT_EQ(variables.count("BIG"), 0u);
    EXPECT_EQ(variables.count("ACT"), 0u);
    EXPECT_NE(builder->FindListener("Act 3"), nullptr);
}

TEST_F(UIBuilderTest, IncludedFilesAndTheirStylesOutliveTheBuild)
{
    Write("included_plain.xml", juce::File(kFixtures + "included_plain.xml").loadFileAsString().toStdString());
    Write("included_attributes.xml",
          juce::File(kFixtures + "included_attributes.xml").loadFileAsString().toStdString());
    ASSERT_TRUE(Build(
        R"(<components x="0" y="0" w="700" h="500"><xmlfile_component title="Plain" filename="included_plain.xml"/>
        <xmlfile_component title="Boxed" filename="included_attributes.xml"/></components>)"));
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
        const std::string name = "entry";
        XmlNode* top = UIBuilder::CreateChildNode(&document, "top", nullptr);
        document.append_node(top);
        XmlNode* child = UIBuilder::CreateChildNode(&document, name, top);
        UIBuilder::AppendAttribute(&document, child, "key", std::string("va") + "lue");
    }
    const std::string path = Write("saved.xml", "old");
    ASSERT_TRUE(UIBuilder::SaveXmlToFile(path, &document));
    EXPECT_EQ(juce::File(path).loadFileAsString().toStdString(), "<top>\n\t<entry key=\"value\"/>\n</top>\n\n");

    nrv::test::WriteFile(juce::File(path), "old");
    for (const auto fault : {nrv::platform::AtomicWriteFault::Write, nrv::platform::AtomicWriteFault::Rename})
    {
        nrv::platform::SetAtomicWriteFaultForTesting(fault);
        EXPECT_FALSE(UIBuilder::SaveXmlToFile(path, &document));
        nrv::platform::SetAtomicWriteFaultForTesting(nrv::platform::AtomicWriteFault::None);
        EXPECT_EQ(juce::File(path).loadFileAsString().toStdString(), "old");
    }
    EXPECT_FALSE(UIBuilder::SaveXmlToFile(path, nullptr));
}

TEST_F(UIBuilderTest, ConstructorRefusesOtherMidiDimensions)
{
    struct Narrow : BasicMidiAssignmentManager
    {
        bool CheckMidiConfigDimensions(int, int) override { return false; }
    };
    Narrow narrow;
    try
    {
        struct B : UIBuilder
        {
            using UIBuilder::UIBuilder;
            IParameterController* CreateParameterController(int, SmartComponent*, IViewControlled*) override
            {
                return nullptr;
            }
        } refused(nullptr, &narrow, root.get(), 0);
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
    std::string text = R"(<animation component="WHOb" other="Missing"/>)";
    rapidxml::xml_document<char> document;
    document.parse<0>(text.data());
    XmlNode* element = document.first_node();
    EXPECT_EQ(builder->FindComponentByAttribute(element->first_attribute("component"), "component", "animation", true),
              builder->FindComponent("Knob"));
    EXPECT_EQ(builder->FindComponentByAttribute(nullptr, "target", "animation", false), nullptr);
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

    EXPECT_EQ(builder->GetParameterIdFromName("t", " 12abc", false), 12u);
    EXPECT_EQ(message([&] { builder->GetParameterIdFromName("t", "Cutoff", false); }), "invalid stoi argument");
    EXPECT_EQ(message([&] { builder->GetParameterIdFromName("t", "99999999999", false); }),
              "stoi argument out of range");
}
