/*
 * Keeps the current preset state, the current slot, the browser controller and the parameter
 * wrapper behind the IPresetManager interface, and passes notification codes on to registered
 * listeners. A code reaches the message thread as a juce::Message, through a listener object that
 * the manager owns and that refers back to it; HandleNotification then tells the listeners.
 * Controller and wrapper can be exchanged at run time: the manager takes them over as unique_ptr
 * and lends them out as a reference or a raw pointer.
 */
#pragma once

#include "app/core/Singleton.h"
#include "uilibrary/interfaces/IPresetBrowserController.h"
#include "uilibrary/interfaces/IPresetManager.h"
#include "uilibrary/preset/IPresetParamWrapper.h"
#include "uilibrary/preset/PresetData.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// The listener refers to the manager and the manager owns the listener, so one of the two has to
// be named in advance.
class BasicPresetManager;

// Carries the manager's notifications to the message thread.
class IPresetManagerMessageListener : public juce::MessageListener
{
public:
    struct Message : juce::Message
    {
        explicit Message(int notificationCode)
            : code(notificationCode)
        {
        }
        // Fixed when the message is made, so the receiving thread can read it without a lock.
        const int code;
    };

    explicit IPresetManagerMessageListener(BasicPresetManager& manager);

    // Arrives as the juce::Message base, so it has to be cast back to Message before the code can
    // be read.
    void handleMessage(const juce::Message& message) override;

private:
    // Not owned. The manager has to outlive this object, which holds as long as the manager's own
    // unique_ptr is the owner.
    BasicPresetManager& mManager;
    // Made here so that posting from other threads only shares it.
    juce::WeakReference<juce::MessageListener> mSelf;
};

// Builds the preset database front; the preset database library registers one.
using PresetBrowserControllerFactory =
    std::function<std::unique_ptr<IPresetBrowserController>(const PresetBrowserControllerArgs&)>;
// The factory returns a unique_ptr, so whoever calls it owns the controller.
void RegisterPresetBrowserControllerFactory(PresetBrowserControllerFactory factory);

// The library's preset manager. The constructor is public so that other managers can derive
// from it.
class BasicPresetManager : public IPresetManager, public CSingleton<BasicPresetManager>
{
public:
    BasicPresetManager();
    // Destroys the wrapper, the message listener and the browser controller, in this order.
    ~BasicPresetManager() override;

    // A copy would be a second manager with its own state beside the singleton; the mutex and the
    // unique_ptr members rule out copying anyway.
    BasicPresetManager(const BasicPresetManager&) = delete;
    BasicPresetManager& operator=(const BasicPresetManager&) = delete;

    bool CanSavePresets() override { return true; }
    std::string GetInstrumentVersion(int index) override;
    void SetCurrentPreset(const PresetData& preset, int slot) override;
    bool LoadPreset(const PresetData& preset, int slot) override;
    bool SavePreset(const PresetData& preset, int slot) override;
    void ConvertSingleOnSlot1ToMulti() override;
    // Stores the number as given: no range check, preset load or notification happens here.
    void SetCurrentSlot(int slot) override { mCurrentSlot = slot; }
    void ConvertSingleToMulti() override;
    bool LoadChildPreset(const PresetDataId& id, int index) override;
    std::vector<PresetData> ImportPresets(const std::string& file) override;
    bool ExportPresets(const std::string& file, const std::vector<PresetData>& presets) override;

    void AddListener(IListener* listener) override;
    void RemoveListener(IListener* listener) override;
    void PostNotification(int code) override;
    void NotifyPresetId(const PresetDataId& id, bool isSlot) override;

    void CreatePresetBrowserController(const PresetBrowserControllerArgs& args) override;
    // A reference leaves the caller no way to test for a missing controller.
    IPresetBrowserController& GetPresetBrowserController() override;
    void SetPresetBrowserController(std::unique_ptr<IPresetBrowserController> controller) override;
    void ResetPresetBrowserController() override;
    void RequirePresetParamWrapper() override;
    // Null while no wrapper is held. The manager stays the owner, so do not delete the pointer or
    // keep it across a call that replaces the wrapper.
    IPresetParamWrapper* GetPresetParamWrapper() override { return mWrapper.get(); }
    void SetPresetParamWrapper(std::unique_ptr<IPresetParamWrapper> wrapper) override;

