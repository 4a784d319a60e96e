/*
 * Holds the MIDI configurations, reads and writes them as XML, and decides how an incoming
 * controller value takes hold of a parameter. Configurations are found by name in two lists, the
 * user's own and the fallback ones, and a current name selects one from each. Edits copy the
 * current configuration, change the copy and store it back under its name. Takeover state sits in
 * one table indexed like the configuration entries and shared by both lists, so selecting a
 * different name on either side clears it. GetAssignmentInfo supplies the parameter, range and
 * mode of a controller, and ApplyTakeover takes such a mode with the incoming position.
 */
#include "uilibrary/preset/MidiConfigManager.h"

#include "app/core/Exception.h"
#include "basictools/IntConversion.h"
#include "basictools/LocatedLog.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "uilibrary/preset/MidiValues.h"

#include <rapidxml/rapidxml_print.hpp>

#include <cmath>
#include <cstdio>
#include <exception>
#include <iterator>

namespace Velmora::JuceVelmoraLib
{
namespace
{
using Config = MidiAssignmentConfig;

// An exception without a text adds nothing, which avoids a line ending in a bare colon.
std::string WithReason(const std::string& line, const std::exception& error)
{
    const std::string reason = error.what();
    return reason.empty() ? line : line + " : " + reason;
}
} // namespace

MidiConfigManager::MidiConfigManager() = default;

// Linear search in list order; with duplicate names the first one wins. -1 when there is no match.
int MidiConfigManager::FindMidiConfig(const std::string& name, const MidiConfigList& list)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].HasName(name))
            return static_cast<int>(i);
    return -1;
}

void MidiConfigManager::DeleteMidiConfig(const std::string& name)
{
    const int index = FindMidiConfig(name, mConfigs);
    if (index < 0)
        return;
    // Must be read before the erase, because afterwards the index points at the following
    // configuration. With A, B, C and B current, deleting B makes C current; deleting C next
    // leaves its name selected, and GetCurrentMidiConfig then returns the empty configuration.
    const bool wasCurrent = mConfigs[static_cast<std::size_t>(index)].HasName(mCurrentName);
    mConfigs.erase(mConfigs.begin() + index);
    // The one that moves into its place becomes current; after the last one the name stays.
    if (wasCurrent && static_cast<std::size_t>(index) < mConfigs.size())
        mCurrentName = mConfigs[static_cast<std::size_t>(index)].GetName();
}

// Replaces the configuration found under `name` or appends a new one. The lookup uses `name` but
// the stored record keeps the name inside `config`, so the two should agree; callers here pass
// config.GetName().
void MidiConfigManager::SetMidiConfig(const std::string& name, const MidiAssignmentConfig& config, MidiConfigList& list)
{
    const int index = FindMidiConfig(name, list);
    if (index >= 0)
        list[static_cast<std::size_t>(index)] = config;
    else
        list.push_back(config);
}

void MidiConfigManager::SetMidiConfig(const std::string& name, const MidiAssignmentConfig& config)
{
    SetMidiConfig(name, config, mConfigs);
}

bool MidiConfigManager::MidiConfigExists(const std::string& name, const MidiConfigList& list)
{
    return FindMidiConfig(name, list) >= 0;
}

bool MidiConfigManager::MidiConfigExists(const std::string& name)
{
    return MidiConfigExists(name, mConfigs);
}

// Returns a reference into the list, or to the shared empty configuration for an unknown name, so
// there is no null to test. Take a copy before changing the list, as the edit methods do.
const MidiAssignmentConfig& MidiConfigManager::GetMidiConfig(const std::string& name, const MidiConfigList& list)
{
    const int index = FindMidiConfig(name, list);
    return index >= 0 ? list[static_cast<std::size_t>(index)] : mEmpty;
}

const MidiAssignmentConfig& MidiConfigManager::GetMidiConfig(const std::string& name)
{
    return GetMidiConfig(name, mConfigs);
}

std::vector<std::string> MidiConfigManager::GetMidiConfigNames()
{
    std::vector<std::string> names;
    for (const Config& config : mConfigs)
        names.push_back(config.GetName());
    return names;
}

int MidiConfigManager::GetMidiConfigNb()
{
    return static_cast<int>(mConfigs.size());
}
const MidiAssignmentConfig& MidiConfigManager::GetCurrentMidiConfig()
{
    return GetMidiConfig(mCurrentName);
}
std::string MidiConfigManager::GetCurrentMidiConfigName()
{
    return mCurrentName;
}

