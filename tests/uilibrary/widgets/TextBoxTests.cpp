/*
 * Drives a text box by typed keys, editor inserts and named slots, and checks the text it shows,
 * the text it hands on and the order of its notifications. BuildBox makes a new root, builder and
 * box, then joins the box's signals and a listener to one log, so their relative order can be
 * tested. Building another box does not clear that log, so a test that measures a later box clears
 * it first or has just seen it empty. Boxes with a param attribute are checked against the
 * fixture's parameter store as well.
 */
#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/widgets/InputWidgetTestSupport.h"
#include "uilibrary/widgets/TextBox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Velmora::JuceVelmoraLib;
using nrv::test::CallSlot;
using nrv::test::Click;
using nrv::test::Record;
using nrv::test::RecordVoid;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
// Writes the text box notifications into the same log as the signals.
struct EditListener : DeclarativeUI::ISmartComponentListener
{
    explicit EditListener(std::vector<std::string>& log)
        : ISmartComponentListener("Edits")
        , log(log)
    {
    }
    // Empty so that clicks add no entries to a log whose content is compared exactly.
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void OnComponentTextChanged(DeclarativeUI::SmartComponent* source) override
    {
        log.push_back("text changed " + source->getName().toStdString());
    }
    void OnComponentEditEnded(DeclarativeUI::SmartComponent* source) override
    {
        log.push_back("edit ended " + source->getName().toStdString());
    }
    // A reference, so the log has to outlive the listener.
    std::vector<std::string>& log;
};

class TextBoxTest : public nrv::test::InputWidgetTest
{
protected:
    // Each call replaces the root and the builder, so a box pointer from an earlier call must not
    // be used after it. The attributes are pasted into the element as they are and have to be
    // well-formed XML.
    TextBox* BuildBox(const std::string& attributes)
    {
        // Assigned before the builder, so the previous root is destroyed while its own builder
        // still exists.
        root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
        root->setSize(400, 300);
        // This builder makes controllers on the fixture's store, which is how a box with param="1"
        // reads and writes parameter 1 there.
        builder = std::make_unique<nrv::test::WidgetTestBuilder>(root.get(), store);
        EXPECT_TRUE(Build(R"(<textbox title="T" x="10" y="10" w="100" h="20" )" + attributes + "/>")) << attributes;
        auto* box = Find<TextBox>("T");
        EXPECT_NE(box, nullptr);
        // An ASSERT macro cannot be used in a function that returns a value, so a missing box is
        // reported above and returned as null.
        if (box != nullptr)
        {
            // Connected after the build, so nothing emitted while building gets into the log.
            Record<const std::string&>(*box, "TextChanged", signals);
            RecordVoid(*box, "ReturnKeyPressed", signals);
            RecordVoid(*box, "EscapeKeyPressed", signals);
            box->AddListener(&listener);
        }
        return box;
    }
    // Types the characters one by one, as keys would.
    static void Type(TextBox& box, const std::string& text)
    {
        // Each char becomes one character, so this is for ASCII text only.
        for (const char c : text)
        {
            box.GetEditor().insertTextAtCaret(juce::String::charToString(static_cast<juce::juce_wchar>(c)));
            // JUCE's editor reports a change through a posted message. Delivering it after each
            // character gives every keystroke its own notification instead of one for the whole
            // text.
            nrv::test::DeliverMessages();
        }
    }
    static void Key(TextBox& box, int code)
    {
        // Handing the key straight to the editor needs neither keyboard focus nor a native window.
        box.GetEditor().keyPressed(juce::KeyPress(code));
        nrv::test::DeliverMessages();
    }

    // Declared before the listener that refers to it, so it is constructed first and destroyed
    // last.
    std::vector<std::string> signals;
    EditListener listener{signals};
};

