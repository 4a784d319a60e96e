#include "app/core/ProgramFolders.h"
#include "app/core/Utilities.h"
#include "app/model/Device.h"
#include "app/model/Field.h"
#include "app/model/TemplateFile.h"
#include "app/model/TemplateList.h"
#include "platform/AtomicFile.h"
#include "tests/app/model/ModelTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using nrv::TemplateFile;
using nrv::TemplateList;
using nrv::ValueMap;
using nrv::test::ReadFile;
using nrv::test::WriteFile;

namespace
{
class TemplateFileFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = nrv::kTemplatesDir().getChildFile("Tester");
        folder.createDirectory();
    }

    void TearDown() override { nrv::platform::SetAtomicWriteFaultForTesting(nrv::platform::AtomicWriteFault::None); }

    TemplateFile Make(const std::string& name, const std::string& text, bool factory = false)
    {
        const juce::File file = (factory ? folder.getChildFile("Factory") : folder).getChildFile(name + ".nrvt");
        WriteFile(file, text);
        return TemplateFile(file, "Tester", factory);
    }

    // Names of the entries in the folder, so stray temporary files show up.
    std::vector<std::string> Entries(const juce::File& where) const
    {
        std::vector<std::string> names;
        for (const auto& entry : juce::RangedDirectoryIterator(where, false, "*", juce::File::findFilesAndDirectories))
            names.push_back(entry.getFile().getFileName().toStdString());
        std::sort(names.begin(), names.end());
        return names;
    }

    juce::File folder;
};

constexpr const char* kSaved = "{\n\t\"device\": \"Tester\",\n\t\"10_0\": -5,\n\t\"1_0\": 1,\n\t\"2_0\": 2147483647\n}";
} // namespace

TEST_F(TemplateFileFixture, SaveWritesTheExactLayoutAndLoadsItBack)
{
    const TemplateFile record(folder.getChildFile("Sub/Lead.nrvt"), "Tester", false);
    const ValueMap values{{"1_0", 1}, {"10_0", -5}, {"2_0", 2147483647}};
    ASSERT_TRUE(record.Save(values));
    EXPECT_EQ(ReadFile(record.GetFile()), kSaved);
    EXPECT_EQ(record.GetName(), "Lead");

    ValueMap loaded{{"1_0", 0}, {"10_0", 0}, {"2_0", 0}, {"3_0", 33}};
    EXPECT_EQ(record.Load(loaded), "");
    EXPECT_EQ(loaded, (ValueMap{{"1_0", 1}, {"10_0", -5}, {"2_0", 2147483647}, {"3_0", 33}}));

    // The empty form: line 2, an empty line, the closing brace without a line end.
    ASSERT_TRUE(record.Save({}));
    EXPECT_EQ(ReadFile(record.GetFile()), "{\n\t\"device\": \"Tester\",\n\n}");
    EXPECT_EQ(record.Load(loaded), "");
    EXPECT_EQ(loaded.at("1_0"), 1);
    // No temporary file is left behind.
    EXPECT_EQ(Entries(folder.getChildFile("Sub")), (std::vector<std::string>{"Lead.nrvt"}));

    // A factory or empty record is never written.
    EXPECT_FALSE(TemplateFile(folder.getChildFile("F.nrvt"), "Tester", true).Save(values));
    EXPECT_FALSE(TemplateFile().Save(values));
    EXPECT_FALSE(folder.getChildFile("F.nrvt").exists());
}

TEST_F(TemplateFileFixture, LoadIsTolerantOfWhatOtherWritersProduce)
{
    struct Case
    {
        const char* what;
        std::string text;
        ValueMap expected;
    };
    const ValueMap start{{"12_3", 0}, {"1_0", 0}, {"4_4", 0}};
    const Case cases[] = {
        {"CR LF",
         "{\r\n\t\"device\": \"Tester\",\r\n\t\"12_3\": 5,\r\n\t\"1_0\": -7\r\n}\r\n",
         {{"12_3", 5}, {"1_0", -7}, {"4_4", 0}}},
        {"trailing comma", "{\n\t\"device\": \"Tester\",\n\t\"12_3\": 5,\n}", {{"12_3", 5}, {"1_0", 0}, {"4_4", 0}}},
        {"digits then letters: not taken",
         "{\n\t\"device\": \"Tester\",\n\t\"12_3\": 64abc,\n\t\"1_0\": 3\n}",
         {{"12_3", 0}, {"1_0", 3}, {"4_4", 0}}},
        {"key with a blank",
         "{\n\t\"device\": \"Tester\",\n\t\"12 3\": 9,\n\t\"4_4\": 1\n}",
         {{"12_3", 0}, {"1_0", 0}, {"4_4", 1}}},
        {"old global prefix",
         "{\n\t\"device\": \"Tester\",\n\t\"global_12_3\": 8\n}",
         {{"12_3", 8}, {"1_0", 0}, {"4_4", 0}}},
        {"unknown key",
         "{\n\t\"device\": \"Tester\",\n\t\"99_9\": 8,\n\t\"1_0\": 2\n}",
         {{"12_3", 0}, {"1_0", 2}, {"4_4", 0}}},
        {"device name with blanks ignored on value lines",
         "{\n\"device\":\"Tester\"\n\"4_4\":3\n}",
         {{"12_3", 0}, {"1_0", 0}, {"4_4", 3}}},
    };
    for (const Case& c : cases)
    {
        ValueMap values = start;
        nrv::test::CaptureStdout capture;
        EXPECT_EQ(Make("T", c.text).Load(values), "") << c.what;
        EXPECT_EQ(values, c.expected) << c.what;
        if (std::string(c.what) == "unknown key")
        {
            EXPECT_NE(capture.Text().find("Template T: Cannot load line: \\t\"99_9\": 8,"), std::string::npos)
                << capture.Text();
        }
    }
}

