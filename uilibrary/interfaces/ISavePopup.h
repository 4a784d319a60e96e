#pragma once

namespace Velmora::JuceVelmoraLib
{
struct PresetDataId;

// Receives the identity the user confirmed in the save popup; called once per confirmed save,
// after the popup has closed.
class SavePopupListener
{
public:
    virtual ~SavePopupListener() = default;
    virtual void OnSave(const PresetDataId& identity) = 0;
};

// The save popup as the components below the preset browser see it. Open prepares the popup
// from the identity and remembers the listener; the caller then shows it with the smart
// component's own open.
class ISavePopup
{
public:
    virtual ~ISavePopup() = default;
    virtual void Open(const PresetDataId& identity, SavePopupListener* listener) = 0;
};
} // namespace Velmora::JuceVelmoraLib
