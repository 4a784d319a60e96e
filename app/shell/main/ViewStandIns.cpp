#include "app/shell/main/ViewStandIns.h"

#include "app/model/Device.h"

namespace nrv
{
TestPanelStandIn::TestPanelStandIn()
{
    mStartButton.addListener(this);
    addAndMakeVisible(mStartButton);
}

void TestPanelStandIn::ReceiveMIDIValue(const Item* item, int controlNumber, int controlValue)
{
    mReceived.push_back({item, controlNumber, controlValue});
}

void TestPanelStandIn::buttonClicked(juce::Button* button)
{
    if (button == &mStartButton)
        ++mStarts;
}

LibrarianStandIn::LibrarianStandIn()
{
    mView.setSize(774, 733);
}

void LibrarianStandIn::Init(const juce::String& modelName, const juce::String& templatesFolder)
{
    mModelName = modelName;
    mTemplatesFolder = templatesFolder;
}
} // namespace nrv
