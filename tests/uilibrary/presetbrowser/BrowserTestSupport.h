#pragma once

#include "tests/support/CapturedLogLines.h"
#include "tests/support/Wait.h"
#include "tests/uilibrary/widgets/InputWidgetTestSupport.h"
#include "uilibrary/presetbrowser/PresetBrowserElements.h"

#include <string>
#include <utility>

namespace nrv::test
{
// The constants of our own browser view: sizes in pixels for the width the view is laid out with,
// colours as hexadecimal ARGB texts.
inline std::string BrowserConstants(const std::string& extra = "")
{
    return R"(<constants>
        <double name="BROWSER_LINE_HEIGHT" value="20"/>
        <double name="BROWSER_FONTSIZE_TEXT" value="10"/>
        <double name="BROWSER_FONTSIZE_TITLE_1" value="9"/>
        <double name="BROWSER_FONTSIZE_TITLE_2" value="12"/>
        <double name="BROWSER_SCROLLBAR_WIDTH" value="8"/>
        <string name="BROWSER_FONT" value="DejaVuSans.ttf"/>
        <string name="BROWSER_GLOB_COLOR_1" value="FFE0E0E0"/>
        <string name="BROWSER_GLOB_COLOR_2" value="FF404040"/>
        <string name="BROWSER_GLOB_COLOR_3" value="FF202020"/>
        <string name="BROWSER_GLOB_COLOR_6" value="FFFFFFFF"/>
        <string name="BROWSER_SPEC_COLOR_2" value="FFC0A000"/>
        <string name="BROWSER_SPEC_COLOR_3" value="FF0060C0"/>
        <string name="BROWSER_SPEC_COLOR_4" value="FF303050"/>
        <string name="DRAG_COLOUR" value="FFFF0000"/>
        <string name="NOT_A_COLOUR" value="zz"/>
        )" +
           extra + "</constants>";
}

// A browser combo box of the item type with its text box and drop-down button; `children`
// replaces those two.
inline std::string BrowserComboboxDescription(const std::string& title, const std::string& itemType, int y,
                                              const std::string& children = "")
{
    const std::string own = children.empty() ? "<textbox title=\"" + title + " text\" x=\"0\" y=\"0\" w=\"80\" " +
                                                   "h=\"20\" editable=\"1\"/><button title=\"" + title +
                                                   " button\" x=\"80\" y=\"0\" w=\"20\" h=\"20\"/>"
                                             : children;
    return "<browsercombobox title=\"" + title + "\" x=\"0\" y=\"" + std::to_string(y) + "\" w=\"100\" h=\"20\" " +
           (itemType.empty() ? "" : "item-type=\"" + itemType + "\"") + ">" + own + "</browsercombobox>";
}

// Our save popup, hidden until opened, without the child of title `without`.
inline std::string SavePopupDescription(const std::string& without = "", const std::string& attributes = "")
{
    const std::pair<const char*, std::string> children[] = {
        {"Save Preset Name Editor",
         R"(<textbox title="Save Preset Name Editor" x="0" y="0" w="100" h="20" editable="1"/>)"},
        {"Save Author Name Editor",
         R"(<textbox title="Save Author Name Editor" x="0" y="20" w="100" h="20" editable="1"/>)"},
        {"Save Pack Selector", BrowserComboboxDescription("Save Pack Selector", "Packs", 40)},
        {"Save Type Selector", BrowserComboboxDescription("Save Type Selector", "Types", 60)},
        {"Save Comment Name Editor",
         R"(<textbox title="Save Comment Name Editor" x="0" y="80" w="100" h="20" editable="1"/>)"},
        {"Save Viewer Characteristics",
         R"(<editablesmartfilledcomponent title="Save Viewer Characteristics" x="0" y="100" w="150" h="40" )"
         R"(item-h="BROWSER_LINE_HEIGHT" table="Characteristics" column="name" not-matching="show"/>)"},
        {"Save Buttons Cancel", R"(<button title="Save Buttons Cancel" x="0" y="150" w="40" h="20"/>)"},
        {"Save Buttons Ok", R"(<button title="Save Buttons Ok" x="50" y="150" w="40" h="20"/>)"},
        {"missing save as information dialog",
         R"(<okcanceldialog title="missing save as information dialog" x="0" y="0" w="10" h="10" )"
         R"(window-title="Save"/>)"},
    };
    std::string text =
        R"(<preset-save-popup title="PresetSavePopup" x="100" y="50" w="200" h="180" hide="1" )" + attributes + ">";
    for (const auto& [name, child] : children)
        if (name != without)
            text += child;
    return text + "</preset-save-popup>";
}

// Builds browser views: the base widgets and the browser's elements are registered.
class BrowserTest : public InputWidgetTest
{
protected:
    void SetUp() override
    {
        InputWidgetTest::SetUp();
        Velmora::JuceVelmoraLib::RegisterPresetBrowser();
    }

    bool BuildBrowser(const std::string& components, const std::string& constants = BrowserConstants())
    {
        const juce::File file = DataRoot().getChildFile("browser_view.xml");
        WriteFile(file, "<rootnode>" + constants + "<components x=\"0\" y=\"0\" w=\"400\" h=\"300\">" + components +
                            "</components></rootnode>");
        return builder->BuildUI(file.getFullPathName().toStdString(), "");
    }
};

inline juce::MouseEvent MouseAt(juce::Component& component, int x, int y,
                                juce::ModifierKeys modifiers = juce::ModifierKeys(), int downX = -1, int downY = -1)
{
    const juce::Point<float> position(static_cast<float>(x), static_cast<float>(y));
    const juce::Point<float> down(static_cast<float>(downX < 0 ? x : downX), static_cast<float>(downY < 0 ? y : downY));
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, modifiers, 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &component, &component, now, down, now, 1, false);
}
} // namespace nrv::test

namespace nrv::test
{
// A real window that is a drag-and-drop container; the pointer is driven through its peer, so
// that drags start from a real dragging mouse source.
class DragWindow : public juce::Component, public juce::DragAndDropContainer
{
public:
    explicit DragWindow(juce::Component& content, int width = 200, int height = 200)
    {
        setSize(width, height);
        addAndMakeVisible(content);
        addToDesktop(0);
        setVisible(true);
    }
    ~DragWindow() override
    {
        removeAllChildren();
        removeFromDesktop();
    }

    // Moves the pointer to (x, y) of `target`, with the left button down or up.
    void Pointer(juce::Component& target, int x, int y, bool down, juce::ModifierKeys keys = juce::ModifierKeys())
    {
        const juce::Point<float> at = getLocalPoint(&target, juce::Point<int>(x, y)).toFloat();
        const juce::ModifierKeys modifiers = down ? keys.withFlags(juce::ModifierKeys::leftButtonModifier) : keys;
        getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, modifiers,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
    }
    // Lets the drag image fade out; the container drags until it is gone.
    void WaitForDragEnd()
    {
        EXPECT_TRUE(nrv::test::PumpUntil([this] { return !isDragAndDropActive(); }));
    }
    // Presses at `from` and drags to `to` (the button stays down).
    void StartDrag(juce::Component& target, juce::Point<int> from, juce::Point<int> to,
                   juce::ModifierKeys keys = juce::ModifierKeys())
    {
        Pointer(target, from.x, from.y, false, keys);
        Pointer(target, from.x, from.y, true, keys);
        Pointer(target, to.x, to.y, true, keys);
    }
};
} // namespace nrv::test
