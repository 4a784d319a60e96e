#include "app/core/Utilities.h"
#include "platform/ScriptedModal.h"
#include "tests/uilibrary/widgets/extended/CurveEditorTestSupport.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/extended/BrowsableVelocityEditor.h"
#include "uilibrary/widgets/extended/VelocityCurveEditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
using Points = std::vector<VelocityCurveEditor::Point>;

// A name as the log writes it: its control characters escaped.
std::string AsLogged(std::string text)
{
    EscapeControlCharactersInPlace(text);
    return text;
}

// The menu as lines: "[header]", "---" for a separator, "id text" with " *" when ticked.
std::vector<std::string> Describe(const juce::PopupMenu& menu)
{
    std::vector<std::string> lines;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const juce::PopupMenu::Item& item = it.getItem();
        if (item.isSectionHeader)
            lines.push_back("[" + item.text.toStdString() + "]");
        else if (item.isSeparator)
            lines.emplace_back("---");
        else
            lines.push_back(std::to_string(item.itemID) + " " + item.text.toStdString() + (item.isTicked ? " *" : ""));
    }
    return lines;
}

std::string PresetText(const std::vector<std::pair<const char*, const char*>>& points)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode>\n";
    for (const auto& [x, y] : points)
        text += std::string("\t<velocity-curve-point x=\"") + x + "\" y=\"" + y + "\"/>\n";
    return text + "</rootnode>\n\n";
}

// A browsable editor "Vel" over a four-pin velocity editor and its list button; presets in the
// test's resources folder.
class VelocityPresets : public nrv::test::CurveEditorTest
{
protected:
    BrowsableVelocityEditor& Browser(bool editor = true, bool button = true)
    {
        std::string children;
        if (editor)
            children += R"(<velocitycurveeditor title="Vel Editor" x="0" y="0" w="200" h="100" )" +
                        VelocityParameters() + ">" + Pins(4) + "</velocitycurveeditor>";
        if (button)
            children += R"(<button title="Vel List Button" x="250" y="0" w="40" h="20"/>)";
        EXPECT_TRUE(BuildView(Constants(), R"(<browsablevelocityeditor title="Vel" x="0" y="0" w="300" h="200">)" +
                                               children + "</browsablevelocityeditor>"));
        auto* browser = Find<BrowsableVelocityEditor>("Vel");
        EXPECT_NE(browser, nullptr);
        // The view's folder is now the current resources folder; the preset folder is made one
        // level at a time.
        EXPECT_TRUE(Folder().getParentDirectory().createDirectory());
        return *browser;
    }

    static juce::File Folder() { return juce::File(BrowsableVelocityEditor::GetPresetFolder()); }

    void Preset(const std::string& name, const std::string& text)
    {
        nrv::test::WriteFile(Folder().getChildFile(name), text);
    }

    // A press and release on the list button.
    static void Click(BrowsableVelocityEditor& browser)
    {
        Button& button = *browser.GetListButton();
        button.mouseDown(nrv::test::MouseAt(button, 5.0f, 5.0f));
        button.mouseUp(nrv::test::MouseAt(button, 5.0f, 5.0f));
    }

    const Points kCurve{{0.0f, 0.0f}, {0.25f, 0.5f}, {0.5f, 0.75f}, {1.0f, 1.0f}};
    const Points kOther{{0.0f, 1.0f}, {1.0f, 0.0f}};
};
} // namespace