    // Refers to the live state and is no snapshot: later changes show through it. Copy what has to
    // stay as it was.
    const SPresetState& GetState() const override { return mState; }
    PresetDataId GetCurrentPresetId() const override;
    std::vector<PresetDataId> GetCurrentChildren() const override;
    void SetCurrentPresetId(const PresetDataId& id) override;
    int GetCurrentSlot() const override { return mCurrentSlot; }
    bool IsModified() const override { return mState.modified; }
    void SetModified(bool modified) override { mState.modified = modified; }
    std::string GetModifiedMarker() const override { return mState.modified ? "*" : ""; }
    void SetCurrentChildren(const std::vector<PresetDataId>& children) override;
    void RenameSlotPreset(const std::string& name, int slot) override;
    // Kept outside mState, so replacing the state or calling SetModified leaves this flag alone.
    bool IsInfoEdited() const override { return mInfoEdited; }
    void SetInfoEdited(bool edited) override { mInfoEdited = edited; }

    bool LoadPresetById(const PresetDataId& id, PresetData& preset) override;
    bool HasPresetFile(const PresetDataId& id) override;
    bool SavePresetToDisk(const PresetData& preset, int slot) override;
    std::string GetPresetSavePath(const PresetDataId& id) override;
    std::string MakeUniquePackName(const std::string& pack) override;
    std::string MakeUniquePresetName(const std::string& name) override;
    std::string StripNumberSuffix(const std::string& text) const override;

    bool ApplyPresetToSlot(int sourcePart, int destinationPart) override;
    void BuildPartPresetData(PresetData& out, const PresetDataId& id, int part) override;

    // The free functions of InstrumentTable.h have the same names in the same namespace. Inside
    // the class an unqualified call finds the member first, so forwarding to the table needs the
    // namespace in front, or the call recurses.
    std::string GetInstrumentId(int index) const override;
    std::string GetInstrumentName(int index) const override;
    int GetInstrumentIndex(const std::string& name) const override;
    int GetInstrumentVersionNumber(int index) const override;
    std::string GetInstrumentFullName(int index) const override;
    int FindInstrumentByName(const std::string& fullName) const override;
    int GetSlotCount(int index) const override;
    std::string GetMultiTypeName() const override;
    std::string GetModeName(int mode) const override;
    bool CheckInstrumentCode(int index) const override;

    bool GetFloatPreference(const std::string& key, float& value) override;

    // Below which presets are saved ("./" unless moved).
    void SetBaseFolder(const std::string& folder) { mBaseFolder = folder; }
    const std::string& GetBaseFolder() const { return mBaseFolder; }

    // Tells the listeners about one code; on the message thread.
    void HandleNotification(int code);

private:
    // Writable access for the manager itself, whereas the public getter returns a copy.
    PresetDataId& CurrentPresetIdRef();
    std::vector<PresetDataId>& CurrentChildrenRef();
    bool IsOnSlotOfMultiHost() const;
    // Whether the browser controller knows a file for the identity; empty without controller.
    std::string KnownFilePath(const PresetDataId& id);
    std::vector<PresetData> ReadBundle(const std::string& file);

    // Not owned, so a listener has to be removed before it is destroyed. Adding one twice keeps a
    // single entry, and iteration follows the pointer order, not the order of registration.
    std::set<IListener*> mListeners;
    std::mutex mMessageListenerMutex;
    // Members are destroyed in reverse order of declaration, which alone would give wrapper,
    // browser controller, message listener. The order stated at the destructor therefore depends
    // on explicit resets in its body.
    std::unique_ptr<IPresetManagerMessageListener> mMessageListener;
    // Relative to the working directory of the process, so the actual place depends on how the
    // host was started.
    std::string mBaseFolder = "./";
    std::unique_ptr<IPresetBrowserController> mBrowserController;
    SPresetState mState;
    // IPresetParamWrapper::CopyPart takes 0 as not being on a slot and goes through slot
    // extraction for other values.
    int mCurrentSlot = 0;
    std::unique_ptr<IPresetParamWrapper> mWrapper;
    PresetDataId mNotifiedId;
    bool mNotifiedFlag = false;
    bool mInfoEdited = false;
};

// The host's current instrument identifier: 0 here (1 turns on the multi-instrument displays).
int GetCurrentInstrumentId();
// Sets the value GetCurrentInstrumentId answers, as a multi-instrument host would.
void SetCurrentInstrumentIdForTesting(int id);
} // namespace Velmora::JuceVelmoraLib