// Checked against its fields, a file gives every value: a key it does not hold takes its field's
// default, whatever the map held before, and a value outside its field's range is brought into it
// (a list's values count as inside). Lines that could not be read are named, but a device setting
// that older files kept beside the template values is not the file's fault.
TEST_F(TemplateFileFixture, CheckedLoadsGiveMissingKeysTheirDefaultAndBringValuesIntoRange)
{
    nrv::FieldTable table;
    for (const char* json : {R"({"id": 1, "name": "Hold", "type": "RANGE", "minValue": 0, "maxValue": 1000})",
                             R"({"id": 2, "name": "Channel", "type": "CHANNEL", "minValue": 0, "maxValue": 15,
                                 "defaultValue": 9})",
                             R"({"id": 3, "name": "Mode", "minValue": 0, "maxValue": 1,
                                 "list": [{"str": "A", "val": 0}, {"str": "Off", "val": 127}]})"})
    {
        const nrv::Field field(nrv::test::ParseJson(json), table);
        table.emplace(field.GetId(), field);
    }
    // Keys in their order: 1_2, 2_3, 2_6.
    const std::vector<const nrv::Field*> fields{&table.at(2), &table.at(3), &table.at(1)};
    const ValueMap settings{{"5_40", 0}};
    const nrv::TemplateRules rules{&fields, &settings};

    ValueMap values{{"1_2", 4}, {"2_3", 0}, {"2_6", 5000}};
    nrv::TemplateReadNotes notes;
    EXPECT_EQ(Make("T", "{\n\t\"device\": \"Tester\",\n\t\"1_2\": 99,\n\t\"2_3\": 127,\n\t\"8_8\": 1,\n"
                        "\t\"global_5_40\": 3,\n\t\"7\": \"x\": 1\n}")
                  .Load(values, rules, notes),
              "");
    EXPECT_EQ(values, (ValueMap{{"1_2", 15}, {"2_3", 127}, {"2_6", 0}}));
    ASSERT_EQ(notes.outOfRange.size(), 1u);
    EXPECT_EQ(notes.outOfRange[0].key, "1_2");
    EXPECT_EQ(notes.outOfRange[0].read, 99);
    EXPECT_EQ(notes.outOfRange[0].kept, 15);
    ASSERT_EQ(notes.missing.size(), 1u);
    EXPECT_EQ(notes.missing[0].key, "2_6");
    EXPECT_EQ(notes.missing[0].field, &table.at(1));
    EXPECT_EQ(notes.missing[0].kept, 0);
    EXPECT_EQ(notes.unreadable, (std::vector<std::string>{"\t\"8_8\": 1,", "\t\"7\": \"x\": 1"}));

    // A whole file in range says nothing; without the fields nothing is checked.
    values = {{"1_2", 4}, {"2_3", 0}, {"2_6", 5000}};
    const TemplateFile whole = Make("W", "{\n\t\"device\": \"Tester\",\n\t\"1_2\": 3,\n\t\"2_3\": 0,\n\t\"2_6\": 7\n}");
    EXPECT_EQ(whole.Load(values, rules, notes), "");
    EXPECT_TRUE(notes.IsEmpty());
    EXPECT_EQ(values, (ValueMap{{"1_2", 3}, {"2_3", 0}, {"2_6", 7}}));
    values = {{"1_2", 4}, {"2_3", 0}, {"2_6", 5000}};
    EXPECT_EQ(Make("U", "{\n\t\"device\": \"Tester\",\n\t\"1_2\": 99\n}").Load(values), "");
    EXPECT_EQ(values, (ValueMap{{"1_2", 99}, {"2_3", 0}, {"2_6", 5000}}));
}

// A line is read only as written: a value that is not a whole decimal 32-bit number, or a key the
// map does not hold, is not taken in part or in another field's place. The line is named, its key
// takes its field's default, and the rest of the template opens. Only the older files' "global_"
// prefix is taken off a key.
TEST_F(TemplateFileFixture, LinesNotReadAsWrittenAreNamedAndTheRestOpens)
{
    nrv::FieldTable table;
    for (const char* json : {R"({"id": 1, "name": "Hold", "type": "RANGE", "minValue": 0, "maxValue": 1000})",
                             R"({"id": 2, "name": "Channel", "type": "CHANNEL", "minValue": 0, "maxValue": 15,
                                 "defaultValue": 9})"})
    {
        const nrv::Field field(nrv::test::ParseJson(json), table);
        table.emplace(field.GetId(), field);
    }
    // Keys in their order: 1_2, 2_6.
    const std::vector<const nrv::Field*> fields{&table.at(2), &table.at(1)};
    const nrv::TemplateRules rules{&fields, nullptr};
    struct Case
    {
        std::string lines;
        std::int32_t hold;
        std::vector<std::string> named;
    };
    const Case cases[] = {
        {"\t\"2_6\": 45zz", 0, {"\t\"2_6\": 45zz"}},
        {"\t\"2_6\": 2.7", 0, {"\t\"2_6\": 2.7"}},
        {"\t\"2_6\": 0x", 0, {"\t\"2_6\": 0x"}},
        {"\t\"2_6\": \"abc\"", 0, {"\t\"2_6\": \"abc\""}},
        {"\t\"2_6\": 2147483648", 0, {"\t\"2_6\": 2147483648"}},
        {"\t\"2_6\": -", 0, {"\t\"2_6\": -"}},
        {"\t\"2_6\": 700,\n\t\"123_45_2_6\": 55", 700, {"\t\"123_45_2_6\": 55"}},
        {"\t\"2_6\": 700,\n\t\"Global_2_6\": 55", 700, {"\t\"Global_2_6\": 55"}},
        {"\t\"global_2_6\": 55", 55, {}},
        {"\t\"2_6\": +55", 55, {}},
        {"\t\"2_6\": \"-0\"", 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lines);
        ValueMap values{{"1_2", 4}, {"2_6", 5000}};
        nrv::TemplateReadNotes notes;
        nrv::test::CaptureStdout capture;
        EXPECT_EQ(
            Make("T", "{\n\t\"device\": \"Tester\",\n\t\"1_2\": 3,\n" + c.lines + "\n}").Load(values, rules, notes),
            "");
        EXPECT_EQ(values, (ValueMap{{"1_2", 3}, {"2_6", c.hold}}));
        EXPECT_EQ(notes.unreadable, c.named);
        // The key of a value not read is one the file does not give.
        EXPECT_EQ(notes.missing.size(), c.hold == 0 && !c.named.empty() ? 1u : 0u);
        EXPECT_TRUE(notes.outOfRange.empty());
        for (const std::string& line : c.named)
            EXPECT_NE(capture.Text().find("Template T: Cannot load line: " + EscapeControlCharacters(line)), std::string::npos)
                << capture.Text();
    }
}