TEST_F(VelocityPresets, PresetFolderIsBelowTheResourcesFolder)
{
    const struct
    {
        const char* path;
        const char* parent;
    } cases[] = {
        {"/home/u/res/", "/home/u/res"}, {"C:\\x\\y\\", "C:\\x\\y"}, {"a/b\\c", "a/b"}, {"plain", ""}, {"/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowsableVelocityEditor::GetParentFolderPath(c.path), c.parent) << c.path;
    EXPECT_EQ(BrowsableVelocityEditor::GetPresetFolder(),
              resources.getChildFile("resources/vel_profiles").getFullPathName().toStdString());
}

// Save then load gives the same points, written by the printer with six decimals; saving changes
// neither the current name nor the modified flag, and overwrites a preset of the same name.
TEST_F(VelocityPresets, SaveThenLoadReproducesTheCurve)
{
    BrowsableVelocityEditor& browser = Browser();
    VelocityCurveEditor& editor = *browser.GetEditor();
    editor.SetPoints(kOther);
    ASSERT_TRUE(browser.SaveVelocityCurveFile("Soft"));
    editor.SetPoints(kCurve);
    ASSERT_TRUE(browser.SaveVelocityCurveFile("Soft"));
    EXPECT_EQ(
        nrv::test::ReadFile(Folder().getChildFile("Soft.vel")),
        PresetText(
            {{"0.000000", "0.000000"}, {"0.250000", "0.500000"}, {"0.500000", "0.750000"}, {"1.000000", "1.000000"}}));
    EXPECT_EQ(browser.GetCurrentName(), "");
    EXPECT_TRUE(editor.IsModified());

    editor.SetPoints(kOther);
    browser.LoadProfile("Soft");
    EXPECT_EQ(editor.GetPoints(), kCurve);
    EXPECT_EQ(browser.GetCurrentName(), "Soft");
    EXPECT_FALSE(editor.IsModified());
}

// The menu through the modal seam: "Save As" with its dialog, a preset, its tick, "Delete".
TEST_F(VelocityPresets, MenuSavesLoadsTicksAndDeletes)
{
    BrowsableVelocityEditor& browser = Browser();
    VelocityCurveEditor& editor = *browser.GetEditor();
    editor.SetPoints(kCurve);
    browser.ScanProfiles();
    EXPECT_EQ(Describe(browser.BuildPresetMenu()),
              (std::vector<std::string>{"[Velocity Curve Presets]", "---", "1 Save As"}));

    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scoped(modal);
    modal.ChooseMenuItem("Save As");
    modal.TypeText("velcurve", "Soft");
    modal.PressButton("Ok");
    Click(browser);
    EXPECT_TRUE(Folder().getChildFile("Soft.vel").existsAsFile());
    ASSERT_EQ(modal.Records().size(), 2u);
    EXPECT_EQ(modal.Records()[1].title, "Save current velocity curve");
    EXPECT_EQ(modal.Records()[1].items, juce::StringArray({"Cancel", "Ok"}));

    editor.SetPoints(kOther);
    modal.ChooseMenuItem("Soft");
    Click(browser);
    EXPECT_EQ(modal.Records()[2].items, juce::StringArray({"Soft", "Save As"}));
    EXPECT_EQ(editor.GetPoints(), kCurve);
    EXPECT_EQ(Describe(browser.BuildPresetMenu()),
              (std::vector<std::string>{"[Velocity Curve Presets]", "1 Soft *", "---", "2 Save As", "3 Delete"}));

    // An edit clears the tick until a preset is loaded again.
    editor.mouseDown(nrv::test::MouseAt(editor, 50.0f, 50.0f));
    EXPECT_EQ(Describe(browser.BuildPresetMenu())[1], "1 Soft");

    // Deleting the only preset keeps its name, so "Delete" is offered again.
    modal.ChooseMenuItem("Delete");
    Click(browser);
    EXPECT_FALSE(Folder().getChildFile("Soft.vel").exists());
    EXPECT_EQ(browser.GetCurrentName(), "Soft");
    modal.DismissMenu();
    Click(browser);
    EXPECT_EQ(modal.Records().back().items, juce::StringArray({"Save As", "Delete"}));
    EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("; ");
    EXPECT_EQ(modal.UnusedAnswers(), 0);
}

// "Delete" then loads the first other preset of the list.
TEST_F(VelocityPresets, DeleteLoadsTheFirstOtherPreset)
{
    BrowsableVelocityEditor& browser = Browser();
    VelocityCurveEditor& editor = *browser.GetEditor();
    editor.SetPoints(kOther);
    ASSERT_TRUE(browser.SaveVelocityCurveFile("Hard"));
    editor.SetPoints(kCurve);
    ASSERT_TRUE(browser.SaveVelocityCurveFile("Soft"));
    browser.ScanProfiles();
    browser.LoadProfile("Soft");
    browser.DeleteCurrentProfile();
    EXPECT_FALSE(Folder().getChildFile("Soft.vel").exists());
    EXPECT_EQ(browser.GetCurrentName(), "Hard");
    EXPECT_EQ(editor.GetPoints(), kOther);
}

// A preset file is outside input: every fault is logged and leaves the curve as it was; a fault
// of the text itself also forgets the current name.
TEST_F(VelocityPresets, BadPresetFilesLeaveTheCurve)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string logged;
        bool keepsName;
    };
    const Case cases[] = {
        {"no y", R"(<rootnode><velocity-curve-point x="0.5" y="0.5"/><velocity-curve-point x="0.5"/></rootnode>)",
         " : velocity-curve-point without y", true},
        {"no x", R"(<rootnode><velocity-curve-point y="0.5"/></rootnode>)", " : velocity-curve-point without x", true},
        {"no points", R"(<rootnode><other x="1" y="1"/></rootnode>)", " : no velocity-curve-point", true},
        {"text", R"(<rootnode><velocity-curve-point x="0.5" y="abc"/></rootnode>)", " : invalid stof argument", false},
        {"not a number", R"(<rootnode><velocity-curve-point x="nan" y="0.5"/></rootnode>)", " : invalid stof argument",
         false},
        {"range", R"(<rootnode><velocity-curve-point x="0.5" y="1e999"/></rootnode>)", " : stof argument out of range",
         false},
        {"syntax", R"(<rootnode><velocity-curve-point x="0.5" y=)", " : ", false},
        {"empty", "\n", " : invalid string position", false},
        {"no root", R"(<other><velocity-curve-point x="0.5" y="0.5"/></other>)",
         " Error on opening XML file : filename_plug_prefmidi = ", true},
        {"huge", "<rootnode>" + std::string(2 * 1024 * 1024, ' ') + "</rootnode>",
         " Error on opening XML file : filename_plug_prefmidi = ", true},
    };
    BrowsableVelocityEditor& browser = Browser();
    VelocityCurveEditor& editor = *browser.GetEditor();
    editor.SetPoints(kCurve);
    ASSERT_TRUE(browser.SaveVelocityCurveFile("Good"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        browser.LoadProfile("Good");
        ASSERT_EQ(browser.GetCurrentName(), "Good");
        Preset("Bad.vel", c.text);
        const std::string path = Folder().getChildFile("Bad.vel").getFullPathName().toStdString();
        nrv::test::CapturedLogLines log("description error\nmidi error\n");
        browser.LoadProfile("Bad");
        const bool located = c.logged.rfind(" Error on opening", 0) == 0;
        EXPECT_EQ(log.Count(located ? c.logged + path : "[XML] Error on parse midi config file " + path + c.logged), 1);
        if (located)
        {
            EXPECT_EQ(log.Count("BrowsableVelocityEditor::LoadProfile ] "), 1);
        }
        EXPECT_EQ(editor.GetPoints(), kCurve);
        EXPECT_EQ(browser.GetCurrentName(), c.keepsName ? "Good" : "");
    }
}

// Values outside 0..1 are clamped; the y text is read before the x text.
TEST_F(VelocityPresets, ValuesAreClamped)
{
    BrowsableVelocityEditor& browser = Browser();
    Preset("Wide.vel", R"(<rootnode><velocity-curve-point x="-2" y="0.25"/><skip/>
        <velocity-curve-point x="1.5" y="7" z="1"/></rootnode>)");
    browser.LoadProfile("Wide");
    EXPECT_EQ(browser.GetEditor()->GetPoints(), (Points{{0.0f, 0.25f}, {1.0f, 1.0f}}));
    EXPECT_EQ(browser.GetCurrentName(), "Wide");
}

// Only "<name>.vel" is listed and loaded, whatever else shares the name.
TEST_F(VelocityPresets, OnlyVelFilesAreListedAndLoaded)
{
    BrowsableVelocityEditor& browser = Browser();
    Preset("Soft.vel",
           R"(<rootnode><velocity-curve-point x="0" y="0"/><velocity-curve-point x="1" y="1"/></rootnode>)");
    Preset("Soft.txt",
           R"(<rootnode><velocity-curve-point x="0" y="1"/><velocity-curve-point x="1" y="0"/></rootnode>)");
    // Listed after Soft.vel, where a match by stem alone would take it.
    Preset("Soft.xml",
           R"(<rootnode><velocity-curve-point x="0" y="1"/><velocity-curve-point x="1" y="0"/></rootnode>)");
    Preset("Other.txt", R"(<rootnode><velocity-curve-point x="0" y="1"/></rootnode>)");
    ASSERT_TRUE(Folder().getChildFile("Folder.vel").createDirectory());
    browser.ScanProfiles();
    EXPECT_EQ(browser.GetPresetNames(), std::vector<std::string>{"Soft"});
    browser.LoadProfile("Soft");
    EXPECT_EQ(browser.GetEditor()->GetPoints(), (Points{{0.0f, 0.0f}, {1.0f, 1.0f}}));
    browser.GetEditor()->SetPoints(kCurve);
    browser.LoadProfile("Other");
    EXPECT_EQ(browser.GetEditor()->GetPoints(), kCurve);
    EXPECT_EQ(browser.GetCurrentName(), "Soft");
}

// "Delete" removes the current preset of the preset folder only, never a same-named file of
// another resource folder.
TEST_F(VelocityPresets, DeleteStaysInsideThePresetFolder)
{
    const juce::File other = nrv::test::DataRoot().getChildFile("other");
    nrv::test::WriteFile(other.getChildFile("resources/vel_profiles/Soft.vel"), "keep");
    Velmora::Resources::GetInstance()->AddNewResourcesPath(other.getFullPathName().toStdString() + "/");
    Velmora::Resources::GetInstance()->AddNewResourcesPath(resources.getFullPathName().toStdString() + "/");

    BrowsableVelocityEditor& browser = Browser();
    browser.GetEditor()->SetPoints(kCurve);
    ASSERT_TRUE(browser.SaveVelocityCurveFile("Soft"));
    browser.LoadProfile("Soft");
    ASSERT_TRUE(Folder().getChildFile("Soft.vel").deleteFile());
    browser.DeleteCurrentProfile();
    EXPECT_EQ(nrv::test::ReadFile(other.getChildFile("resources/vel_profiles/Soft.vel")), "keep");
    other.deleteRecursively();
}

// The typed name becomes a file name: refused, not cleaned, and nothing is written.
TEST_F(VelocityPresets, UnsafeNamesAreRefused)
{
    BrowsableVelocityEditor& browser = Browser();
    nrv::test::CapturedLogLines log("description error\n");
    const std::string names[] = {"../x", "a/b", "a\\b", "", ".", "..", std::string("a\x01"), std::string(33, 'n')};
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        log.Clear();
        EXPECT_FALSE(browser.SaveVelocityCurveFile(name));
        EXPECT_EQ(log.Count("[XML] Error on write midi config file " + Folder().getFullPathName().toStdString() + "/" +
                            AsLogged(name) + ".vel : invalid name"),
                  1);
    }
    EXPECT_FALSE(Folder().exists());
    EXPECT_FALSE(Folder().getParentDirectory().getChildFile("x.vel").exists());
    EXPECT_TRUE(browser.SaveVelocityCurveFile(std::string(32, 'n')));
}

