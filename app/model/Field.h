#pragma once

#include "app/model/Tables.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace nrv
{
enum class FieldType : std::int32_t
{
    RANGE = 0,
    RANGE_HORIZONTAL = 1,
    LIST = 2,
    TABBED_LIST = 3,
    TEXT_LIST = 4,
    CC_NUM = 5,
    NOTE = 6,
    MMC = 7,
    CHANNEL = 8,
    HIDDEN = 9,
};

// One editable parameter of a device, read from one element of the description's "fields".
class Field
{
public:
    struct ListEntry
    {
        juce::String text;
        std::int32_t value = 0;

        bool operator==(const ListEntry& other) const { return text == other.text && value == other.value; }
    };
    using List = std::vector<ListEntry>;

    // Holds while the value of parameter paramId is one of `values`; never with no values.
    struct Condition
    {
        std::int32_t paramId = 0;
        std::vector<std::int32_t> values;
    };

    enum class ComponentType : std::int32_t
    {
        NO_COMPONENT = 0,
        SLIDER = 1,
        NOTE_SLIDER = 2,
        CHECKBOX = 3,
        BIT_CHECKBOX = 4,
    };

    using BigValueDigits = std::vector<std::pair<const Field*, std::int32_t>>;

    // A placeholder: id 0, paramId 0, RANGE 0..0 with default 0, no globalParamId/subParamId (-1).
    Field() = default;

    // `fieldsSoFar` holds the fields read before this one; linked fields must be among them.
    // Throws Velmora::CException for a linked field id that is not there.
    Field(const juce::var& object, const FieldTable& fieldsSoFar);

    // Placement of the field's editor on the device picture, from one "uiparameditors" entry.
    void ReadParamEditor(const juce::var& entry);

    static FieldType TypeFromText(const juce::String& text);

    // The base-128 digits of a big value, this field's first, then one per linked field.
    BigValueDigits SplitBigValue(double value) const;

    // Digits most significant first. Computed in 64 bits and clamped to the big-data range
    // (to the 32-bit range when the field gives no range, minimum not below maximum); a clamp
    // is logged.
    std::int32_t CombineBigValue(std::vector<std::int32_t> digits) const;

    // Whether the field's value is a device setting: the model passes its device-global
    // parameter id (-1 for none).
    bool IsDeviceGlobalParameter(std::int32_t deviceGlobalParametersId) const
    {
        return deviceGlobalParametersId != -1 && deviceGlobalParametersId == mParamId;
    }

    // The same against the device model's own device-global parameter id.
    bool IsDeviceGlobalParameter() const;

    // Whether the value is one the field has: the value of one of its list's entries, or for a
    // field without a list, inside its range.
    bool HasValue(std::int32_t value) const;

    // The value brought into the field's range: its minimum to its maximum, widened to take in
    // every value its list offers. A range whose ends are the wrong way round, or a single value
    // without a list (a description that gives no range), leaves the value as it is.
    std::int32_t ClampToRange(std::int32_t value) const;

    void SetAssociated(bool associated) { mAssociated = associated; }

    // The name tables: each appends its entries to `list`.
    static void GetChannelNames(List& list);
    static void GetCcNames(List& list);
    static void GetNoteNames(List& list);
    static void GetMmcCommandNames(List& list);

    std::int32_t GetId() const { return mId; }
    juce::String GetName() const { return mName; }
    std::int32_t GetParamId() const { return mParamId; }
    std::int32_t GetGlobalParamId() const { return mGlobalParamId; }
    std::int32_t GetSubParamId() const { return mSubParamId; }
    FieldType GetType() const { return mType; }
    std::int32_t GetMinValue() const { return mMinValue; }
    std::int32_t GetMaxValue() const { return mMaxValue; }
    std::int32_t GetDefaultValue() const { return mDefaultValue; }
    const List& GetList() const { return mList; }
    const std::vector<Condition>& GetConditions() const { return mConditions; }
    bool IsSyncedAlone() const { return mSyncedAlone; }
    std::int32_t GetX() const { return mX; }
    std::int32_t GetY() const { return mY; }
    std::int32_t GetWidth() const { return mWidth; }
    std::int32_t GetHeight() const { return mHeight; }
    const juce::String& GetImagePath() const { return mImagePath; }
    std::int32_t GetStripCount() const { return mStripCount; }
    juce::String GetPanelName() const { return mPanelName; }
    ComponentType GetComponentType() const { return mComponentType; }
    std::int32_t GetBitNumber() const { return mBitNumber; }
    const std::vector<const Field*>& GetLinkedFields() const { return mLinkedFields; }
    std::int32_t GetBigDataPrecision() const { return mBigDataPrecision; }
    std::int32_t GetBigDataMinValue() const { return mBigDataMinValue; }
    std::int32_t GetBigDataMaxValue() const { return mBigDataMaxValue; }
    bool IsAssociated() const { return mAssociated; }

private:
    std::int32_t mId = 0;
    juce::String mName;
    std::int32_t mParamId = 0;
    std::int32_t mGlobalParamId = -1;
    std::int32_t mSubParamId = -1;
    FieldType mType = FieldType::RANGE;
    std::int32_t mMinValue = 0;
    std::int32_t mMaxValue = 0;
    std::int32_t mDefaultValue = 0;
    List mList;
    std::vector<Condition> mConditions;
    bool mSyncedAlone = false;
    std::int32_t mX = 0;
    std::int32_t mY = 0;
    std::int32_t mWidth = 0;
    std::int32_t mHeight = 0;
    juce::String mImagePath;
    std::int32_t mStripCount = 0;
    juce::String mPanelName;
    ComponentType mComponentType = ComponentType::NO_COMPONENT;
    std::int32_t mBitNumber = -1;
    std::vector<const Field*> mLinkedFields;
    std::int32_t mBigDataPrecision = 0;
    std::int32_t mBigDataMinValue = 0;
    std::int32_t mBigDataMaxValue = 0;
    bool mAssociated = false;
};
} // namespace nrv
