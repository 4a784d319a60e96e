/*
 * Reads and writes one parameter through the shared registry and keeps no value of its own. Each
 * getter looks the description up again by id, so it follows a reload, and an unknown id yields a
 * default description instead of a failure. The constructor binds the listener and remembers the
 * registry's generation; the destructor unbinds only while that generation still holds.
 */
#include "uilibrary/preset/BasicParameterController.h"

#include "uilibrary/interfaces/IParameterListener.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"

#include <cmath>
#include <cstring>

namespace Velmora::JuceVelmoraLib
{
namespace
{
BasicParametersDescriptors& Registry() { return *BasicParametersDescriptors::GetInstance(); }
} // namespace

BasicParameterController::BasicParameterController(int id, IParameterListener* listener)
    : mId(id)
    , mListener(listener)
{
    Registry().AddListener(mId, mListener);
    mGeneration = Registry().GetGeneration();
}

BasicParameterController::~BasicParameterController()
{
    // Never creates a registry just to unbind, and never removes a binding made after a reload.
    BasicParametersDescriptors* registry = BasicParametersDescriptors::GetExisting();
    if (registry != nullptr && registry->GetGeneration() == mGeneration)
        registry->RemoveListener(mId, mListener);
}

const ParameterDescriptor& BasicParameterController::Description() const
{
    // Static, because a reference is returned and must outlive the call. Its empty name is what
    // makes IsValid answer false for an unknown id.
    static const ParameterDescriptor kAbsent;
    const ParameterDescriptor* found = Registry().FindDescriptor(mId);
    return found != nullptr ? *found : kAbsent;
}

float BasicParameterController::GetValue() { return Description().mValue; }

void BasicParameterController::GetData(const void*& data, std::size_t& size)
{
    // The caller receives the description's own pointer, not a copy, so it must not be kept across
    // a reload or a later write of the data.
    const ParameterDescriptor& description = Description();
    data = description.GetData();
    size = description.GetDataSize();
}

std::string BasicParameterController::GetDataAsText()
{
    const ParameterDescriptor& description = Description();
    const auto* bytes = reinterpret_cast<const char*>(description.GetData());
    // A null block must stop here, since neither memchr nor the string constructor may be given
    // one.
    if (bytes == nullptr)
        return std::string();
    // The text ends at the first zero byte, or at the block's end when there is none, as blocks
    // need no terminator: the four bytes A, B, 0, C give "AB".
    const void* zero = std::memchr(bytes, 0, description.GetDataSize());
    return std::string(bytes, zero != nullptr ? static_cast<const char*>(zero) : bytes + description.GetDataSize());
}

bool BasicParameterController::IsValid() { return !Description().mName.empty(); }
bool BasicParameterController::IsDiscrete() { return Description().mDiscrete; }
int BasicParameterController::GetNbItems() { return static_cast<int>(Description().mItemTexts.size()); }

int BasicParameterController::GetDiscreteIndex()
{
    const ParameterDescriptor& description = Description();
    const int count = static_cast<int>(description.mItemTexts.size());
    if (count == 0)
        return 0;
    // The range is cut into equal parts and truncated: with 4 items, 0.5 gives 2, while 1.0 gives
    // 4 and is brought down to 3 below. NaN fails both comparisons that follow and ends as -1.
    const float scaled = static_cast<float>(count) * description.mValue;
    // Values are stored unclamped: keep the conversion defined for any of them.
    if (!(scaled > -1.0e9f && scaled < 1.0e9f))
        return scaled > 0.0f ? count - 1 : -1;
    const int index = static_cast<int>(scaled);
    return index < count - 1 ? index : count - 1;
}

bool BasicParameterController::IsResetable() { return Description().mResetable; }
float BasicParameterController::GetResetValue() { return Description().mResetValue; }
std::string BasicParameterController::GetName() { return Description().mName; }

std::string BasicParameterController::GetValueText()
{
    const ParameterDescriptor& description = Description();
    if (!description.mItemTexts.empty())
    {
        // A value far enough below zero gives a negative index, which must not reach the array;
        // such a value falls through to the listener's text.
        const int index = GetDiscreteIndex();
        if (index >= 0)
            return description.mItemTexts[static_cast<std::size_t>(index)];
    }
    if (mListener != nullptr)
        return mListener->GetValueText(0) + " " + description.mUnit;
    return std::string();
}

std::string BasicParameterController::GetUnit() { return Description().mUnit; }
std::vector<std::string> BasicParameterController::GetTextArray() { return Description().mItemTexts; }
MappingTools::Mapping BasicParameterController::GetMapping() { return Description().mMapping; }
bool BasicParameterController::IsData() { return Description().mIsData; }

void BasicParameterController::SetValue(float value, bool notify) { Registry().SetValue(mId, value, notify); }

void BasicParameterController::SetData(const void* data, std::size_t size, bool notify)
{
    Registry().SetData(mId, data, size, notify);
}
} // namespace Velmora::JuceVelmoraLib
