// Arbitrary bytes as the "components" node of a view built with the extended and additive sets
// registered on a fixed parameter file, then painted and dragged. A view or false with a log line;
// never a crash or a leak.
#include "app/core/Resources.h"
#include "tests/support/FuzzScratchFolder.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace Velmora::JuceVelmoraLib;

namespace
{
void Write(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A strip of `frames` square frames `side` pixels wide, its left half opaque.
void WriteStrip(const std::filesystem::path& path, int side, int frames)
{
    juce::Image image(juce::Image::ARGB, side, side * frames, true);
    image.clear({0, 0, side / 2, side * frames}, juce::Colours::orange);
    juce::File file(path.string());
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
}

// A press, a drag well outside and the release on every component of the tree.
void DragAll(juce::Component& component)
{
    juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Time now = juce::Time::getCurrentTime();
    const auto event = [&](juce::Point<float> at)
    {
        return juce::MouseEvent(source, at, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                &component, &component, now, {1.0f, 1.0f}, now, 1, false);
    };
    component.mouseDown(event({1.0f, 1.0f}));
    component.mouseDrag(event({500.0f, -300.0f}));
    component.mouseUp(event({500.0f, -300.0f}));
    for (juce::Component* child : component.getChildren())
        DragAll(*child);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path folder = nrv::test::FuzzScratchFolder("extended_views");
    static const bool prepared = [&]
    {
        RegisterAllElements();
        // The look's font, without which no view builds, and the strips the knob seeds name.
        std::error_code ignored;
        std::filesystem::create_directories(folder / "fonts");
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder / "fonts/DejaVuSans.ttf",
                                   ignored);
        WriteStrip(folder / "knob_4.png", 40, 4);
        WriteStrip(folder / "hover_4.png", 48, 4);
        Velmora::Resources::GetInstance()->AddNewResourcesPath(folder.string() + "/");
        const std::string parameters = (folder / "params.xml").string();
        Write(parameters, R"(<rootnode><param name="Cutoff" paramid="0"/><param name="Resonance" paramid="1"/>
            <param name="Drive" paramid="2"/><param name="Mix" paramid="3"/>
            <param name="Patch 1" paramid="4"><item text="none"/><item text="A"/><item text="B"/></param>
            <param name="Patch 2" paramid="5"><item text="none"/><item text="A"/><item text="B"/></param></rootnode>)");
        return BasicParametersDescriptors::GetInstance()->LoadFile(parameters);
    }();
    (void)prepared;
    const std::string path = (folder / "view.xml").string();
    Write(path, R"(<rootnode><constants><string name="PARAM_IDX" value=""/></constants>)" +
                    std::string(reinterpret_cast<const char*>(data), size) + "</rootnode>");
    auto root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
    root->setSize(400, 300);
    {
        BasicUIBuilder builder(root.get());
        if (builder.BuildUI(path, ""))
        {
            (void)root->createComponentSnapshot(root->getLocalBounds(), true, 1.0f);
            DragAll(*root);
            BasicParametersDescriptors::GetInstance()->SetValue(0, 0.25f, true);
            BasicParametersDescriptors::GetInstance()->SetValue(3, 0.75f, true);
        }
        // The view deletes its root before its builder.
        root.reset();
    }
    return 0;
}