// An unknown name clears the selection instead of keeping the old one, so a configuration has to
// be in the list before it is selected.
void MidiConfigManager::SelectMidiConfig(const std::string& name)
{
    // Catch states belong to the assignments of the old selection; kept, they would let a
    // controller jump a parameter it has not yet reached. Selecting the same name again keeps
    // them.
    if (name != mCurrentName)
        ResetAllTakeovers();
    mCurrentName = MidiConfigExists(name) ? name : std::string();
}

std::string MidiConfigManager::GetCurrentFallbackMidiConfigName()
{
    return mFallbackName;
}

void MidiConfigManager::SelectFallbackMidiConfig(const std::string& name)
{
    // The takeover table has no separate part for the fallback, so this also releases controllers
    // caught through the user's configuration.
    if (name != mFallbackName)
        ResetAllTakeovers();
    mFallbackName = MidiConfigExists(name, mFallbackConfigs) ? name : std::string();
}

const MidiAssignmentConfig& MidiConfigManager::GetCurrentFallbackMidiConfig()
{
    return GetMidiConfig(mFallbackName, mFallbackConfigs);
}

bool MidiConfigManager::FallbackMidiConfigExists(const std::string& name)
{
    return MidiConfigExists(name, mFallbackConfigs);
}

bool MidiConfigManager::ImportMIDIConfigs(const std::string& path)
{
    // Without a converter, a file that names parameters through `param` is refused; only numeric
    // `paramid` values are accepted.
    return LoadMIDIConfigs(path, false, nullptr);
}

bool MidiConfigManager::LoadFallbackMIDIConfigs(const std::string& path, ParameterNameConverter converter)
{
    return LoadMIDIConfigs(path, true, std::move(converter));
}