TEST_F(TemplateFileFixture, FailedLoadsLeaveTheMapUntouched)
{
    struct Case
    {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"{\n\t\"device\": \"Other\",\n\t\"1_0\": 5\n}", "This is a template for the Other, not the Tester."},
        {"{\n\t\"device\": \"tester\",\n\t\"1_0\": 5\n}", "This is a template for the tester, not the Tester."},
        {"{\n\n\t\"1_0\": 5\n}", "Template file is damaged."},
        {"{", "Template file is damaged."},
        {"{\n", "Template file is damaged."},
    };
    for (const Case& c : cases)
    {
        ValueMap values{{"1_0", 1}, {"2_0", 2}};
        nrv::test::CaptureStdout capture;
        EXPECT_EQ(Make("T", c.text).Load(values), c.message) << c.text;
        EXPECT_EQ(values, (ValueMap{{"1_0", 1}, {"2_0", 2}})) << c.text;
        EXPECT_NE(capture.Text().find(std::string("Template T: ") + c.message), std::string::npos) << capture.Text();
    }

    ValueMap values{{"1_0", 1}};
    const juce::File empty = folder.getChildFile("Empty.nrvt");
    ASSERT_TRUE(empty.create().wasOk());
    EXPECT_EQ(TemplateFile(empty, "Tester", false).Load(values), "Template file is damaged.");
    EXPECT_EQ(TemplateFile(folder.getChildFile("Missing.nrvt"), "Tester", false).Load(values),
              "Template file not found.");
    EXPECT_EQ(TemplateFile(folder, "Tester", false).Load(values), "Template file not found.");
    EXPECT_EQ(TemplateFile().Load(values), "Template file not found.");

    // A device name holding a separator never matches its own second line, which reads as naming
    // what follows the separator.
    const TemplateFile quoted(folder.getChildFile("Q.nrvt"), "Te\"ster", false);
    ASSERT_TRUE(quoted.Save(values));
    EXPECT_EQ(quoted.Load(values), "This is a template for the ster, not the Te\"ster.");
}

TEST_F(TemplateFileFixture, DamagedFilesLoadNothingAndSaySo)
{
    ValueMap full;
    for (int i = 0; i < 600; ++i)
        full.emplace(std::to_string(i) + "_0", i + 1000);
    const std::string text = TemplateFile(juce::File(), "Tester", false).MakeText(full);
    ASSERT_GT(text.size(), 7000u);
    const std::string header = "{\n\t\"device\": \"Tester\",\n";
    const std::size_t limit = 8 * 1024 * 1024;
    // Blank lines before the closing brace bring a sound template to the wanted size.
    const auto padded = [&](std::size_t size)
    {
        std::string bytes = text.substr(0, text.size() - 1);
        bytes.append(size - bytes.size() - 1, '\n');
        return bytes + "}";
    };

    struct Case
    {
        const char* what;
        std::string bytes;
        const char* message; // empty: loads
    };
    const Case cases[] = {
        {"first 7,000 bytes", text.substr(0, 7000), "Template file is damaged."},
        {"cut before the closing brace", text.substr(0, text.size() - 1), "Template file is damaged."},
        {"cut inside a value line", header + "\t\"1_0\": 5,\n\t\"2_", "Template file is damaged."},
        {"garbage after the closing brace", text + "\nxyz", "Template file is damaged."},
        {"binary",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\n\x03\0>\0\n}",
                     17),
         "Template file is damaged."},
        {"zeros after a sound header", header + std::string(64, '\0') + "\n}", "Template file is damaged."},
        {"no device line", "{\n\t\"name\": \"Tester\",\n\t\"1_0\": 5\n}", "Template file is damaged."},
        // Too large is said as every refused file is, with its kind's bound.
        {"one byte over 8 MB", padded(limit + 1), "Template file is too large (larger than 8388608 bytes)."},
        {"exactly 8 MB", padded(limit), ""},
        {"closing brace then blank lines", text + "\n\n  \r\n", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const TemplateFile record = Make("T", c.bytes);
        ValueMap values = full;
        for (auto& entry : values)
            entry.second = -1;
        const ValueMap before = values;
        nrv::test::CaptureStdout capture;
        EXPECT_EQ(record.Load(values), c.message);
        EXPECT_EQ(values, std::string(c.message).empty() ? full : before);
        EXPECT_EQ(ReadFile(record.GetFile()), c.bytes);
        if (!std::string(c.message).empty())
        {
            EXPECT_NE(capture.Text().find(std::string("Template T: ") + c.message), std::string::npos);
            EXPECT_EQ(capture.Text().find(":OK"), std::string::npos);
            EXPECT_EQ(capture.Text().find("Cannot load"), std::string::npos);
        }
    }
}

