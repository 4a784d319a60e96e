/*
 * Reads a type's id and copy text from JSON; missing ones become empty.
 */
#include "app/model/ItemType.h"

#include "app/model/JsonReading.h"

namespace nrv
{
ItemType::ItemType(const juce::var& object)
    : mId(json::ReadText(json::Get(object, "id")))
    , mCopyText(json::ReadText(json::Get(object, "copy-txt")))
{
}
} // namespace nrv
