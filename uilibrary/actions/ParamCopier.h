#pragma once

#include "uilibrary/base/SignalsSlots.h"
#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/IViewControlled.h"

#include <memory>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// Copies whole blocks of consecutively numbered parameters: "Copy" takes the blocks whose
// selector is exactly 1.0 (values, reset values or data blocks) and "Paste" writes them into
// consecutive blocks from the one the destination's item names (item 1: block 0).
class ParamCopier : public DeclarativeUI::IViewControlled,
                    public DeclarativeUI::ISmartComponentListener,
                    public DeclarativeUI::Signals,
                    public DeclarativeUI::Slots
{
public:
    static constexpr int kDataSlotCapacity = 4096;
    static constexpr int kMaxCopiedData = 1024;

    struct DataSlot
    {
        std::unique_ptr<unsigned char[]> mBytes;
        int mSize = 0;
    };

    static ParamCopier* Create(DeclarativeUI::XmlNode* element, const std::string& title,
                               DeclarativeUI::SmartComponentAttributes& context);

    // `parameterIds`: the S selectors, the S x G block parameters block after block, the destination.
    ParamCopier(const std::string& title, DeclarativeUI::IParameterControllerGenerator* generator,
                const std::vector<int>& parameterIds, int selectorsCount, int blockSize, bool isData, bool reset);
    ~ParamCopier() override;

    // False when the copy stopped early; what it filled stays.
    bool Copy();
    void Paste();

    void OnParameterChanged(int) override {}
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}

    int GetCopiedCount() const { return mCopiedCount; }
    int GetSelectorsCount() const { return mSelectorsCount; }
    int GetBlockSize() const { return mBlockSize; }
    const std::vector<int>& GetParamIds() const { return mParamIds; }

private:
    bool mIsData;
    bool mReset;
    int mSelectorsCount;
    int mBlockSize;
    std::vector<int> mParamIds;
    std::vector<float> mValues;
    std::vector<DataSlot> mDataSlots;
    int mCopiedCount = 0;
    // A signal of one operation may lead back to the same operation; that call is ignored.
    bool mCopying = false;
    bool mPasting = false;
    DeclarativeUI::Signal<int> mCopySignal;
    DeclarativeUI::Signal<int> mPasteSignal;
};
} // namespace Velmora::JuceVelmoraLib