TEST_F(TemplateFileFixture, OnlyTheFirstTwentyUnknownLinesAreLogged)
{
    std::string text = "{\n\t\"device\": \"Tester\",\n";
    for (int i = 1; i <= 25; ++i)
        text += "\t\"9" + std::to_string(i) + "_0\": 1,\n";
    text += "\t\"1_0\": 7\n}";
    ValueMap values{{"1_0", 0}};
    nrv::test::CaptureStdout capture;
    EXPECT_EQ(Make("T", text).Load(values), "");
    EXPECT_EQ(values.at("1_0"), 7);

    const std::string log = capture.Text();
    int logged = 0;
    for (std::size_t at = log.find("Cannot load line"); at != std::string::npos;
         at = log.find("Cannot load line", at + 1))
        ++logged;
    EXPECT_EQ(logged, 20);
    EXPECT_NE(log.find("Cannot load line: \\t\"920_0\": 1,"), std::string::npos);
    EXPECT_EQ(log.find("\"921_0\""), std::string::npos);
    EXPECT_NE(log.find("Template T: Cannot load 5 more lines"), std::string::npos) << log;
}

TEST_F(TemplateFileFixture, AFailedSaveLeavesTheOldFileIntact)
{
    const TemplateFile record = Make("Lead", kSaved);
    for (const auto fault : {nrv::platform::AtomicWriteFault::Write, nrv::platform::AtomicWriteFault::Rename})
    {
        nrv::platform::SetAtomicWriteFaultForTesting(fault);
        nrv::test::CaptureStdout capture;
        juce::String reason;
        EXPECT_FALSE(record.Save({{"1_0", 9}}, &reason));
        EXPECT_EQ(ReadFile(record.GetFile()), kSaved);
        EXPECT_EQ(Entries(folder), (std::vector<std::string>{"Lead.nrvt"}));
        // The reason is the one logged.
        EXPECT_TRUE(reason.endsWith(": Input/output error")) << reason;
        EXPECT_NE(capture.Text().find(reason.toStdString()), std::string::npos) << capture.Text();
    }
    nrv::platform::SetAtomicWriteFaultForTesting(nrv::platform::AtomicWriteFault::None);

    // A folder that cannot be made: its place is taken by a regular file.
    WriteFile(folder.getChildFile("Blocked"), "x");
    nrv::test::CaptureStdout capture;
    juce::String reason;
    EXPECT_FALSE(TemplateFile(folder.getChildFile("Blocked/Lead.nrvt"), "Tester", false).Save({}, &reason));
    EXPECT_EQ(ReadFile(folder.getChildFile("Blocked")), "x");
    EXPECT_EQ(reason, "Cannot create folder " + folder.getChildFile("Blocked").getFullPathName() + ": File exists");
}

TEST_F(TemplateFileFixture, RenameDeleteAndCopyAs)
{
    TemplateFile lead = Make("Lead", "lead");
    Make("Pad", "pad");
    const TemplateFile factory = Make("Default", "default", true);

    // Rename never replaces and never leaves the folder.
    for (const char* name : {"Pad", "../Escape", "a/b", "a\\b", ".hidden", "", "tab\there", "x..y"})
    {
        EXPECT_FALSE(lead.Rename(name)) << name;
        EXPECT_EQ(lead.GetName(), "Lead");
    }
    EXPECT_EQ(ReadFile(folder.getChildFile("Pad.nrvt")), "pad");
    EXPECT_TRUE(lead.Rename("Solo"));
    EXPECT_EQ(lead.GetFile(), folder.getChildFile("Solo.nrvt"));
    EXPECT_EQ(ReadFile(lead.GetFile()), "lead");
    EXPECT_FALSE(folder.getChildFile("Lead.nrvt").exists());

    TemplateFile factoryCopy = factory;
    EXPECT_FALSE(factoryCopy.Rename("Other"));
    EXPECT_FALSE(factory.Delete());
    EXPECT_TRUE(factory.ExistsAsFile());

    // CopyAs: a user template beside itself, a factory one into the user folder, replacing.
    const TemplateFile copy = lead.CopyAs("Pad");
    EXPECT_EQ(copy.GetFile(), folder.getChildFile("Pad.nrvt"));
    EXPECT_EQ(ReadFile(copy.GetFile()), "lead");
    EXPECT_FALSE(copy.IsFactory());
    EXPECT_EQ(copy.GetDeviceName(), "Tester");
    const TemplateFile fromFactory = factory.CopyAs("Mine");
    EXPECT_EQ(fromFactory.GetFile(), folder.getChildFile("Mine.nrvt"));
    EXPECT_EQ(ReadFile(fromFactory.GetFile()), "default");

    // Nothing copied, nothing returned.
    EXPECT_TRUE(TemplateFile(folder.getChildFile("Gone.nrvt"), "Tester", false).CopyAs("X").IsEmpty());
    EXPECT_TRUE(TemplateFile(folder.getChildFile("Factory/Gone.nrvt"), "Tester", true).CopyAs("X").IsEmpty());
    EXPECT_TRUE(lead.CopyAs("../Escape").IsEmpty());
    EXPECT_FALSE(folder.getChildFile("X.nrvt").exists());
    EXPECT_FALSE(folder.getParentDirectory().getChildFile("Escape.nrvt").exists());

    EXPECT_TRUE(copy.Delete());
    EXPECT_FALSE(copy.GetFile().exists());
    EXPECT_TRUE(copy.Delete());
    EXPECT_TRUE(copy == TemplateFile(folder.getChildFile("Pad.nrvt"), "Other", true));
}

