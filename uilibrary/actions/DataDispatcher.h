#pragma once

#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/IViewControlled.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// Writes what one source parameter holds into other parameters: in block mode its data block is
// cut into consecutive blocks (4 bytes: a target's value, other sizes: a target's data, skip
// blocks pass bytes over); in index mode its discrete index plus an offset becomes one target's
// index.
class DataDispatcher : public DeclarativeUI::IViewControlled, public DeclarativeUI::ISmartComponentListener
{
public:
    struct DataBlock
    {
        // -1: a skip block.
        int mParameterId = -1;
        int mSize = 0;
    };

    static DataDispatcher* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                  DeclarativeUI::SmartComponentAttributes& context);
    // The element's "data_block" children, or its own "forward_to" as the single block of index
    // mode when it has no child.
    static void GetDispatchDataBlocks(DeclarativeUI::XmlNode* element, DeclarativeUI::SmartComponentAttributes& context,
                                      std::vector<DataBlock>& blocks);

    // `parameterIds`: the source first, then every block target that is not -1.
    DataDispatcher(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                   const std::vector<int>& parameterIds, std::vector<DataBlock> blocks, bool blockMode,
                   float ifDestEquals, float destOffset);

    void OnParameterChanged(int parameterId) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}

    int GetSourceId() const { return mSourceId; }
    bool IsBlockMode() const { return mBlockMode; }
    const std::vector<DataBlock>& GetBlocks() const { return mBlocks; }

private:
    void DispatchBlocks();
    void DispatchIndex();

    int mSourceId;
    bool mBlockMode;
    std::vector<DataBlock> mBlocks;
    // Each block's own binding (none for a skip block), so a dispatch does no look-up by id.
    std::vector<IParameterController*> mBlockControllers;
    float mIfDestEquals;
    float mDestOffset;
    // Set while a dispatch writes: a notification it causes, directly or through other actions,
    // is not dispatched again, so dispatchers feeding each other stop.
    bool mDispatching = false;
    // The source's bytes, copied before the walk so a listener that changes the source meanwhile
    // cannot move them away.
    std::vector<unsigned char> mSourceCopy;
};
} // namespace Velmora::JuceVelmoraLib
