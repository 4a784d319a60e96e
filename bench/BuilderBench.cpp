// A generated UI description (1,000 nested components, 200 constants, 100 styles, an array,
// 100 pictures) built by the UI builder, beside RapidXml parsing the same file and making the same
// tree of plain juce::Components with the same bounds and pictures from juce::ImageCache. Prints
// both in milliseconds and the ratio.
#include "app/core/Resources.h"
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/preset/BasicMidiAssignmentManager.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;
using namespace Velmora::JuceVelmoraLib::DeclarativeUI;

namespace
{
// 100 panels with 9 labels each make the 1,000 components; the array in the first panel adds its
// ten copies, so the plain tree counts 1,010.
constexpr int kPanels = 100;
constexpr int kLabelsPerPanel = 9;
constexpr int kArrayCopies = 10;

struct BenchBuilder : UIBuilder
{
    using UIBuilder::UIBuilder;
    // No element of the generated view names a parameter, so there is no controller to make.
    IParameterController* CreateParameterController(int, SmartComponent*, IViewControlled*) override { return nullptr; }
};

// The number wraps at 100, so 900 labels share 100 files: label 250 shows pics/p050.png.
std::string Picture(int i)
{
    char name[32];
    std::snprintf(name, sizeof(name), "pics/p%03d.png", i % 100);
    return name;
}

std::string Description()
{
    std::string text = "<rootnode><constants>";
    for (int i = 0; i < 200; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "Kq%04d", i);
        // Even numbers become doubles and odd ones strings, so both kinds of constant are read a
        // hundred times.
        text += i % 2 == 0 ? std::string("<double name=\"") + name + "\" value=\"" + std::to_string(i) + "\"/>"
                           : std::string("<string name=\"") + name + "\" value=\"v" + std::to_string(i) + "\"/>";
    }
    text += "<string name=\"IDX\" value=\"\"/></constants><predefined-styles>";
    for (int i = 0; i < 100; ++i)
        text += "<predefined-style title=\"Style" + std::to_string(i) + "\" bg-color=\"ff102030\"/>";
    text += "</predefined-styles><components x=\"0\" y=\"0\" w=\"1000\" h=\"800\">";
    for (int p = 0; p < kPanels; ++p)
    {
        // Ten panels to a row: panel 37 stands at x 700, y 240.
        text += "<smartcomponent title=\"Panel" + std::to_string(p) + "\" x=\"" + std::to_string(p % 10 * 100) +
                "\" y=\"" + std::to_string(p / 10 * 80) + "\" w=\"100\" h=\"80\">";
        for (int l = 0; l < kLabelsPerPanel; ++l)
        {
            // Counts labels through the whole view, which keeps titles unique: label 4 of panel 12
            // is L112, with Style12 and picture 12.
            const int i = p * kLabelsPerPanel + l;
            text += "<label title=\"L" + std::to_string(i) + "\" x=\"" + std::to_string(l * 10) + "\" y=\"" +
                    std::to_string(l * 8) + "\" w=\"10\" h=\"8\" predefined-style=\"Style" + std::to_string(i % 100) +
                    "\" bg-image=\"" + Picture(i) + "\"/>";
        }
        // Only the first panel holds the array. Its range includes both ends, so 0 to 9 makes ten
        // copies.
        if (p == 0)
            text += "<array><replace src=\"IDX\" from=\"0\" to=\"" + std::to_string(kArrayCopies - 1) +
                    "\"/><components><label title=\"A IDX\" x=\"IDX\" y=\"70\" w=\"5\" h=\"5\"/></components></array>";
        text += "</smartcomponent>";
    }
    return text + "</components></rootnode>";
}