TEST(TemplateName, NextNameTable)
{
    const std::vector<std::pair<juce::String, juce::String>> cases = {
        {"Bass", "Bass_1"},     {"Bass_1", "Bass_2"},
        {"Bass_09", "Bass_10"}, {"Bass_0", "Bass_0_1"},
        {"Bass_x", "Bass_x_1"}, {"Bass_", "Bass__1"},
        {"_7", "_8"},           {"", "_1"},
        {"A_99", "A_100"},      {"A_1_2", "A_1_3"},
        {"A_00", "A_00_1"},     {"A_99999999999999999999", "A_100000000000000000000"},
    };
    for (const auto& [name, next] : cases)
    {
        juce::String text = name;
        nrv::MakeNextTemplateName(text);
        EXPECT_EQ(text, next) << name;
    }
}

namespace
{
class TemplateListFixture : public TemplateFileFixture
{
protected:
    void SetUp() override
    {
        TemplateFileFixture::SetUp();
        nrv::Device::GetInstance()->name = "Tester";
        nrv::Device::GetInstance()->templateExtension = ".nrvt";
        list = TemplateList::GetInstance();
    }

    std::vector<juce::String> Names() const
    {
        std::vector<juce::String> names;
        for (int i = 0; i < list->GetCount(); ++i)
            names.push_back(list->GetTemplateFile(i).GetName());
        return names;
    }

    // A template of the device, its one value `value`.
    static std::string TemplateText(int value)
    {
        return "{\n\t\"device\": \"Tester\",\n\t\"1_0\": " + std::to_string(value) + "\n}";
    }

    TemplateList* list = nullptr;
};
} // namespace

TEST_F(TemplateListFixture, FactoryFirstDefaultLeadingThenCharacterCodes)
{
    EXPECT_EQ(list->GetCount(), 0);
    for (const char* name : {"b", "Default", "A", "a", "Default2"})
        Make(name, "x", true);
    Make("User2", "x");
    Make("User1", "x");
    WriteFile(folder.getChildFile("notes.txt"), "x");
    folder.getChildFile("Dir.nrvt").createDirectory();

    list->Rescan();
    EXPECT_EQ(list->GetUserFolder(), nrv::kTemplatesDir().getChildFile("Tester"));
    EXPECT_EQ(list->GetFactoryCount(), 5);
    EXPECT_EQ(list->GetUserCount(), 2);
    EXPECT_EQ(Names(), (std::vector<juce::String>{"Default", "A", "Default2", "a", "b", "User1", "User2"}));
    EXPECT_TRUE(list->GetTemplateFile(0).IsFactory());
    EXPECT_FALSE(list->GetTemplateFile(5).IsFactory());
    EXPECT_EQ(list->GetTemplateFile(5).GetDeviceName(), "Tester");
    EXPECT_EQ(list->GetFirstFactoryTemplate().GetName(), "Default");

    for (const int index : {-1, -5, list->GetCount()})
        EXPECT_TRUE(list->GetTemplateFile(index).IsEmpty()) << index;
    EXPECT_EQ(list->IndexOf(list->GetTemplateFile(6)), 6);
    EXPECT_EQ(list->IndexOf(TemplateFile(folder.getChildFile("Nope.nrvt"), "Tester", false)), -1);
    EXPECT_EQ(list->GetUserTemplateNames(), juce::StringArray("User1", "User2"));
    EXPECT_TRUE(list->ContainsUserTemplate("User1"));
    EXPECT_FALSE(list->ContainsUserTemplate("user1"));
    EXPECT_FALSE(list->ContainsUserTemplate("Default"));
    EXPECT_TRUE(list->HasTemplateExtension(juce::File("/x/y.nrvt")));
    EXPECT_FALSE(list->HasTemplateExtension(juce::File("/x/y.NRVT")));

    EXPECT_EQ(list->MakeUserTemplateFile("New").GetFile(), folder.getChildFile("New.nrvt"));
    for (const char* name : {"../New", "a/b", ".New", "", "Bad\nName"})
        EXPECT_TRUE(list->MakeUserTemplateFile(name).IsEmpty()) << name;
}

TEST_F(TemplateListFixture, MissingFoldersAndUnsafeDeviceNamesListNothing)
{
    Make("User", "x");
    folder.getChildFile("Factory").deleteRecursively();
    list->Rescan();
    EXPECT_EQ(list->GetFactoryCount(), 0);
    EXPECT_TRUE(list->GetFirstFactoryTemplate().IsEmpty());
    EXPECT_EQ(list->GetUserCount(), 1);

    nrv::Device::GetInstance()->name = "../Tester";
    list->Rescan();
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_TRUE(list->MakeUserTemplateFile("X").IsEmpty());
    EXPECT_TRUE(list->Import({folder.getChildFile("User.nrvt")}).failed());
}

