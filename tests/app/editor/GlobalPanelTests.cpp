// The global panel: rows of the device-global fields, the connect message, and the device
// settings file.
#include "app/editor/FieldController.h"
#include "app/editor/GlobalPanel.h"
#include "platform/MidiBackend.h"
#include "platform/ScriptedModal.h"
#include "platform/VirtualMidiBackend.h"
#include "tests/app/editor/EditorTestSupport.h"
#include "tests/app/editor/PanelTestSupport.h"

#include <gtest/gtest.h>

using namespace nrv;
using namespace nrv::test;

namespace
{
class GlobalPanelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        platform::SelectMidiBackend(std::make_shared<platform::VirtualMidiBackend>());
        LoadPanelFixture();
        panel.setSize(700, 400);
    }
    ~GlobalPanelTest() override
    {
        controller.stopTimer();
        Device::GetInstance()->SetProtocol(nullptr);
        platform::SelectMidiBackend(nullptr);
    }

    static int Global(int fieldId) { return Editor::GetInstance()->GetFieldValue(nullptr, FieldWithId(fieldId)); }

    // A connected, synchronised device whose protocol records what is sent.
    RecordingProtocol& SynchronisedWithARecorder()
    {
        auto owned = std::make_unique<RecordingProtocol>();
        RecordingProtocol& recording = *owned;
        Device::GetInstance()->SetProtocol(std::move(owned));
        Device::GetInstance()->SetConnected(true, 0);
        Device::GetInstance()->SetSynchronised(true);
        panel.Rebuild();
        return recording;
    }

    juce::File SettingsFile(const std::string& text, const std::string& name = "settings.pfx_ds")
    {
        const juce::File file = DataRoot().getChildFile(name);
        WriteFile(file, text);
        return file;
    }

    FieldController controller;
    GlobalPanel panel{&controller};
};

TEST_F(GlobalPanelTest, RowsFlowInWholeColumnsUnderTheirHeadings)
{
    panel.Rebuild();
    const auto& groups = panel.GetGroup().GetGroups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].heading->GetName(), "Main");
    EXPECT_EQ(groups[0].rows.size(), 3u);
    EXPECT_EQ(groups[1].rows.size(), 2u);
    // 700 pixels hold three 224-pixel columns.
    EXPECT_EQ(panel.GetGroup().GetContent()->getWidth(), 672);
    EXPECT_EQ(groups[0].heading->getY(), 25);
    EXPECT_EQ(groups[0].rows[0]->getY(), 25 + groups[0].heading->getHeight() + 25);
    EXPECT_EQ(groups[0].rows[1]->getX(), groups[0].rows[0]->getWidth());
    EXPECT_FALSE(panel.GetGroup().GetMessageLabel()->isVisible());
    EXPECT_EQ(panel.GetImportButton().getBounds(), juce::Rectangle<int>(700 - 212, 4, 98, 26));
}

TEST_F(GlobalPanelTest, WhileDisconnectedTheMessageReplacesRowsAndButtons)
{
    Device::GetInstance()->globalFieldsShowOnlyWhenConnected = true;
    panel.Rebuild();
    panel.resized();
    juce::Label* label = panel.GetGroup().GetMessageLabel();
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->getText(), "CONNECT A DEVICE TO EDIT THESE SETTINGS");
    EXPECT_FALSE(panel.GetGroup().GetGroups()[0].rows[0]->isVisible());
    EXPECT_TRUE(panel.GetImportButton().getBounds().isEmpty());

    // Connecting: the next update brings the rows and the buttons back.
    Device::GetInstance()->SetConnected(true, 0);
    panel.Update();
    EXPECT_FALSE(label->isVisible());
    EXPECT_TRUE(panel.GetGroup().GetGroups()[0].rows[0]->isVisible());
    EXPECT_FALSE(panel.GetExportButton().getBounds().isEmpty());
    Device::GetInstance()->SetConnected(false, 0);
}

// The export names the device in its first pair, as a template names it in its first line.
TEST_F(GlobalPanelTest, ExportThenImportKeepsTheValuesAndSendsNothing)
{
    RecordingProtocol& protocol = SynchronisedWithARecorder();
    Editor::GetInstance()->SetFieldValue(nullptr, FieldWithId(21), 99);
    const ValueMap before = Editor::GetInstance()->GetDeviceGlobalValues();

    const juce::File file = DataRoot().getChildFile("out.pfx_ds");
    platform::ScriptedModal modal;
    platform::ScopedModal scoped(modal);
    modal.ChooseFiles({file});
    panel.buttonClicked(&panel.GetExportButton());
    ASSERT_EQ(modal.Records().size(), 1u);
    EXPECT_EQ(modal.Records()[0].title, "Export device settings");
    EXPECT_EQ(modal.Records()[0].text, "*.pfx_ds");
    EXPECT_TRUE(file.loadFileAsString().startsWith("device\nPanel Fixture\n1_40\n50\n2_40\n99\n"));

    protocol.Clear();
    modal.ChooseFiles({file});
    panel.buttonClicked(&panel.GetImportButton());
    Pump(250);
    EXPECT_EQ(Editor::GetInstance()->GetDeviceGlobalValues(), before);
    EXPECT_TRUE(protocol.Sends().empty());
    EXPECT_TRUE(modal.Problems().isEmpty());

    Device::GetInstance()->SetSynchronised(false);
    Device::GetInstance()->SetConnected(false, 0);
}

