/*
 * Checks the conventions the extended widgets share: their elements are registered, build from a
 * description, read parameters in the same forms and refuse bad input with a logged text. Most
 * tests write XML, let the builder make the view and then look up the result by title. Others call
 * ExtendedFactory directly or run an element's create function from ComponentElementTable with
 * arguments filled in by hand. Loops call NewView before each case that builds a view, and
 * expected errors are counted in the log lines captured during the build. Descriptions too long to
 * write here come from the corpus files next to the gallery.
 */
#include "tests/uilibrary/widgets/extended/ExtendedTestSupport.h"
#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/interfaces/ElementTables.h"
#include "uilibrary/preset/BasicMidiAssignmentManager.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"
#include "uilibrary/widgets/extended/VocalFilterComponentXY.h"
#include "uilibrary/widgets/extended/XYParameterPin.h"

#include <gtest/gtest.h>

#include <set>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// Keeps the order and any duplicates of the controller list, so comparing the result also checks
// the order in which parameters were bound.
std::vector<int> BoundIds(DeclarativeUI::IViewControlled& view)
{
    std::vector<int> ids;
    for (const auto& entry : view.GetParameterControllerList())
        ids.push_back(entry.mParameterId);
    return ids;
}

class ExtendedCatalogue : public nrv::test::ExtendedWidgetTest
{
};
} // namespace

// Every element registered so far builds from a description and has its children built.
TEST_F(ExtendedCatalogue, EveryRegisteredElementBuilds)
{
    struct Case
    {
        const char* element;
        const char* xml;
    };
    // Each element gets two parameters, because the pin refuses fewer, and a nested component
    // whose presence shows that children are built.
    const Case cases[] = {
        {"vocalfilter", R"(<vocalfilter title="W" x="0" y="0" w="120" h="120">
            <multiple_params param="0"/><multiple_params param="1"/>
            <smartcomponent title="Inside" x="0" y="0" w="10" h="10"/></vocalfilter>)"},
        {"xyparameterpin", R"(<xyparameterpin title="W" x="0" y="0" w="10" h="10">
            <multiple_params param="0"/><multiple_params param="1"/>
            <smartcomponent title="Inside" x="0" y="0" w="5" h="5"/></xyparameterpin>)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        NewView();
        const auto found = DeclarativeUI::ComponentElementTable().find(c.element);
        ASSERT_NE(found, DeclarativeUI::ComponentElementTable().end());
        // The flag states that children are to be built. The lookup of "Inside" below checks that
        // the builder acts on it.
        EXPECT_TRUE(found->second.buildChildren);
        ASSERT_TRUE(Build(c.xml));
        ASSERT_NE(builder->FindComponent("W"), nullptr);
        EXPECT_NE(builder->FindComponent("Inside"), nullptr);
    }
}

