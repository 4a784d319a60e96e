/*
 * Keeps a list of named colours in step with a JUCE picker. Selecting an entry loads its colour
 * into the picker; the picker's change message then comes back to the listener callback, which
 * stores the colour in the selected entry, writes the whole list out and emits the signal. The
 * list and the selected index are shared by all these steps, and an index of -1 stands for no
 * selection.
 */
#include "uilibrary/declarative/ColorSelector.h"

#include "app/core/Log.h"
#include "app/core/Utilities.h"
#include "platform/AtomicFile.h"
#include "platform/Utf8.h"

#include <sstream>

namespace Velmora::JuceVelmoraLib
{
ColorSelector::ColorSelector()
    : juce::DocumentWindow("Color Selector", juce::Colours::white, juce::DocumentWindow::allButtons, true)
    , mPicker(juce::ColourSelector::showAlphaChannel | juce::ColourSelector::showColourAtTop |
                  juce::ColourSelector::showSliders,
              4, 7)
{
    RegisterSignal("ColorChanged", 0, &mColorChanged);
    mPicker.addChangeListener(this);
}

ColorSelector::~ColorSelector()
{
    mPicker.removeChangeListener(this);
    mColorChanged.disconnect_all_slots();
    mColours.clear();
    // The picker goes before the window: the window must not keep it as its content.
    clearContentComponent();
}

void ColorSelector::SetColours(const std::vector<NamedColour>& colours)
{
    mColours = colours;
    mSelected = mColours.empty() ? -1 : 0;
}

void ColorSelector::Show()
{
    setVisible(true);
    // The picker is a member, so the window must show it without taking ownership, or it would be
    // deleted twice.
    setContentNonOwned(&mPicker, false);
    setResizable(true, true);
    setSize(400, 200);
    // Comes after setSize, because resizing the window lays its content out again. A window of 400
    // by 200 gives a picker of 400 by 400.
    mPicker.setSize(getWidth(), getHeight() * 2);
    UpdateSelection();
}

void ColorSelector::UpdateSelection()
{
    if (mSelected < 0 || mSelected >= static_cast<int>(mColours.size()))
        return;
    const NamedColour& entry = mColours[static_cast<std::size_t>(mSelected)];
    setName(nrv::text::TextFromBytes("Color Selector : " + entry.name));
    // JUCE delivers this notification later and only if the colour differs from the picker's
    // current one, so merely stepping to another entry can also rewrite the file.
    mPicker.setCurrentColour(entry.colour, juce::sendNotification);
}

void ColorSelector::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (mSelected >= 0 && mSelected < static_cast<int>(mColours.size()) && source == &mPicker)
        mColours[static_cast<std::size_t>(mSelected)].colour = mPicker.getCurrentColour();
    // Written before the signal goes out, so slots run after the attempt to save.
    WriteColorFile();
    mColorChanged();
}

bool ColorSelector::keyPressed(const juce::KeyPress& key)
{
    const int count = static_cast<int>(mColours.size());
    // Leaves before the remainders below, which would divide by zero on an empty list.
    if (count == 0)
        return true;
    if (key.getKeyCode() == juce::KeyPress::backspaceKey)
    {
        // Adding the count keeps the remainder from going negative: with three colours, stepping
        // back from 0 gives (0 - 1 + 3) % 3 = 2.
        mSelected = (mSelected - 1 + count) % count;
        UpdateSelection();
    }
    else if (key.getKeyCode() == juce::KeyPress::spaceKey)
    {
        mSelected = (mSelected + 1) % count;
        UpdateSelection();
    }
    // Every key counts as consumed, including those that do nothing here.
    return true;
}

void ColorSelector::closeButtonPressed()
{
    setVisible(false);
}

void ColorSelector::WriteColorFile() const
{
    std::string folder;
    if (!GetKnownFolderPath(FOLDERID_Desktop, folder))
        return;
    std::ostringstream text;
    // JUCE's hex text drops leading zeros, so a colour with zero alpha such as ff0000 is padded to
    // 00ff0000 to keep all eight ARGB digits.
    for (const NamedColour& entry : mColours)
        text << entry.name << " : " << entry.colour.toString().paddedLeft('0', 8).toStdString() << "\n";
    const std::string bytes = text.str();
    std::string error;
    if (!nrv::platform::WriteFileAtomically(folder + "/color.txt", bytes.data(), bytes.size(),
                                            nrv::platform::ExistingTarget::Replace, &error))
        CSingleton<CLog>::GetInstance()->LogError("gui", "Colour list not written: ", error);
}
} // namespace Velmora::JuceVelmoraLib