// A name chosen without the extension gets it; when the completed name is taken, the question
// comes for that name, and Cancel opens the chooser again.
TEST_F(GlobalPanelTest, AnExportNamedWithoutTheExtensionGetsItAndAsksBeforeReplacing)
{
    platform::ScriptedModal modal;
    platform::ScopedModal scoped(modal);
    const juce::File taken = SettingsFile("kept");
    modal.ChooseFiles({DataRoot().getChildFile("settings")});
    modal.PressButton("Cancel");
    modal.ChooseFiles({DataRoot().getChildFile("settings")});
    modal.PressButton("Overwrite");
    panel.buttonClicked(&panel.GetExportButton());

    ASSERT_EQ(modal.Records().size(), 4u);
    EXPECT_EQ(modal.Records()[1].text, "settings.pfx_ds already exists.\nDo you want to replace it ?");
    EXPECT_EQ(modal.Records()[2].title, "Export device settings");
    EXPECT_TRUE(taken.loadFileAsString().startsWith("device\nPanel Fixture\n1_40\n"));
    EXPECT_FALSE(DataRoot().getChildFile("settings").exists());
    EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("; ");
}

TEST_F(GlobalPanelTest, ImportRefusesValuesItsFieldsCannotHold)
{
    struct Case
    {
        std::string text;
        std::vector<std::pair<int, int>> expected; // field id, value afterwards
    };
    const std::vector<Case> cases{
        {"1_40\n500\n", {{20, 50}}},                    // beyond the range
        {"1_40\n-1\n2_40\n64\n", {{20, 50}, {21, 64}}}, // below it; the next pair still read
        {"1_40\n70\n", {{20, 70}}},
        {"4_40\n200\n", {{24, 9}}},                              // a big-data digit above 127
        {"4_40\n1\n5_40\n0\n", {{24, 9}, {23, 56}}},             // 128: below the big-data minimum
        {"4_40\n3\n5_40\n0\n", {{24, 3}, {23, 0}}},              // 384: inside
        {"5_40\n99999999999\n", {{23, 56}}},                     // beyond 32 bits
        {"1_40\nabc\n", {{20, 50}}},                             // no number: not read
        {"1_40" + std::string(400, ' ') + "\n42\n", {{20, 42}}}, // an overlong line is cut
        {"9_9\n5\n3_40\n4\n", {{22, 4}}},                        // an unknown key is skipped
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.text.substr(0, 40));
        LoadPanelFixture();
        ASSERT_TRUE(GlobalPanel::ImportDeviceSettings(SettingsFile(entry.text)).wasOk());
        for (const auto& [field, value] : entry.expected)
            EXPECT_EQ(Global(field), value) << "field " << field;
    }
}

