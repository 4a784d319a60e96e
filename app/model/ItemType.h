#pragma once

#include "app/model/Tables.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace nrv
{
// A named set of fields: every item of the type has one value per field.
class ItemType
{
public:
    ItemType() = default;
    explicit ItemType(const juce::var& object);

    // The fields in the order the description lists them; pointers into the field table.
    void SetFields(std::vector<const Field*> fields) { mFields = std::move(fields); }

    const juce::String& GetId() const { return mId; }
    const std::vector<const Field*>& GetFields() const { return mFields; }
    juce::String GetCopyText() const { return mCopyText; }

private:
    juce::String mId;
    std::vector<const Field*> mFields;
    juce::String mCopyText;
};
} // namespace nrv