// Merges the file into one list: a configuration with a known name replaces the old one and others
// are appended. Each is stored as soon as it is complete, so when a later one fails, the earlier
// ones stay although the result is false. The selection changes only at the end, after all
// configurations have been read.
bool MidiConfigManager::LoadMIDIConfigs(const std::string& path, bool intoFallback, ParameterNameConverter converter)
{
    MidiConfigList& list = intoFallback ? mFallbackConfigs : mConfigs;
    try
    {
        // rapidxml nodes point into the parsed text instead of owning it, so the document and the
        // buffer both have to live through the whole walk.
        xml_tools::Document document;
        std::string buffer;
        const xml_tools::Node* root = xml_tools::ParseFileRootNode(path, document, buffer, kMidiConfigurationFileBound);
        if (root == nullptr)
        {
            NRV_LOG_LOCATED("midi", CLog::kError, " Error on opening XML file : filename_plug_prefmidi = ", path);
            return false;
        }
        for (const xml_tools::Node* node = root->first_node("midiconfig"); node != nullptr;
             node = node->next_sibling("midiconfig"))
        {
            const xml_tools::Attribute* nameAttribute = node->first_attribute("name");
            if (nameAttribute == nullptr)
                return false;
            Config config;
            config.SetName(xml_tools::Text(nameAttribute));
            for (const xml_tools::Node* assignment = node->first_node("assignment"); assignment != nullptr;
                 assignment = assignment->next_sibling("assignment"))
            {
                // A missing controller or channel stays -1 and is thrown out by the index test
                // below. A missing parameter also stays -1: the entry is then marked assigned, but
                // GetParamId reports -1 and saving skips it.
                int controller = -1;
                int channel = -1;
                int parameterId = -1;
                float minimum = 0.0f;
                float maximum = 1.0f;
                int relative = 0;
                int takeover = Config::kTakeoverNone;
                // A min of -0.2 becomes 0 and a max of 1.5 becomes 1; absent attributes give the
                // full range.
                if (const xml_tools::Attribute* a = assignment->first_attribute("min"))
                    minimum = std::max(Numbers::ToFloat(xml_tools::Text(a)), 0.0f);
                if (const xml_tools::Attribute* a = assignment->first_attribute("max"))
                    maximum = std::min(Numbers::ToFloat(xml_tools::Text(a)), 1.0f);
                if (const xml_tools::Attribute* a = assignment->first_attribute("controller"))
                    controller = Numbers::ToInt(xml_tools::Text(a));
                if (const xml_tools::Attribute* a = assignment->first_attribute("channel"))
                    channel = Numbers::ToInt(xml_tools::Text(a));
                const xml_tools::Attribute* paramId = assignment->first_attribute("paramid");
                const xml_tools::Attribute* param = assignment->first_attribute("param");
                // Two sources for one id could disagree, so the file is refused rather than one
                // being preferred.
                if (paramId != nullptr && param != nullptr)
                {
                    NRV_LOG_LOCATED("midi", CLog::kError, " Can't have both 'param' and 'paramid' attributes.");
                    return false;
                }
                if (paramId != nullptr)
                    parameterId = Numbers::ToInt(xml_tools::Text(paramId));
                if (param != nullptr)
                {
                    // Calling an empty std::function throws std::bad_function_call; testing first
                    // gives a message that tells the user what to change.
                    if (!converter)
                    {
                        NRV_LOG_LOCATED("midi", CLog::kError,
                                        " Can't use a param name in that context. Please use paramid instead.");
                        return false;
                    }
                    parameterId = converter(xml_tools::Text(param));
                }
                if (const xml_tools::Attribute* a = assignment->first_attribute("isrelative"))
                    relative = Numbers::ToInt(xml_tools::Text(a)) == 1 ? 1 : 0;
                if (const xml_tools::Attribute* a = assignment->first_attribute("takeover"))
                {
                    // Unlike `isrelative`, where everything but 1 counts as absolute, an unknown
                    // mode word ends the load.
                    const std::string mode = xml_tools::Text(a);
                    if (mode == "none")
                        takeover = Config::kTakeoverNone;
                    else if (mode == "hook")
                        takeover = Config::kTakeoverHook;
                    else if (mode == "scale")
                        takeover = Config::kTakeoverScale;
                    else if (mode == "legacy_relative")
                        takeover = Config::kTakeoverLegacyRelative;
                    else
                    {
                        NRV_LOG_LOCATED("midi", CLog::kError, " Unknown takeover mode : ", mode);
                        return false;
                    }
                }
                // GetIndex raises its range assertions first. If one throws, the handler below
                // ends the load; if not, just this assignment is skipped and the rest of the
                // configuration is still read.
                const int index = Config::GetIndex(controller, channel);
                if (index < 0)
                {
                    NRV_LOG_LOCATED("midi", CLog::kError, " Assignment out of table : controller ", controller,
                                    " channel ", channel);
                    continue;
                }
                // Written directly instead of through Assign, which would put back the full range
                // and absolute mode. When a controller and channel appear twice in one
                // configuration, the later assignment wins.
                Config::Entry& entry = config.entries[static_cast<std::size_t>(index)];
                entry.assigned = true;
                entry.parameterId = parameterId;
                entry.relative = relative;
                entry.minimum = MidiValueFromNormalized(minimum) & 0xFF;
                entry.maximum = MidiValueFromNormalized(maximum) & 0xFF;
                entry.takeover = takeover;
            }
            // Looks up the stored name, already cut to 127 bytes, so loading an overlong name
            // again replaces its entry instead of adding another.
            SetMidiConfig(config.GetName(), config, list);
        }
        // Read last because the select methods accept only names already in the list. The checks
        // come before the pointers are used.
        const xml_tools::Node* selected = root->first_node("defaultmidiconfig");
        xml_tools::CheckNode(selected, __FILE__, __LINE__, "defaultmidiconfig");
        const xml_tools::Attribute* selectedName = selected->first_attribute("name");
        xml_tools::CheckAttribute(selectedName, __FILE__, __LINE__, "name");
        if (intoFallback)
            SelectFallbackMidiConfig(xml_tools::Text(selectedName));
        else
            SelectMidiConfig(xml_tools::Text(selectedName));
        return true;
    }
    catch (const std::exception& error)
    {
        CSingleton<CLog>::GetInstance()->Log("description", CLog::kError,
                                             WithReason("[XML] Error on parse midi config file " + path, error));
        return false;
    }
}

