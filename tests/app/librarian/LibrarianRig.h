#pragma once

// The librarian controller over the simulated synthesizer: a recording owner, a recording widget,
// the shipped parameter file in a resource folder of the test's data root and a templates folder.
#include "tests/app/synth/LinkManagerRig.h"
#include "tests/uilibrary/look/LookTestSupport.h"

#include "app/core/Resources.h"
#include "app/librarian/ILibrarianOwner.h"
#include "app/librarian/TorvikParameterController.h"
#include "app/librarian/TorvikRodaruController.h"
#include "uilibrary/actions/Actions.h"
#include "uilibrary/declarative/widgetparts/WidgetParts.h"
#include "uilibrary/widgets/BaseWidgets.h"

#include <memory>
#include <string>
#include <vector>

namespace nrv::test
{
class RecordingOwner final : public ILibrarianOwner
{
public:
    void FlashMidiIn() override { ++flashIn; }
    void FlashMidiOut() override { ++flashOut; }
    void RefreshFirmwareLabel() override { ++labels; }

    int flashIn = 0;
    int flashOut = 0;
    int labels = 0;
};

// A widget bound to parameters: the ids it was told about, in order.
class RecordingWidget final : public Velmora::JuceVelmoraLib::IParameterListener
{
public:
    void OnParameterChanged(int id) override { told.push_back(id); }
    std::string GetValueText(int) override { return {}; }

    std::vector<int> told;
};

// The shipped file's ids.
constexpr int kConnection = 1;
constexpr int kModePreset = 3;
constexpr int kShippedLegato = 14;

// The widgets the shipped description uses reach the builder as in the program, once per process.
inline void RegisterLibrarianElements()
{
    static const bool registered = []
    {
        Velmora::JuceVelmoraLib::RegisterBaseWidgets();
        Velmora::JuceVelmoraLib::RegisterActions();
        Velmora::JuceVelmoraLib::RegisterWidgetParts();
        return true;
    }();
    (void)registered;
}

// The shipped librarian files of the resource folder (parameters, UI description and pictures).
inline const char* const kShippedLibrarianFiles[] = {"QuandorRizazi.xml", "QuandorRodaru_gui.xml", "QuandorKnob_64.png",
                                                     "QuandorConnection_3.png", "QuandorSearching_8.png"};

// Copies the shipped librarian files into `okvar`, but `skipped`, with the fonts the look needs.
inline void CopyShippedLibrarianFiles(const juce::File& okvar, const std::string& skipped = "")
{
    okvar.createDirectory();
    InstallFonts(okvar);
    for (const char* name : kShippedLibrarianFiles)
        if (skipped != name)
            juce::File(std::string(NRV_RESOURCES_DIR) + "/okvar/" + name).copyFileTo(okvar.getChildFile(name));
}

class LibrarianTest : public LinkTest
{
protected:
    LibrarianTest()
    {
        RegisterLibrarianElements();
        const juce::File okvar = DataRoot().getChildFile("resources/okvar");
        CopyShippedLibrarianFiles(okvar);
        Velmora::Resources::GetInstance()->AddNewResourcesPath(okvar.getFullPathName().toStdString());
    }

    // Ends with "/", as the program's templates folder does.
    static std::string Templates()
    {
        return DataRoot().getChildFile("templates").getFullPathName().toStdString() + "/";
    }

    // A librarian initialised for the Quandor, with one controller and widget per parameter of
    // the shipped file.
    void OpenLibrarian()
    {
        ASSERT_TRUE(librarian.Init("Quandor", Templates()));
        for (int id : BasicParametersDescriptors::GetInstance()->GetParamIds())
        {
            widgets.push_back(std::make_unique<RecordingWidget>());
            parameters.push_back(std::make_unique<TorvikParameterController>(id, widgets.back().get(), &librarian));
        }
    }

    void ConnectLibrarian()
    {
        librarian.GetMidiManager()->StartConnection();
        ASSERT_TRUE(PumpUntil([this] { return librarian.GetMidiManager()->GetState() == MidiManager::kConnected; }));
    }

    TorvikParameterController& Parameter(int id)
    {
        for (auto& parameter : parameters)
            if (parameter->GetParameterId() == id)
                return *parameter;
        throw std::out_of_range("no controller");
    }
    RecordingWidget& Widget(int id)
    {
        for (std::size_t i = 0; i < parameters.size(); ++i)
            if (parameters[i]->GetParameterId() == id)
                return *widgets[i];
        throw std::out_of_range("no widget");
    }

    RecordingOwner owner;
    TorvikRodaruController librarian{&owner};
    // Declared after the librarian, so they leave its list before it goes.
    std::vector<std::unique_ptr<RecordingWidget>> widgets;
    std::vector<std::unique_ptr<TorvikParameterController>> parameters;
};
} // namespace nrv::test