// The plain tree: every element with a title becomes a component; arrays are built once per copy.
void BuildPlain(rapidxml::xml_node<>* element, juce::Component& parent, const juce::File& folder,
                std::vector<std::unique_ptr<juce::Component>>& owned, int copies)
{
    for (auto* child = element->first_node(); child != nullptr; child = child->next_sibling())
    {
        // The array itself becomes no component: its content is walked once per copy and added
        // straight to the parent. Every other element needs a title and all four bounds, as these
        // are read without a test.
        if (std::string(child->name()) == "array")
        {
            for (int copy = 0; copy < copies; ++copy)
                BuildPlain(child->first_node("components"), parent, folder, owned, 1);
            continue;
        }
        auto component = std::make_unique<juce::Component>(child->first_attribute("title")->value());
        // atoi() answers 0 for text that is no number, so the x="IDX" of the array's label puts
        // all ten plain copies at x 0.
        const auto number = [&](const char* name) { return std::atoi(child->first_attribute(name)->value()); };
        component->setBounds(number("x"), number("y"), number("w"), number("h"));
        // Loading the picture is the work to be timed. Only its width is kept, so the component
        // does not hold on to the image.
        if (auto* image = child->first_attribute("bg-image"))
            component->getProperties().set(
                "image", juce::var(juce::ImageCache::getFromFile(folder.getChildFile(image->value())).getWidth()));
        parent.addAndMakeVisible(*component);
        owned.push_back(std::move(component));
        // The reference is to the component and not to its place in the vector, so it stays good
        // while the recursion makes the vector grow.
        BuildPlain(child, *owned.back(), folder, owned, copies);
    }
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder = juce::File::createTempFile("builder_bench");
    folder.createDirectory();
    nrv::bench::CopyLookFont(folder);
    for (int i = 0; i < 100; ++i)
    {
        juce::Image image(juce::Image::ARGB, 10, 8, true);
        // 99 * 997 is 98,703 and stays within the lower 24 bits, so each picture gets its own
        // colour and the alpha remains ff.
        image.clear(image.getBounds(), juce::Colour(static_cast<juce::uint32>(0xff000000 + i * 997)));
        const juce::File file = folder.getChildFile(Picture(i));
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream stream(file);
        juce::PNGImageFormat().writeImageToStream(image, stream);
    }
    const juce::File description = folder.getChildFile("view.xml");
    description.replaceWithText(Description());
    const std::string path = description.getFullPathName().toStdString();
    Velmora::Resources::GetInstance()->AddNewResourcesPath(folder.getFullPathName().toStdString() + "/");

    bool built = true;
    std::size_t components = 0;
    const double ours = nrv::bench::MedianTime<std::milli>(
        5,
        [&]
        {
            auto root = std::make_unique<SmartComponent>("Root");
            BenchBuilder builder(nullptr, BasicMidiAssignmentManager::GetInstance(), root.get(), 0);
            // Gathered over all rounds: one failed build is enough to fail the run.
            built &= builder.BuildUI(path, "");
            components = builder.GetComponents().size();
            // Taking the tree down is part of the timed work, as it is on the plain side. The
            // entries are counted before it.
            root.reset();
        });
    std::size_t plainCount = 0;
    const double baseline = nrv::bench::MedianTime<std::milli>(
        5,
        [&]
        {
            // Read afresh in each round, because RapidXml parses in place and changes the buffer.
            // Names and values point into this text, so it is declared before the document and
            // outlives it.
            std::string text = description.loadFileAsString().removeCharacters("\r\n").toStdString();
            rapidxml::xml_document<> document;
            document.parse<0>(text.data());
            juce::Component root("Root");
            std::vector<std::unique_ptr<juce::Component>> owned;
            BuildPlain(document.first_node()->first_node("components"), root, folder, owned, kArrayCopies);
            plainCount = owned.size();
            // Parents were added before their children, so going backwards destroys every child
            // while its parent still exists.
            for (auto it = owned.rbegin(); it != owned.rend(); ++it)
                it->reset();
        });
    // Only now, since both sides read the description and pictures from this folder.
    folder.deleteRecursively();
    const double ratio = ours / baseline;
    std::cout << "builder_bench builder " << ours << " ms (" << components << " entries), plain " << baseline << " ms ("
              << plainCount << " components), ratio " << ratio << " (goal <= 4)\n";
    return built && nrv::bench::GoalMet(ratio <= 4.0) ? 0 : 1;
}
