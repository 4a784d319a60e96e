/*
 * Checks a component's signals and slots, its listeners, its visibility requests, the layout of
 * its children and the attributes it reads from an XML element. Recorder and SignalProbe turn
 * notices into strings, so a test compares whole sequences and their order, while Caller drives
 * slots through real connections. ComponentFixture parses an element, applies it to a new
 * component under a parent of known size and returns the failure text. A child is attached in two
 * steps: addAndMakeVisible puts it in the JUCE tree, and AddChildComponent records it, which makes
 * the parent lay it out and delete it.
 */
#include "uilibrary/declarative/SmartComponent.h"

#include "app/core/Exception.h"
#include "platform/Shell.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/look/LookTestSupport.h"
#include "uilibrary/look/AColour.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

using namespace Velmora::JuceVelmoraLib;
using namespace Velmora::JuceVelmoraLib::DeclarativeUI;
using testing::StartsWith;

namespace
{
// Builds a single click without modifiers, whose press position equals its current position. The
// component is both the receiver and the origin, so x and y are in its own coordinates.
juce::MouseEvent Event(SmartComponent& component, int x = 5, int y = 7)
{
    const juce::Point<float> position(static_cast<float>(x), static_cast<float>(y));
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(), 0.0f,
                            0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, position, now, 1, false);
}

// Writes down every notice it gets, as "<notice> <component>".
struct Recorder : ISmartComponentListener
{
    explicit Recorder(std::vector<std::string>& log, bool grant = true)
        : ISmartComponentListener("Recorder")
        , mLog(log)
        , mGrant(grant)
    {
    }
    void Note(const char* what, SmartComponent* c)
    {
        mLog.push_back(std::string(what) + " " + c->getName().toStdString());
    }
    void onSmartComponentClicked(SmartComponent* c, const juce::MouseEvent&) override { Note("click", c); }
    void OnComponentDoubleClicked(SmartComponent* c, const juce::MouseEvent&) override { Note("double", c); }
    void OnComponentMouseEnter(SmartComponent* c, const juce::MouseEvent&) override { Note("enter", c); }
    void OnComponentMouseExit(SmartComponent* c, const juce::MouseEvent&) override { Note("exit", c); }
    void OnComponentMouseDown(SmartComponent* c, const juce::MouseEvent&) override { Note("down", c); }
    void OnComponentMouseUp(SmartComponent* c, const juce::MouseEvent&) override { Note("up", c); }
    void OnComponentDragged(SmartComponent* c, const juce::MouseEvent&) override { Note("drag", c); }
    void OnComponentResized(SmartComponent* c) override { Note("resized", c); }
    // The answer is fixed at construction, so one recorder can refuse a change that another
    // grants.
    bool OnComponentVisibilityRequest(SmartComponent* c, bool) override
    {
        Note("asked", c);
        return mGrant;
    }
    void OnComponentDeleted(SmartComponent* c) override { Note("deleted", c); }
    // Held by reference, so recorders given the same vector write one common sequence. The vector
    // has to outlive them.
    std::vector<std::string>& mLog;
    bool mGrant;
};

// Connects a component's signal to a recording slot.
struct SignalProbe : Slots
{
    std::vector<std::string> received;
    // Registers a slot named after the signal, so one probe can listen to several signals, and
    // connects the two. Type 0 records the bare name, type 1 adds the number, and other values are
    // treated as the string type 4. The slots capture this, so the probe must stay in place while
    // signals can arrive.
    void Listen(SmartComponent& component, const std::string& signal, int type)
    {
        const std::string slot = "probe" + signal;
        if (type == 0)
            RegisterSlot<>(slot, 0, SlotFunction<>([this, signal] { received.push_back(signal); }));
        else if (type == 1)
            RegisterSlot<int>(
                slot, 1,
                SlotFunction<int>([this, signal](int v) { received.push_back(signal + " " + std::to_string(v)); }));
        else
            RegisterSlot<const std::string&>(
                slot, 4,
                SlotFunction<const std::string&>([this, signal](const std::string& t)
                                                 { received.push_back(signal + " " + t); }));
        // A failed ASSERT leaves Listen, not the test that called it.
        ASSERT_TRUE(SignalConnector(&component, this).Connect(signal, slot));
    }
};

struct Caller : Signals
{
    Signal<> none;
    Signal<int> number;
    Signal<const std::string&> text;
    Caller()
    {
        RegisterSignal("none", 0, &none);
        RegisterSignal("number", 1, &number);
        RegisterSignal("text", 4, &text);
    }
};