TEST_F(TemplateListFixture, ImportRaisesTheNameUntilItIsFreeAndReportsFailures)
{
    Make("Lead", "old");
    Make("Lead_1", "old1");
    list->Rescan();
    const juce::File outside = nrv::test::DataRoot().getChildFile("Outside");
    WriteFile(outside.getChildFile("Lead.syx"), TemplateText(1));
    WriteFile(outside.getChildFile("Bass.nrvt"), TemplateText(2));

    EXPECT_TRUE(list->Import({outside.getChildFile("Lead.syx"), outside.getChildFile("Bass.nrvt")}).wasOk());
    EXPECT_EQ(ReadFile(folder.getChildFile("Lead_2.nrvt")), TemplateText(1));
    EXPECT_EQ(ReadFile(folder.getChildFile("Lead.nrvt")), "old");
    EXPECT_EQ(ReadFile(folder.getChildFile("Bass.nrvt")), TemplateText(2));
    EXPECT_TRUE(list->ContainsUserTemplate("Lead_2"));
    EXPECT_EQ(list->GetUserCount(), 4);

    // Folders, missing files and hidden names are not imported, and the result says so.
    WriteFile(outside.getChildFile(".hidden.nrvt"), "x");
    const juce::Result result =
        list->Import({outside, outside.getChildFile("Missing.nrvt"), outside.getChildFile(".hidden.nrvt")});
    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("Missing.nrvt")) << result.getErrorMessage();
    EXPECT_EQ(list->GetUserCount(), 4);
}

// A template of another device is refused at the import, naming the device it is for: copied in, it
// would never open. A file naming this device, or none, comes in beside it.
TEST_F(TemplateListFixture, AnotherDevicesTemplateIsRefusedNamingItsDevice)
{
    list->Rescan();
    const juce::File outside = nrv::test::DataRoot().getChildFile("Outside");
    const struct
    {
        const char* name;
        const char* text;
    } files[] = {
        {"kbad.kst", "{\n\t\"device\": \"Kestrel 49\",\n\t\"1_1\": 3\n}"},
        {"Mine.kst", "{\n\t\"device\": \"Tester\",\n\t\"1_1\": 3\n}"},
    };
    juce::Array<juce::File> chosen;
    for (const auto& file : files)
    {
        WriteFile(outside.getChildFile(file.name), file.text);
        chosen.add(outside.getChildFile(file.name));
    }
    nrv::test::CaptureStdout capture;
    const juce::Result result = list->Import(chosen);
    EXPECT_EQ(result.getErrorMessage(), "Could not import:\n" + chosen[0].getFullPathName() +
                                            ": a template for the Kestrel 49, not the Tester");
    EXPECT_FALSE(folder.getChildFile("kbad.nrvt").exists());
    EXPECT_EQ(ReadFile(folder.getChildFile("Mine.nrvt")), files[1].text);
    EXPECT_EQ(list->GetUserCount(), 1);
}

// Only a file that reads as the device's template, by the load's own check, comes in: an empty one,
// random bytes, text that is no template and a template cut short are refused, each named with why,
// and nothing of theirs is written. The good one beside them comes in.
TEST_F(TemplateListFixture, OnlyWhatReadsAsTheDevicesTemplateIsImported)
{
    list->Rescan();
    const juce::File outside = nrv::test::DataRoot().getChildFile("Outside");
    const std::string noise = nrv::test::RandomBytes(3000, 156);
    const std::string good = TemplateText(4);
    const struct
    {
        const char* name;
        std::string bytes;
        const char* why; // empty: comes in
    } files[] = {
        {"empty", "", "an empty file, not a template"},
        {"noise", noise, "not a template: it holds bytes that are not text"},
        {"plain", "not a template\n", "not a template: it lacks a template's device line or closing brace"},
        {"cut", good.substr(0, good.size() - 1), "not a template: it lacks a template's device line or closing brace"},
        {"good", good, ""},
    };
    juce::Array<juce::File> chosen;
    juce::StringArray refused;
    for (const auto& file : files)
    {
        const juce::File source = outside.getChildFile(juce::String(file.name) + ".nrvt");
        WriteFile(source, file.bytes);
        chosen.add(source);
        if (*file.why != '\0')
            refused.add(source.getFullPathName() + ": " + file.why);
    }
    nrv::test::CaptureStdout capture;
    const juce::Result result = list->Import(chosen);
    EXPECT_EQ(result.getErrorMessage(), "Could not import:\n" + refused.joinIntoString("\n"));
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"good.nrvt"});
    EXPECT_EQ(ReadFile(folder.getChildFile("good.nrvt")), good);
    EXPECT_EQ(list->GetUserCount(), 1);
}

// Names are compared as the tree shows them, without the blanks around them: a file kept from
// before with blanks around its name still takes its name, and an import comes in without them.
TEST_F(TemplateListFixture, NamesAreTakenAsShownWithoutTheBlanksAroundThem)
{
    Make("  Pad  ", "old");
    list->Rescan();
    EXPECT_TRUE(list->ContainsUserTemplate("Pad"));
    EXPECT_TRUE(list->ContainsUserTemplate(" Pad "));
    EXPECT_FALSE(list->ContainsUserTemplate("Pa d"));

    const juce::File outside = nrv::test::DataRoot().getChildFile("Outside");
    WriteFile(outside.getChildFile(" Pad .syx"), TemplateText(1));
    WriteFile(outside.getChildFile(" Lead\t.syx"), TemplateText(2));
    WriteFile(outside.getChildFile("   .syx"), TemplateText(3));
    EXPECT_TRUE(list->Import({outside.getChildFile(" Pad .syx"), outside.getChildFile(" Lead\t.syx")}).wasOk());
    EXPECT_EQ(ReadFile(folder.getChildFile("Pad_1.nrvt")), TemplateText(1));
    EXPECT_EQ(ReadFile(folder.getChildFile("Lead.nrvt")), TemplateText(2));
    EXPECT_TRUE(list->Import({outside.getChildFile("   .syx")}).failed());
    EXPECT_EQ(list->GetUserCount(), 3);
}

