#pragma once

#include "platform/RegularFile.h"

#include <rapidxml/rapidxml.hpp>

#include <string>

// Reading the UI library's XML files and checking what they must hold.
namespace xml_tools
{
using Document = rapidxml::xml_document<char>;
using Node = rapidxml::xml_node<char>;
using Attribute = rapidxml::xml_attribute<char>;

// Reads the file's lines joined without their line breaks (a trailing carriage return dropped
// too) into `buffer`, parses it in place and returns the first top-level "rootnode" element, or
// nullptr when there is none or the file cannot be read whole within `bound`, its kind's (a file
// there but not read is logged with why, and `why`, when given, says it). The document and the
// buffer must outlive every use of the element. An empty text throws std::out_of_range; a syntax
// error throws rapidxml::parse_error.
Node* ParseFileRootNode(const std::string& path, Document& document, std::string& buffer, std::size_t bound,
                        std::string* why = nullptr);

// An attribute's value and an element's name as text (neither is null-terminated in place).
inline std::string Text(const Attribute* attribute)
{
    return std::string(attribute->value(), attribute->value_size());
}
inline std::string Name(const Node* element)
{
    return std::string(element->name(), element->name_size());
}

// Return when the element or attribute is there; otherwise throw Velmora::CException located at
// `source` and `line`.
void CheckNode(const Node* node, const char* source, int line, const std::string& name);
void CheckAttribute(const Attribute* attribute, const char* source, int line, const std::string& name);

// The element's attribute `name`; absent, the required-attribute error located at the caller.
template <typename Element>
auto* RequiredAttribute(Element* element, const char* name, const char* source = __builtin_FILE(),
                        int line = __builtin_LINE())
{
    auto* attribute = element->first_attribute(name);
    CheckAttribute(attribute, source, line, name);
    return attribute;
}

// Appends the declaration (version "1.0", encoding "utf-8") and the "rootnode" element to an
// empty document; returns the root element.
Node* AppendXmlDeclaration(Document& document);

// "0" is false, "1" is true, anything else throws.
bool ParseBool(const std::string& value, const std::string& elementName, const std::string& attributeName);
// An absent attribute throws "Attribute empty for node " + element; otherwise ParseBool.
bool GetBoolAttribute(const Attribute* attribute, const std::string& elementName);
} // namespace xml_tools