// A parent 400 x 300 holding a recorded sibling at (10, 20, 30, 40), and an element parser.
class ComponentFixture : public testing::Test
{
protected:
    // The sibling ends at x 10 + 30 = 40 and y 20 + 40 = 60, which the geometry tests build on. It
    // is allocated with new because the parent deletes recorded children. The variables can be
    // used by name in attribute expressions.
    ComponentFixture()
        : mParent("Parent")
    {
        mParent.setSize(400, 300);
        auto* sibling = new SmartComponent("Sibling");
        mParent.addAndMakeVisible(sibling);
        sibling->setBounds(10, 20, 30, 40);
        mParent.AddChildComponent(sibling);
        mContext.ResetGeometryVariables();
        mContext.mVariables["MARGIN"] = 4;
        mContext.mVariables["HALF"] = 0.6;
        mContext.mVariables["TWO"] = 2;
    }

    // Builds a component from the element text under the parent (recorded there when `record`);
    // the failure text, or "".
    std::string Build(std::string xml, SmartComponent*& built, SmartComponent* parent = nullptr, bool record = true)
    {
        // rapidxml parses in place and its nodes point into the text, so both text and document
        // are kept by the fixture. The string sits behind a pointer because growing the vector
        // could otherwise move the characters of a short one.
        mTexts.push_back(std::make_unique<std::string>(std::move(xml)));
        auto document = std::make_unique<rapidxml::xml_document<>>();
        document->parse<0>(mTexts.back()->data());
        const XmlNode* element = document->first_node();
        mDocuments.push_back(std::move(document));
        auto* component =
            new SmartComponent(element->first_attribute("name") ? element->first_attribute("name")->value() : "C");
        SmartComponent* owner = parent != nullptr ? parent : &mParent;
        // Attached before the attributes are read, since positions, sizes and bounds checks refer
        // to the parent.
        owner->addAndMakeVisible(component);
        built = component;
        try
        {
            SmartComponent::GetSmartComponentAttribute(element, component, mContext);
        }
        catch (const Velmora::CException& error)
        {
            // After a failure nobody else owns the component, so it is detached and deleted here,
            // and the caller gets null.
            owner->removeChildComponent(component);
            delete component;
            built = nullptr;
            const std::string what = error.what();
            return what.substr(0, what.rfind('('));
        }
        // Recording hands the component to the owner and makes it the previous sibling of the next
        // one built. Otherwise the fixture owns it, and later components still follow the old
        // sibling.
        if (record)
            owner->AddChildComponent(component);
        else
            mUnrecorded.emplace_back(component);
        return "";
    }

    SmartComponent mParent;
    SmartComponentAttributes mContext;
    std::vector<std::unique_ptr<std::string>> mTexts;
    std::vector<std::unique_ptr<rapidxml::xml_document<>>> mDocuments;
    std::vector<std::unique_ptr<SmartComponent>> mUnrecorded;
};
} // namespace