// Every element name of the set is entered by the registration the program makes and builds: from
// the fuzz corpus's seed that shows it, or from a description of its own.
TEST_F(ExtendedCatalogue, EveryNameOfTheCatalogueIsRegisteredAndBuilds)
{
    // Fills the table before the first seed is built, so the lookups below see what the program
    // itself registers.
    RegisterAllElements();
    std::string parameters = nrv::test::ExtendedParameterFile();
    parameters += R"(<param name="Patch 1" paramid="4"><item text="none"/><item text="A"/><item text="B"/></param>
        <param name="Patch 2" paramid="5"><item text="none"/><item text="A"/><item text="B"/></param>)";
    // Ids 100 to 227 are the 128 parameters the velocity editor's param-idx-min and param-idx-max
    // span below.
    for (int id = 100; id < 228; ++id)
        parameters += "<param name=\"V" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) + "\"/>";
    Parameters(parameters);
    nrv::test::WriteStrip(resources.getChildFile("knob_4.png"), 4, 40, 40);
    nrv::test::WriteStrip(resources.getChildFile("hover_4.png"), 4, 48, 48);
    // Two pins with an x and a y parameter each, using up ids 0 to 3. Both curve editor
    // descriptions written out below contain them.
    const std::string pins = R"(<xyparameterpin title="Pin0" x="0" y="0" w="10" h="10"><multiple_params param="0"/>
        <multiple_params param="1"/></xyparameterpin><xyparameterpin title="Pin1" x="0" y="0" w="10" h="10">
        <multiple_params param="2"/><multiple_params param="3"/></xyparameterpin>)";
    const std::string velocity = R"(<velocitycurveeditor title="Vel Editor" x="0" y="0" w="200" h="100"
        multi-param="PARAM_IDX" param-idx-min="100" param-idx-max="227">)" +
                                 pins + "</velocitycurveeditor>";

    // One description to build and the element names it has to contain. An empty name list only
    // asks that the description builds.
    struct Seed
    {
        std::string file; // a seed of the corpus, or empty for `components`
        std::string components;
        std::vector<std::string> names;
    };
    const Seed seeds[] = {
        {"vocalfilter.txt", "", {"vocalfilter"}},
        {"xyparameterpin.txt", "", {"xyparameterpin"}},
        {"joystick.txt", "", {"joystick"}},
        {"envelopemixer.txt", "", {"envelopemixer"}},
        {"param_eq.txt", "", {"param-eq"}},
        {"effect_screens.txt", "", {"reverb-screen", "distortion-screen", "galaxy-screen"}},
        {"voicemodulator.txt", "", {"voicemodulator"}},
        {"histogram.txt", "", {"histogram"}},
        {"step_sequencer.txt", "", {"step-sequencer"}},
        {"adsrenvelope.txt", "", {"adsrenvelope"}},
        {"envelopeeditor.txt", "", {"envelopeeditor"}},
        {"effect_pedals.txt", "", {"effect-pedals"}},
        {"stomps.txt", "", {"stomps", "stomp-cable"}},
        {"modulemanager.txt", "", {"modulemanager"}},
        {"instrument_viewer.txt", "", {"instrument-viewer"}},
        {"modulation_curve.txt", "", {"modulation-curve"}},
        {"timeruler.txt", "", {"timeruler"}},
        {"hoverable_knob.txt", "", {"hoverable_knob"}},
        {"param_label.txt", "", {"param-label"}},
        {"cables.txt", "", {"cablemanager", "cableinput", "cableoutput"}},
        {"rangeselector.txt", "", {"rangeselector"}},
        {"matrix.txt", "", {"matrixhighlight", "matrixline"}},
        // An action: it builds, but it is no component element.
        {"flasher.txt", "", {}},
        {"",
         R"(<components x="0" y="0" w="400" h="300"><basiccurveeditor title="Curve" x="0" y="0" w="200" h="100">)" +
             pins + "</basiccurveeditor></components>",
         {"basiccurveeditor"}},
        {"",
         R"(<components x="0" y="0" w="400" h="300"><browsablevelocityeditor title="Vel" x="0" y="0" w="300" h="200">)" +
             velocity + R"(<button title="Vel List Button" x="250" y="0" w="40" h="20"/></browsablevelocityeditor>)" +
             "</components>",
         {"browsablevelocityeditor", "velocitycurveeditor"}},
    };
    // The seeds lie in the gallery file's own folder, so one path constant locates them all.
    const juce::File corpus = juce::File(NRV_EXTENDED_GALLERY).getParentDirectory();
    std::set<std::string> built;
    for (const Seed& seed : seeds)
    {
        // Taking the first name is allowed only because each seed without a file lists at least
        // one. The flasher seed has no names, but it has a file.
        SCOPED_TRACE(seed.file.empty() ? seed.names.front() : seed.file);
        NewView();
        const std::string components =
            seed.file.empty() ? seed.components : corpus.getChildFile(seed.file).loadFileAsString().toStdString();
        const juce::File file = nrv::test::DataRoot().getChildFile("seed.xml");
        // The same file is rewritten for each seed. PARAM_IDX has to be declared as a string
        // constant, or the multi-param descriptions are refused.
        nrv::test::WriteFile(file, R"(<rootnode><constants><string name="PARAM_IDX" value=""/></constants>)" +
                                       components + "</rootnode>");
        ASSERT_TRUE(builder->BuildUI(file.getFullPathName().toStdString(), ""));
        for (const std::string& name : seed.names)
        {
            // The bracket in front and the space behind make the name match a whole opening tag
            // with attributes, not a closing tag or the start of a longer name. A corpus file that
            // is missing loads as empty text and so cannot pass this check either.
            EXPECT_NE(components.find("<" + name + " "), std::string::npos) << name;
            EXPECT_EQ(DeclarativeUI::ComponentElementTable().count(name), 1u) << name;
            built.insert(name);
        }
    }
    // The catalogue's component elements ("component-flasher" belongs to the actions).
    const char* const catalogue[] = {"adsrenvelope",
                                     "basiccurveeditor",
                                     "browsablevelocityeditor",
                                     "cableinput",
                                     "cablemanager",
                                     "cableoutput",
                                     "curve-editor",
                                     "curve-small-view",
                                     "distortion-screen",
                                     "effect-pedals",
                                     "eight-positions-keyboard",
                                     "envelopeeditor",
                                     "envelopemixer",
                                     "galaxy-screen",
                                     "histogram",
                                     "hoverable_knob",
                                     "instrument-viewer",
                                     "joystick",
                                     "matrixhighlight",
                                     "matrixline",
                                     "modulation-curve",
                                     "modulemanager",
                                     "multipointenvelopeditor",
                                     "notecurveeditor",
                                     "param-eq",
                                     "param-label",
                                     "rangeselector",
                                     "reverb-screen",
                                     "step-sequencer",
                                     "stomp-cable",
                                     "stomps",
                                     "timeruler",
                                     "velocitycurveeditor",
                                     "vocalfilter",
                                     "voicemodulator",
                                     "waveformdisplay",
                                     "waveform_viewer",
                                     "xyparameterpin"};
    // These need data blocks, a key-image folder or sound files, which their own tests' fixtures
    // provide; those tests build them from descriptions.
    const std::set<std::string> builtByTheirOwnTests = {
        "curve-editor",    "curve-small-view", "eight-positions-keyboard", "multipointenvelopeditor",
        "notecurveeditor", "waveformdisplay",  "waveform_viewer"};
    // The check runs from the list to the table, so a new element is covered only once its name is
    // added to the list. For example, "joystick" must be registered and also built by a seed
    // above, while "curve-editor" only has to be registered here.
    for (const char* name : catalogue)
    {
        EXPECT_EQ(DeclarativeUI::ComponentElementTable().count(name), 1u) << name << " is not registered";
        if (builtByTheirOwnTests.count(name) == 0)
        {
            EXPECT_EQ(built.count(name), 1u) << name << " is registered but no description builds it here";
        }
    }
}