// Torran Pad templates written before the pads took the maker's layout hold the note on parameter 1
// and the mode (0 note, 1 CC, 2 program) on parameter 3; today parameter 1 holds the mode code
// (9, 1, 11) and parameter 3 the note. A file that can only be of the earlier layout is read with
// its own meaning; the file itself stays as it was.
TEST_F(TemplateFileFixture, TorranPadTemplatesOfTheEarlierPadLayoutReadWithTheirOwnMeaning)
{
    using Pads = std::array<std::array<int, 5>, 4>; // per pad: parameters 1 to 5
    const auto text = [](const Pads& pads)
    {
        std::string file = "{\n\t\"device\": \"Torran Pad\",\n\t\"10_15\": 16";
        for (int pad = 0; pad < 4; ++pad)
            for (int param = 0; param < 5; ++param)
                file += ",\n\t\"" + std::to_string(pad + 1) + "_" + std::to_string(param + 1) +
                        "\": " + std::to_string(pads[pad][param]);
        return file + "\n}";
    };
    const auto map = [](const Pads& pads)
    {
        ValueMap values{{"10_15", 16}};
        for (int pad = 0; pad < 4; ++pad)
            for (int param = 0; param < 5; ++param)
                values[std::to_string(pad + 1) + "_" + std::to_string(param + 1)] = pads[pad][param];
        return values;
    };
    struct Case
    {
        const char* what;
        Pads file;
        Pads read;
    };
    const Pads current{{{9, 0, 36, 20, 0}, {9, 0, 37, 20, 0}, {9, 0, 38, 20, 0}, {9, 0, 39, 20, 0}}};
    const Case cases[] = {
        {"earlier factory copy", {{{36, 0, 0, 20, 0}, {36, 0, 0, 20, 0}, {36, 0, 0, 20, 0}, {36, 0, 0, 20, 0}}},
         {{{9, 0, 36, 20, 0}, {9, 0, 36, 20, 0}, {9, 0, 36, 20, 0}, {9, 0, 36, 20, 0}}}},
        {"earlier, every mode; notes that are also mode codes follow the file",
         {{{40, 3, 1, 21, 2}, {41, 16, 2, 22, 1}, {9, 0, 0, 20, 3}, {1, 0, 0, 20, 0}}},
         {{{1, 3, 40, 21, 2}, {11, 16, 41, 22, 1}, {9, 0, 9, 20, 3}, {9, 0, 1, 20, 0}}}},
        {"today's layout", {{{9, 0, 36, 20, 0}, {1, 2, 0, 21, 0}, {11, 0, 2, 20, 0}, {9, 16, 127, 20, 3}}},
         {{{9, 0, 36, 20, 0}, {1, 2, 0, 21, 0}, {11, 0, 2, 20, 0}, {9, 16, 127, 20, 3}}}},
        // Every note a mode code and every mode a note: either layout could have written it.
        {"fits both layouts", {{{9, 0, 0, 20, 0}, {1, 0, 1, 20, 0}, {11, 0, 2, 20, 0}, {9, 0, 0, 20, 0}}},
         {{{9, 0, 0, 20, 0}, {1, 0, 1, 20, 0}, {11, 0, 2, 20, 0}, {9, 0, 0, 20, 0}}}},
        // A mode beyond the earlier three: not of the earlier layout, whatever parameter 1 holds.
        {"fits neither layout", {{{10, 0, 37, 20, 0}, {36, 0, 0, 20, 0}, {36, 0, 0, 20, 0}, {36, 0, 0, 20, 0}}},
         {{{10, 0, 37, 20, 0}, {36, 0, 0, 20, 0}, {36, 0, 0, 20, 0}, {36, 0, 0, 20, 0}}}},
    };
    for (const Case& c : cases)
    {
        const juce::File file = folder.getChildFile("Pads.trnpad");
        WriteFile(file, text(c.file));
        ValueMap values = map(current);
        EXPECT_EQ(TemplateFile(file, "Torran Pad", false).Load(values), "") << c.what;
        EXPECT_EQ(values, map(c.read)) << c.what;
        EXPECT_EQ(ReadFile(file), text(c.file)) << c.what;
    }

    // Another device's pads are not touched.
    const Pads earlier{{{36, 0, 0, 20, 0}, {36, 0, 0, 20, 0}, {36, 0, 0, 20, 0}, {36, 0, 0, 20, 0}}};
    ValueMap values = map(current);
    std::string other = text(earlier);
    other.replace(other.find("Torran Pad"), 10, "Tester");
    EXPECT_EQ(Make("Pads", other).Load(values), "");
    EXPECT_EQ(values, map(earlier));
}

namespace
{
// U+FFFD, what a byte that is no part of well-formed UTF-8 reads as.
const std::string kFffd = "\xEF\xBF\xBD";

juce::String Utf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

// The text equals `expected` in length and characters: a text measured one way and copied another
// differs in one or the other.
void ExpectText(const juce::String& text, const std::string& expected)
{
    EXPECT_EQ(text.length(), Utf8(expected).length()) << text.toStdString();
    EXPECT_EQ(text.toStdString(), expected);
}

// Some text after a lone continuation byte: JUCE's reader takes that byte for the text's end.
const std::string kBad = "\x80" "Kestrel 49";
} // namespace