TEST(SmartComponent, SignalsAndSlotsItRegisters)
{
    SmartComponent component("Box");
    // The number is the argument type: 0 for none, 1 for an int, 4 for a string. A connection made
    // by name relies on both, so changing either can break layouts that use it.
    const std::pair<const char*, int> signals[] = {
        {"ComponentChanged", 4}, {"MouseDown", 4},     {"MouseDownVoid", 0}, {"MouseUpVoid", 0},       {"IsVisible", 0},
        {"IsNotVisible", 0},     {"HeightChanged", 1}, {"WidthChanged", 1},  {"ComponentDraggedY", 1},
    };
    for (const auto& [name, type] : signals)
    {
        SignalSlotEntry entry;
        ASSERT_TRUE(component.GetSignal(name, entry)) << name;
        EXPECT_EQ(entry.type, type) << name;
    }
    const std::pair<const char*, int> slots[] = {
        {"SetSkin", 4},
        {"UpdateOnColorChanged", 0},
        {"SetText", 4},
        {"SetTextColor", 4},
        {"SetBackgroundColor", 4},
        {"SetBorderColor", 4},
        {"OpenComponent", 4},
        {"CloseComponent", 4},
        {"OpenComponentVoid", 0},
        {"CloseComponentVoid", 0},
        {"OpenOrCloseVoid", 0},
        {"OpenOrClose", 1},
        {"CloseOrOpen", 1},
        {"SetHeight", 1},
        {"SetWidth", 1},
        {"SimulateMouseDown", 0},
        {"SetEnabled", 1},
        {"SetDisabled", 1},
    };
    for (const auto& [name, type] : slots)
    {
        SignalSlotEntry entry;
        ASSERT_TRUE(component.GetSlot(name, entry)) << name;
        EXPECT_EQ(entry.type, type) << name;
    }

    Caller caller;
    SignalProbe probe;
    probe.Listen(component, "IsVisible", 0);
    probe.Listen(component, "IsNotVisible", 0);
    ASSERT_TRUE(SignalConnector(&caller, &component).Connect("none", "OpenOrCloseVoid"));
    ASSERT_TRUE(SignalConnector(&caller, &component).Connect("number", "SetDisabled"));
    ASSERT_TRUE(SignalConnector(&caller, &component).Connect("text", "SetTextColor"));
    // The probe already listens here, yet the expected list starts with the first toggle, so this
    // call sends no IsVisible signal.
    component.setVisible(true);
    caller.none();
    EXPECT_FALSE(component.isVisible());
    caller.none();
    EXPECT_TRUE(component.isVisible());
    EXPECT_EQ(probe.received, (std::vector<std::string>{"IsNotVisible", "IsVisible"}));

    // Zero enables and other values disable: 2 acts like 1 and does not toggle.
    for (const auto& [value, enabled] : std::vector<std::pair<int, bool>>{{0, true}, {1, false}, {2, false}, {0, true}})
    {
        caller.number(value);
        EXPECT_EQ(component.isEnabled(), enabled) << value;
    }
    // Text that is no colour gives transparent white instead of keeping the old colour. Valid text
    // is hexadecimal with alpha first, so ff102030 is opaque.
    caller.text("not a colour");
    EXPECT_EQ(component.GetTextColour(), juce::Colours::transparentWhite);
    caller.text("ff102030");
    EXPECT_EQ(component.GetTextColour().getARGB(), 0xff102030u);
}

TEST(SmartComponent, ListenersHearMouseEventsOnlyWhileEnabled)
{
    // The scoped shell stands in for the desktop, so links are recorded instead of opened.
    nrv::platform::RecordingShell shell;
    nrv::platform::ScopedShell scoped(shell);
    std::vector<std::string> log;
    Recorder recorder(log);
    SmartComponent component("Knob");
    component.setSize(50, 50);
    component.AddListener(&recorder);
    // Added twice on purpose of the check below: each notice still appears once in the log.
    component.AddListener(&recorder);
    SignalProbe probe;
    for (const char* signal : {"MouseDownVoid", "MouseUpVoid"})
        probe.Listen(component, signal, 0);
    probe.Listen(component, "MouseDown", 4);
    probe.Listen(component, "ComponentDraggedY", 1);

    component.SetUrl("https://example.org/manual");
    component.mouseEnter(Event(component));
    component.mouseDown(Event(component));
    component.mouseDrag(Event(component, 5, 12));
    component.mouseUp(Event(component));
    component.mouseDoubleClick(Event(component));
    component.mouseExit(Event(component));
    // By default the click is reported on release, just before "up". The whole sequence opens the
    // link once, and the double click does not open it again.
    EXPECT_EQ(log, (std::vector<std::string>{"enter Knob", "down Knob", "drag Knob", "click Knob", "up Knob",
                                             "double Knob", "exit Knob"}));
    EXPECT_EQ(shell.Opened(), juce::StringArray("url:https://example.org/manual"));

    log.clear();
    // The click now comes on the press, ahead of "down", and the release no longer reports one.
    // The link is opened once more, which makes two.
    component.SetClickOnMouseDown(true);
    component.mouseDown(Event(component));
    component.mouseUp(Event(component));
    EXPECT_EQ(log, (std::vector<std::string>{"click Knob", "down Knob", "up Knob"}));
    EXPECT_EQ(shell.Opened().size(), 2);

    // Disabled: the signals still go, the listeners and the link do not.
    log.clear();
    // The probe has been collecting since the start, so it is emptied to leave just the disabled
    // phase. ComponentDraggedY carries the event's y, here 3.
    probe.received.clear();
    component.setEnabled(false);
    component.mouseDown(Event(component));
    component.mouseDrag(Event(component, 1, 3));
    component.mouseUp(Event(component));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(probe.received,
              (std::vector<std::string>{"MouseDown Knob", "MouseDownVoid", "ComponentDraggedY 3", "MouseUpVoid"}));
    EXPECT_EQ(shell.Opened().size(), 2);

    // Only web addresses go to the desktop.
    component.setEnabled(true);
    component.SetUrl("file:///etc/passwd");
    component.mouseDown(Event(component));
    EXPECT_EQ(shell.Opened().size(), 2);
    component.RemoveListener(&recorder);
}