TEST_F(TextBoxTest, DataTypesFormatTheirTexts)
{
    // Characters the data type does not take are dropped while typing: "12a" leaves "12" in a
    // decimal box, and "0x1Fg" loses its g and shows its F in lower case.
    const struct
    {
        const char* type;
        const char* typed;
        const char* shown;
    } typing[] = {
        {"dec", "12a", "12"},         {"hex", "0x1Fg", "0x1f"},        {"string", "a:b/c", "a:b/c"},
        {"filename", "a:b/c", "abc"}, {"limited-string", "a+b", "ab"},
    };
    for (const auto& c : typing)
    {
        TextBox* box = BuildBox(std::string(R"(editable="1" max-length="8" data-type=")") + c.type + "\"");
        ASSERT_NE(box, nullptr);
        Type(*box, c.typed);
        EXPECT_EQ(box->GetText(), c.shown) << c.type;
        // The qualified call reads the text kept by the base class, which has to agree with what
        // the box itself returns.
        EXPECT_EQ(box->DeclarativeUI::SmartComponent::GetText(), c.shown) << c.type;
    }

    // Here the whole text arrives at once through the slot. A decimal above 4294967295, the
    // largest unsigned 32-bit number, is replaced by that number with a warning, while the number
    // itself passes silently. Its ten digits stay whole although max-length is 8. A null message
    // means that no warning is expected.
    const struct
    {
        const char* type;
        const char* text;
        const char* accepted;
        const char* logged;
    } setting[] = {
        {"dec", "abc", "", "the text entered in textbox is non decimal : abc"},
        {"dec", "99999999999", "4294967295", "the integer entered in textbox is too big : 99999999999."},
        {"dec", "4294967295", "4294967295", nullptr},
        {"hex", "0x1F", "0x1f", nullptr},
        {"hex", "zz", "", "the text entered in textbox is non hexadecimal : zz"},
        {"filename", "abcdefghij", "abcdefgh", nullptr},
        {"filename", "a<b>c|d", "abcd", nullptr},
    };
    for (const auto& c : setting)
    {
        TextBox* box = BuildBox(std::string(R"(max-length="8" data-type=")") + c.type + "\"");
        nrv::test::CapturedLogLines log("gui warning\n");
        signals.clear();
        CallSlot<const std::string&>(*box, "SetTextBoxText", std::string(c.text));
        EXPECT_EQ(box->GetText(), c.accepted) << c.text;
        // A row without a message counts the fragment that all warnings of this table share, and
        // expects none.
        EXPECT_EQ(log.Count(c.logged != nullptr ? c.logged : "entered in textbox"), c.logged != nullptr ? 1 : 0)
            << c.text;
        // The listener hears of the change before the signal goes out. A refused text leaves the
        // new box as empty as it was, so neither is told.
        const std::vector<std::string> expected{"text changed T", std::string("TextChanged ") + c.accepted};
        EXPECT_EQ(signals, *c.accepted != 0 ? expected : std::vector<std::string>()) << c.text;
    }

    // A paste into an empty file-name box keeps the first eight characters.
    TextBox* box = BuildBox(R"(editable="1" max-length="8" data-type="filename")");
    // Inserted in one go, so the limit has to cut the insertion itself: ten characters go in and
    // eight remain.
    box->GetEditor().insertTextAtCaret("abcdefghij");
    EXPECT_EQ(box->GetText(), "abcdefgh");
}

// Names reach text boxes from files and the synthesizer: bytes that are no UTF-8 show as the
// replacement character, in the editor and in what the box hands on, also when cut to the box's
// length (JUCE would measure "\x80" as the end of the text and copy the bytes after it).
TEST_F(TextBoxTest, BytesThatAreNoUtf8AreShownReplaced)
{
    // Three bytes in UTF-8, but one character when measured against max-length.
    const std::string r = "\xEF\xBF\xBD";
    // The second row counts characters after the replacement: two bad bytes become two replacement
    // characters, and "p" fills the limit of 3. In the third, the slash and colon are dropped as
    // in any file name. In the last, the two bytes of an unfinished sequence give a single
    // replacement character.
    const struct
    {
        const char* attributes;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {R"(data-type="string")", "\x80" + std::string(40, 'x'), r + std::string(40, 'x')},
        {R"(data-type="string" max-length="3")", "\x80\xC3pad", r + r + "p"},
        {R"(data-type="filename" max-length="8")", "a/\xFF\xFE:b", "a" + r + r + "b"},
        {R"(data-type="string")", "caf\xC3\xA9 \xE2\x82", "caf\xC3\xA9 " + r},
    };
    for (const auto& c : cases)
    {
        TextBox* box = BuildBox(c.attributes);
        ASSERT_NE(box, nullptr);
        signals.clear();
        CallSlot<const std::string&>(*box, "SetTextBoxText", c.bytes);
        EXPECT_EQ(box->GetEditor().getText().toStdString(), c.shown) << c.attributes;
        EXPECT_EQ(box->GetText(), c.shown) << c.attributes;
        EXPECT_EQ(box->DeclarativeUI::SmartComponent::GetText(), c.shown) << c.attributes;
        EXPECT_THAT(signals, ElementsAre("text changed T", "TextChanged " + c.shown)) << c.attributes;
    }
}