// Writes every configuration when `name` is empty, otherwise those with that name. The current
// name is written in both cases, even if its configuration is not among those exported.
bool MidiConfigManager::SaveMIDIConfigs(const std::string& path, const std::string& name)
{
    try
    {
        xml_tools::Document document;
        xml_tools::Node* root = xml_tools::AppendXmlDeclaration(document);
        if (root == nullptr)
        {
            NRV_LOG_LOCATED("midi", CLog::kError, " Error on opening XML document.");
            return false;
        }
        // rapidxml stores only pointers to names and values. Strings built here are copied into
        // the document's pool so they last until printing; literals need no copy.
        const auto text = [&document](const std::string& value) { return document.allocate_string(value.c_str()); };
        xml_tools::Node* selected = document.allocate_node(rapidxml::node_element, "defaultmidiconfig");
        selected->append_attribute(document.allocate_attribute("name", text(mCurrentName)));
        root->append_node(selected);

        for (const Config& config : mConfigs)
        {
            if (!name.empty() && !config.HasName(name))
                continue;
            xml_tools::Node* node = document.allocate_node(rapidxml::node_element, "midiconfig");
            node->append_attribute(document.allocate_attribute("name", text(config.GetName())));
            for (int channel = 0; channel < Config::kNbChannels; ++channel)
                for (int controller = 0; controller < Config::kNbControllersPerChannel; ++controller)
                {
                    const Config::Entry& entry =
                        config
                            .entries[static_cast<std::size_t>(controller + Config::kNbControllersPerChannel * channel)];
                    // The table has 2080 slots, so only those in use are written. An id of -1
                    // reads as unassigned everywhere else and is left out as well.
                    if (!entry.assigned || entry.parameterId == -1)
                        continue;
                    char minimum[32];
                    char maximum[32];
                    nrv::platform::CSnprintf(minimum, sizeof minimum, "%.6f",
                                             static_cast<double>(NormalizedFromMidiValue(entry.minimum)));
                    nrv::platform::CSnprintf(maximum, sizeof maximum, "%.6f",
                                             static_cast<double>(NormalizedFromMidiValue(entry.maximum)));
                    xml_tools::Node* assignment = document.allocate_node(rapidxml::node_element, "assignment");
                    assignment->append_attribute(
                        document.allocate_attribute("controller", text(std::to_string(controller))));
                    assignment->append_attribute(document.allocate_attribute("channel", text(std::to_string(channel))));
                    assignment->append_attribute(
                        document.allocate_attribute("paramid", text(std::to_string(entry.parameterId))));
                    assignment->append_attribute(document.allocate_attribute("min", text(minimum)));
                    assignment->append_attribute(document.allocate_attribute("max", text(maximum)));
                    assignment->append_attribute(
                        document.allocate_attribute("isrelative", entry.relative == 1 ? "1" : "0"));
                    node->append_node(assignment);
                }
            root->append_node(node);
        }

        // The whole text is built in memory before the file is touched, so an exception while
        // printing leaves the old file alone.
        std::string printed;
        rapidxml::print(std::back_inserter(printed), document, 0);
        // Replaced in one step: a failed write leaves the file that was there.
        if (!nrv::platform::WriteFileAtomically(path, printed.data(), printed.size(),
                                                nrv::platform::ExistingTarget::Replace))
        {
            NRV_LOG_LOCATED("midi", CLog::kError, " Failed to save midi config pref on file ", path);
            return false;
        }
        return true;
    }
    catch (const std::exception& error)
    {
        CSingleton<CLog>::GetInstance()->Log("description", CLog::kError,
                                             WithReason("[XML] Error on write midi config file " + path, error));
        return false;
    }
}

// A controller of -1 means remove: the parameter's first assignment is looked up and cleared. Any
// other controller is given to the parameter, replacing what that controller drove before; other
// controllers already driving the same parameter keep doing so.
bool MidiConfigManager::SetMIDICCAssigned(int parameterId, int controller, int channel)
{
    CSingleton<CLog>::GetInstance()->Log("midi", CLog::kInfo, "MidiConfigManager::SetMIDICCAssigned [CC ", controller,
                                         ",Ch", channel, "]");
    if (controller == -1)
    {
        // Overwrites both arguments with the address found, so the unassign and the takeover reset
        // below act on the same slot. The passed channel is ignored in this case.
        FindParamAssignment(parameterId, controller, channel);
        if (controller == -1)
            return false;
        Config copy = GetCurrentMidiConfig();
        copy.Unassign(controller, channel);
        SetMidiConfig(copy.GetName(), copy);
    }
    else
    {
        // A channel outside the table is refused like a bad controller.
        if (controller < 0 || controller >= Config::kNbControllersPerChannel || channel < 0 ||
            channel >= Config::kNbChannels)
        {
            // The assertion may throw or return; the explicit result covers the second case, so
            // nothing is stored for a bad address.
            CSingleton<CLog>::GetInstance()->Assert(false, "false", __LINE__, LogFileBaseName(__FILE__), "internal");
            return false;
        }
        // The getter gives a const reference that may be the shared empty configuration, so the
        // change is made on a copy and stored by name.
        Config copy = GetCurrentMidiConfig();
        copy.Assign(controller, channel, parameterId);
        SetMidiConfig(copy.GetName(), copy);
    }
    // The slot now has another meaning, so the controller has to catch the new parameter from the
    // start.
    ResetTakeover(controller, channel);
    return true;
}