TEST(SmartComponent, VisibilityIsAskedOfEveryListenerAndChildrenGoWithTheirParent)
{
    std::vector<std::string> log;
    // Both recorders share the log and are declared before the parent, so they are still alive
    // when its deletion is reported.
    Recorder granting(log, true);
    Recorder refusing(log, false);
    auto parent = std::make_unique<SmartComponent>("Parent");
    parent->setVisible(true);
    parent->AddListener(&granting);
    parent->AddListener(&refusing);
    // One refusal is enough to keep the parent visible, even though the other listener agreed. The
    // wish is still remembered, so isVisible and IsVisibleRequested differ afterwards. The two
    // "asked" entries show that asking does not stop at the first answer.
    parent->setVisible(false);
    EXPECT_TRUE(parent->isVisible());
    EXPECT_FALSE(parent->IsVisibleRequested());
    EXPECT_EQ(std::count(log.begin(), log.end(), "asked Parent"), 2);
    parent->RemoveListener(&refusing);

    // Each level is both attached and recorded, and the records are what delete the child with its
    // parent. No delete is needed here.
    auto* child = new SmartComponent("Child");
    auto* grandChild = new SmartComponent("GrandChild");
    parent->addAndMakeVisible(child);
    parent->AddChildComponent(child);
    child->addAndMakeVisible(grandChild);
    child->AddChildComponent(grandChild);
    child->AddListener(&granting);
    grandChild->AddListener(&granting);
    log.clear();
    // Deleting explicitly lets the log be read afterwards. Listeners hear of the parent first,
    // then of the child and the grandchild.
    parent.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"deleted Parent", "deleted Child", "deleted GrandChild"}));
}

TEST_F(ComponentFixture, ChildrenKeepTheirProportions)
{
    nrv::test::CapturedLogLines log("gui info\n");
    SmartComponent* fixed = nullptr;
    SmartComponent* scaled = nullptr;
    ASSERT_EQ(Build(R"(<c name="Scaled" x="100" y="30" w="102" h="60"/>)", scaled), "");
    ASSERT_EQ(Build(R"(<c name="Fixed" x="0" y="0" w="50" h="50" is-resizing="0"/>)", fixed), "");
    SignalProbe probe;
    probe.Listen(mParent, "HeightChanged", 1);
    probe.Listen(mParent, "WidthChanged", 1);

    // Halving the parent halves the scaled child: x 100 to 50, y 30 to 15, width 102 to 51, height
    // 60 to 30. The other child has is-resizing="0" and keeps its bounds. The height signal comes
    // before the width signal.
    mParent.setSize(200, 150);
    EXPECT_EQ(scaled->getBounds(), juce::Rectangle<int>(50, 15, 51, 30));
    EXPECT_EQ(fixed->getBounds(), juce::Rectangle<int>(0, 0, 50, 50));
    EXPECT_EQ(probe.received, (std::vector<std::string>{"HeightChanged 150", "WidthChanged 200"}));

    EXPECT_EQ(mParent.GetChildComponent("Nowhere", true), nullptr);
    EXPECT_EQ(log.Count("Child Nowhere not found for component Parent - recursive search : 1"), 1);
    EXPECT_EQ(log.Count("not found for component"), 1);
    // The fixture's sibling is record 0, so the scaled child is at 1 and the fixed one at 2. An
    // index past the end gives null.
    EXPECT_EQ(mParent.GetLastAddedChild(), fixed);
    EXPECT_EQ(mParent.GetChildAt(1), scaled);
    EXPECT_EQ(mParent.GetChildAt(5), nullptr);
    // Removing by name hands ownership back, so the caller has to delete the child.
    SmartComponent* removed = mParent.RemoveChildComponent("Fixed");
    EXPECT_EQ(removed, fixed);
    delete removed;
    EXPECT_EQ(mParent.GetChildCount(), 2);
}

