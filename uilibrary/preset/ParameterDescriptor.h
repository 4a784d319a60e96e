#pragma once

#include "basictools/Mapping.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class IParameterListener;

// One parameter's description and live state: its value and data block. Copied by value (the
// block is copied, the listeners as pointers).
struct ParameterDescriptor
{
    bool mIsData = false;
    int mId = 0;
    int mSingleId = -1;
    std::string mName;
    bool mDiscrete = false;
    bool mResetable = true;
    float mResetValue = 0.5f;
    float mValue = 0.5f;
    std::string mUnit;
    std::vector<std::string> mItemValues;
    std::vector<std::string> mItemTexts;
    MappingTools::Mapping mMapping;
    // Bound objects, each with how many controllers registered it.
    std::map<IParameterListener*, int> mListeners;

    // Frees the old block, marks a data parameter and keeps a copy of `size` bytes (zeros when
    // `bytes` is null). The copy is taken before the old block goes, so the block's own bytes
    // may be passed back in.
    void SetData(const void* bytes, std::size_t size);
    // Frees the block of a data parameter.
    void ClearData();

    const unsigned char* GetData() const { return mData.empty() ? nullptr : mData.data(); }
    std::size_t GetDataSize() const { return mData.size(); }

private:
    std::vector<unsigned char> mData;
};

// A named item list of a parameter file: item values and texts in item order.
struct ParameterItemList
{
    std::vector<std::string> mItemValues;
    std::vector<std::string> mItemTexts;
};
} // namespace Velmora::JuceVelmoraLib