// A settings file is read as a template is: a value is a whole decimal number and a key one of the
// device's settings as the export writes it. Every pair not taken is named in one box, the rest is
// taken. (A file holding none of the device's settings is another device's, refused whole.)
TEST_F(GlobalPanelTest, PairsNotTakenAsWrittenAreNamedInOneBoxAndTheRestIsTaken)
{
    struct Case
    {
        std::string text;
        std::vector<std::pair<int, int>> expected; // field id, value afterwards
        std::vector<std::string> named;
    };
    const std::vector<Case> cases{
        {"1_40\n45zz\n2_40\n64\n", {{20, 50}, {21, 64}}, {"1_40: 45zz"}},
        {"1_40\n2.7\n", {{20, 50}}, {"1_40: 2.7"}},
        {"1_40\n0x\n", {{20, 50}}, {"1_40: 0x"}},
        {"1_40\nabc\n", {{20, 50}}, {"1_40: abc"}},
        {"1_40\n-\n", {{20, 50}}, {"1_40: -"}},
        {"1_40\n\n2_40\n3\n", {{20, 50}, {21, 3}}, {"1_40:"}},
        {"123_45_1_2\n5\n1_40\n70\n", {{20, 70}}, {"123_45_1_2: 5"}},
        {"1_40_0\n70\n2_40\n3\n", {{20, 50}, {21, 3}}, {"1_40_0: 70"}},
        {"1x_40\n70\n2_40\n3\n", {{20, 50}, {21, 3}}, {"1x_40: 70"}},
        // A template value of the device is no setting.
        {"1_1\n99\n1_40\n70\n", {{20, 70}}, {"1_1: 99"}},
        {"1_40\n500\n", {{20, 50}}, {"1_40: 500 (outside the field's range or list)"}},
        {"1_40\n+70\n", {{20, 70}}, {}},
        {" 1_40\t\n 70 \r\n", {{20, 70}}, {}},
    };
    platform::ScriptedModal modal;
    platform::ScopedModal scoped(modal);
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.text);
        LoadPanelFixture();
        const std::int32_t level = Editor::GetInstance()->GetValue(1, 1, {});
        modal.ChooseFiles({SettingsFile(entry.text)});
        if (!entry.named.empty())
            modal.PressButton("Ok");
        const std::size_t before = modal.Records().size();
        panel.buttonClicked(&panel.GetImportButton());
        for (const auto& [field, value] : entry.expected)
            EXPECT_EQ(Global(field), value) << "field " << field;
        EXPECT_EQ(Editor::GetInstance()->GetValue(1, 1, {}), level);
        EXPECT_FALSE(Editor::GetInstance()->IsModified());
        if (entry.named.empty())
        {
            EXPECT_EQ(modal.Records().size(), before + 1);
            continue;
        }
        ASSERT_EQ(modal.Records().size(), before + 2);
        const auto& box = modal.Records().back();
        EXPECT_EQ(box.title, GlobalPanel::kNotReadTitle);
        juce::String lines = "\nNot read:";
        for (const std::string& line : entry.named)
            lines << "\n  " << line;
        EXPECT_TRUE(box.text.endsWith(lines)) << box.text;
        EXPECT_TRUE(box.text.startsWith(DataRoot().getChildFile("settings.pfx_ds").getFullPathName())) << box.text;
    }
    EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("; ");
}

// An import is a change like the user's: while synchronised, the values it changes go to the device
// (a value already so sends nothing). A file of another device's settings changes nothing and says
// so.
TEST_F(GlobalPanelTest, AnImportSendsWhatItChangesAndRefusesAnotherDevicesFile)
{
    RecordingProtocol& protocol = SynchronisedWithARecorder();
    const ValueMap before = Editor::GetInstance()->GetDeviceGlobalValues();
    platform::ScriptedModal modal;
    platform::ScopedModal scoped(modal);

    const juce::File other = SettingsFile("0_30\n3\n1_30\n1\n2_30\n30\n");
    modal.ChooseFiles({other});
    modal.PressButton("Ok");
    panel.buttonClicked(&panel.GetImportButton());
    Pump(250);
    ASSERT_EQ(modal.Records().size(), 2u);
    EXPECT_EQ(modal.Records()[1].title, "Error");
    EXPECT_EQ(modal.Records()[1].text, other.getFullPathName() +
                                           " holds another device's settings, none of the Panel Fixture's. "
                                           "Nothing was changed.");
    EXPECT_EQ(Editor::GetInstance()->GetDeviceGlobalValues(), before);
    EXPECT_TRUE(protocol.Sends().empty());

    // Speed changes, Clock stays as it is.
    modal.ChooseFiles({SettingsFile("1_40\n70\n2_40\n" + std::to_string(Global(21)) + "\n")});
    panel.buttonClicked(&panel.GetImportButton());
    Pump(250);
    EXPECT_EQ(Global(20), 70);
    EXPECT_EQ(protocol.Sends(), std::vector<std::string>{"field - 40"});
    EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("; ");

    Device::GetInstance()->SetSynchronised(false);
    Device::GetInstance()->SetConnected(false, 0);
}

// A settings file is the device's only when it says so: by the device's extension (as every file
// exported before does) or by a device line naming the device. Another device's changes nothing,
// though its keys be the device's.
TEST_F(GlobalPanelTest, ASettingsFileIsTheDevicesOnlyWhenItSaysSo)
{
    struct Case
    {
        std::string name;
        std::string text;
        std::string other; // the device the refusal names; empty when taken
    };
    const std::vector<Case> cases{
        {"old.pfx_ds", "1_40\n70\n", ""},
        {"moved.txt", "device\nPanel Fixture\n1_40\n70\n", ""},
        {"k1.kst_ds", "1_40\n70\n", "another device's settings"},
        {"k1.pfx", "1_40\n70\n", "another device's settings"},
        {"k1.pfx_ds", "device\nKestrel 49\n1_40\n70\n", "another device's settings (the Kestrel 49's)"},
        {"k1.kst_ds", "1_40\n70\ndevice\nKestrel 49\n", "another device's settings (the Kestrel 49's)"},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name + ": " + entry.text);
        LoadPanelFixture();
        const juce::File file = SettingsFile(entry.text, entry.name);
        const juce::Result result = GlobalPanel::ImportDeviceSettings(file);
        if (entry.other.empty())
        {
            EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
            EXPECT_EQ(Global(20), 70);
            continue;
        }
        EXPECT_EQ(result.getErrorMessage(), file.getFullPathName() + " holds " + entry.other +
                                                ", not the Panel Fixture's. Nothing was changed.");
        EXPECT_EQ(Global(20), 50);
    }
}