// Bounds a layout records are fractions of the parent's size when they were given, whenever they
// are read: by the parent's own re-layout once the child follows it again, or through the records.
TEST(SmartComponent, RecordedBoundsAreFractionsOfTheSizeTheyWereGivenAt)
{
    struct Case
    {
        bool resizing;
        juce::Rectangle<int> given;
        juce::Rectangle<int> afterGrowth;
    };
    // The parent grows from 200 x 100 to 400 x 400, so x and width double while y and height grow
    // fourfold: {50, 25, 100, 50} becomes {100, 100, 200, 200}. The second child does not resize
    // and stays put.
    const Case cases[] = {
        {true, {50, 25, 100, 50}, {100, 100, 200, 200}},
        {false, {50, 25, 100, 50}, {50, 25, 100, 50}},
        {true, {0, 0, 200, 100}, {0, 0, 400, 400}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.given.toString() + (c.resizing ? " resizing" : " fixed"));
        SmartComponent parent("Parent");
        parent.setSize(200, 100);
        auto* child = new SmartComponent("Child");
        parent.addAndMakeVisible(child);
        parent.AddChildComponent(child);
        child->SetResizing(c.resizing);
        // The fractions are taken from the parent's size at this moment, 200 x 100, so this has to
        // come before the parent is resized. For the first case they are 0.25, 0.25, 0.5 and 0.5.
        parent.SetChildRelativeBounds(child, c.given.getX(), c.given.getY(), c.given.getWidth(), c.given.getHeight());
        child->setBounds(c.given);
        parent.setSize(400, 400);
        EXPECT_EQ(child->getBounds(), c.afterGrowth);
        const ChildComponentRecord& record = parent.GetChildRecords().front();
        EXPECT_EQ(record.x, c.given.getX() / 200.0);
        EXPECT_EQ(record.y, c.given.getY() / 100.0);
        EXPECT_EQ(record.width, c.given.getWidth() / 200.0);
        EXPECT_EQ(record.height, c.given.getHeight() / 100.0);
        // A child that follows its parent again is placed from the fractions of the earlier size.
        child->SetResizing(true);
        // The fractions still refer to 200 x 100, so the factors are 800 / 200 = 4 across and 200
        // / 100 = 2 down, even for the child that skipped the previous resize.
        parent.setSize(800, 200);
        EXPECT_EQ(child->getBounds(), juce::Rectangle<int>(c.given.getX() * 4, c.given.getY() * 2,
                                                           c.given.getWidth() * 4, c.given.getHeight() * 2));
    }
}

// A child recorded twice has both records updated, whichever was found first.
TEST(SmartComponent, RelativeBoundsReachEveryRecordOfTheChild)
{
    SmartComponent parent("Parent");
    parent.setSize(200, 100);
    auto* child = new SmartComponent("Child");
    parent.addAndMakeVisible(child);
    parent.AddChildComponent(child);
    parent.AddChildComponent(child);
    // The second pass has to overwrite the first in both records: x goes from 50 / 200 = 0.25 to
    // 100 / 200 = 0.5.
    for (const int x : {50, 100})
    {
        parent.SetChildRelativeBounds(child, x, 20, 40, 10);
        ASSERT_EQ(parent.GetChildRecords().size(), 2u);
        for (const ChildComponentRecord& record : parent.GetChildRecords())
        {
            EXPECT_FLOAT_EQ(record.x, x / 200.0f);
            EXPECT_FLOAT_EQ(record.y, 20 / 100.0f);
            EXPECT_FLOAT_EQ(record.width, 40 / 200.0f);
        }
    }
    // One record gives its child up, so that only one deletes it.
    EXPECT_EQ(parent.RemoveChildComponent("Child"), child);
}