// The parameter conventions, seen through the pin: ids in document order, and the texts of
// the descriptions the factories refuse (logged, nothing built).
TEST_F(ExtendedCatalogue, PinReadsTheSetsParameterForms)
{
    // CUT stands for a parameter's name, so a parameter can be given through a constant as well as
    // by name or by id.
    const std::string constants =
        R"(<constants><string name="PARAM_IDX" value=""/><string name="CUT" value="Cutoff"/></constants>)";
    struct Case
    {
        const char* xml;
        std::vector<int> ids; // empty: refused
        const char* error;
    };
    // The first case resolves CUT to Cutoff, id 0, and Resonance to id 1. An indexed range
    // includes both ends, so 1 to 3 gives three ids. When a range and list children occur
    // together, the range comes first: 2 to 3 plus a child 0 gives 2, 3, 0. The refused cases have
    // too few parameters, an unknown style or a range with one end left out.
    const Case cases[] = {
        {R"(<xyparameterpin title="P" x="0" y="0" w="10" h="10">
              <multiple_params param="CUT"/><multiple_params param="Resonance"/></xyparameterpin>)",
         {0, 1},
         ""},
        {R"(<xyparameterpin title="P" x="0" y="0" w="10" h="10" multi-param="PARAM_IDX" param-idx-min="1"
              param-idx-max="3"/>)",
         {1, 2, 3},
         ""},
        {R"(<xyparameterpin title="P" x="0" y="0" w="10" h="10" multi-param="PARAM_IDX" param-idx-min="2"
              param-idx-max="3"><multiple_params param="0"/></xyparameterpin>)",
         {2, 3, 0},
         ""},
        {R"(<xyparameterpin title="P" x="0" y="0" w="10" h="10" param="0"/>)",
         {},
         "xyparameterpin - Wrong number of parameters: P"},
        {R"(<xyparameterpin title="P" x="0" y="0" w="10" h="10"><multiple_params param="0"/></xyparameterpin>)",
         {},
         "xyparameterpin - Wrong number of parameters: P"},
        {R"(<xyparameterpin title="P" x="0" y="0" w="10" h="10"/>)", {}, "No parameter passed to component: P"},
        {R"(<xyparameterpin title="P" x="0" y="0" w="10" h="10" predefined-style="Nowhere">
              <multiple_params param="0"/><multiple_params param="1"/></xyparameterpin>)",
         {},
         "Style Nowhere not existing"},
        {R"(<xyparameterpin title="P" x="0" y="0" w="10" h="10" multi-param="PARAM_IDX" param-idx-max="3"/>)",
         {},
         "PARAM_MIN need to be defined as double when using multi-param"},
        {R"(<xyparameterpin title="P" x="0" y="0" w="10" h="10" multi-param="PARAM_IDX" param-idx-min="3"/>)",
         {},
         "PARAM_MAX need to be defined when using multi-param"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        NewView();
        // Has to exist before the build, since the refusal is logged while the view is being
        // built.
        nrv::test::CapturedLogLines log("gui error\n");
        const bool built = BuildView(constants, c.xml);
        auto* pin = Find<XYParameterPin>("P");
        // An empty id list marks a refusal: the build fails, no pin can be found under the title,
        // and the text is logged once.
        if (c.ids.empty())
        {
            EXPECT_FALSE(built);
            EXPECT_EQ(pin, nullptr);
            EXPECT_EQ(log.Count(c.error), 1);
        }
        else
        {
            EXPECT_TRUE(built);
            ASSERT_NE(pin, nullptr);
            EXPECT_EQ(BoundIds(*pin), c.ids);
        }
    }

    // Without the text constant the indexed form has nothing to expand.
    NewView();
    nrv::test::CapturedLogLines log("gui error\n");
    // Build is used in place of BuildView because it takes no constants, which leaves PARAM_IDX
    // undeclared.
    EXPECT_FALSE(Build(R"(<xyparameterpin title="P" x="0" y="0" w="10" h="10" multi-param="PARAM_IDX"
        param-idx-min="1" param-idx-max="2"/>)"));
    EXPECT_EQ(log.Count("PARAM_IDX need to be defined as string when using multi-param"), 1);
}

