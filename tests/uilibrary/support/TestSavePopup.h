#pragma once

#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/interfaces/ElementTables.h"
#include "uilibrary/interfaces/ISavePopup.h"
#include "uilibrary/preset/PresetData.h"

#include <string>

namespace nrv::test
{
// Stands in for the preset browser's save popup: it remembers what it was opened with and hands
// the identity a test confirms to the listener after closing, as the real popup does.
class TestSavePopup : public Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent,
                      public Velmora::JuceVelmoraLib::ISavePopup
{
public:
    using SmartComponent::SmartComponent;

    void Open(const Velmora::JuceVelmoraLib::PresetDataId& identity,
              Velmora::JuceVelmoraLib::SavePopupListener* listener) override
    {
        opened = identity;
        this->listener = listener;
        ++openings;
    }
    using SmartComponent::Open;

    // Without an opening, nobody is told.
    void Confirm(const Velmora::JuceVelmoraLib::PresetDataId& identity)
    {
        Close("");
        if (listener != nullptr)
            listener->OnSave(identity);
    }

    Velmora::JuceVelmoraLib::PresetDataId opened;
    Velmora::JuceVelmoraLib::SavePopupListener* listener = nullptr;
    int openings = 0;
};

// Enters the test element "testsavepopup".
inline void RegisterTestSavePopup()
{
    namespace ui = Velmora::JuceVelmoraLib::DeclarativeUI;
    ui::RegisterComponentFactory("testsavepopup",
                                 [](const ui::ComponentFactoryArguments& a) -> ui::SmartComponent*
                                 { return new TestSavePopup(a.title); });
}
} // namespace nrv::test
