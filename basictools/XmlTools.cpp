/*
 * Turns an XML file into a parsed tree and checks what callers take from it. ParseFileRootNode
 * rebuilds the file's text without line breaks and lets rapidxml parse it in place, so the
 * resulting nodes point into the caller's buffer. The check helpers turn an absent node or
 * attribute into an exception, and GetBoolAttribute hands a present one to ParseBool.
 * AppendXmlDeclaration starts a new document with the same root name that the reader looks up.
 */
#include "basictools/XmlTools.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "platform/RegularFile.h"

#include <stdexcept>
#include <string_view>

namespace xml_tools
{
Node* ParseFileRootNode(const std::string& path, Document& document, std::string& buffer, std::size_t bound,
                        std::string* why)
{
    const nrv::platform::RegularFileRead read = nrv::platform::ReadRegularFile(path, bound);
    if (!read.Ok())
    {
        if (why != nullptr)
            *why = read.reason;
        // A missing file still gives null and a reason, but leaves no log entry.
        if (read.result != nrv::platform::FileReadResult::Missing)
            CSingleton<CLog>::GetInstance()->LogError("common", "XML file ", path, " not read: ", read.reason);
        return nullptr;
    }

    // The lines joined, each without its line end.
    buffer.clear();
    std::string_view rest(read.bytes);
    while (!rest.empty())
    {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        buffer += line;
        // After a final line end this is an empty view, which ends the loop. For example
        // "a\r\nb\n" becomes "ab".
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    // A file of nothing but line ends also lands here, since no line added a character.
    if (buffer.empty())
        throw std::out_of_range("invalid string position");

    document.clear();
    // The parser writes into the text, so it needs this mutable, null-terminated storage. Growing
    // or reassigning the buffer afterwards would leave the nodes dangling.
    document.parse<0>(buffer.data());
    return document.first_node("rootnode");
}

void CheckNode(const Node* node, const char* source, int line, const std::string& name)
{
    if (node == nullptr)
        throw Velmora::CException("Node (" + name + ") required not defined ", source, line);
}

void CheckAttribute(const Attribute* attribute, const char* source, int line, const std::string& name)
{
    if (attribute == nullptr)
        throw Velmora::CException("Attribute (" + name + ") required not defined", source, line);
}

Node* AppendXmlDeclaration(Document& document)
{
    Node* declaration = document.allocate_node(rapidxml::node_declaration);
    // rapidxml stores the name and value pointers without copying the text, which suits literals;
    // a temporary string here would dangle.
    declaration->append_attribute(document.allocate_attribute("version", "1.0"));
    declaration->append_attribute(document.allocate_attribute("encoding", "utf-8"));
    document.append_node(declaration);
    Node* root = document.allocate_node(rapidxml::node_element, "rootnode");
    document.append_node(root);
    return root;
}

bool ParseBool(const std::string& value, const std::string& elementName, const std::string& attributeName)
{
    if (value == "0")
        return false;
    if (value == "1")
        return true;
    // The whole text is compared, so "true", "01", " 1" and an empty value all throw.
    NRV_THROW("Invalid argument for attribute " + attributeName + " in node " + elementName + ": required 0 or 1");
}

bool GetBoolAttribute(const Attribute* attribute, const std::string& elementName)
{
    if (attribute == nullptr)
        NRV_THROW("Attribute empty for node " + elementName);
    return ParseBool(std::string(attribute->value(), attribute->value_size()),
                     elementName, std::string(attribute->name(), attribute->name_size()));
}
} // namespace xml_tools