// The record's names: each expanded "multi-param" text, then the titles the list children have.
TEST_F(ExtendedCatalogue, ParameterRecordNamesTheIndexedFamilyAndTitledChildren)
{
    // Builds a view with constants and no components, only so that the builder's attributes know
    // PARAM_IDX when the factory is called directly below.
    ASSERT_TRUE(BuildView(R"(<constants><string name="PARAM_IDX" value=""/></constants>)", ""));
    // Not const, because rapidxml parses in place: it writes into this buffer and its nodes point
    // into it. The string must stay unchanged and outlive the document.
    std::string text = R"(<pad multi-param="PARAM_IDX" param-idx-min="2" param-idx-max="3">
        <multiple_params param="0" title="Left"/><multiple_params param="1"/>
        <multiple_params param="3" title="Right"/></pad>)";
    rapidxml::xml_document<> document;
    document.parse<0>(text.data());
    const DeclarativeUI::ParametersAttributes record =
        ExtendedFactory::Parameters(document.first_node(), "Pad", builder->GetAttributes());
    // The range gives 2 and 3, then the children add 0, 1 and 3. Id 3 appears twice, since
    // duplicates are kept.
    EXPECT_EQ(record.mParameterIds, (std::vector<int>{2, 3, 0, 1, 3}));
    // The child without a title adds no name, so there are four names for five ids. From that
    // child on, a name's index no longer equals its parameter's index.
    EXPECT_EQ(record.mNames, (std::vector<std::string>{"2", "3", "Left", "Right"}));
}

