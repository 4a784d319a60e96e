/*
 * Keeps the current preset and moves presets between the live parameters, single files and zip
 * bundles. The parameter wrapper captures and applies values, the optional browser controller
 * knows which files exist, and this code joins the two and updates the current state only after a
 * load or save succeeded. Slots count from 1, with 0 for the whole preset; on a slot of a multi
 * host, the current preset is a child and its children are grandchildren. Changes reach listeners
 * through numbered notifications, delivered at once on the message thread and posted from other
 * threads.
 */
#include "uilibrary/preset/BasicPresetManager.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "uilibrary/preset/BasicPresetParamWrapper.h"
#include "uilibrary/preset/InstrumentTable.h"
#include "uilibrary/preset/PresetArchive.h"
#include "uilibrary/preset/PresetFiles.h"
#include "ziptool/ZipFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace Velmora::JuceVelmoraLib
{
namespace fs = std::filesystem;

namespace
{
CLog& BasicPresetManagerLog()
{
    return *CSingleton<CLog>::GetInstance();
}

std::mutex gFactoryMutex;
PresetBrowserControllerFactory gFactory;

std::atomic<int> gCurrentInstrumentId{0};

bool BasicPresetManagerIsMessageThread()
{
    // Asking must not create a message manager; where none exists, no thread counts as the message
    // thread.
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}
} // namespace

IPresetManagerMessageListener::IPresetManagerMessageListener(BasicPresetManager& manager)
    : mManager(manager)
    , mSelf(this)
{
}

void IPresetManagerMessageListener::handleMessage(const juce::Message& message)
{
    // Messages of any other type are ignored.
    if (const auto* notification = dynamic_cast<const Message*>(&message))
        mManager.HandleNotification(notification->code);
}

void RegisterPresetBrowserControllerFactory(PresetBrowserControllerFactory factory)
{
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    gFactory = std::move(factory);
}

int GetCurrentInstrumentId()
{
    return gCurrentInstrumentId.load();
}

void SetCurrentInstrumentIdForTesting(int id)
{
    gCurrentInstrumentId.store(id);
}

BasicPresetManager::BasicPresetManager()
{
    mWrapper = std::make_unique<BasicPresetParamWrapper>(*this);
}

BasicPresetManager::~BasicPresetManager()
{
    // The default wrapper was built with a reference to this manager, so it goes first, while the
    // other members still exist. Messages still queued for the listener destroyed next are dropped
    // by JUCE.
    mWrapper.reset();
    {
        std::lock_guard<std::mutex> lock(mMessageListenerMutex);
        mMessageListener.reset();
    }
    mBrowserController.reset();
}

std::string BasicPresetManager::GetInstrumentVersion(int index)
{
    // The namespace qualifier is required: without it the name would resolve to this member, which
    // would call itself forever.
    return JuceVelmoraLib::GetInstrumentVersion(index);
}

// ---- notifications

void BasicPresetManager::AddListener(IListener* listener)
{
    if (listener != nullptr)
        mListeners.insert(listener);
}

void BasicPresetManager::RemoveListener(IListener* listener)
{
    mListeners.erase(listener);
}

void BasicPresetManager::PostNotification(int code)
{
    std::lock_guard<std::mutex> lock(mMessageListenerMutex);
    // Created on the first notification and reused afterwards; the mutex keeps two threads from
    // creating it twice.
    if (!mMessageListener)
        mMessageListener = std::make_unique<IPresetManagerMessageListener>(*this);
    // On the message thread the listeners have been told by the time this returns; from elsewhere
    // they are told later. JUCE takes ownership of the posted message.
    if (BasicPresetManagerIsMessageThread())
        HandleNotification(code);
    else
        mMessageListener->postMessage(new IPresetManagerMessageListener::Message(code));
}

void BasicPresetManager::HandleNotification(int code)
{
    // Other codes must stop here, because the last branch below would report them as a change of
    // the manager.
    if (code < 0 || code > 2)
        return;
    // Listeners may remove themselves or others while being told (a view rebuilt from inside
    // CurrentPresetChanged), so a copy is walked and the ones gone meanwhile are skipped.
    const std::set<IListener*> listeners = mListeners;
    // Copied before the walk, so a listener that causes another change does not alter what the
    // remaining ones are told.
    const PresetDataId id = mNotifiedId;
    const bool flag = mNotifiedFlag;
    for (IListener* listener : listeners)
    {
        if (mListeners.count(listener) == 0)
            continue;
        if (code == 0)
            listener->PresetIdChanged(id, flag);
        else if (code == 1)
            listener->CurrentPresetChanged();
        else
            listener->PresetManagerChanged();
    }
}

void BasicPresetManager::NotifyPresetId(const PresetDataId& id, bool isSlot)
{
    if (mListeners.empty())
        return;
    // The message carries only its code, so the id and the flag wait in these members until it is
    // delivered. They must be set before posting.
    mNotifiedId = id;
    mNotifiedFlag = isSlot;
    PostNotification(0);
}

// ---- owned parts

void BasicPresetManager::CreatePresetBrowserController(const PresetBrowserControllerArgs& args)
{
    // The factory is copied under the lock and called after its release, so building a controller
    // does not hold up a registration.
    PresetBrowserControllerFactory factory;
    {
        std::lock_guard<std::mutex> lock(gFactoryMutex);
        factory = gFactory;
    }
    // Without a factory, a controller that was set earlier stays in place.
    if (!factory)
    {
        BasicPresetManagerLog().Log("preset", CLog::kError,
                                    "No preset database available, the preset browser controller is not created");
        return;
    }
    SetPresetBrowserController(factory(args));
}

IPresetBrowserController& BasicPresetManager::GetPresetBrowserController()
{
    // Throws rather than returning something unusable; the methods here that can do without a
    // controller test the member instead of calling this.
    if (!mBrowserController)
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    return *mBrowserController;
}

void BasicPresetManager::SetPresetBrowserController(std::unique_ptr<IPresetBrowserController> controller)
{
    mBrowserController = std::move(controller);
}

void BasicPresetManager::ResetPresetBrowserController()
{
    mBrowserController.reset();
}

void BasicPresetManager::RequirePresetParamWrapper()
{
    // SetPresetParamWrapper accepts null, so methods that dereference the wrapper call this first.
    if (!mWrapper)
        NRV_THROW("You need to define a mPresetParamWrapper to use this function ");
}

void BasicPresetManager::SetPresetParamWrapper(std::unique_ptr<IPresetParamWrapper> wrapper)
{
    mWrapper = std::move(wrapper);
}

// ---- current state

bool BasicPresetManager::IsOnSlotOfMultiHost() const
{
    // With 3 children, slots 1 to 3 qualify and map to indexes 0 to 2. The lower bound is tested
    // first, so a negative slot is never cast to an unsigned size.
    return mState.preset.id.instrument == kMultiHostInstrument && mCurrentSlot >= 1 &&
           static_cast<std::size_t>(mCurrentSlot) <= mState.preset.children.size();
}

PresetDataId& BasicPresetManager::CurrentPresetIdRef()
{
    // The reference points into the current state and goes stale when the preset or its child list
    // is replaced.
    return IsOnSlotOfMultiHost() ? mState.preset.children[static_cast<std::size_t>(mCurrentSlot - 1)]
                                 : mState.preset.id;
}

std::vector<PresetDataId>& BasicPresetManager::CurrentChildrenRef()
{
    if (IsOnSlotOfMultiHost())
    {
        const auto index = static_cast<std::size_t>(mCurrentSlot - 1);
        // The grandchild lists may be fewer than the children. On slot 3 of 4 with none present,
        // this grows them to 4 empty lists, and index 2 becomes valid.
        if (mState.preset.grandchildren.size() <= index)
            mState.preset.grandchildren.resize(mState.preset.children.size());
        return mState.preset.grandchildren[index];
    }
    return mState.preset.children;
}

PresetDataId BasicPresetManager::GetCurrentPresetId() const
{
    // The cast is only there to reuse the lookup, which changes nothing, and the result is a copy.
    return const_cast<BasicPresetManager*>(this)->CurrentPresetIdRef();
}

std::vector<PresetDataId> BasicPresetManager::GetCurrentChildren() const
{
    if (IsOnSlotOfMultiHost())
    {
        // A const method cannot grow the lists as CurrentChildrenRef does, so a missing one reads
        // as empty.
        const auto index = static_cast<std::size_t>(mCurrentSlot - 1);
        return index < mState.preset.grandchildren.size() ? mState.preset.grandchildren[index]
                                                          : std::vector<PresetDataId>();
    }
    return mState.preset.children;
}

void BasicPresetManager::SetCurrentPresetId(const PresetDataId& id)
{
    // Sets the outer id whatever the slot, without marking the preset modified or telling
    // listeners.
    mState.preset.id = id;
}

void BasicPresetManager::SetCurrentChildren(const std::vector<PresetDataId>& children)
{
    PresetData& current = mState.preset;
    // Outside a multi host, or on slot 0, the list belongs to the preset itself; on a valid slot
    // it belongs to that slot's child and is stored among the grandchildren.
    if (current.id.instrument != kMultiHostInstrument || mCurrentSlot == 0)
    {
        current.children = children;
    }
    else if (mCurrentSlot > 0 && static_cast<std::size_t>(mCurrentSlot) <= current.children.size())
    {
        // Sized to the children first, so the slot's index exists.
        current.grandchildren.resize(current.children.size());
        current.grandchildren[static_cast<std::size_t>(mCurrentSlot - 1)] = children;
    }
    mState.modified = true;
    if (!mListeners.empty())
    {
        mNotifiedId = current.id;
        mNotifiedFlag = false;
        PostNotification(0);
    }
}

void BasicPresetManager::RenameSlotPreset(const std::string& name, int slot)
{
    // Slot 0 is the whole preset and has no child entry to rename.
    if (slot <= 0 || static_cast<std::size_t>(slot) > mState.preset.children.size())
        return;
    PresetDataId& child = mState.preset.children[static_cast<std::size_t>(slot - 1)];
    // An empty name leaves the child's name and the modified flag alone, but listeners are still
    // told the id that stays in force.
    if (name.empty())
    {
        if (!mListeners.empty())
        {
            mNotifiedId = child;
            mNotifiedFlag = true;
            PostNotification(0);
        }
        return;
    }
    // An unchanged name neither marks the preset modified nor notifies.
    if (name == child.name)
        return;
    child.name = name;
    mState.modified = true;
    NotifyPresetId(child, true);
}

void BasicPresetManager::SetCurrentPreset(const PresetData& preset, int slot)
{
    // Slot 0 replaces everything and clears the modified flag. The grandchild lists are matched to
    // the children, so each child has one, even if empty.
    if (slot == 0)
    {
        mState.preset = preset;
        mState.preset.grandchildren.resize(mState.preset.children.size());
        mState.modified = false;
    }
    else if (preset.id.mode == 0)
    {
        // A preset of mode 0 replaces the whole current preset even when a slot is given.
        mState.preset = preset;
        mState.modified = false;
    }
    else
    {
        PresetData& current = mState.preset;
        // Any other mode changes just one slot of the current preset. With no children yet there
        // is no list to place it in, so the slot is set up first.
        if (current.children.empty())
            current.LoadPresetOnSlot(slot, preset.id.mode);
        current.grandchildren.resize(current.children.size());
        // The slot's former content is removed before the new values are merged at the end.
        current.RemoveSlot(slot);
        if (slot < 1 || static_cast<std::size_t>(slot) > current.children.size())
        {
            BasicPresetManagerLog().Log("preset", CLog::kError, "Cannot place the preset on slot ", slot, " of ",
                                        current.ToString());
        }
        else
        {
            const auto index = static_cast<std::size_t>(slot - 1);
            // The entry is taken from the same position in the incoming preset: slot 2 copies
            // index 1 to index 1. A shorter incoming list leaves the current entry as it is.
            if (index < preset.children.size())
                current.children[index] = preset.children[index];
            if (index < preset.grandchildren.size())
                current.grandchildren[index] = preset.grandchildren[index];
        }
        current.MergeValues(preset);
    }
    // All three cases end here, once the state is complete, since listeners may read it at once.
    PostNotification(1);
}

// ---- load and save

bool BasicPresetManager::LoadPreset(const PresetData& preset, int slot)
{
    RequirePresetParamWrapper();
    // Runs before the id is checked, so it also happens for a preset that is then refused.
    mWrapper->PrepareLoad();
    if (!preset.id.IsValid())
    {
        BasicPresetManagerLog().Log("preset", CLog::kError,
                                    "can not load a preset that has no bank nor preset name : ", preset.ToString());
        return false;
    }
    Velmora::CTiming timing("IPresetManager: Load Preset " + preset.ToStringWithChildren());
    // The current preset changes only if the wrapper applied the new one; after a failure the
    // former one remains.
    const bool applied = mWrapper->ApplyPreset(preset, slot);
    if (applied)
        SetCurrentPreset(preset, slot);
    return applied;
}

bool BasicPresetManager::SavePreset(const PresetData& preset, int slot)
{
    RequirePresetParamWrapper();
    mWrapper->PrepareSave();
    // The values come from the live parameters, while the id and both child lists come from the
    // caller.
    PresetData capture = mWrapper->GetPresetData(slot);
    capture.id = preset.id;
    capture.children = preset.children;
    capture.grandchildren = preset.grandchildren;
    // The file is written first, so a failed save leaves the current preset and its modified flag
    // untouched.
    if (!SavePresetToDisk(capture, slot))
        return false;
    SetCurrentPreset(capture, slot);
    return true;
}

std::string BasicPresetManager::GetPresetSavePath(const PresetDataId& id)
{
    // Works on a copy, because outside sound design mode the factory flag is cleared to get the
    // path of a user preset.
    PresetDataId saved = id;
    if (!IsSoundDesignMode())
        saved.factory = false;
    const std::string instrument = JuceVelmoraLib::GetInstrumentFullName(saved.instrument);
    // An instrument without a full name (0, the manager's default) has no folder of its own.
    if (instrument.empty())
        return saved.GetFilePath(mBaseFolder);
    // A full name that cannot serve as a folder name gives an empty path, which SavePresetToDisk
    // reports as a failure.
    if (!IsSafePresetPathElement(instrument))
        return {};
    return saved.GetFilePath((fs::path(mBaseFolder) / instrument).string());
}

bool BasicPresetManager::SavePresetToDisk(const PresetData& preset, int slot)
{
    PresetData copy = preset;
    if (!IsSoundDesignMode())
        copy.id.factory = false;
    // A given slot is extracted before the path is made, so the path follows the id that is really
    // written.
    copy.ExtractSlotToSingle(slot);
    // The same path the save popup asks about before it lets a file be replaced.
    const std::string path = GetPresetSavePath(copy.id);
    bool saved = false;
    if (path.empty())
    {
        BasicPresetManagerLog().Log("preset", CLog::kError, "preset name or pack can not be a file name : ",
                                    JuceVelmoraLib::GetInstrumentFullName(copy.id.instrument));
    }
    else if (!copy.id.IsValid())
    {
        BasicPresetManagerLog().Log("preset", CLog::kError,
                                    "can not save a preset that has no pack nor preset name : ", copy.ToString());
    }
    else
    {
        saved = SavePresetFile(path, copy);
    }
    if (!saved)
    {
        BasicPresetManagerLog().Log("preset", CLog::kError, "could not save to file ", copy.ToString());
        return false;
    }
    // The browser learns of the file only once it exists. Without a controller the save still
    // counts as successful.
    if (mBrowserController)
        mBrowserController->AddOrUpdatePreset(copy.id, path, 0, true);
    return true;
}

std::string BasicPresetManager::KnownFilePath(const PresetDataId& id)
{
    // Without a controller no file is known. HasPresetFile then answers false for every id, and an
    // import renames nothing.
    return mBrowserController ? mBrowserController->GetPresetFilePath(id) : std::string();
}

bool BasicPresetManager::LoadPresetById(const PresetDataId& id, PresetData& preset)
{
    const std::string path = KnownFilePath(id);
    // An unknown id leaves the caller's preset untouched.
    if (path.empty())
        return false;
    return LoadPresetFile(path, preset, true);
}

bool BasicPresetManager::HasPresetFile(const PresetDataId& id)
{
    return !KnownFilePath(id).empty();
}

// ---- names

std::string BasicPresetManager::StripNumberSuffix(const std::string& text) const
{
    // Only the part after the last underscore counts: "Bass_12" gives "Bass", "Bass_1_2" gives
    // "Bass_1", and "Bass_x" stays whole.
    const std::size_t underscore = text.rfind('_');
    if (underscore == std::string::npos)
        return text;
    const std::string tail = text.substr(underscore + 1);
    // Leading digits are enough, as the standard conversion to int reads them; no digits or a
    // number beyond int leave the text as it is.
    errno = 0;
    char* end = nullptr;
    // strtol reports overflow through errno but does not reset it on success, hence the zero set
    // beforehand. Where long is wider than int, the explicit limits catch the numbers in between.
    const long number = std::strtol(tail.c_str(), &end, 10);
    if (end == tail.c_str() || errno == ERANGE || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return text;
    return text.substr(0, underscore);
}

std::string BasicPresetManager::MakeUniquePackName(const std::string& pack)
{
    // The stripped name is tried first, then numbers are added to the full original: "Keys_2"
    // tries "Keys", "Keys_2_1", "Keys_2_2" and so on. Without a controller the stripped name is
    // returned unchecked.
    std::string candidate = StripNumberSuffix(pack);
    for (int n = 1; mBrowserController && mBrowserController->PackExists(candidate); ++n)
        candidate = pack + "_" + std::to_string(n);
    return candidate;
}

std::string BasicPresetManager::MakeUniquePresetName(const std::string& name)
{
    // Same scheme as for packs, tested against preset names: a taken "Pad" becomes "Pad_1" if that
    // is free.
    std::string candidate = StripNumberSuffix(name);
    for (int n = 1; mBrowserController && mBrowserController->PresetNameExists(candidate); ++n)
        candidate = name + "_" + std::to_string(n);
    return candidate;
}

// ---- bundles

std::vector<PresetData> BasicPresetManager::ReadBundle(const std::string& file)
{
    std::vector<PresetData> presets;
    zip::ZipFile bundle;
    try
    {
        // The size bound applies to the whole bundle. A refused read is thrown so that it ends in
        // the same handler as a damaged zip, and the result is an empty list.
        const nrv::platform::RegularFileRead read = nrv::platform::ReadRegularFile(file, kPresetBundleFileBound);
        if (!read.Ok())
            throw std::runtime_error(read.reason);
        std::istringstream stream(read.bytes);
        bundle.ReadFromStream(stream);
    }
    catch (const std::exception& exception)
    {
        BasicPresetManagerLog().Log("preset", CLog::kError, "Import : could not read the bundle ", file, " : ",
                                    exception.what());
        return presets;
    }
    for (const auto& [name, content] : bundle.GetData())
    {
        // Fresh for each entry, so nothing from an entry that failed halfway carries over. A bad
        // entry is skipped and the others are still read.
        PresetData preset;
        if (content.size() > kPresetFileBound)
        {
            BasicPresetManagerLog().Log("preset", CLog::kError, "Import : skipped the entry ", name, " : larger than ",
                                        kPresetFileBound, " bytes, more than any preset");
            continue;
        }
        try
        {
            ReadPresetArchive(content, preset);
        }
        catch (const std::exception& exception)
        {
            BasicPresetManagerLog().Log("preset", CLog::kError, "Import : skipped the entry ", name,
                                        " that is not a preset : ", exception.what());
            continue;
        }
        presets.push_back(std::move(preset));
    }
    return presets;
}

std::vector<PresetData> BasicPresetManager::ImportPresets(const std::string& file)
{
    std::error_code error;
    // The overload with an error code reports a missing or unreachable path as false instead of
    // throwing.
    if (!fs::is_regular_file(file, error))
    {
        BasicPresetManagerLog().Log("preset", CLog::kError, "can only import regular files : ", file);
        return {};
    }
    std::vector<PresetData> presets = ReadBundle(file);
    std::vector<PresetData> saved;
    if (!presets.empty())
    {
        // All presets of the bundle end up in one pack, named after the first entry's.
        std::string pack = presets.front().id.pack;
        for (const auto& preset : presets)
        {
            if (HasPresetFile(preset.id))
            {
                // One clash is enough to rename the pack for the whole bundle, so the search stops
                // at the first.
                pack = MakeUniquePackName(pack);
                break;
            }
        }
        for (auto& preset : presets)
        {
            preset.id.pack = pack;
            // Checked again under the final pack name, the one the preset will be saved with.
            if (HasPresetFile(preset.id))
                preset.id.name = MakeUniquePresetName(preset.id.name);
            preset.id.factory = false;
            if (!SavePresetToDisk(preset, 0))
            {
                BasicPresetManagerLog().Log("preset", CLog::kError, "Import : could not save to file ",
                                            preset.ToString());
                // A preset that cannot be saved does not stop the import; it is just absent from
                // the result.
                continue;
            }
            saved.push_back(std::move(preset));
        }
    }
    // Done once after the loop rather than for each preset.
    if (mBrowserController)
        mBrowserController->UpdateFilters();
    return saved;
}

bool BasicPresetManager::ExportPresets(const std::string& file, const std::vector<PresetData>& presets)
{
    // A copy, because the entry for the current preset is replaced by its live state below.
    std::vector<PresetData> exported = presets;
    if (mWrapper)
    {
        mWrapper->PrepareSave();
        for (auto& preset : exported)
        {
            // The match is by pack and name alone. The first match takes the live values, unsaved
            // edits included; the others are exported as given.
            if (preset.id.pack == mState.preset.id.pack && preset.id.name == mState.preset.id.name)
            {
                preset = mWrapper->GetPresetData(0);
                break;
            }
        }
    }

    zip::ZipFile bundle;
    for (const auto& preset : exported)
    {
        const std::string entry = preset.id.pack + "/" + preset.id.name;
        // An entry name can occur once in the bundle, so of two presets with the same pack and
        // name the first is kept.
        if (bundle.GetData().count(entry) != 0)
            continue;
        try
        {
            std::istringstream content(WritePresetArchive(preset));
            if (!bundle.AddFile(entry, content))
                return false;
        }
        catch (const std::exception& exception)
        {
            BasicPresetManagerLog().Log("preset", CLog::kError, "Failed to write data to ", file,
                                        " with error : ", exception.what());
            return false;
        }
    }
    std::string bytes;
    try
    {
        // The zip is built in memory, so an error up to here has not touched the target file.
        std::ostringstream stream(std::ios::binary);
        bundle.WriteToStream(stream);
        bytes = stream.str();
    }
    catch (const std::exception& exception)
    {
        BasicPresetManagerLog().Log("preset", CLog::kError, "Failed to write data to ", file,
                                    " with error : ", exception.what());
        return false;
    }

    // The bundle is complete before the old file goes, and it goes in the same step the new one
    // arrives, so a failure keeps it.
    std::error_code error;
    // Must be asked before writing, as the file exists afterwards in any case. The link itself is
    // examined, so one that points nowhere also counts as existing.
    const bool replacing = fs::exists(fs::symlink_status(file, error));
    std::string writeError;
    if (!nrv::platform::WriteFileAtomically(file, bytes.data(), bytes.size(), nrv::platform::ExistingTarget::Replace,
                                            &writeError))
    {
        BasicPresetManagerLog().Log("preset", CLog::kError, "Failed to write data to ", file,
                                    " with error : ", writeError);
        return false;
    }
    if (replacing)
        BasicPresetManagerLog().Log("preset", CLog::kError,
                                    "This file is already existing, delete it before exporting: ", file);
    return true;
}

// ---- multis

void BasicPresetManager::ConvertSingleToMulti()
{
    RequirePresetParamWrapper();
    PresetDataId& id = CurrentPresetIdRef();
    std::vector<PresetDataId>& children = CurrentChildrenRef();
    BasicPresetManagerLog().Log("preset", CLog::kError, "Convert Single To Multi ", id.ToString());
    const PresetDataId single = id;
    // Each slot starts as a copy of the single: an instrument with 4 slots gets 4 equal children.
    // A negative count is raised to 0, as the cast would turn it into a huge size.
    children.assign(static_cast<std::size_t>(std::max(0, JuceVelmoraLib::GetSlotCount(single.instrument))), single);
    PresetData& current = mState.preset;
    // Lists that no longer match the number of children are all dropped and replaced by empty
    // ones.
    if (current.children.size() != current.grandchildren.size())
    {
        current.grandchildren.clear();
        current.grandchildren.resize(current.children.size());
    }
    // The references may have moved with the resize above.
    PresetDataId& converted = CurrentPresetIdRef();
    converted.mode = 1;
    converted.type = "_Multis_";
    // "Pad" becomes "M_Pad".
    converted.name = "M_" + converted.name;
    const std::size_t count = CurrentChildrenRef().size();
    // Starts at 1 because part 0 is the source: with 4 slots it is copied to parts 1, 2 and 3.
    for (std::size_t i = 1; i < count; ++i)
    {
        SetLoadingState(true, mCurrentSlot);
        mWrapper->CopyPart(0, static_cast<int>(i), mCurrentSlot);
        SetLoadingState(false, mCurrentSlot);
    }
    PresetApplied(mCurrentSlot);
    PostNotification(1);
}

void BasicPresetManager::ConvertSingleOnSlot1ToMulti()
{
    BasicPresetManagerLog().Log("preset", CLog::kNotice, "Convert Single On Slot 1 To Multi ",
                                mState.preset.id.ToString());
    // Only the outer id is changed here; the children and parameter values stay as they are.
    mState.preset.id.mode = 1;
    mState.preset.id.name = "New Multi";
    mState.modified = true;
    PostNotification(1);
}

bool BasicPresetManager::LoadChildPreset(const PresetDataId& id, int index)
{
    SetLoadingState(true, mCurrentSlot);
    RequirePresetParamWrapper();
    const bool loaded = mWrapper->LoadChildPresetOnPart(id, index, mCurrentSlot);
    std::vector<PresetDataId>& children = CurrentChildrenRef();
    // The child's id is recorded only after a successful load and only for an index within the
    // list, so a failure keeps the former id.
    if (loaded && index >= 0 && static_cast<std::size_t>(index) < children.size())
        children[static_cast<std::size_t>(index)] = id;
    // Reset whether or not the load succeeded, or the slot would remain marked as loading.
    SetLoadingState(false, mCurrentSlot);
    return loaded;
}

bool BasicPresetManager::ApplyPresetToSlot(int sourcePart, int destinationPart)
{
    SetLoadingState(true, mCurrentSlot);
    RequirePresetParamWrapper();
    // The result is held until the loading state has been reset, then returned.
    const bool copied = mWrapper->CopyPart(sourcePart, destinationPart, mCurrentSlot);
    SetLoadingState(false, mCurrentSlot);
    return copied;
}

void BasicPresetManager::BuildPartPresetData(PresetData& out, const PresetDataId& id, int part)
{
    RequirePresetParamWrapper();
    out = PresetData();
    // The preset's file provides the base, and the part's live values are merged into it
    // afterwards.
    LoadPresetById(id, out);
    PresetData live = mWrapper->GetPartPresetData(part, mCurrentSlot);
    live.id = out.id;
    // The live keys belong to the given part and are moved to slot 0 before merging, since the
    // result stands alone.
    live.MoveSlotKeys(part, 0);
    out.MergeValues(live);
    // With mode 0 and no child lists, the result is a single, whatever the file held.
    out.id.mode = 0;
    out.children.clear();
    out.grandchildren.clear();
}

// ---- instruments and preferences

std::string BasicPresetManager::GetInstrumentId(int index) const
{
    // This and the lookups after it forward to the namespace functions of the same names and use
    // no state of the manager.
    return JuceVelmoraLib::GetInstrumentId(index);
}

std::string BasicPresetManager::GetInstrumentName(int index) const
{
    return JuceVelmoraLib::GetInstrumentName(index);
}

int BasicPresetManager::GetInstrumentIndex(const std::string& name) const
{
    return JuceVelmoraLib::GetInstrumentIndex(name);
}

int BasicPresetManager::GetInstrumentVersionNumber(int index) const
{
    return JuceVelmoraLib::GetInstrumentVersionNumber(index);
}

std::string BasicPresetManager::GetInstrumentFullName(int index) const
{
    return JuceVelmoraLib::GetInstrumentFullName(index);
}

int BasicPresetManager::FindInstrumentByName(const std::string& fullName) const
{
    return JuceVelmoraLib::FindInstrumentByName(fullName);
}

int BasicPresetManager::GetSlotCount(int index) const
{
    return JuceVelmoraLib::GetSlotCount(index);
}

std::string BasicPresetManager::GetMultiTypeName() const
{
    return JuceVelmoraLib::GetMultiTypeName();
}

std::string BasicPresetManager::GetModeName(int mode) const
{
    return JuceVelmoraLib::GetModeName(mode);
}

bool BasicPresetManager::CheckInstrumentCode(int index) const
{
    return JuceVelmoraLib::CheckInstrumentCode(index);
}

bool BasicPresetManager::GetFloatPreference(const std::string& key, float& value)
{
    (void)key;
    (void)value;
    // No preference is ever found, and the caller's value is left as it was.
    return false;
}
} // namespace Velmora::JuceVelmoraLib