TEST_F(TextBoxTest, BoundBoxesStoreData)
{
    const struct
    {
        const char* type;
        const char* text;
        // Built with an explicit length, because the zero bytes would otherwise end the string
        // early.
        std::string data;
        const char* shownFromData;
    } cases[] = {
        {"hex", "0x1F", std::string("\x1f\0\0\0", 4), "0x1f"},
        {"dec", "258", std::string("\x02\x01\0\0", 4), "258"},
        {"limited-string", "abc", std::string(), "0"},
        {"string", "name", "name", "name"},
    };
    for (const auto& c : cases)
    {
        nrv::test::CapturedLogLines log("gui warning\n");
        TextBox* box = BuildBox(std::string(R"(param="1" data-type=")") + c.type + "\"");
        // The param attribute is what makes the builder choose the controlled kind of text box.
        ASSERT_NE(dynamic_cast<TextBoxControlled*>(box), nullptr);
        store.writes.clear();
        CallSlot<const std::string&>(*box, "SetTextBoxText", std::string(c.text));
        EXPECT_EQ(store[1].data, c.data) << c.type;
        // One write for each text set. Numbers are stored as four bytes, lowest first: 258 is 1 *
        // 256 + 2 and gives 02 01 00 00. The limited-string "abc" is stored as an empty block.
        EXPECT_THAT(store.writes, ElementsAre("1 data " + std::to_string(c.data.size()))) << c.type;
        // The box shows what the stored data reads back as, not what was entered, so the empty
        // block appears as "0".
        EXPECT_EQ(box->GetText(), c.shownFromData) << c.type;
    }

    TextBox* box = BuildBox(R"(param="1" data-type="limited-string")");
    signals.clear();
    // This changes the store from outside the box. The box then emits its signal, but the
    // listener's "text changed" is not called.
    store.SetData(1, std::string("\x07\0\0\0", 4));
    EXPECT_EQ(box->GetText(), "7");
    EXPECT_THAT(signals, ElementsAre("TextChanged 7"));
    // The same text again emits nothing.
    store.SetData(1, std::string("\x07", 1));
    // A single byte 7 reads as the same number as four bytes, so the text stays "7" and the log
    // keeps its one entry.
    EXPECT_THAT(signals, ElementsAre("TextChanged 7"));
}

TEST_F(TextBoxTest, BadAttributesStopTheBuild)
{
    const struct
    {
        const char* attributes;
        const char* message;
    } cases[] = {
        {R"(password-char="ab")", "textbox: password-char: must be only one character."},
        {R"(highlight-color="00FFFFFF")",
         "Cannot use transparentwhite colour for attribute highlight-color on component textbox as it is the default "
         "value"},
        {R"(data-type="octal")", "textbox: unknown data type 'octal'"},
        {R"(editable="yes")", ""},
    };
    for (const auto& c : cases)
    {
        // Set up by hand, since BuildBox expects the build to succeed.
        root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
        builder = std::make_unique<nrv::test::WidgetTestBuilder>(root.get(), store);
        nrv::test::CapturedLogLines log("gui warning\n");
        EXPECT_FALSE(Build(std::string(R"(<textbox title="T" x="0" y="0" w="50" h="20" )") + c.attributes + "/>"))
            << c.attributes;
        // An empty message marks a row whose failure must leave no warning containing "Attribute".
        EXPECT_EQ(log.Count(*c.message != 0 ? c.message : "Attribute"), *c.message != 0 ? 1 : 0) << c.attributes;
    }
}

