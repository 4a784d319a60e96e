/*
 * Builds whole panels from XML and follows a change from one end to the other: a test sets a
 * parameter, fires a probe's signal or calls a mouse handler, then reads label texts, parameter
 * values or the Calls() list at the far end. The parameter ids in the tests are those of the XML
 * lists loaded before the view, or of the harness's own set for the first panel. Three of the
 * tests also write a picture of the panel to a PNG under the data folder; nothing compares it, and
 * the writing itself is all that is checked.
 */
#include "tests/support/TestEnvironment.h"
#include "tests/uilibrary/actions/ActionTestSupport.h"
#include "tests/uilibrary/support/TestSavePopup.h"
#include "uilibrary/preset/PresetData.h"

#include <juce_graphics/juce_graphics.h>

#include <boost/any.hpp>

namespace nrv::test
{
namespace
{
// A small panel using the three actions: two labels following the "Wave" parameter through a
// converter and a dispatcher, and a mask over two probes passing its clicks on.
const char* const kPanel = R"(<rootnode>
  <components x="0" y="0" w="400" h="300">
    <smartcomponent title="Panel" x="10" y="10" w="380" h="280" bg-color="ff303840">
      <label title="Name" x="10" y="10" w="170" h="40" bg-color="ff505050"/>
      <label title="Echo" x="190" y="10" w="170" h="40" bg-color="ff505050"/>
      <label title="Swatch" x="10" y="60" w="350" h="40" bg-color="ff000000"/>
      <slotprobe title="Left" x="10" y="120" w="170" h="100"/>
      <slotprobe title="Right" x="190" y="120" w="170" h="100"/>
      <slotprobe title="Mask" x="10" y="120" w="350" h="100"/>
    </smartcomponent>
  </components>
  <actions>
    <discrete_param_converter title="WaveName" param="Wave" type="string">
      <child string="Sine"/><child string="Square"/><child string="Saw"/><child string="Noise"/>
    </discrete_param_converter>
    <discrete_param_converter title="WaveColour" param="Wave" type="color">
      <child color="ff2060c0"/><child color="ffc06020"/><child color="ff20c060"/><child color="ffc0c0c0"/>
    </discrete_param_converter>
    <signal_dispatcher title="Labels" slot_transfered="SignalAllString">
      <target title="Name" slot="SetText"/><target title="Echo" slot="SetText"/>
    </signal_dispatcher>
    <connect title="c1" src="WaveName" signal="StringChanged" dest="Labels" slot="SignalAllString"/>
    <connect title="c2" src="WaveColour" signal="ColorChanged" dest="Swatch" slot="SetBackgroundColor"/>
    <mouse_dispatcher title="Clicks" mask-name="Mask">
      <smartcomponent title="Left" event_type="left"/><smartcomponent title="Right" event_type="right_click"/>
    </mouse_dispatcher>
  </actions>
</rootnode>)";

// Adds nothing to ActionTest; it gives these tests a suite name of their own.
class ActionsGalleryTest : public ActionTest
{
};

TEST_F(ActionsGalleryTest, ThePanelFollowsTheParameterAndPassesClicksOn)
{
    // Building alone has to bring the labels up to date: no parameter is touched between this line
    // and the first two checks.
    ASSERT_TRUE(BuildView(kPanel));
    // "Wave" starts on its second item.
    EXPECT_EQ(Find("Name")->GetText(), "Square");
    EXPECT_EQ(Find("Echo")->GetText(), "Square");
    // Parameter 1 is "Wave". The new value goes from the converter WaveName to the dispatcher
    // Labels, which calls SetText on both labels, so Name and Echo must agree. 0.75 is expected to
    // give the last of the four names.
    Registry().SetValue(1, 0.75f, true);
    EXPECT_EQ(Find("Name")->GetText(), "Noise");
    EXPECT_EQ(Find("Echo")->GetText(), "Noise");

    // Drops what the three probes noted while the view was built, such as their "loaded" lines, so
    // the list below holds the click alone.
    Calls().clear();
    SlotProbe& mask = *FindProbe("Mask");
    // The handlers are called directly, so no hit test decides who gets the event. With the right
    // button, Right has to receive the click and Left, bound to the left button, has to stay out
    // of the list.
    mask.mouseDown(MouseOn(mask, juce::ModifierKeys::rightButtonModifier));
    mask.mouseUp(MouseOn(mask, juce::ModifierKeys::rightButtonModifier));
    // The mask clicks on release: the target gets its press and release then.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Mask.down", "Mask.up", "Right.down", "Right.up"}));

    Registry().SetValue(1, 0.25f, true);
    const juce::Image picture = root->createComponentSnapshot(root->getLocalBounds());
    juce::File out = DataRoot().getChildFile("actions_gallery.png");
    // FileOutputStream appends to a file that exists, so a picture left by an earlier run has to
    // go first, or the new one would be written behind it.
    out.deleteFile();
    juce::FileOutputStream stream(out);
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, stream));
}