TEST_F(ComponentFixture, GeometryFromTheElement)
{
    // The sibling spans x 10 to 40 and y 20 to 60. A starts at its end plus 5, x 45, and takes its
    // y and size. For B, PXE + MARGIN is 40 + 4 = 44 and PYB is the sibling's top, 20; FILL is the
    // space left, 400 - 44 = 356 across and 300 - 20 - 10 = 270 down. D ends exactly at 400 and
    // 300, which is allowed, while J reaches 405.5 and K 305. In M, TWO evaluates to 2, which is
    // neither 0 nor 1.
    const struct
    {
        const char* xml;
        juce::Rectangle<int> bounds;
        const char* failure;
    } cases[] = {
        {R"(<c name="A" offset-x="5"/>)", {45, 20, 30, 40}, ""},
        {R"(<c name="B" x="PXE+MARGIN" y="PYB" w="FILL" h="FILL-10"/>)", {44, 20, 356, 270}, ""},
        {R"(<c name="C" x="-5" y="-3" w="20" h="20" check-bounds="0"/>)", {-5, -3, 20, 20}, ""},
        {R"(<c name="D" x="350" y="250" w="50" h="50"/>)", {350, 250, 50, 50}, ""},
        {R"(<c name="E" x="1" y="1"/>)", {}, "Width is negative or null for component E"},
        {R"(<c name="F" x="1" y="1" w="10" h="0"/>)", {}, "Height is negative or null for component F"},
        {R"(<c name="G" y="1" w="10" h="10"/>)", {}, "Attribute (x) required not defined"},
        {R"(<c name="H" x="-1.5" y="1" w="10" h="10"/>)", {}, "Position X is negative for component H"},
        {R"(<c name="I" x="1" y="-2" w="10" h="10"/>)", {}, "Position Y is negative for component I"},
        {R"(<c name="J" x="395.5" y="0" w="10" h="10"/>)",
         {},
         "Horizontal Bounds Failure: J (x:395.500000,w:10.000000) Parent : Parent (w:400)\n"},
        {R"(<c name="K" x="0" y="295" w="10" h="10"/>)",
         {},
         "Vertical Bounds Failure: K (y:295.000000,h:10.000000) Parent : Parent (h:300)\n"},
        {R"(<c name="L" x="0" y="0" w="10" h="10" alpha-hit-test="yes"/>)",
         {},
         "Invalid argument for attribute alpha-hit-test in node c: required 0 or 1"},
        {R"(<c name="M" x="0" y="0" w="10" h="10" hide="TWO"/>)",
         {},
         "Invalid argument for attribute hide in node c: required 0 or 1"},
        {R"(<c name="N" x="0" y="0" w="10" h="10"><graphics><circle title="Dot"/></graphics></c>)",
         {},
         "Unknown drawable type : circle for drawable Dot"},
        {R"(<c name="O" x="0" y="0" w="10" h="10" bg-image="missing.png"/>)",
         {},
         "Can't find background image missing.png for component O"},
    };
    for (const auto& c : cases)
    {
        // Not recorded: each case follows the same sibling.
        SmartComponent* built = nullptr;
        EXPECT_EQ(Build(c.xml, built, nullptr, false), c.failure) << c.xml;
        // A refused element leaves no component, so its bounds in the table are empty and unused.
        if (built != nullptr)
        {
            EXPECT_EQ(built->getBounds(), c.bounds) << c.xml;
        }
    }

    // With no earlier sibling, an offset counts from the container's origin, which gives y 8. The
    // container is a local and is not recorded in mParent, so nothing but its own scope destroys
    // it.
    SmartComponent* first = nullptr;
    SmartComponent container("Container");
    container.setSize(100, 100);
    mParent.addAndMakeVisible(container);
    ASSERT_EQ(Build(R"(<c name="First" offset-y="8" w="10" h="10"/>)", first, &container), "");
    EXPECT_EQ(first->getBounds(), juce::Rectangle<int>(0, 8, 10, 10));
    mParent.removeChildComponent(&container);

    SmartComponent* flags = nullptr;
    ASSERT_EQ(
        Build(
            R"(<c name="Flags" x="0" y="0" w="10" h="10" alpha-hit-test="0" alpha-hit-test-threshold="abc" hide="HALF" disable="1" tooltip="Tip" url="https://a.b"/>)",
            flags),
        "");
    // alpha-hit-test="0" means that alpha is ignored, so the getter is the reverse of the
    // attribute. A threshold that is no number becomes 0 without an error. HALF is 0.6 and hides
    // the component, so the value is not cut down to 0.
    EXPECT_TRUE(flags->IsIgnoringAlpha());
    EXPECT_EQ(flags->GetAlphaHitTestThreshold(), 0.0f);
    EXPECT_FALSE(flags->isVisible());
    EXPECT_FALSE(flags->isEnabled());
    EXPECT_EQ(flags->GetTooltip(), "Tip");
    EXPECT_EQ(flags->GetUrl(), "https://a.b");

    // A root sees no parent and is never checked against one.
    SmartComponent root("Root");
    const std::string xml = R"(<c name="Root" x="-50" y="0" w="10" h="10"/>)";
    std::string text = xml;
    rapidxml::xml_document<> document;
    document.parse<0>(text.data());
    // The same negative x is refused under a parent unless check-bounds is 0. Without a parent it
    // passes without that attribute.
    EXPECT_NO_THROW(SmartComponent::GetSmartComponentAttribute(document.first_node(), &root, mContext));
    EXPECT_EQ(root.getX(), -50);
}

