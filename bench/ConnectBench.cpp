// A description's "connect" elements with "*" over 1,000 components with two slots each, beside
// connecting the same signal object to the same callables directly with boost::signals2. Prints
// both in microseconds and the ratio.
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/preset/BasicMidiAssignmentManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;
using namespace Velmora::JuceVelmoraLib::DeclarativeUI;

namespace
{
constexpr int kComponents = 1000;
const int kRounds = nrv::bench::Scaled(9);

// Volatile, so the slots' additions and subtractions are really carried out when the signal fires.
volatile int gSink = 0;

// A component with a signal and the two slots every connection reaches.
struct Wired : SmartComponent
{
    // The members are complete before the body registers them. The names given here are the ones
    // the connect elements use to find the signal and the slots. The signal is registered by its
    // address, so it has to stay in place as long as the component can be looked up.
    explicit Wired(const std::string& name)
        : SmartComponent(name)
        , first([](int value) { gSink = gSink + value; })
        , second([](int value) { gSink = gSink - value; })
    {
        RegisterSignal("Fire", 1, &fire);
        RegisterSlot<int>("First", 1, first);
        RegisterSlot<int>("Second", 1, second);
    }
    Signal<int> fire;
    SlotFunction<int> first;
    SlotFunction<int> second;
};

struct BenchBuilder : UIBuilder
{
    using UIBuilder::UIBuilder;
    // No component of this view is bound to a parameter, so there is no controller to give.
    IParameterController* CreateParameterController(int, SmartComponent*, IViewControlled*) override { return nullptr; }
};
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    // The tag has to be known before BuildUI reads the description. The factory passes the title
    // on as the component's name, which is how "C0" is found later.
    RegisterComponentElement("wired",
                             {ComponentElementKind::Create,
                              [](const ComponentFactoryArguments& a) -> SmartComponent* { return new Wired(a.title); },
                              true, nullptr});
    std::string text = "<rootnode><components x=\"0\" y=\"0\" w=\"1000\" h=\"1000\">";
    for (int i = 0; i < kComponents; ++i)
        text += "<wired title=\"C" + std::to_string(i) + "\" x=\"0\" y=\"0\" w=\"1\" h=\"1\"/>";
    text += "</components></rootnode>";
    const juce::File folder = juce::File::createTempFile("connect_bench");
    // createTempFile only picks an unused name; the folder itself is made here.
    folder.createDirectory();
    // The look reads its font from the description's folder.
    nrv::bench::CopyLookFont(folder);
    const juce::File description = folder.getChildFile("view.xml");
    description.replaceWithText(text);

    // The root is a Wired as well, so it has both slots and counts as a destination of "*". That
    // is where the extra one in the expected connection count comes from.
    auto root = std::make_unique<Wired>("Root");
    BenchBuilder builder(nullptr, BasicMidiAssignmentManager::GetInstance(), root.get(), 0);
    const bool built = builder.BuildUI(description.getFullPathName().toStdString(), "");
    auto* found = dynamic_cast<Wired*>(builder.FindComponent("C0"));
    if (!built || found == nullptr)
    {
        std::cerr << "connect_bench: the view was not built\n";
        return 1;
    }
    // C0 is both the source and one of the destinations, so its signal also reaches its own two
    // slots.
    Wired& source = *found;

    // rapidxml parses in place: it writes into this string, and the nodes point into it. The
    // string must therefore be modifiable, and must stay alive and unchanged as long as the
    // elements are used.
    std::string connects = R"(<actions><connect title="a" src="C0" signal="Fire" slot="First" dest="*"/>
        <connect title="b" src="C0" signal="Fire" slot="Second" dest="*"/></actions>)";
    rapidxml::xml_document<char> document;
    document.parse<0>(connects.data());
    // The elements are collected beforehand, so the timed loop does not include parsing or walking
    // the XML.
    std::vector<XmlNode*> elements;
    for (XmlNode* element = document.first_node()->first_node(); element != nullptr; element = element->next_sibling())
        elements.push_back(element);

    // Looking up and casting the components is also done before timing, which leaves the baseline
    // with nothing but connecting.
    std::vector<Wired*> destinations;
    for (const auto& [name, component] : builder.GetComponents())
        destinations.push_back(dynamic_cast<Wired*>(component));

    std::size_t connected = 0;
    const double ours = nrv::bench::MedianTime<std::micro>(kRounds,
                                                           [&]
                                                           {
                                                               // The connections of the round before have ended, so
                                                               // they may be made again.
                                                               source.fire.disconnect_all_slots();
                                                               for (XmlNode* element : elements)
                                                                   builder.Connect(element);
                                                               // Read after both elements are connected. The value
                                                               // of the last round is checked at the end, so a fast
                                                               // run that missed destinations does not pass.
                                                               connected = source.fire.num_slots();
                                                           });
    const double baseline = nrv::bench::MedianTime<std::micro>(kRounds,
                                                               [&]
                                                               {
                                                                   // Both sides drop the old connections inside the
                                                                   // timed part, so both pay for that. The two loops
                                                                   // then connect all first slots before all second
                                                                   // ones, in the order of the two elements.
                                                                   source.fire.disconnect_all_slots();
                                                                   for (Wired* destination : destinations)
                                                                       source.fire.connect(destination->first);
                                                                   for (Wired* destination : destinations)
                                                                       source.fire.connect(destination->second);
                                                               });
    // Fires through the connections the baseline made last, while the components still exist. With
    // 1, each first slot adds 1 and each second slot takes 1 away, so the sum returns to 0.
    source.fire(1);
    root.reset();
    folder.deleteRecursively();
    const double ratio = ours / baseline;
    std::cout << "connect_bench connect elements " << ours << " us (" << connected << " connections), boost "
              << baseline << " us, ratio " << ratio << " (goal <= 4)\n";
    // 2 slots on 1,000 components and the root make 2 * 1,001 = 2,002 connections.
    return built && connected == 2u * (kComponents + 1) && nrv::bench::GoalMet(ratio <= 4.0) ? 0 : 1;
}