// Scans the current configuration by flat index, so the lowest channel wins, then the lowest
// controller. The fallback is not searched. Both outputs are -1 when nothing drives the parameter.
void MidiConfigManager::FindParamAssignment(int parameterId, int& controller, int& channel)
{
    const Config& config = GetCurrentMidiConfig();
    for (int index = 0; index < Config::kNbAssignableControllers; ++index)
    {
        const Config::Entry& entry = config.entries[static_cast<std::size_t>(index)];
        if (entry.assigned && entry.parameterId == parameterId)
        {
            // Reverses controller + 130 x channel: index 267 gives 267 % 130 = 7 and 267 / 130 =
            // 2.
            controller = index % Config::kNbControllersPerChannel;
            channel = index / Config::kNbControllersPerChannel;
            return;
        }
    }
    controller = -1;
    channel = -1;
}

// Takeover state is left alone, unlike in SetMIDICCAssigned.
void MidiConfigManager::SetRelative(bool relative, int controller, int channel)
{
    Config copy = GetCurrentMidiConfig();
    copy.SetRelative(controller, channel, relative);
    SetMidiConfig(copy.GetName(), copy);
}

// The user's configuration comes first; the fallback is consulted only if it has no parameter for
// this controller and `useFallback` is set. Test `parameterId` before using the other outputs,
// since -1 means nothing is assigned.
void MidiConfigManager::GetAssignmentInfo(int controller, int channel, bool useFallback, int& parameterId,
                                          float& minimum, float& maximum, bool& relative, int& takeover)
{
    const Config* config = &GetCurrentMidiConfig();
    parameterId = config->GetParamId(controller, channel);
    if (parameterId == -1 && !useFallback)
    {
        minimum = 0.0f;
        maximum = 1.0f;
        relative = false;
        takeover = Config::kTakeoverNone;
        return;
    }
    // All the values then come from the fallback entry. If that is unassigned too, the id stays -1
    // and the range is whatever the entry holds, not the 0 to 1 given above.
    if (parameterId == -1)
    {
        config = &GetCurrentFallbackMidiConfig();
        parameterId = config->GetParamId(controller, channel);
    }
    minimum = config->GetMin(controller, channel);
    maximum = config->GetMax(controller, channel);
    relative = config->IsRelative(controller, channel);
    takeover = config->GetTakeover(controller, channel);
}