// A sibling of INT_MAX pixels (outside its parent, with the bounds check off): the end it gives the
// next component saturates instead of overflowing, across and down.
TEST_F(ComponentFixture, TheEndOfASiblingOfTheLargestSizeSaturates)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    const struct
    {
        const char* sibling;
        const char* next;
        juce::Rectangle<int> bounds;
    } cases[] = {
        {R"(<c name="Wide" x="1" y="0" w="2147483647" h="1" check-bounds="0"/>)",
         R"(<c name="After" x="0" y="0" w="PXE" h="1" check-bounds="0"/>)",
         {0, 0, kMax, 1}},
        {R"(<c name="Tall" x="0" y="1" w="1" h="2147483647" check-bounds="0"/>)",
         R"(<c name="Below" x="0" y="0" w="1" h="PYE" check-bounds="0"/>)",
         {0, 0, 1, kMax}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sibling);
        SmartComponent* sibling = nullptr;
        // Recorded, so the next component sees it as its previous sibling. Its end would be 1 +
        // 2147483647, one more than an int can hold, and PXE or PYE yields the largest int
        // instead.
        ASSERT_EQ(Build(c.sibling, sibling), "");
        SmartComponent* next = nullptr;
        ASSERT_EQ(Build(c.next, next), "");
        EXPECT_EQ(next->getBounds(), c.bounds);
    }
}

TEST_F(ComponentFixture, PicturesAndPainting)
{
    const juce::File folder = nrv::test::MakeResourceFolder();
    nrv::test::WritePng(folder.getChildFile("bitmap/bg.png"), 60, 30, juce::Colours::red);
    nrv::test::WritePng(folder.getChildFile("bitmap/hover.png"), 60, 30, juce::Colours::blue);
    const juce::File svg = folder.getChildFile("bitmap/icon.svg");
    svg.replaceWithText(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="8"><rect width="12" height="8" fill="#000000"/></svg>)");

    SmartComponent* picture = nullptr;
    // Width and height are left out, so the size comes from the 60 x 30 picture. The pointer is
    // not over the component, so the red image is painted and not the blue hover one.
    EXPECT_EQ(Build(R"(<c name="Picture2" x="0" y="0" bg-image="bitmap/bg.png" bg-image-hover="bitmap/hover.png"/>)",
                    picture),
              "");
    EXPECT_EQ(picture->getBounds(), juce::Rectangle<int>(0, 0, 60, 30));
    juce::Image image(juce::Image::ARGB, 60, 30, true);
    {
        juce::Graphics g(image);
        picture->paint(g);
    }
    EXPECT_EQ(image.getPixelAt(30, 15), juce::Colours::red);

    SmartComponent* icon = nullptr;
    // The SVG is drawn in black, but its pixels come out in the text colour. Its own 12 x 8 gives
    // the component's size.
    ASSERT_EQ(Build(R"(<c name="Icon" x="0" y="0" bg-image="bitmap/icon.svg" text-color="ff00ff00"/>)", icon), "");
    EXPECT_EQ(icon->getBounds(), juce::Rectangle<int>(0, 0, 12, 8));
    juce::Image tinted(juce::Image::ARGB, 12, 8, true);
    {
        juce::Graphics g(tinted);
        icon->paint(g);
    }
    EXPECT_EQ(tinted.getPixelAt(6, 4).getARGB(), 0xff00ff00u);

    // The offscreen image replaces the drawing.
    picture->CreateOffscreenImage();
    picture->GetOffscreenGraphics()->fillAll(juce::Colours::yellow);
    {
        juce::Graphics g(image);
        picture->paint(g);
    }
    EXPECT_EQ(image.getPixelAt(30, 15), juce::Colours::yellow);
    picture->ReleaseOffscreenImage();

    SmartComponent sized("Sized");
    // The width is 0 and the height is set, so the image supplies just the width, 60. The height
    // stays 40 although the picture is 30 high.
    sized.setSize(0, 40);
    ASSERT_TRUE(sized.SetImage("bg-image", "bitmap/bg.png", false));
    sized.SetSizeFromImage("bg-image");
    EXPECT_EQ(sized.getWidth(), 60);
    EXPECT_EQ(sized.getHeight(), 40);
}

TEST_F(ComponentFixture, ASkinNeverReadKeepsTheColourAtRunTime)
{
    nrv::test::CapturedLogLines log("gui error\n");
    SmartComponent* label = nullptr;
    ASSERT_EQ(Build(R"(<c name="Label" x="0" y="0" w="40" h="20" text="Hi" text-color="ff112233"/>)", label), "");
    Caller caller;
    ASSERT_TRUE(SignalConnector(&caller, label).Connect("text", "SetSkin"));
    // The name belongs to no loaded skin. The slot must then leave the colour from the element in
    // place instead of resetting it.
    caller.text("never-read");
    EXPECT_EQ(label->GetTextColour().getARGB(), 0xff112233u);
}

