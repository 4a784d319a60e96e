/*
 * Checks the XML helpers: loading a file and finding its rootnode, demanding nodes and attributes,
 * and reading flags. ParseFileRootNode fills a document and a text buffer supplied by the caller
 * and returns a node inside that document. rapidxml parses in place and its nodes point into the
 * text, so document and buffer must stay alive and untouched while a node is in use. The failure
 * tests separate three outcomes: a null root, an exception from the parser or the string handling,
 * and a CException naming what was missing.
 */
#include "basictools/XmlTools.h"

#include "app/core/Exception.h"
#include "tests/support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

using testing::StartsWith;

namespace
{
// Writes the bytes exactly as given, so line breaks and a byte order mark reach the reader. Cases
// reuse one name, and each write has to replace the one before.
std::string WriteXml(const std::string& name, const std::string& bytes)
{
    const juce::File file = nrv::test::DataRoot().getChildFile(name);
    nrv::test::WriteFile(file, bytes);
    return file.getFullPathName().toStdString();
}

std::string Attr(const xml_tools::Node* node, const char* name)
{
    const xml_tools::Attribute* attribute = node->first_attribute(name);
    return attribute != nullptr ? attribute->value() : "<none>";
}
} // namespace

TEST(XmlTools, ReadsLinesJoinedWithoutTheirBreaks)
{
    const struct
    {
        const char* bytes;
        const char* title;
    } cases[] = {
        {"<rootnode title=\"Main\"/>", "Main"},
        // A value split over two lines loses the break.
        {"<rootnode title=\"Ma\nin\"/>\n", "Main"},
        {"<?xml version=\"1.0\"?>\r\n<rootnode\r\n title=\"Ma\r\nin\"/>\r\n", "Main"},
        {"\xEF\xBB\xBF<rootnode title=\"Main\"/>", "Main"},
        {"<other/><rootnode title=\"Second\"/>", "Second"},
    };
    // The cases also fix that a byte order mark is skipped and that the root is found by its name,
    // even after another top-level element.
    for (const auto& c : cases)
    {
        xml_tools::Document document;
        std::string buffer;
        const xml_tools::Node* root =
            xml_tools::ParseFileRootNode(WriteXml("a.xml", c.bytes), document, buffer, nrv::platform::kLayoutFileBound);
        // Stops the test here, because Attr would dereference a null node.
        ASSERT_NE(root, nullptr) << c.bytes;
        EXPECT_EQ(Attr(root, "title"), c.title);
    }
}

TEST(XmlTools, MissingRootEmptyFileAndSyntaxErrors)
{
    xml_tools::Document document;
    std::string buffer;
    EXPECT_EQ(xml_tools::ParseFileRootNode(WriteXml("none.xml", "<view/>"), document, buffer,
                                           nrv::platform::kLayoutFileBound),
              nullptr);
    // A file that cannot be opened gives the same null as a file without a rootnode, so the caller
    // cannot tell them apart by the result.
    EXPECT_EQ(xml_tools::ParseFileRootNode("/nonexistent/file.xml", document, buffer, nrv::platform::kLayoutFileBound),
              nullptr);
    try
    {
        // Nothing is left once the breaks are removed, and that surfaces as a string exception and
        // not as a parse error.
        xml_tools::ParseFileRootNode(WriteXml("empty.xml", "\n\r\n"), document, buffer,
                                     nrv::platform::kLayoutFileBound);
        ADD_FAILURE() << "an empty text must throw";
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "invalid string position");
    }
    EXPECT_THROW(xml_tools::ParseFileRootNode(WriteXml("bad.xml", "<rootnode><a></rootnode>"), document, buffer,
                                              nrv::platform::kLayoutFileBound),
                 rapidxml::parse_error);
}

TEST(XmlTools, ChecksNameWhatIsMissing)
{
    try
    {
        // The file name and line given by the caller end up in the message's closing parenthesis.
        xml_tools::CheckNode(nullptr, "Loader.cpp", 12, "components");
        ADD_FAILURE();
    }
    catch (const Velmora::CException& error)
    {
        // The node message ends in a blank, the attribute message does not.
        EXPECT_STREQ(error.what(), "Node (components) required not defined (Loader.cpp::Line 12)");
    }
    try
    {
        xml_tools::CheckAttribute(nullptr, "Loader.cpp", 13, "src");
        ADD_FAILURE();
    }
    catch (const Velmora::CException& error)
    {
        EXPECT_STREQ(error.what(), "Attribute (src) required not defined(Loader.cpp::Line 13)");
    }
    xml_tools::Document document;
    // Must be a writable string that outlives the document, since parsing writes terminators into
    // it.
    std::string text = "<a b=\"1\"/>";
    document.parse<0>(text.data());
    EXPECT_NO_THROW(xml_tools::CheckNode(document.first_node("a"), "x", 1, "a"));
    EXPECT_NO_THROW(xml_tools::CheckAttribute(document.first_node("a")->first_attribute("b"), "x", 1, "b"));
}

TEST(XmlTools, FlagsAreExactlyZeroOrOne)
{
    std::string text = "<knob on=\"1\" off=\"0\" yes=\"true\" blank=\"\" spaced=\" 1\"/>";
    xml_tools::Document document;
    document.parse<0>(text.data());
    const xml_tools::Node* knob = document.first_node();
    EXPECT_TRUE(xml_tools::GetBoolAttribute(knob->first_attribute("on"), "knob"));
    EXPECT_FALSE(xml_tools::GetBoolAttribute(knob->first_attribute("off"), "knob"));
    // The value is compared untrimmed and without synonyms, so " 1" and "true" are refused, and a
    // present but empty value counts as invalid, not as missing.
    for (const char* name : {"yes", "blank", "spaced"})
    {
        try
        {
            xml_tools::GetBoolAttribute(knob->first_attribute(name), "knob");
            ADD_FAILURE() << name;
        }
        catch (const Velmora::CException& error)
        {
            // Only the start is compared, because the parenthesis goes on with the place of the
            // throw.
            EXPECT_THAT(error.what(), StartsWith(std::string("Invalid argument for attribute ") + name +
                                                 " in node knob: required 0 or 1("));
        }
    }
    try
    {
        // A missing attribute arrives as null, so the message can name the node but not the
        // attribute.
        xml_tools::GetBoolAttribute(knob->first_attribute("missing"), "knob");
        ADD_FAILURE();
    }
    catch (const Velmora::CException& error)
    {
        EXPECT_THAT(error.what(), StartsWith("Attribute empty for node knob("));
    }
}