// A file that holds no settings, or bytes that are no text, is refused naming the file and why,
// though it has the device's extension; nothing is changed.
TEST_F(GlobalPanelTest, AFileThatIsNoSettingsIsRefusedNamingWhy)
{
    const std::string noise = nrv::test::RandomBytes(3000, 156);
    const struct
    {
        const char* what;
        std::string text;
        const char* why;
    } cases[] = {
        {"empty", "", " holds no device settings"},
        {"blank lines", "\n \n\t\n", " holds no device settings"},
        {"only the device line", "device\nPanel Fixture\n", " holds no device settings"},
        {"random bytes", noise, " is not a device settings file: it holds bytes that are not text"},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.what);
        LoadPanelFixture();
        const juce::File file = SettingsFile(entry.text);
        const juce::Result result = GlobalPanel::ImportDeviceSettings(file);
        EXPECT_EQ(result.getErrorMessage(), file.getFullPathName() + entry.why + ". Nothing was changed.");
        EXPECT_EQ(Global(20), 50);
    }
}

TEST_F(GlobalPanelTest, FilesThatCannotBeWrittenOrReadShowAnError)
{
    platform::ScriptedModal modal;
    platform::ScopedModal scoped(modal);
    const juce::File blocker = DataRoot().getChildFile("blocker");
    WriteFile(blocker, "x");

    modal.ChooseFiles({blocker.getChildFile("out.pfx_ds")});
    modal.PressButton("Ok");
    panel.buttonClicked(&panel.GetExportButton());
    modal.ChooseFiles({DataRoot().getChildFile("missing.pfx_ds")});
    modal.PressButton("Ok");
    panel.buttonClicked(&panel.GetImportButton());

    ASSERT_EQ(modal.Records().size(), 4u);
    EXPECT_EQ(modal.Records()[1].title, "Error");
    EXPECT_EQ(modal.Records()[3].title, "Error");
    EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("; ");

    // Cancelling the import dialog still refreshes the rows.
    panel.Rebuild();
    Editor::GetInstance()->SetFieldValue(nullptr, FieldWithId(20), 77);
    modal.CancelFileChooser();
    panel.buttonClicked(&panel.GetImportButton());
    auto* slider = dynamic_cast<juce::Slider*>(panel.GetGroup().GetGroups()[0].rows[0]->GetWidget());
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->getValue(), 77.0);
}
} // namespace

// A device settings file with a byte that is no part of well-formed UTF-8 in a text field (the
// device line, a key, a value): the refusal or the lines not read show U+FFFD in its place.
TEST_F(GlobalPanelTest, BytesThatAreNoTextInASettingsFileReadWithTheReplacementCharacter)
{
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case
    {
        std::string text;
        std::string refusal; // after the file's path; empty when taken
        std::string named;   // the lines not read
    };
    const std::vector<Case> cases{
        {"device\n\x80" "Kestrel 49\n1_40\n70\n",
         " holds another device's settings (the " + fffd + "Kestrel 49's), not the Panel Fixture's. Nothing was changed.",
         ""},
        {"1_40\n7\x80" "0 and more\n2_40\n3\n", "", "\nNot read:\n  1_40: 7" + fffd + "0 and more"},
        {"1\x80" "_40 and more\n70\n2_40\n3\n", "", "\nNot read:\n  1" + fffd + "_40 and more: 70"},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.text);
        LoadPanelFixture();
        const juce::File file = SettingsFile(entry.text);
        TemplateReadNotes notes;
        const juce::Result result = GlobalPanel::ImportDeviceSettings(file, nullptr, &notes);
        const juce::String text = entry.refusal.empty() ? DescribeReadNotes(notes) : result.getErrorMessage();
        const std::string expected =
            entry.refusal.empty() ? entry.named : file.getFullPathName().toStdString() + entry.refusal;
        EXPECT_EQ(text.length(), juce::String::fromUTF8(expected.data(), static_cast<int>(expected.size())).length());
        EXPECT_EQ(text.toStdString(), expected);
        EXPECT_EQ(Global(20), 50);
    }
}