TEST(SmartComponentPaths, SplitEitherSeparator)
{
    // The folder keeps its trailing separator, so folder plus file name gives the path back. The
    // dot in "dir.v2/knob" belongs to the folder and is not taken for an extension. A bare name
    // has an empty folder.
    const struct
    {
        const char* path;
        const char* file;
        const char* folder;
        const char* stem;
    } cases[] = {
        {"a/b/knob.png", "knob.png", "a/b/", "a/b/knob"},
        {"a\\b\\knob.png", "knob.png", "a\\b\\", "a\\b\\knob"},
        {"dir.v2/knob", "knob", "dir.v2/", "dir.v2/knob"},
        {"knob", "knob", "", "knob"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(PathFileName(c.path), c.file);
        EXPECT_EQ(PathFolder(c.path), c.folder);
        EXPECT_EQ(PathWithoutExtension(c.path), c.stem);
    }
}

TEST(SmartComponent, ItsOwnSignalsAndSlotsWinOverASubclassOfTheSameName)
{
    // Capturing starts before Sub is built, because the warnings are logged from its constructor.
    nrv::test::CapturedLogLines log("internal warning\n");
    struct Sub : SmartComponent
    {
        Sub()
            : SmartComponent("Sub")
        {
            // The base constructor has already registered SetHeight and IsVisible, so these two
            // registrations are logged and do not replace the first ones. "Extra" is a new name
            // and is accepted.
            RegisterSlot<int>("SetHeight", 1, SlotFunction<int>([this](int) { ++ownCalls; }));
            RegisterSignal("IsVisible", 0, &own);
            RegisterSlot<int>("Extra", 1, SlotFunction<int>([this](int) { ++ownCalls; }));
        }
        Signal<> own;
        int ownCalls = 0;
    } sub;
    EXPECT_EQ(log.Count("slot is registered for the second time : SetHeight"), 1);
    EXPECT_EQ(log.Count("signal is registered for the second time : IsVisible"), 1);
    EXPECT_TRUE(sub.HasSlot("SetHeight"));
    EXPECT_TRUE(sub.HasSlot("Extra"));
    EXPECT_FALSE(sub.HasSlot("Missing"));

    struct Caller : Signals
    {
        Caller() { RegisterSignal("number", 1, &number); }
        Signal<int> number;
    } caller;
    ASSERT_TRUE(SignalConnector(&caller, &sub).Connect("number", "SetHeight"));
    ASSERT_TRUE(SignalConnector(&caller, &sub).Connect("number", "Extra"));
    // One signal drives both slots. The height becomes 37 through the base's SetHeight, and
    // ownCalls is 1 from "Extra" alone; had the subclass's SetHeight won, it would be 2.
    caller.number(37);
    EXPECT_EQ(sub.getHeight(), 37);
    EXPECT_EQ(sub.ownCalls, 1);
}

TEST_F(ComponentFixture, TheContextsVariablesAreAsBeforeAfterEachComponent)
{
    // FILL is taken out first, so the comparison also shows that a variable set while reading a
    // component is removed again, not just given back its old value.
    mContext.mVariables.erase("FILL");
    const std::map<std::string, double> before = mContext.mVariables;
    SmartComponent* built = nullptr;
    // Read with the component's own geometry (the previous sibling ends at x 40).
    EXPECT_EQ(Build(R"(<c x="PXE+MARGIN" y="0" w="FILL*HALF" h="PH/TWO"/>)", built), "");
    ASSERT_NE(built, nullptr);
    // x is 40 + 4 = 44. FILL is 400 - 44 = 356, and 356 * 0.6 = 213.6 is cut to 213. The height is
    // 300 / 2 = 150.
    EXPECT_EQ(built->getBounds(), juce::Rectangle<int>(44, 0, 213, 150));
    EXPECT_EQ(mContext.mVariables, before);
    // This element fails after its geometry has been evaluated, so the variables must be restored
    // when an exception leaves the reader too. It has no name, so Build calls it C.
    EXPECT_EQ(Build(R"(<c x="PW" y="0" w="0" h="1"/>)", built), "Width is negative or null for component C");
    EXPECT_EQ(mContext.mVariables, before);
}
