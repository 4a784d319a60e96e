#pragma once

#include "app/editor/FieldHolder.h"
#include "app/editor/ImageSlider.h"

namespace nrv
{
// The rotary knob that edits a numeric field. Its value is in display units: the stored value, or
// for a big-data field the combined digits divided by 10^precision.
class FieldSlider : public ImageSlider, public FieldHolder
{
public:
    // On the device picture: the control's own strip, text box below; note mode gives an
    // editable 34 x 24 value box.
    FieldSlider(const Item* item, const Field* field, const juce::Image& strip, int frameCount, bool noteMode);
    // In a field row: an embedded strip with an editable 44 x 28 value box.
    FieldSlider(const Item* item, const Field* field, TextEntryBoxPosition textBoxPosition, int imageNumber);
};
} // namespace nrv
