#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/interfaces/ElementTables.h"
#include "uilibrary/interfaces/SharedElements.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// Every component element name of the builder's element table, in the order names are tried. The
// names that go to an application's own builder (the librarian's) are not among them.
// clang-format off
const char* const kComponentElements[] = {
    "graphics", "multiple_params", "submenu", "input-submenu", "output-submenu", "array", "xmlfile_component",
    "label", "smartcomponent", "sclist", "button", "icon-button", "combobox", "combobox-custom", "buttoncontrolled",
    "icon-buttoncontrolled", "circularbutton", "joystick", "distortion-screen", "param-label", "galaxy-screen",
    "envelopemixer", "knob", "fader", "double_knob", "double_fader", "hoverable_knob", "envelopeeditor",
    "reverb-screen", "param-eq", "step-sequencer", "modulation-curve", "cpumeter", "vumeter", "textbox",
    "data_message_textbox", "file_navigator", "waveform_viewer", "zoomablecomponent", "instrument-viewer",
    "vocalfilter", "xyparameterpin", "curve-editor", "curve-small-view", "keyboard", "soft-keyboard",
    "eight-positions-keyboard", "rangeselector", "matrixline", "matrixhighlight", "logger_output", "toolbar_preset",
    "toolbar_midiconfig", "presetloader", "presetmultiloader", "dialog", "okcanceldialog", "window", "toplevel",
    "aboutpanel", "modulations-dest-panel", "statusbar", "resizablecornercomponent", "cablemanager", "ribbon",
    "basiccurveeditor", "velocitycurveeditor", "browsablevelocityeditor", "notecurveeditor", "effect-pedals",
    "stomps", "stomp-cable", "modulemanager", "cableinput", "cableoutput", "presetbrowser", "preset-save-popup",
    "preset-viewer", "smartfilledcomponent", "playlistcomponent", "filtercharacteristicsholder",
    "editablesmartfilledcomponent", "smartsearchbar", "browser_toolbar_preset", "droppresetcomponent",
    "presetbrowserresultlistheader", "presetbrowserresultlist", "presetbrowserresultlistfooter", "browsercombobox",
    "3dwavedisplay", "AdditiveWaveformDisplay", "adsrenvelope", "histogram", "garvine-wavedrawer", "voicemodulator",
    "partialselector", "kbdrangeselector", "kbdruler", "timesliceline", "timeruler", "multipointenvelopeditor",
    "timesliceselector", "waveformdisplay"};
// clang-format on

// The names of the actions node and of the shared components the library's sets define.
const char* const kActionElements[] = {"click_and_drag_selector", "tabbed_group",      "resizable_tabbed_group",
                                       "sliding_tabbed_group",    "component-flasher", "mouse_dispatcher",
                                       "signal_dispatcher",       "discrete_param_converter",
                                       "data_dispatcher",         "linkedcompparamdispatcher",
                                       "param_copier",            "groupvoicemanager"};
const char* const kSharedElements[] = {"text_tooltip", "messagemanager", "preferences", "multimodulations",
                                       "dialog_midi_assign"};

// Empties the process-wide tables for the test and puts back what other tests of the process
// registered before it.
class EmptiedTables : public testing::Test
{
protected:
    void SetUp() override
    {
        mComponents.swap(DeclarativeUI::ComponentElementTable());
        mActions.swap(DeclarativeUI::ActionElementTable());
        mShared.swap(SharedElementTable());
    }
    void TearDown() override
    {
        for (auto& [name, element] : mComponents)
            DeclarativeUI::ComponentElementTable().emplace(name, std::move(element));
        for (auto& [name, factory] : mActions)
            DeclarativeUI::ActionElementTable().emplace(name, std::move(factory));
        for (auto& [name, maker] : mShared)
            SharedElementTable().emplace(name, std::move(maker));
    }

private:
    std::map<std::string, DeclarativeUI::ComponentElement> mComponents;
    std::map<std::string, DeclarativeUI::ActionFactory> mActions;
    std::map<std::string, SharedElementMaker> mShared;
};
} // namespace

// The one registration the program, the harness, the fuzz targets and the benchmarks call enters
// every name of the element table, and only names whose elements make something.
TEST_F(EmptiedTables, OneRegistrationCoversTheWholeElementTable)
{
    RegisterAllElements();
    const auto& components = DeclarativeUI::ComponentElementTable();
    std::vector<std::string> missing;
    for (const char* name : kComponentElements)
        if (components.count(name) == 0)
            missing.emplace_back(name);
    EXPECT_EQ(missing, std::vector<std::string>{});
    for (const auto& [name, element] : components)
    {
        SCOPED_TRACE(name);
        if (element.kind == DeclarativeUI::ComponentElementKind::Create)
        {
            EXPECT_TRUE(static_cast<bool>(element.create));
        }
    }
    for (const char* name : kActionElements)
        EXPECT_EQ(DeclarativeUI::ActionElementTable().count(name), 1u) << name;
    for (const char* name : kSharedElements)
        EXPECT_EQ(SharedElementTable().count(name), 1u) << name;

    // Registering again changes nothing.
    const std::size_t count = components.size();
    RegisterAllElements();
    EXPECT_EQ(DeclarativeUI::ComponentElementTable().size(), count);
}
