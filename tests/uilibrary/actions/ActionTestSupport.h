#pragma once

#include "tests/uilibrary/support/ViewHarness.h"
#include "uilibrary/base/SignalsSlots.h"
#include "uilibrary/interfaces/ElementTables.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace nrv::test
{
// What the probes saw, in order.
inline std::vector<std::string>& Calls()
{
    // One list for the whole program, shared by every probe and source file through the inline
    // function. It outlives each test, which is why ActionTest::SetUp clears it.
    static std::vector<std::string> calls;
    return calls;
}

// Slots of every type code the actions call, a "Throw" slot that throws, and signals of every
// code that feed them; it writes down its slot calls, mouse handling and after-load hook.
template <typename Base> struct ProbeSlots : Base
{
    using Text = const std::string&;

    // Base has to take the title as its first constructor argument and offer RegisterSlot. The
    // title is also kept in mTitle, from which Note builds its lines.
    template <typename... Args>
    explicit ProbeSlots(const std::string& title, Args&&... args)
        : Base(title, std::forward<Args>(args)...)
        , mTitle(title)
    {
        namespace ui = Velmora::JuceVelmoraLib::DeclarativeUI;
        // The number is the type code and goes with one argument list: 0 for none, 1 for an int, 4
        // for a text, 6 for a text and an int. SlotProbe gives its signals the same codes. The
        // lambdas hold the probe's address, so a slot must not be called once the probe is gone.
        this->template RegisterSlot<>("Void", 0, ui::SlotFunction<>([this] { Note("Void()"); }));
        this->template RegisterSlot<int>(
            "Int", 1, ui::SlotFunction<int>([this](int v) { Note("Int(" + std::to_string(v) + ")"); }));
        this->template RegisterSlot<Text>("Text", 4,
                                          ui::SlotFunction<Text>([this](Text v) { Note("Text(" + v + ")"); }));
        this->template RegisterSlot<Text, int>(
            "TextInt", 6,
            ui::SlotFunction<Text, int>([this](Text v, int k)
                                        { Note("TextInt(" + v + "," + std::to_string(k) + ")"); }));
        this->template RegisterSlot<>("Throw", 0,
                                      ui::SlotFunction<>(
                                          [this]
                                          {
                                              // Noted before the throw, so Calls() shows that the
                                              // slot was reached even when the caller swallows the
                                              // exception.
                                              Note("Throw()");
                                              throw std::runtime_error("slot failed");
                                          }));
    }
    // Lines read title, dot, call: a probe titled Edited whose Int slot gets 1 adds
    // "Edited.Int(1)".
    void Note(const std::string& what) { Calls().push_back(mTitle + "." + what); }

    std::string mTitle;
};

// A smart component with the probe slots and signals.
struct SlotProbe : ProbeSlots<Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent>
{
    explicit SlotProbe(const std::string& title)
        : ProbeSlots(title)
    {
        // The signals are registered by address. They are members, so they are already constructed
        // when this body runs, and they live as long as the probe.
        RegisterSignal("FireVoid", 0, &fireVoid);
        RegisterSignal("FireInt", 1, &fireInt);
        RegisterSignal("FireIntInt", 2, &fireIntInt);
        RegisterSignal("FireText", 4, &fireText);
        RegisterSignal("FireTextInt", 6, &fireTextInt);
    }
    void InitAfterAllGUILoaded(SmartComponent*) override { Note("loaded"); }
    void mouseDown(const juce::MouseEvent& event) override
    {
        // Noted before the base class handles the event, so the probe's own line comes ahead of
        // the lines of other probes that the handling sets off. The same holds for the release and
        // the drag.
        Note("down");
        SmartComponent::mouseDown(event);
    }
    void mouseUp(const juce::MouseEvent& event) override
    {
        Note("up");
        SmartComponent::mouseUp(event);
    }
    void mouseDrag(const juce::MouseEvent& event) override
    {
        // JUCE paints the last child on top, so being last in the parent means being in front.
        // Without a parent the line says "drag behind". The order is read before the base class
        // handles the drag.
        const bool front = getParentComponent() != nullptr && getParentComponent()->getChildren().getLast() == this;
        Note(front ? "drag in front" : "drag behind");
        SmartComponent::mouseDrag(event);
    }

    Velmora::JuceVelmoraLib::DeclarativeUI::Signal<> fireVoid;
    Velmora::JuceVelmoraLib::DeclarativeUI::Signal<int> fireInt;
    Velmora::JuceVelmoraLib::DeclarativeUI::Signal<int, int> fireIntInt;
    Velmora::JuceVelmoraLib::DeclarativeUI::Signal<const std::string&> fireText;
    Velmora::JuceVelmoraLib::DeclarativeUI::Signal<const std::string&, int> fireTextInt;
};

// Joins the listener and the slot registry under one constructor taking a title, the shape
// ProbeSlots needs. Clicks leave no line in Calls().
struct ListenerSlotsBase : Velmora::JuceVelmoraLib::DeclarativeUI::ISmartComponentListener,
                           Velmora::JuceVelmoraLib::DeclarativeUI::Slots
{
    explicit ListenerSlotsBase(const std::string& title)
        : ISmartComponentListener(title)
    {
    }
    void onSmartComponentClicked(Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent*,
                                 const juce::MouseEvent&) override
    {
    }
};

// An action with the probe slots, and one without any slot registry.
using ActionProbe = ProbeSlots<ListenerSlotsBase>;
struct SlotlessAction : Velmora::JuceVelmoraLib::DeclarativeUI::ISmartComponentListener
{
    using ISmartComponentListener::ISmartComponentListener;
    void onSmartComponentClicked(Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent*,
                                 const juce::MouseEvent&) override
    {
    }
};

// Runs before every test, so the same names are registered again each time. The factories use just
// the title and ignore the XML node, the attributes and the preset manager.
inline void RegisterProbes()
{
    namespace ui = Velmora::JuceVelmoraLib::DeclarativeUI;
    ui::RegisterComponentElement("slotprobe", {ui::ComponentElementKind::Create,
                                               [](const ui::ComponentFactoryArguments& a) -> ui::SmartComponent*
                                               { return new SlotProbe(a.title); },
                                               true, nullptr});
    ui::RegisterActionElement("probe_action",
                              [](ui::XmlNode*, const std::string& title, ui::SmartComponentAttributes&,
                                 Velmora::JuceVelmoraLib::IPresetManager*) { return new ActionProbe(title); });
    ui::RegisterActionElement("slotless_action",
                              [](ui::XmlNode*, const std::string& title, ui::SmartComponentAttributes&,
                                 Velmora::JuceVelmoraLib::IPresetManager*) { return new SlotlessAction(title); });
}

// A probe element at (x, y), 50 by 50, with optional children.
inline std::string Probe(const std::string& title, int x = 0, int y = 0, const std::string& children = "")
{
    // Title and children are inserted without escaping, so a title must not hold quotes or
    // ampersands and children must be valid XML.
    return "<slotprobe title=\"" + title + "\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
           "\" w=\"50\" h=\"50\">" + children + "</slotprobe>";
}

// A mouse event on `component` with the given buttons.
inline juce::MouseEvent MouseOn(juce::Component& component, juce::ModifierKeys modifiers)
{
    juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> position(5.0f, 5.0f);
    const juce::Time now = juce::Time::getCurrentTime();
    // The press position equals the current one, with one click and no drag flag, even when the
    // event is handed to mouseDrag.
    return juce::MouseEvent(source, position, modifiers, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now,
                            position, now, 1, false);
}

// A view test with the probes registered, the calls cleared and the log captured with the UI
// library's checks only logged.
class ActionTest : public ViewHarness
{
protected:
    void SetUp() override
    {
        ViewHarness::SetUp();
        RegisterProbes();
        Calls().clear();
        // Cleared last, so that lines logged while setting up do not upset the exact counts in
        // ExpectBuildError.
        log.Clear();
    }

    // The build failed and the builder logged `message` as the reason.
    void ExpectBuildError(bool built, const std::string& message)
    {
        EXPECT_FALSE(built);
        // Exactly one, so the check fits a single failed build since the log was last cleared.
        EXPECT_EQ(log.Count("[XML] Error on parse file"), 1) << message;
        EXPECT_EQ(log.Count(" : " + message), 1) << message;
    }

    template <typename Probe = SlotProbe> Probe* FindProbe(const std::string& name)
    {
        // Null when the name is not found or belongs to another type.
        return dynamic_cast<Probe*>(Find(name));
    }

    CapturedLogLines log{kViewLogAssertsLogged};
};
} // namespace nrv::test
