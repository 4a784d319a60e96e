/*
 * Turns the command groups of a JSON test description into TestCommand records appended to the
 * caller's list. ParseTestCommands walks the groups in order, chooses a branch by each group's
 * "type" text and hands every element to the matching check or reader. An element of the wrong
 * shape ends the whole reading with an error text, while a well-formed message with unsendable
 * bytes is only logged and left out. Colour ids are looked up during the reading, so the records
 * hold colour texts and need no table later.
 */
#include "app/model/TestCommand.h"

#include "app/core/Log.h"
#include "app/model/FirmwareRevisionQuery.h"
#include "app/model/JsonReading.h"

namespace nrv
{
namespace
{
constexpr const char* kUnableToParse = "Test parser: unable to parse the commands";
constexpr const char* kSysexError = "Test parser: Sysex command format error";
constexpr const char* kMidiError = "Test parser: MIDI command format error";
constexpr const char* kGuiError = "Test parser: GUI command format error";

// Where a list was read from, for the log lines of skipped commands.
juce::String Where(const juce::String& key, int group, int element)
{
    // Both indices count from 0, so the third command of the first "preCommands" group reads "
    // (preCommands group 0 command 2)".
    return " (" + key + " group " + juce::String(group) + " command " + juce::String(element) + ")";
}

// A SysEx body goes between the protocol's header and F7 as it is written, so it must be whole
// bytes of hexadecimal digits and must not end or restart the message itself. Data bytes of 80
// and above cannot travel inside SysEx either, but the factory's own codes carry some; those are
// only reported.
bool IsSendableSysexBody(const juce::String& body, const juce::String& where)
{
    CLog* log = CSingleton<CLog>::GetInstance();
    // The empty text needs its own test, as its length is even and it holds no forbidden
    // character. The loop below relies on the even length to read whole pairs.
    if (body.isEmpty() || body.length() % 2 != 0 || !body.containsOnly("0123456789abcdefABCDEF"))
    {
        // The text has passed no check here, so it is cut to 64 characters and its control
        // characters are escaped before it reaches the log.
        log->LogError("description", "Test parser: Sysex command skipped, not whole hexadecimal bytes: \"",
                      EscapeControlCharacters(body.substring(0, 64)), "\"", where);
        return false;
    }
    bool highByte = false;
    // Stepping by two compares whole bytes: "1F01" is 1F and 01 and passes, although the digits F0
    // stand in its middle.
    for (int i = 0; i < body.length(); i += 2)
    {
        const int byte = body.substring(i, i + 2).getHexValue32();
        if (byte == 0xF0 || byte == 0xF7)
        {
            log->LogError("description", "Test parser: Sysex command skipped, it holds F0 or F7: ", body, where);
            return false;
        }
        // Only noted here, so that a body gives at most one warning, and none if a later byte
        // rejects it.
        highByte = highByte || byte >= 0x80;
    }
    if (highByte)
        log->LogWarning("description", "Test parser: Sysex command with data bytes of 80 or above: ", body, where);
    return true;
}

// A channel message: a status byte of a channel voice message and two 7-bit data bytes.
bool IsSendableChannelMessage(std::int32_t status, std::int32_t data1, std::int32_t data2, const juce::String& where)
{
    // From F0 up the status bytes are system messages, which do not have this three-byte channel
    // form.
    const bool statusOk = status >= 0x80 && status <= 0xEF;
    // The -1 that means "any" in an expected message fails here, since a message to send needs
    // real bytes.
    const bool dataOk = data1 >= 0 && data1 <= 127 && data2 >= 0 && data2 <= 127;
    if (statusOk && dataOk)
        return true;
    CSingleton<CLog>::GetInstance()->LogError("description",
                                              "Test parser: MIDI command skipped, bytes out of range: ", status, " ",
                                              data1, " ", data2, where);
    return false;
}

// One "gui" element; an empty text when it was read.
juce::String ReadGuiCommand(const juce::var& element, TestCommandList& target, const TestColourTable& colours)
{
    using namespace json;

    // Read before anything is appended, so an element without a usable colour id leaves the list
    // untouched.
    const std::optional<std::int32_t> colourId = ReadStrictInteger(Get(element, "color"));
    if (!colourId)
        return kGuiError;
    const juce::String colour = LookUpTestColour(colours, *colourId);

    const juce::var& controlId = Get(element, "controlId");
    const juce::var& zone = Get(element, "zone");
    // "controlId" takes precedence: "zone" is looked at only when there is no "controlId", and an
    // element with neither is an error.
    if (IsAbsent(controlId))
    {
        if (IsAbsent(zone))
            return kGuiError;
        // A "zone" of [3, 5] gives two commands of the same colour. A value that is neither an
        // integer nor an array adds nothing and reports no error.
        if (const auto single = ReadStrictInteger(zone))
            target.emplace_back(TestZone(*single, colour));
        else if (zone.isArray())
            for (int i = 0; i < ArraySize(zone); ++i)
                target.emplace_back(TestZone(ReadLenientInteger(ElementAt(zone, i)), colour));
        return {};
    }

    // The three -1 values leave parameter id and value open, as this record only gives the control
    // a colour.
    if (IsStrictText(controlId))
        target.emplace_back(TestControl(ReadText(controlId), -1, colour, -1, -1));
    else if (controlId.isArray())
        for (int i = 0; i < ArraySize(controlId); ++i)
            target.emplace_back(TestControl(ReadText(ElementAt(controlId, i)), -1, colour, -1, -1));
    return {};
}
} // namespace

juce::String LookUpTestColour(const TestColourTable& colours, std::int32_t id)
{
    const auto found = colours.find(id);
    return found == colours.end() ? juce::String(kNoColor) : found->second;
}

juce::String ParseTestCommands(const juce::var& object, const juce::String& key, TestCommandList& target,
                               const TestColourTable& colours)
{
    using namespace json;

    const juce::var& groups = Get(object, key.toRawUTF8());
    // An empty array passes and adds nothing; only a value that is not an array is an error.
    if (!groups.isArray())
        return kUnableToParse;

    for (int g = 0; g < ArraySize(groups); ++g)
    {
        const juce::var group = ElementAt(groups, g);
        const juce::String type = ReadText(Get(group, "type"));
        const juce::var& commands = Get(group, "commands");
        // Such a group is passed over without an error, and so is one whose type matches no branch
        // below.
        if (!commands.isArray())
            continue;

        if (type == "midiSysex")
        {
            for (int i = 0; i < ArraySize(commands); ++i)
            {
                const juce::var element = ElementAt(commands, i);
                // Returns from the whole function, so the groups after this one are not read
                // either.
                if (!IsStrictText(element))
                    return kSysexError;
                const juce::String body = ReadText(element);
                if (IsSendableSysexBody(body, Where(key, g, i)))
                    target.emplace_back(body);
            }
        }
        else if (type == "midiStd")
        {
            for (int i = 0; i < ArraySize(commands); ++i)
            {
                const juce::var element = ElementAt(commands, i);
                if (ArraySize(element) != 3)
                    return kMidiError;
                const std::int32_t status = ReadLenientInteger(ElementAt(element, 0));
                const std::int32_t data1 = ReadLenientInteger(ElementAt(element, 1));
                const std::int32_t data2 = ReadLenientInteger(ElementAt(element, 2));
                // For example [176, 7, 127] is B0 07 7F and is kept. The upper bound, zone and
                // colours get their "none" values, as a message to send uses none of them.
                if (IsSendableChannelMessage(status, data1, data2, Where(key, g, i)))
                    target.emplace_back(TestMidi(status, data1, data2, -1, -1, kNoColor, kNoColor));
            }
        }
        else if (type == "gui")
        {
            for (int i = 0; i < ArraySize(commands); ++i)
            {
                const juce::String error = ReadGuiCommand(ElementAt(commands, i), target, colours);
                if (error.isNotEmpty())
                    return error;
            }
        }
    }
    return {};
}
} // namespace nrv