TEST_F(TextBoxTest, ReturnAndEscape)
{
    // Multi-line without "return-starts-new-line": Return starts a new line.
    TextBox* box = BuildBox(R"(editable="1" multiline="1" immediate-text-update="0")");
    Type(*box, "ab");
    Key(*box, juce::KeyPress::returnKey);
    EXPECT_EQ(box->GetText(), "ab\n");
    EXPECT_THAT(signals, IsEmpty());

    box = BuildBox(R"(editable="1" multiline="1" return-starts-new-line="0" immediate-text-update="0")");
    Type(*box, "ab");
    EXPECT_THAT(signals, IsEmpty());
    Key(*box, juce::KeyPress::returnKey);
    EXPECT_EQ(box->GetText(), "ab");
    // Return accepts the waiting text first, so whoever handles ReturnKeyPressed already finds
    // "ab" in the box. The end of the edit comes last.
    EXPECT_THAT(signals, ElementsAre("text changed T", "TextChanged ab", "ReturnKeyPressed", "edit ended T"));

    // Without immediate update typing waits; Escape brings the accepted text back.
    signals.clear();
    Type(*box, "cd");
    EXPECT_THAT(signals, IsEmpty());
    Key(*box, juce::KeyPress::escapeKey);
    EXPECT_EQ(box->GetText(), "ab");
    // The listener is told because the shown text went back from "abcd" to "ab". TextChanged is
    // not emitted, as the accepted text was "ab" all along.
    EXPECT_THAT(signals, ElementsAre("text changed T", "EscapeKeyPressed", "edit ended T"));

    // With immediate update every keystroke is accepted.
    box = BuildBox(R"(editable="1")");
    signals.clear();
    Type(*box, "xy");
    // Each signal carries the whole text so far, not just the new character.
    EXPECT_THAT(signals, ElementsAre("text changed T", "TextChanged x", "text changed T", "TextChanged xy"));
}

TEST_F(TextBoxTest, EditableFlag)
{
    const juce::Colour green(0xff00ff00);
    TextBox* box = BuildBox(R"(focused-border-color="ff00ff00")");
    // A press on a box that is not editable must not bring up the focused border.
    box->mouseDown(Click(*box));
    EXPECT_NE(box->GetDrawableColour(), green);
    EXPECT_FALSE(box->IsEditable());
    EXPECT_EQ(box->GetBackgroundColour(), box->GetDisableColour());

    CallSlot(*box, "SetEditable", 1);
    EXPECT_TRUE(box->IsEditable());
    box->mouseDown(Click(*box));
    EXPECT_EQ(box->GetDrawableColour(), green);
    EXPECT_NE(box->GetBackgroundColour(), box->GetDisableColour());

    // Turning editing off accepts what was typed.
    box->GetEditor().insertTextAtCaret("q");
    // No messages were delivered since the insertion, so the switch itself has to take over the
    // typed "q".
    CallSlot(*box, "SetEditable", 0);
    EXPECT_EQ(box->DeclarativeUI::SmartComponent::GetText(), "q");
    EXPECT_NE(box->GetDrawableColour(), green);
}

// A box described without "border" shows its focused border while it is edited.
TEST_F(TextBoxTest, EditingShowsTheFocusedBorderOfABoxWithoutBorder)
{
    const juce::Colour green(0xff00ff00);
    TextBox* box = BuildBox(R"(editable="1" bg-color="ff000000" focused-border-color="ff00ff00")");
    EXPECT_FALSE(box->IsBorderOn());
    box->ShowEditor(true);
    EXPECT_TRUE(box->IsBorderOn());
    EXPECT_EQ(box->GetDrawableColour(), green);
    EXPECT_EQ(box->GetBorderThickness(), 1.0f);
    const juce::Image picture = box->createComponentSnapshot(box->getLocalBounds(), false, 1.0f);
    // The middle of the top edge of a box 100 wide, inside the one-pixel border. The background is
    // black, so green can only come from the border.
    EXPECT_EQ(picture.getPixelAt(50, 0), green);
}
} // namespace
