#pragma once

#include <juce_core/juce_core.h>

namespace nrv
{
// The library trees tell the template controller what the user did with one text message of
// blank-separated words (see LibraryMessage.cpp for the forms). Template names, hierarchy names
// and file paths can hold blanks, quotes and "/", which would split or break a word, so every
// such part goes into a message through EncodeMessagePart and the receiver takes it out with
// DecodeMessagePart (after removing the quotes around it and cutting a template path at "/").
//
// The rule: each byte of the part's UTF-8 text that is a control character (below 0x20, or
// 0x7F), a blank, a double quote, a single quote, "/" or "%" becomes "%" followed by its value
// in two upper-case hexadecimal digits; every other byte stays as it is. Decoding turns "%" and
// two hexadecimal digits (either case) back into that byte and leaves any other "%" alone.
// Numbers and plain names come through unchanged.
juce::String EncodeMessagePart(const juce::String& part);
juce::String DecodeMessagePart(const juce::String& encoded);

namespace LibraryMessage
{
// First words of the messages.
inline constexpr const char* kRenameTemplate = "RenameTemp";
inline constexpr const char* kMemoryToTemplate = "MemToTemp";
inline constexpr const char* kTemplateToMemory = "TempToMem";
inline constexpr const char* kImport = "Import";

// "RenameTemp <template id> \"<encoded name>\""
juce::String MakeRename(int templateId, const juce::String& name);
// "MemToTemp <memory> <template id or -1>"; the memory is the drag value as the memory tree gave it.
juce::String MakeMemoryToTemplate(const juce::String& memory, int templateId);
// "TempToMem <path> <memory>"; the path is the template id, then "/" and each hierarchy name,
// every part encoded on its own.
juce::String MakeTemplateToMemory(const juce::StringArray& pathParts, int memory);
// "Import \"<encoded path>\" ..." for the given paths; empty when there are none.
juce::String MakeImport(const juce::StringArray& paths);
} // namespace LibraryMessage
} // namespace nrv
