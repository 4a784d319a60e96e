#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
struct PresetDataId;
struct PresetData;
class IPresetBrowserController;
class IPresetParamWrapper;

// What the preset framework hands to the factory of the preset database front.
struct PresetBrowserControllerArgs
{
    std::string databasePath;
    std::vector<std::string> instrumentNames;
    std::string currentInstrumentName;
    bool updateAtStart = true;
    bool backgroundUpdate = false;
};

// The view's preset manager, as the builder, the preset components and the preset browser see it.
class IPresetManager
{
public:
    // The current preset and whether it was edited since it became current (defined with the
    // preset records).
    struct SPresetState;

    // Told on the message thread.
    class IListener
    {
    public:
        virtual ~IListener() = default;
        virtual void PresetManagerChanged() = 0;
        virtual void CurrentPresetChanged() = 0;
        // isSlot: the identity is a slot's child.
        virtual void PresetIdChanged(const PresetDataId& id, bool isSlot)
        {
            (void)id;
            (void)isSlot;
        }
    };

    virtual ~IPresetManager() = default;

    virtual bool CanSavePresets() = 0;
    // When false, saving clears the factory flag of the saved copy.
    virtual bool IsSoundDesignMode() { return false; }
    // True while a preset is being applied to the parameters.
    virtual bool IsApplyingPreset() { return false; }
    // Called with true before and false after every application of parameters.
    virtual void SetLoadingState(bool loading, int slot)
    {
        (void)loading;
        (void)slot;
    }
    // Called after a conversion applied parameters.
    virtual void PresetApplied(int slot) { (void)slot; }
    virtual std::string GetInstrumentVersion(int index) = 0;
    virtual void SetCurrentPreset(const PresetData& preset, int slot) = 0;
    // The preset browser waits for true before it loads.
    virtual bool IsPresetPreloaded(const PresetData& preset, int slot)
    {
        (void)preset;
        (void)slot;
        return true;
    }
    virtual bool LoadPreset(const PresetData& preset, int slot) = 0;
    virtual bool SavePreset(const PresetData& preset, int slot) = 0;
    virtual void ConvertSingleOnSlot1ToMulti() = 0;
    virtual void SetCurrentSlot(int slot) = 0;
    virtual void ConvertSingleToMulti() = 0;
    virtual bool LoadChildPreset(const PresetDataId& id, int index) = 0;
    // The presets of the bundle as they were saved.
    virtual std::vector<PresetData> ImportPresets(const std::string& file) = 0;
    virtual bool ExportPresets(const std::string& file, const std::vector<PresetData>& presets) = 0;
    // True when that part of that slot must not be changed; nothing locks parts here.
    virtual bool IsPartLocked(int slot, int part)
    {
        (void)slot;
        (void)part;
        return false;
    }
    // Display preferences of the preset browser.
    virtual void StorePreference(const std::string& name, float value)
    {
        (void)name;
        (void)value;
    }

    virtual void AddListener(IListener* listener) = 0;
    virtual void RemoveListener(IListener* listener) = 0;
    // 0: identity notified, 1: current preset changed, 2: manager changed. From any thread; the
    // listeners are told on the message thread.
    virtual void PostNotification(int code) = 0;
    virtual void NotifyPresetId(const PresetDataId& id, bool isSlot) = 0;

    virtual void CreatePresetBrowserController(const PresetBrowserControllerArgs& args) = 0;
    // Throws std::runtime_error when there is none.
    virtual IPresetBrowserController& GetPresetBrowserController() = 0;
    virtual void SetPresetBrowserController(std::unique_ptr<IPresetBrowserController> controller) = 0;
    virtual void ResetPresetBrowserController() = 0;
    // Throws Velmora::CException when there is no wrapper.
    virtual void RequirePresetParamWrapper() = 0;
    virtual IPresetParamWrapper* GetPresetParamWrapper() = 0;
    virtual void SetPresetParamWrapper(std::unique_ptr<IPresetParamWrapper> wrapper) = 0;

    virtual const SPresetState& GetState() const = 0;
    virtual PresetDataId GetCurrentPresetId() const = 0;
    virtual std::vector<PresetDataId> GetCurrentChildren() const = 0;
    virtual void SetCurrentPresetId(const PresetDataId& id) = 0;
    virtual int GetCurrentSlot() const = 0;
    virtual bool IsModified() const = 0;
    virtual void SetModified(bool modified) = 0;
    // "*" while modified.
    virtual std::string GetModifiedMarker() const = 0;
    virtual void SetCurrentChildren(const std::vector<PresetDataId>& children) = 0;
    virtual void RenameSlotPreset(const std::string& name, int slot) = 0;
    // Set while the information viewer rewrites the current preset's information; no preset is
    // loaded meanwhile.
    virtual bool IsInfoEdited() const = 0;
    virtual void SetInfoEdited(bool edited) = 0;

    virtual bool LoadPresetById(const PresetDataId& id, PresetData& preset) = 0;
    virtual bool HasPresetFile(const PresetDataId& id) = 0;
    virtual bool SavePresetToDisk(const PresetData& preset, int slot) = 0;
    // The file SavePresetToDisk writes for a preset of this identity, with the factory flag as the
    // save leaves it: below the instrument's folder, or straight below the base folder for an
    // instrument without a full name; empty when the instrument's full name cannot be a folder.
    virtual std::string GetPresetSavePath(const PresetDataId& id) = 0;
    virtual std::string MakeUniquePackName(const std::string& pack) = 0;
    virtual std::string MakeUniquePresetName(const std::string& name) = 0;
    virtual std::string StripNumberSuffix(const std::string& text) const = 0;

    virtual bool ApplyPresetToSlot(int sourcePart, int destinationPart) = 0;
    // The stored preset overlaid with the live values of one part, moved under part 1's prefix.
    virtual void BuildPartPresetData(PresetData& out, const PresetDataId& id, int part) = 0;

    virtual std::string GetInstrumentId(int index) const = 0;
    virtual std::string GetInstrumentName(int index) const = 0;
    virtual int GetInstrumentIndex(const std::string& name) const = 0;
    virtual int GetInstrumentVersionNumber(int index) const = 0;
    virtual std::string GetInstrumentFullName(int index) const = 0;
    virtual int FindInstrumentByName(const std::string& fullName) const = 0;
    virtual int GetSlotCount(int index) const = 0;
    virtual std::string GetMultiTypeName() const = 0;
    virtual std::string GetModeName(int mode) const = 0;
    virtual bool CheckInstrumentCode(int index) const = 0;

    // A stored number preference; false when there is none.
    virtual bool GetFloatPreference(const std::string& key, float& value) = 0;
};
} // namespace Velmora::JuceVelmoraLib