// The parameter actions in one view: a patch's data block spread over two parameters, a master
// oscillator moving the others, a copier of two-parameter blocks driven by two probes' signals,
// and the preference that turns the panel's hide animation off.
const char* const kParameterPanel = R"(<rootnode>
  <sharedcomponents><preferences><show-animation param="Animations"/></preferences></sharedcomponents>
  <components x="0" y="0" w="400" h="300">
    <smartcomponent title="Panel" x="10" y="10" w="380" h="280" bg-color="ff303840">
      <slotprobe title="CopyButton" x="10" y="10" w="50" h="50"/>
      <slotprobe title="PasteButton" x="70" y="10" w="50" h="50"/>
      <slotprobe title="LinkButton" x="130" y="10" w="50" h="50"/>
      <smartcomponent title="Popup" x="10" y="80" w="360" h="100" bg-color="ff20c060"/>
    </smartcomponent>
  </components>
  <actions>
    <data_dispatcher title="Patch" param="PatchData">
      <data_block forward_to="Cutoff"/><data_block skip="4"/><data_block forward_to="Resonance"/>
    </data_dispatcher>
    <linkedcompparamdispatcher title="Oscillators" param_prefix="Osc" params_count="3"/>
    <param_copier title="Copier" selectors_count="2">
      <multiple_params param="Select1"/><multiple_params param="Select2"/>
      <multiple_params param="Env1Attack"/><multiple_params param="Env1Release"/>
      <multiple_params param="PasteTo"/>
    </param_copier>
    <animation title="PopupFade" component="Popup" time-ms="300" nb-step="6" type="hide" alpha-fading="1"/>
    <connect title="c1" src="CopyButton" signal="FireVoid" dest="Copier" slot="Copy"/>
    <connect title="c2" src="PasteButton" signal="FireVoid" dest="Copier" slot="Paste"/>
    <connect title="c3" src="LinkButton" signal="FireIntInt" dest="Oscillators"
             slot="LinkedComponentParamDispatcherStatus"/>
  </actions>
</rootnode>)";

// The test addresses these parameters by paramid. PatchData has 12 bytes, room for three floats of
// 4 bytes, which fits the panel's blocks: one for Cutoff, 4 bytes skipped, one for Resonance. The
// defaults of the oscillators and of envelope 1 are the starting numbers for the checks in the
// test.
const char* const kParameterPanelParameters = R"(
    <param name="PatchData" paramid="1" datasize="12"/>
    <param name="Cutoff" paramid="2"/>
    <param name="Resonance" paramid="3"/>
    <param name="Osc1" paramid="10" defaultvalnorm="0.5"/>
    <param name="Osc2" paramid="11" defaultvalnorm="0.3"/>
    <param name="Osc3" paramid="12" defaultvalnorm="0.6"/>
    <param name="Select1" paramid="20" defaultvalnorm="1"/>
    <param name="Select2" paramid="21"/>
    <param name="Env1Attack" paramid="30" defaultvalnorm="0.2"/>
    <param name="Env1Release" paramid="31" defaultvalnorm="0.7"/>
    <param name="Env2Attack" paramid="32"/>
    <param name="Env2Release" paramid="33"/>
    <param name="PasteTo" paramid="40" defaultvalnorm="0.7"><item from="0" to="2" text="Env"/></param>
    <param name="Animations" paramid="50" defaultvalnorm="1"/>)";

