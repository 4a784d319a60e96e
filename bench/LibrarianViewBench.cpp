// The librarian's view built from the shipped description beside the basic builder building the
// same file into a plain smart component; then the librarian controller's whole end (link stopped,
// view released, singletons and trees freed) beside deleting that plain build. Best of alternating
// rounds, in milliseconds, with the ratios.
#include "bench/QuickRun.h"

#include "app/core/Resources.h"
#include "app/librarian/EditPanel.h"
#include "app/librarian/FilterPanel.h"
#include "app/librarian/PresetBrowser.h"
#include "app/librarian/TorvikRodaruController.h"
#include "app/librarian/TorvikRodaruView.h"
#include "platform/MidiBackend.h"
#include "platform/VirtualMidiBackend.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>

using namespace Velmora::TorvikRodaru;
using Velmora::JuceVelmoraLib::BasicParametersDescriptors;
using Velmora::JuceVelmoraLib::BasicUIBuilder;
using Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent;

namespace
{
const int kRounds = nrv::bench::Scaled(9);

template <typename Body> double Milliseconds(Body&& body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The basic builder, making the librarian's browsers and panels as the librarian's builder does but
// over no tree, so both sides build the same file and the ratio stays the librarian's own: its
// trees, controllers and link.
class PlainElementsBuilder final : public BasicUIBuilder
{
public:
    using BasicUIBuilder::BasicUIBuilder;

    SmartComponent* CreateCustomComponent(Velmora::JuceVelmoraLib::DeclarativeUI::XmlNode* element,
                                          const std::string& title) override
    {
        const std::string name(element->name(), element->name_size());
        if (name == "filterpanel")
            return new FilterPanel(title, nullptr);
        if (name == "editpanel")
            return EditPanel::Create(element, title, &GetAttributes(), nullptr, nullptr);
        return PresetBrowser::Create(element, title, nullptr, nullptr);
    }
};

// A plain build: the root before the builder, as views delete them.
struct PlainBuild
{
    std::unique_ptr<SmartComponent> root = std::make_unique<SmartComponent>("Root");
    std::unique_ptr<BasicUIBuilder> builder = std::make_unique<PlainElementsBuilder>(root.get());

    void Delete()
    {
        root.reset();
        builder.reset();
    }
};
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    nrv::platform::SelectMidiBackend(std::make_shared<nrv::platform::VirtualMidiBackend>());
    Velmora::JuceVelmoraLib::RegisterAllElements();

    const juce::File folder = juce::File::createTempFile("librarian_view_bench");
    const juce::File okvar = folder.getChildFile("okvar");
    okvar.createDirectory();
    for (const char* name : {"QuandorRizazi.xml", "QuandorRodaru_gui.xml", "QuandorKnob_64.png",
                             "QuandorConnection_3.png", "QuandorSearching_8.png"})
        juce::File(std::string(NRV_RESOURCES_DIR) + "/okvar/" + name).copyFileTo(okvar.getChildFile(name));
    okvar.getChildFile("fonts").createDirectory();
    juce::File("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
        .copyFileTo(okvar.getChildFile("fonts/DejaVuSans.ttf"));
    Velmora::Resources::GetInstance()->AddNewResourcesPath(okvar.getFullPathName().toStdString());
    const std::string description = okvar.getChildFile("QuandorRodaru_gui.xml").getFullPathName().toStdString();
    const std::string parameters = okvar.getChildFile("QuandorRizazi.xml").getFullPathName().toStdString();
    const std::string data = folder.getChildFile("data").getFullPathName().toStdString() + "/";

    bool ok = BasicParametersDescriptors::GetInstance()->LoadFile(parameters);
    double build = 1e300;
    double plainBuild = 1e300;
    double teardown = 1e300;
    double plainDelete = 1e300;
    for (int round = 0; round < kRounds; ++round)
    {
        ok &= BasicParametersDescriptors::GetInstance()->LoadFile(parameters);
        {
            // The builds compared share the singletons a librarian fills; an untimed build warms
            // the picture store first.
            TorvikRodaruController owner(nullptr);
            PlainBuild warm;
            ok &= warm.builder->BuildUI(description, "");
            warm.Delete();
            TorvikRodaruView view(&owner);
            build = std::min(build, Milliseconds([&] { ok &= view.BuildView(description, false); }));
            view.ReleaseView();
            PlainBuild plain;
            plainBuild = std::min(plainBuild, Milliseconds([&] { ok &= plain.builder->BuildUI(description, ""); }));
            plain.Delete();
        }

        ok &= BasicParametersDescriptors::GetInstance()->LoadFile(parameters);
        auto librarian = std::make_unique<TorvikRodaruController>(nullptr);
        ok &= librarian->Init("Quandor", data);
        teardown = std::min(teardown, Milliseconds([&] { librarian.reset(); }));
        ok &= BasicParametersDescriptors::GetInstance()->LoadFile(parameters);
        PlainBuild plain;
        ok &= plain.builder->BuildUI(description, "");
        plainDelete = std::min(plainDelete, Milliseconds([&] { plain.Delete(); }));
    }
    folder.deleteRecursively();

    const double buildRatio = build / plainBuild;
    const double teardownRatio = teardown / plainDelete;
    std::cout << "librarian_view_bench BuildView " << build << " ms, basic builder " << plainBuild << " ms, ratio "
              << buildRatio << " (goal <= 1.2)" << (ok ? "" : " FAILED") << "\n";
    std::cout << "librarian_view_bench controller teardown " << teardown << " ms, plain delete " << plainDelete
              << " ms, ratio " << teardownRatio << " (goal <= 1.5)\n";
    return ok && nrv::bench::GoalMet(buildRatio <= 1.2 && teardownRatio <= 1.5) ? 0 : 1;
}