// `x` is the incoming position and `value` holds the parameter's current value on entry and the
// new one on return. True means the caller may apply `value`; false leaves it unchanged while the
// controller has not caught up. Mode none answers true without touching `value`, and neither it
// nor the legacy relative mode uses the takeover table.
bool MidiConfigManager::ApplyTakeover(int controller, int channel, int mode, float x, float& value)
{
    if (mode == Config::kTakeoverNone)
        return true;
    if (mode == Config::kTakeoverLegacyRelative)
    {
        // Folds the two halves of the 0 to 127 range around the centre 64. x = 0.25 gives v = 32
        // and 96/127; x = 0.75 gives v = 96 and 32/127; 0 and 64 both give 64/127. The cap at 127
        // handles x = 1, which would give 128.
        const int v = std::min(Numbers::TruncateToInt(x * 128.0f), 127);
        value = v < 64 ? static_cast<float>(v + 64) / 127.0f
                       : (v == 64 ? 64.0f / 127.0f : static_cast<float>(128 - v) / 127.0f);
        return true;
    }
    const int index = GetControllerIndex(controller, channel);
    if (index < 0)
        return false;
    TakeoverState& state = mTakeover[static_cast<std::size_t>(index)];
    bool result = false;
    // A value that differs from the one left here last time was changed elsewhere, so the
    // controller has to catch it again. The comparison is exact: a caller that rounds the value
    // between calls loses the catch.
    if (state.caught && value != state.lastValue)
        state.caught = false;
    if (state.caught)
    {
        value = x;
        result = true;
    }
    else if (std::fabs(x - value) <= 1.0f / 128.0f)
    {
        // Close enough to take over without an audible jump being the concern of either mode: with
        // the value at 0.5, 0.505 catches and 0.51 does not.
        state.caught = true;
        value = x;
        result = true;
    }
    else if (x != state.lastIncoming)
    {
        // Still -1 on the first event after a reset, which rules out both crossing and scaling:
        // that event can catch only by being close.
        const float p = state.lastIncoming;
        if (mode == Config::kTakeoverHook)
        {
            // The product is zero or negative when the value lies between the previous and the new
            // position. From 0.3 to 0.6 across 0.5 it is -0.2 x 0.1 = -0.02, so the controller
            // catches and the value becomes 0.6.
            if (p >= 0.0f && (p - value) * (x - value) <= 0.0f)
            {
                state.caught = true;
                value = x;
                result = true;
            }
        }
        else if (p >= 0.0f)
        {
            // Scale mode moves the value in the controller's direction. `g` is the room the value
            // has left towards that end and `h` the room the controller has left.
            const float d = x - p;
            const float g = d > 0.0f ? 1.0f - value : value;
            const float h = d > 0.0f ? 1.0f - x : x;
            float step = 0.0f;
            if (g > h)
            {
                // The value has further to go, so it moves faster, by at least 1/64. From 0.4 to
                // 0.5 with the value at 0.2, g = 0.8 and h = 0.5, so the step is 0.1 x 0.8 / 0.5 =
                // 0.16 and the value becomes 0.36. With the controller at its end h is 0, the step
                // is infinite and the limits below bring the value to that end.
                step = std::max(std::fabs(d) * g / h, 1.0f / 64.0f);
                if (d < 0.0f)
                    step = -step;
            }
            else
                step = (g / h) * (d * 0.8f);
            const float old = value;
            float moved = std::min(value + step, 1.0f);
            // Written as a negated test so that NaN also ends up at 0, which `moved <= 0` would
            // let through.
            if (!(moved > 0.0f))
                moved = 0.0f;
            value = moved;
            result = true;
            // The value has reached or passed the controller, so it snaps onto it. With the
            // controller going from 0.495 to 0.5 and the value at 0.49, the minimum step gives
            // 0.505625, which is past 0.5; the value becomes 0.5 and is caught.
            if ((x - moved) * (x - old) <= 0.0f)
            {
                state.caught = true;
                value = x;
            }
        }
    }
    // Recorded even when the result is false: the next event needs this position to detect a
    // crossing or measure a movement, and this value to notice an outside change.
    state.lastIncoming = x;
    state.lastValue = value;
    return result;
}

// Puts the previous position back to -1, so the next event starts without a history. An address
// outside the table is ignored once the assertions let it through.
void MidiConfigManager::ResetTakeover(int controller, int channel)
{
    const int index = GetControllerIndex(controller, channel);
    if (index >= 0)
        mTakeover[static_cast<std::size_t>(index)] = TakeoverState();
}

void MidiConfigManager::ResetAllTakeovers()
{
    mTakeover.fill(TakeoverState());
}

// Same numbering as MidiAssignmentConfig::GetIndex, here addressing the takeover table. Keep the
// two in step so that a controller's state and its assignment share one index.
int MidiConfigManager::GetControllerIndex(int inMidiCC, int channel)
{
    CLog* log = CSingleton<CLog>::GetInstance();
    const char* file = LogFileBaseName(__FILE__);
    log->Assert(inMidiCC < MidiAssignmentConfig::kNbControllersPerChannel,
                "inMidiCC < MidiAssignmentConfig::kNbControllersPerChannel", __LINE__, file, "internal",
                "out of range CC");
    log->Assert(channel < MidiAssignmentConfig::kNbChannels, "channel < MidiAssignmentConfig::kNbChannels", __LINE__,
                file, "internal", "out of range channel");
    const long long result = static_cast<long long>(inMidiCC) +
                             static_cast<long long>(MidiAssignmentConfig::kNbControllersPerChannel) * channel;
    log->Assert(result >= 0 && result < MidiAssignmentConfig::kNbAssignableControllers,
                "result >= 0 && result<MidiAssignmentConfig::kNbAssignableControllers", __LINE__, file, "internal",
                "out of range controller index");
    // Both parts are tested because a negative controller can still give a sum inside the table:
    // -1 on channel 1 is 129.
    const bool inTable = inMidiCC >= 0 && inMidiCC < MidiAssignmentConfig::kNbControllersPerChannel && channel >= 0 &&
                         channel < MidiAssignmentConfig::kNbChannels;
    return inTable ? static_cast<int>(result) : -1;
}
} // namespace Velmora::JuceVelmoraLib