TEST_F(ActionsGalleryTest, TheParameterActionsMoveTheirParameters)
{
    // The parameters are loaded first because the panel refers to them by name.
    LoadParameters(kParameterPanelParameters);
    ASSERT_TRUE(BuildView(kParameterPanel));
    // Looks the descriptor up anew on each call, so it gives the value at that moment and not one
    // from before a change.
    const auto value = [](int id) { return Registry().GetDescriptor(id).mValue; };

    // The first float goes to Cutoff and the third to Resonance. The middle one falls on the
    // skipped 4 bytes.
    const float patch[3] = {0.25f, 0.0f, 0.75f};
    Registry().SetData(1, patch, sizeof patch, true);
    EXPECT_FLOAT_EQ(value(2), 0.25f);
    EXPECT_FLOAT_EQ(value(3), 0.75f);

    // Osc2 and Osc3 follow Osc1 by its moves.
    SlotProbe& link = *FindProbe("LinkButton");
    // LinkButton is connected to the slot LinkedComponentParamDispatcherStatus, so each pair
    // reaches the action Oscillators. After these three, a move of Osc1 carries over to Osc2 and
    // Osc3, as the checks below show.
    link.fireIntInt(1, 1);
    link.fireIntInt(2, 1);
    link.fireIntInt(0, 3);
    Velmora::JuceVelmoraLib::DeclarativeUI::SignalSlotEntry moved;
    // Guards the next line, which dereferences the result of a cast that would be null for a
    // missing listener.
    ASSERT_TRUE(builder->FindListener("Oscillators") != nullptr);
    // The listener type itself is not used for slots, hence the cast to Slots. GetSlot finds the
    // slot by name and fills the entry.
    ASSERT_TRUE(dynamic_cast<Velmora::JuceVelmoraLib::DeclarativeUI::Slots*>(builder->FindListener("Oscillators"))
                    ->GetSlot("lcpdParamChanged", moved));
    // The any_cast needs the exact stored type and throws bad_any_cast for any other argument
    // list. The call passes parameter id 10 (Osc1) and its new value 0.6.
    boost::any_cast<Velmora::JuceVelmoraLib::DeclarativeUI::SlotFunction<int, float>>(moved.value)(10, 0.6f);
    // Osc1 goes from 0.5 to 0.6, a move of 0.1, so Osc2 goes from 0.3 to 0.4 and Osc3 from 0.6 to
    // 0.7. The followers keep their distance and do not take over the value 0.6. The tolerance
    // allows for rounding in the float sums.
    EXPECT_NEAR(value(11), 0.4f, 1e-6f);
    EXPECT_NEAR(value(12), 0.7f, 1e-6f);

    // Envelope 1 copied onto envelope 2 (the destination's item 2).
    FindProbe("CopyButton")->fireVoid();
    // The copy has to come first, as the paste writes what was copied. Env2Attack and Env2Release
    // then hold envelope 1's defaults, 0.2 and 0.7.
    FindProbe("PasteButton")->fireVoid();
    EXPECT_FLOAT_EQ(value(32), 0.2f);
    EXPECT_FLOAT_EQ(value(33), 0.7f);

    // With the preference off the popup hides at once.
    Registry().SetValue(50, 0.0f, true);
    // Shown first, so that the next call really is a change from visible to hidden. The PopupFade
    // action is set to 300 ms, and no time passes before the check, so a fade still running would
    // leave the popup visible.
    Find("Popup")->setVisible(true);
    Find("Popup")->setVisible(false);
    EXPECT_FALSE(Find("Popup")->isVisible());
}

// A two-voice panel: each voice's group drop-down and edit button under a group manager, whose
// announcements reach a probe, and a preset loader showing the current preset's name.
const char* const kVoicePanel = R"(<rootnode>
  <components x="0" y="0" w="400" h="300">
    <smartcomponent title="Panel" x="10" y="10" w="380" h="280" bg-color="ff303840">
      <presetloader title="Loader" x="10" y="10" w="200" h="24" bg-color="ff505050"/>
      <combobox title="Group1" param="Voice1Group" x="10" y="50" w="80" h="24"/>
      <button title="Edit1" x="100" y="50" w="24" h="24" bg-color="ff808080"/>
      <combobox title="Group2" param="Voice2Group" x="10" y="80" w="80" h="24"/>
      <button title="Edit2" x="100" y="80" w="24" h="24" bg-color="ff808080"/>
      <slotprobe title="Edited" x="200" y="50" w="50" h="50"/>
    </smartcomponent>
  </components>
  <actions>
    <groupvoicemanager title="Voices" nb-voices="2" param="EditedGroup">
      <children group_component="Group1" edit_component="Edit1"/>
      <children group_component="Group2" edit_component="Edit2"/>
    </groupvoicemanager>
    <connect title="c1" src="Voices" signal="CurrentEditedGroupChanged" dest="Edited" slot="Int"/>
  </actions>
</rootnode>)";