// The T step registers with the view's parameter tooltip manager only when there is one and the
// record's flag is set.
TEST_F(ExtendedCatalogue, TooltipStepFollowsManagerAndFlag)
{
    nrv::test::RecordingParamTooltipManager manager;
    DeclarativeUI::SmartComponent widget("W");
    DeclarativeUI::SmartComponentAttributes context;
    DeclarativeUI::ParametersAttributes record;

    // No manager is set yet, so this call must return without using one.
    ExtendedFactory::RegisterParamTooltip(context, record, widget);
    context.mParamTooltipManager = &manager;
    // Now there is a manager but the flag is off, which alone must be enough to prevent the
    // registration.
    record.mMainParameter.mShowTooltip = false;
    ExtendedFactory::RegisterParamTooltip(context, record, widget);
    EXPECT_TRUE(manager.added.empty());

    record.mMainParameter.mShowTooltip = true;
    ExtendedFactory::RegisterParamTooltip(context, record, widget);
    // One entry after three calls: only the call with both conditions met registered the widget.
    EXPECT_EQ(manager.added, (std::vector<DeclarativeUI::SmartComponent*>{&widget}));
}

// The catalogue rows without the tooltip step register nothing with the view's parameter tooltip
// manager, even with "param-tooltip" set; "histogram" has no MIDI step either.
TEST_F(ExtendedCatalogue, RowsWithoutTheTooltipStepRegisterNoTooltip)
{
    std::string parameters = nrv::test::ExtendedParameterFile();
    // Ids 100 to 229 are needed here, two more than for the velocity editor, because the
    // notecurveeditor description spans all 130 of them.
    for (int id = 100; id < 230; ++id)
        parameters += "<param name=\"V" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) + "\"/>";
    Parameters(parameters);
    // Needed for its constants alone: the two descriptions with an indexed range expand PARAM_IDX
    // through the builder's attributes.
    ASSERT_TRUE(BuildView(R"(<constants><string name="PARAM_IDX" value=""/></constants>)", ""));
    const std::string curve = R"(<multiple_params param="100" title="Curve"/>)";
    const std::string elements[] = {
        R"(<curve-small-view title="W" param-tooltip="1">)" + curve + "</curve-small-view>",
        R"(<curve-editor title="W" param-tooltip="1">)" + curve + "</curve-editor>",
        R"(<notecurveeditor title="W" param-tooltip="1" multi-param="PARAM_IDX" param-idx-min="100"
            param-idx-max="229"/>)",
        R"(<histogram title="W" param-tooltip="1" multi-param="PARAM_IDX" param-idx-min="100"
            param-idx-max="115"/>)",
    };
    // Takes a copy of each text, since parsing writes into the buffer. The trace is recorded
    // before the parse and so shows the description intact.
    for (std::string text : elements)
    {
        SCOPED_TRACE(text);
        rapidxml::xml_document<> document;
        document.parse<0>(text.data());
        nrv::test::RecordingParamTooltipManager manager;
        // This is the builder's own object, not a copy, so the manager set on the next line stays
        // in it until it is taken out again.
        DeclarativeUI::SmartComponentAttributes& context = builder->GetAttributes();
        context.mParamTooltipManager = &manager;
        // Filled in by hand so that the element's create function runs alone, without the
        // builder's own work around it.
        DeclarativeUI::ComponentFactoryArguments arguments;
        arguments.element = document.first_node();
        arguments.title = "W";
        arguments.context = &context;
        arguments.builder = builder.get();
        arguments.midiAssignmentManager = BasicMidiAssignmentManager::GetInstance();
        // Declared after the document and the manager, so the widget is destroyed before them at
        // the end of each pass.
        const std::unique_ptr<DeclarativeUI::SmartComponent> widget(
            DeclarativeUI::ComponentElementTable()
                .at(ExtendedFactory::ElementName(arguments.element))
                .create(arguments));
        // The manager lives only for this pass while the builder's attributes live on, so the
        // pointer is cleared. That happens before the assertions, because a failing ASSERT returns
        // at once and would leave it dangling.
        context.mParamTooltipManager = nullptr;
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(manager.added, std::vector<DeclarativeUI::SmartComponent*>{});
        auto* view = dynamic_cast<DeclarativeUI::IViewControlled*>(widget.get());
        // The widget is held as a SmartComponent, so its parameter side has to be reached through
        // a cast, which gives null if the element lacks that interface.
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->GetMidiAssignable(100), nullptr);
        // Id 100 is bound by all four descriptions. Its assignable exists, but no component has
        // been attached to it.
        EXPECT_EQ(view->GetMidiAssignable(100)->GetComponent(), nullptr);
    }
}