// A template's text fields with a byte that is no part of well-formed UTF-8 read as text with
// U+FFFD in its place: the load's refusal, the lines it could not read, the import's refusal.
TEST_F(TemplateListFixture, BytesThatAreNoTextReadWithTheReplacementCharacter)
{
    list->Rescan();
    nrv::test::CaptureStdout capture;
    ValueMap values{{"1_0", 1}};
    ExpectText(Make("T", "{\n\t\"device\": \"" + kBad + "\",\n\t\"1_0\": 5\n}").Load(values),
               "This is a template for the " + kFffd + "Kestrel 49, not the Tester.");
    EXPECT_EQ(values.at("1_0"), 1);

    nrv::TemplateReadNotes notes;
    const nrv::TemplateRules rules;
    EXPECT_EQ(Make("T", "{\n\t\"device\": \"Tester\",\n\t\"1_0\": 5" + kBad + "\n}").Load(values, rules, notes), "");
    ExpectText(nrv::DescribeReadNotes(notes), "\nNot read:\n  \"1_0\": 5" + kFffd + "Kestrel 49");

    const juce::File outside = nrv::test::DataRoot().getChildFile("Outside");
    WriteFile(outside.getChildFile("kbad.nrvt"), "{\n\t\"device\": \"" + kBad + "\",\n\t\"1_1\": 3\n}");
    const juce::Result result = list->Import({outside.getChildFile("kbad.nrvt")});
    ExpectText(result.getErrorMessage(), "Could not import:\n" +
                                             outside.getChildFile("kbad.nrvt").getFullPathName().toStdString() +
                                             ": a template for the " + kFffd + "Kestrel 49, not the Tester");
    EXPECT_FALSE(folder.getChildFile("kbad.nrvt").exists());
}

// The lines a load could not read are named within bounds, however many and however long the file
// has them: the first ten, each cut to its start with its length named, and how many more.
TEST(TemplateReadNotes, ManyAndLongLinesAreNamedWithinBounds)
{
    nrv::TemplateReadNotes notes;
    notes.unreadable.push_back("\t\"" + std::string(1000000, 'Q') + "\": 4,");
    for (int i = 0; i < 30; ++i)
        notes.unreadable.push_back("\t\"1_" + std::to_string(i) + "\": 1zz,");
    const juce::StringArray lines = juce::StringArray::fromLines(nrv::DescribeReadNotes(notes));
    ASSERT_EQ(lines.size(), 13) << lines.joinIntoString("\n").substring(0, 2000);
    EXPECT_EQ(lines[1], "Not read:");
    EXPECT_EQ(lines[2], "  \"" + juce::String::repeatedString("Q", 299) +
                            juce::String(juce::CharPointer_UTF8("\xe2\x80\xa6")) + " (1000006 characters)");
    EXPECT_EQ(lines[3], "  \"1_0\": 1zz,");
    EXPECT_EQ(lines[12], "  and 21 more");
}

// A template whose file name is no UTF-8 shows with U+FFFD in its place and is still the file on
// disk: it loads, saves, renames and deletes that file, never the one its shown name would name.
TEST_F(TemplateListFixture, AFileNameThatIsNoTextShowsReplacedAndStaysThatFile)
{
    const std::string kText = "{\n\t\"device\": \"Tester\",\n\t\"1_0\": 5\n}";
    const std::string kLookalike = "{\n\t\"device\": \"Tester\",\n\t\"1_0\": 7\n}";
    const std::string root = folder.getFullPathName().toStdString() + "/";
    const std::string badName = kBad + ".nrvt";
    WriteFile(folder.getChildFile("Plain.nrvt"), kText);
    // Beside it, a file named as the bad one shows: it must never be taken for it.
    WriteFile(folder.getChildFile(Utf8(kFffd + "Kestrel 49.nrvt")), kLookalike);
    {
        std::ofstream out(root + badName, std::ios::binary);
        out << kText;
    }
    list->Rescan();
    ASSERT_EQ(list->GetUserCount(), 3);
    const std::vector<juce::String> names = Names();
    ExpectText(names[1], kFffd + "Kestrel 49");
    ExpectText(names[2], kFffd + "Kestrel 49");
    // Byte order: 0x80 before the replacement character's 0xEF.
    TemplateFile bad = list->GetTemplateFile(1);
    EXPECT_TRUE(bad.ExistsAsFile());
    EXPECT_FALSE(bad == list->GetTemplateFile(2));
    EXPECT_EQ(list->IndexOf(bad), 1);

    ValueMap values{{"1_0", 0}};
    EXPECT_EQ(bad.Load(values), "");
    EXPECT_EQ(values.at("1_0"), 5);
    values["1_0"] = 9;
    ASSERT_TRUE(bad.Save(values));
    EXPECT_EQ(ReadFile(juce::File(Utf8(root + kFffd + "Kestrel 49.nrvt"))), kLookalike);
    std::ifstream saved(root + badName, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), std::istreambuf_iterator<char>()),
              "{\n\t\"device\": \"Tester\",\n\t\"1_0\": 9\n}");

    const TemplateFile copy = bad.CopyAs("Copy");
    EXPECT_EQ(ReadFile(copy.GetFile()), "{\n\t\"device\": \"Tester\",\n\t\"1_0\": 9\n}");
    ASSERT_TRUE(bad.Rename("Renamed"));
    EXPECT_EQ(ReadFile(folder.getChildFile("Renamed.nrvt")), "{\n\t\"device\": \"Tester\",\n\t\"1_0\": 9\n}");
    EXPECT_FALSE(std::filesystem::exists(root + badName));
    EXPECT_EQ(ReadFile(juce::File(Utf8(root + kFffd + "Kestrel 49.nrvt"))), kLookalike);
    EXPECT_TRUE(bad.Delete());
    EXPECT_FALSE(folder.getChildFile("Renamed.nrvt").exists());
    EXPECT_EQ(ReadFile(juce::File(Utf8(root + kFffd + "Kestrel 49.nrvt"))), kLookalike);
}