TEST_F(ActionsGalleryTest, TheVoicePanelAnnouncesTheEditedGroup)
{
    // Each of the three parameters has the two items 0 and 1. Voice 1 starts on group 1 and voice
    // 2 on group 0, so the two voices can be told apart by their group number.
    LoadParameters(R"(<param name="EditedGroup" paramid="1"><item from="0" to="1" text="G"/></param>
        <param name="Voice1Group" paramid="2" defaultvalnorm="1"><item from="0" to="1" text="G"/></param>
        <param name="Voice2Group" paramid="3" defaultvalnorm="0"><item from="0" to="1" text="G"/></param>)");
    ASSERT_TRUE(BuildView(kVoicePanel));
    // The probe's "loaded" line comes first and the announcement after it, both within BuildView:
    // the connection c1 is already in place when the manager first announces. The 1 is also the
    // group voice 1 starts on.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Edited.loaded", "Edited.Int(1)"}));
    Registry().SetValue(1, 0.0f, true);
    // The whole list is compared again, so the change must have caused exactly one more
    // announcement.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Edited.loaded", "Edited.Int(1)", "Edited.Int(0)"}));
    auto* loader = Find("Loader");
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->GetText(), "");

    const juce::Image picture = root->createComponentSnapshot(root->getLocalBounds());
    juce::File out = DataRoot().getChildFile("actions_voice_gallery.png");
    // As in the first test, an old picture has to be removed because the stream would append to
    // it.
    out.deleteFile();
    juce::FileOutputStream stream(out);
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, stream));
}
// A voice panel of two groups under a multi-loader: each group's number, preset loader and
// Single, previous, next and save buttons; the test save popup below.
const char* const kMultiLoaderPanel = R"(<rootnode>
  <components x="0" y="0" w="400" h="300">
    <presetmultiloader title="Voices" nb-child="2" x="10" y="10" w="380" h="190" bg-color="ff303840">
      <label title="PresetMultiLoader_SC_Group1" x="10" y="10" w="24" h="24" bg-color="ff505050"/>
      <presetloader title="PresetMultiLoader_Preset_Single1" x="40" y="10" w="180" h="24" bg-color="ff505050"/>
      <button title="PresetMultiLoader_Button_Single1" x="230" y="10" w="24" h="24" bg-color="ff808080"/>
      <button title="PresetMultiLoader_Button_previous1" x="260" y="10" w="24" h="24" bg-color="ff606060"/>
      <button title="PresetMultiLoader_Button_next1" x="290" y="10" w="24" h="24" bg-color="ff606060"/>
      <button title="PresetMultiLoader_Button_save1" x="320" y="10" w="24" h="24" bg-color="ff406040"/>
      <label title="PresetMultiLoader_SC_Group2" x="10" y="50" w="24" h="24" bg-color="ff505050"/>
      <presetloader title="PresetMultiLoader_Preset_Single2" x="40" y="50" w="180" h="24" bg-color="ff505050"/>
      <button title="PresetMultiLoader_Button_Single2" x="230" y="50" w="24" h="24" bg-color="ff808080"/>
      <button title="PresetMultiLoader_Button_previous2" x="260" y="50" w="24" h="24" bg-color="ff606060"/>
      <button title="PresetMultiLoader_Button_next2" x="290" y="50" w="24" h="24" bg-color="ff606060"/>
      <button title="PresetMultiLoader_Button_save2" x="320" y="50" w="24" h="24" bg-color="ff406040"/>
    </presetmultiloader>
    <testsavepopup title="PresetSavePopup" x="10" y="210" w="380" h="80" bg-color="ff202020"/>
  </components>
</rootnode>)";

TEST_F(ActionsGalleryTest, TheMultiLoaderPanelShowsTheGroupsOfTheCurrentMulti)
{
    // The panel contains a testsavepopup element, so that element has to be registered before the
    // view is built.
    RegisterTestSavePopup();
    // The manager is a single shared instance that outlives the test, which is why the last line
    // puts an empty preset back.
    auto& manager = *Velmora::JuceVelmoraLib::BasicPresetManager::GetInstance();
    Velmora::JuceVelmoraLib::PresetData multi;
    multi.id.name = "Duo";
    multi.id.pack = "Gallery";
    multi.id.mode = 1;
    // The order counts: the first child belongs to group 1 and the second to group 2, as the
    // checks below expect.
    for (const char* name : {"Strings", "Brass"})
    {
        Velmora::JuceVelmoraLib::PresetDataId child;
        child.name = name;
        child.pack = "Gallery";
        multi.children.push_back(child);
    }
    // Set before the build, so the loaders have to pick up the current multi while they are
    // created and cannot rely on a later change to tell them.
    manager.SetCurrentPreset(multi, 0);
    ASSERT_TRUE(BuildView(kMultiLoaderPanel));
    EXPECT_EQ(Find("PresetMultiLoader_Preset_Single1")->GetText(), "Strings");
    EXPECT_EQ(Find("PresetMultiLoader_Preset_Single2")->GetText(), "Brass");
    // The group labels have no text in the XML; the numbers, counted from 1, come from the
    // multi-loader, which finds its parts by titles ending in the group number.
    EXPECT_EQ(Find("PresetMultiLoader_SC_Group1")->GetText(), "1");
    EXPECT_EQ(Find("PresetMultiLoader_SC_Group2")->GetText(), "2");

    const juce::Image picture = root->createComponentSnapshot(root->getLocalBounds());
    juce::File out = DataRoot().getChildFile("actions_multiloader_gallery.png");
    out.deleteFile();
    juce::FileOutputStream stream(out);
    // An EXPECT where the other galleries use ASSERT: a failed write must not leave the test
    // before the shared manager is reset.
    EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, stream));
    manager.SetCurrentPreset(Velmora::JuceVelmoraLib::PresetData(), 0);
}
} // namespace
} // namespace nrv::test
