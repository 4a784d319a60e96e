#include "app/library/LibraryMessage.h"

#include "platform/Utf8.h"

#include <string>

// Message forms, as the template controller reads them (words are cut at blanks, TAB, CR and LF;
// a double-quoted stretch is never cut):
//   RenameTemp 4 "My%20Bass"              template 4 is renamed "My Bass"
//   MemToTemp 2 -1                        memory 2 recalled into a new template (or a template id)
//   TempToMem 3/Pads/Pad%201 1            part Pads/Pad 1 of template 3 stored into memory 1
//   TempToMem -1 0                        the values being edited stored into the working memory
//   Import "%2Fhome%2Fme%2FA%20b.tpl" ... files dropped on the template tree

namespace nrv
{
namespace
{
bool NeedsEscape(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F || byte == ' ' || byte == '"' || byte == '\'' || byte == '/' || byte == '%';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

juce::String EncodeMessagePart(const juce::String& part)
{
    static const char* const kDigits = "0123456789ABCDEF";
    const std::string bytes = part.toStdString();
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (NeedsEscape(byte))
        {
            out += '%';
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0x0F];
        }
        else
        {
            out += c;
        }
    }
    return nrv::text::TextFromBytes(out);
}

juce::String DecodeMessagePart(const juce::String& encoded)
{
    const std::string bytes = encoded.toStdString();
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] == '%' && i + 2 < bytes.size() && HexValue(bytes[i + 1]) >= 0 && HexValue(bytes[i + 2]) >= 0)
        {
            out += static_cast<char>(HexValue(bytes[i + 1]) * 16 + HexValue(bytes[i + 2]));
            i += 2;
        }
        else
        {
            out += bytes[i];
        }
    }
    return nrv::text::TextFromBytes(out);
}

namespace LibraryMessage
{
juce::String MakeRename(int templateId, const juce::String& name)
{
    return juce::String(kRenameTemplate) + " " + juce::String(templateId) + " \"" + EncodeMessagePart(name) + "\"";
}

juce::String MakeMemoryToTemplate(const juce::String& memory, int templateId)
{
    return juce::String(kMemoryToTemplate) + " " + memory + " " + juce::String(templateId);
}

juce::String MakeTemplateToMemory(const juce::StringArray& pathParts, int memory)
{
    juce::StringArray encoded;
    for (const juce::String& part : pathParts)
        encoded.add(EncodeMessagePart(part));
    return juce::String(kTemplateToMemory) + " " + encoded.joinIntoString("/") + " " + juce::String(memory);
}

juce::String MakeImport(const juce::StringArray& paths)
{
    if (paths.isEmpty())
        return {};
    juce::String message(kImport);
    for (const juce::String& path : paths)
        message << " \"" << EncodeMessagePart(path) << "\"";
    return message;
}
} // namespace LibraryMessage
} // namespace nrv