// A refused description names the source file and line of the check that refused it.
TEST_F(ExtendedCatalogue, RefusalsNameTheSourceThatRefused)
{
    struct Case
    {
        const char* xml;
        const char* attribute;
        const char* source;
    };
    // Each description lacks the one required attribute named beside it. The parameters given to
    // some of them keep an earlier parameter check from refusing first.
    const Case cases[] = {
        {R"(<stomp-cable title="W" x="0" y="0" w="10" h="10"/>)", "from-slot", "Stomps.cpp"},
        {R"(<stomps title="W" x="0" y="0" w="10" h="10"><multiple_params param="0"/></stomps>)", "nb-effects",
         "Stomps.cpp"},
        {R"(<effect-pedals title="W" x="0" y="0" w="10" h="10"><multiple_params param="0"/>
            <multiple_params param="1"/></effect-pedals>)",
         "nb-slots", "EffectPedals.cpp"},
        {R"(<eight-positions-keyboard title="W" x="0" y="0" w="10" h="10" param="0"/>)", "img-path",
         "EightPositionsKeyboard.cpp"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        NewView();
        nrv::test::CapturedLogLines log("gui error\n");
        EXPECT_FALSE(Build(c.xml));
        // The bracket at the end belongs to the searched text, because the source location follows
        // the message directly. The next check looks for that location by file path, leaving the
        // line number open so that edits to the source do not break the test.
        EXPECT_EQ(log.Count(std::string("Attribute (") + c.attribute + ") required not defined("), 1);
        EXPECT_EQ(log.Count(std::string("uilibrary/widgets/extended/") + c.source + "::Line "), 1);
    }
}

TEST(ExtendedFactoryTexts, DrawingRatioIsOneWithoutAReferenceHeight)
{
    // A reference height of 0 gives 1 instead of a division by zero. Otherwise the height is
    // divided by the reference: 60 / 120 is 0.5, which a float holds exactly, so plain equality is
    // enough.
    EXPECT_EQ(ExtendedFactory::DrawingRatio(120, 0), 1.0f);
    EXPECT_EQ(ExtendedFactory::DrawingRatio(60, 120), 0.5f);
    EXPECT_EQ(ExtendedFactory::MissingImageText("a.png", "knob", "K"), "Can't find image a.png for knob K");
    EXPECT_EQ(ExtendedFactory::InvalidValueText("x", "mode", "stomps"),
              "Invalid value x for attribute mode in node stomps");
}

// The gallery (the fuzz corpus's seed) shows every element of the set and renders it.
TEST_F(ExtendedCatalogue, GalleryBuildsEveryElementAndRenders)
{
    const juce::String components = juce::File(NRV_EXTENDED_GALLERY).loadFileAsString();
    // A missing file loads as an empty string, so this separates a wrong gallery path from a
    // description that fails to build.
    ASSERT_TRUE(components.isNotEmpty());
    const juce::File file = nrv::test::DataRoot().getChildFile("gallery.xml");
    nrv::test::WriteFile(file, R"(<rootnode><constants><string name="PARAM_IDX" value=""/></constants>)" +
                                   components.toStdString() + "</rootnode>");
    ASSERT_TRUE(builder->BuildUI(file.getFullPathName().toStdString(), ""));
    EXPECT_NE(Find<VocalFilterComponentXY>("Pad"), nullptr);
    EXPECT_NE(Find<XYParameterPin>("Pin"), nullptr);
    // Set after the build and before the snapshot, so the widgets are drawn with values that have
    // just changed.
    SetParameter(0, 0.8f);
    SetParameter(1, 0.7f);
    SetParameter(2, 0.3f);
    SetParameter(3, 0.6f);

    const juce::Image picture = root->createComponentSnapshot(root->getLocalBounds(), true, 1.0f);
    const juce::File png = nrv::test::DataRoot().getChildFile("extended_gallery.png");
    // FileOutputStream appends to a file that already exists, so a picture from an earlier run has
    // to go first.
    png.deleteFile();
    {
        // The inner block closes the stream, which flushes it, before the file's size is read.
        juce::FileOutputStream out(png);
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, out));
    }
    // Only shows that a picture was written. No pixels are compared, so a change in appearance
    // does not fail the test.
    EXPECT_GT(png.getSize(), 0);
}
