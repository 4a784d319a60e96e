/*
 * Builds a control from its description entry and later attaches its items and its box on the
 * picture. Indexes come from a counter shared by the whole process, so they follow construction
 * order and restart when the counter is reset.
 */
#include "app/model/Control.h"

#include "app/model/Item.h"
#include "app/model/JsonReading.h"

namespace nrv
{
namespace
{
// Control constructions since the start of the current description load.
std::int32_t gControlCounter = 0;
} // namespace

Control::Control(const juce::var& object)
    : mIndex(gControlCounter++)
{
    using namespace json;

    mId = ReadText(Get(object, "id"));
    const juce::var& tabName = Get(object, "tab_name");
    // An absent tab name keeps the default from the class; a present one replaces it.
    if (!IsAbsent(tabName))
        mTabName = ReadText(tabName);
    mDisplayedOnTestOnly = ReadIntegerOne(Get(object, "displayed_on_test_only"));
    mAlwaysDisplayed = ReadIntegerOne(Get(object, "always_displayed"));
}

void Control::SetItems(std::vector<Item*> items)
{
    mItems = std::move(items);
    // The pointers must not be null, since each item is told its owner here.
    for (Item* item : mItems)
        item->SetControl(this);
}

void Control::ReadGeometry(const juce::var& entry)
{
    using namespace json;

    mX = ReadLenientInteger(Get(entry, "x"));
    mY = ReadLenientInteger(Get(entry, "y"));
    mWidth = ReadLenientInteger(Get(entry, "width"));
    mHeight = ReadLenientInteger(Get(entry, "height"));
}

void Control::ResetCounter()
{
    gControlCounter = 0;
}
} // namespace nrv