TEST_F(VelocityPresets, FolderInTheWayFailsTheSave)
{
    BrowsableVelocityEditor& browser = Browser();
    ASSERT_TRUE(Folder().getChildFile("Dir.vel").createDirectory());
    nrv::test::CapturedLogLines log("midi error\n");
    EXPECT_FALSE(browser.SaveVelocityCurveFile("Dir"));
    EXPECT_EQ(log.Count(" Failed to save midi config pref on file " +
                        Folder().getChildFile("Dir.vel").getFullPathName().toStdString()),
              1);
    EXPECT_EQ(log.Count("BrowsableVelocityEditor::SaveVelocityCurveFile ] "), 1);
}

// Without its list button the container offers no menu; without its editor it neither loads nor
// saves.
TEST_F(VelocityPresets, MissingChildrenDisableTheirParts)
{
    Preset("Soft.vel", R"(<rootnode><velocity-curve-point x="0" y="0"/></rootnode>)");
    BrowsableVelocityEditor& noEditor = Browser(false, true);
    EXPECT_EQ(noEditor.GetEditor(), nullptr);
    EXPECT_FALSE(noEditor.SaveVelocityCurveFile("New"));
    noEditor.LoadProfile("Soft");
    EXPECT_EQ(noEditor.GetCurrentName(), "");
    EXPECT_FALSE(Folder().getChildFile("New.vel").exists());

    NewView();
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scoped(modal);
    BrowsableVelocityEditor& noButton = Browser(true, false);
    EXPECT_EQ(noButton.GetListButton(), nullptr);
    noButton.ShowPresetMenu();
    EXPECT_TRUE(modal.Records().empty());
}

// A preset folder that cannot be listed or made is logged and leaves everything as it was.
TEST_F(VelocityPresets, FolderFailuresAreLogged)
{
    BrowsableVelocityEditor& browser = Browser();
    nrv::test::CapturedLogLines log("description error\n");
    nrv::test::WriteFile(Folder(), "not a folder");
    browser.ScanProfiles();
    EXPECT_TRUE(browser.GetPresetNames().empty());
    EXPECT_EQ(log.Count("Velocity curve presets: cannot list " + Folder().getFullPathName().toStdString()), 1);

    ASSERT_TRUE(Folder().getParentDirectory().deleteRecursively());
    EXPECT_FALSE(browser.SaveVelocityCurveFile("Soft"));
    EXPECT_EQ(log.Count("[XML] Error on write midi config file " +
                        Folder().getChildFile("Soft.vel").getFullPathName().toStdString() + " : "),
              1);
    EXPECT_FALSE(Folder().exists());
}

// Without a resources folder there is no preset folder, never the working folder.
TEST(VelocityPresetFolder, NoneWithoutAResourcesFolder)
{
    EXPECT_EQ(BrowsableVelocityEditor::GetPresetFolder(), "");
}
