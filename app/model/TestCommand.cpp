#include "app/model/TestCommand.h"

#include "app/model/JsonReading.h"

namespace nrv
{
namespace
{
constexpr const char* kUnableToParse = "Test parser: unable to parse the commands";
constexpr const char* kSysexError = "Test parser: Sysex command format error";
constexpr const char* kMidiError = "Test parser: MIDI command format error";
constexpr const char* kGuiError = "Test parser: GUI command format error";

// One "gui" element; an empty text when it was read.
juce::String ReadGuiCommand(const juce::var& element, TestCommandList& target, const TestColourTable& colours)
{
    using namespace json;

    const std::optional<std::int32_t> colourId = ReadStrictInteger(Get(element, "color"));
    if (!colourId)
        return kGuiError;
    const juce::String colour = LookUpTestColour(colours, *colourId);

    const juce::var& controlId = Get(element, "controlId");
    const juce::var& zone = Get(element, "zone");
    if (IsAbsent(controlId))
    {
        if (IsAbsent(zone))
            return kGuiError;
        if (const auto single = ReadStrictInteger(zone))
            target.emplace_back(TestZone(*single, colour));
        else if (zone.isArray())
            for (int i = 0; i < ArraySize(zone); ++i)
                target.emplace_back(TestZone(ReadLenientInteger(ElementAt(zone, i)), colour));
        return {};
    }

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
    if (!groups.isArray())
        return kUnableToParse;

    for (int g = 0; g < ArraySize(groups); ++g)
    {
        const juce::var group = ElementAt(groups, g);
        const juce::String type = ReadText(Get(group, "type"));
        const juce::var& commands = Get(group, "commands");
        if (!commands.isArray())
            continue;

        if (type == "midiSysex")
        {
            for (int i = 0; i < ArraySize(commands); ++i)
            {
                const juce::var element = ElementAt(commands, i);
                if (!IsStrictText(element))
                    return kSysexError;
                target.emplace_back(ReadText(element));
            }
        }
        else if (type == "midiStd")
        {
            for (int i = 0; i < ArraySize(commands); ++i)
            {
                const juce::var element = ElementAt(commands, i);
                if (ArraySize(element) != 3)
                    return kMidiError;
                target.emplace_back(TestMidi(ReadLenientInteger(ElementAt(element, 0)),
                                             ReadLenientInteger(ElementAt(element, 1)),
                                             ReadLenientInteger(ElementAt(element, 2)), -1, -1, kNoColor, kNoColor));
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
