#include "tests/uilibrary/actions/ActionTestSupport.h"

#include <juce_graphics/juce_graphics.h>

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

class ActionsGalleryTest : public ActionTest
{
};

TEST_F(ActionsGalleryTest, ThePanelFollowsTheParameterAndPassesClicksOn)
{
    ASSERT_TRUE(BuildView(kPanel));
    // "Wave" starts on its second item.
    EXPECT_EQ(Find("Name")->GetText(), "Square");
    EXPECT_EQ(Find("Echo")->GetText(), "Square");
    Registry().SetValue(1, 0.75f, true);
    EXPECT_EQ(Find("Name")->GetText(), "Noise");
    EXPECT_EQ(Find("Echo")->GetText(), "Noise");

    Calls().clear();
    SlotProbe& mask = *FindProbe("Mask");
    mask.mouseDown(MouseOn(mask, juce::ModifierKeys::rightButtonModifier));
    mask.mouseUp(MouseOn(mask, juce::ModifierKeys::rightButtonModifier));
    // The mask clicks on release: the target gets its press and release then.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Mask.down", "Mask.up", "Right.down", "Right.up"}));

    Registry().SetValue(1, 0.25f, true);
    const juce::Image picture = root->createComponentSnapshot(root->getLocalBounds());
    juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile("actions_gallery.png");
    out.deleteFile();
    juce::FileOutputStream stream(out);
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, stream));
}
} // namespace
} // namespace nrv::test
