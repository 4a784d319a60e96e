/*
 * Passes changes of one source parameter on to other parameters, in one of two modes chosen by
 * whether the XML element has children. With data_block children, the source's raw data is cut
 * into consecutive blocks, each written to its target or skipped. Without children, the source's
 * discrete index plus an offset is written to a single target. Create reads and checks the XML,
 * the constructor pairs blocks with controllers, and OnParameterChanged runs the dispatch under a
 * flag that stops it from re-entering itself.
 */
#include "uilibrary/actions/DataDispatcher.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/interfaces/IParameterController.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::XmlAttribute;
using DeclarativeUI::XmlNode;
using xml_tools::Name;
using xml_tools::Text;

CLog* DataDispatcherLog()
{
    return CSingleton<CLog>::GetInstance();
}

// A size attribute's leading number; a negative one would move the walk backwards.
int ReadSize(const XmlAttribute* attribute)
{
    const int size = Numbers::Atoi(Text(attribute).c_str());
    if (size < 0)
        NRV_THROW("[DATA DISPATCHER] Invalid block size " + std::to_string(size));
    return size;
}

float ReadFloat(const XmlNode* element, const char* attribute, float absent)
{
    const XmlAttribute* found = element->first_attribute(attribute);
    return found != nullptr ? Numbers::ToFloat(Text(found)) : absent;
}
} // namespace

void DataDispatcher::GetDispatchDataBlocks(XmlNode* element, DeclarativeUI::SmartComponentAttributes& context,
                                           std::vector<DataBlock>& blocks)
{
    // No children means index mode: one target, taken from the element itself. The size of 4 only
    // fills the field, as DispatchIndex does not read it.
    if (element->first_node() == nullptr)
    {
        DeclarativeUI::ParameterAttributes target;
        DeclarativeUI::GetParameterAttributes(target, element, "forward_to", context);
        blocks.push_back({target.mParameterId, 4});
        return;
    }
    for (XmlNode* child = element->first_node(); child != nullptr; child = child->next_sibling())
    {
        if (Name(child) != "data_block")
            NRV_THROW("[DATA DISPATCHER] Unknown node " + Name(child));
        if (const XmlAttribute* skip = child->first_attribute("skip"))
        {
            // The id -1 marks bytes to step over: the block has a size but no target.
            blocks.push_back({-1, ReadSize(skip)});
            continue;
        }
        DeclarativeUI::ParameterAttributes target;
        DeclarativeUI::GetParameterAttributes(target, child, "forward_to", context);
        // Without block_size a block is 4 bytes, the size that DispatchBlocks writes as a single
        // float.
        int size = 4;
        if (const XmlAttribute* blockSize = child->first_attribute("block_size"))
            size = ReadSize(blockSize);
        blocks.push_back({target.mParameterId, size});
    }
}

DataDispatcher* DataDispatcher::Create(XmlNode* element, const std::string& name,
                                       DeclarativeUI::SmartComponentAttributes& context)
{
    const int source = DeclarativeUI::GetParametersAttributes(element, name, context).mMainParameter.mParameterId;
    std::vector<DataBlock> blocks;
    GetDispatchDataBlocks(element, context, blocks);
    const bool blockMode = element->first_node() != nullptr;

    // The source comes first because the constructor takes front() as mSourceId. Skipped blocks
    // add no id, so this list can be shorter than the blocks.
    std::vector<int> parameterIds{source};
    for (const DataBlock& block : blocks)
    {
        // Writing the source would notify the dispatcher again with every write; an index-mode
        // target of -1 names no parameter and would fall back to the source's binding.
        if (block.mParameterId == -1 ? !blockMode : block.mParameterId == source)
            NRV_THROW("[DATA DISPATCHER] Invalid target " + std::to_string(block.mParameterId));
        if (block.mParameterId != -1)
            parameterIds.push_back(block.mParameterId);
    }
    const float ifDestEquals = ReadFloat(element, "if_dest_equals", -1.0f);
    const float destOffset = ReadFloat(element, "dest_offset", 0.0f);
    return new DataDispatcher(name, context.mBuilder, parameterIds, std::move(blocks), blockMode, ifDestEquals,
                              destOffset);
}

DataDispatcher::DataDispatcher(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                               const std::vector<int>& parameterIds, std::vector<DataBlock> blocks, bool blockMode,
                               float ifDestEquals, float destOffset)
    : IViewControlled(generator, parameterIds, nullptr)
    , ISmartComponentListener(name)
    , mSourceId(parameterIds.front())
    , mBlockMode(blockMode)
    , mBlocks(std::move(blocks))
    , mIfDestEquals(ifDestEquals)
    , mDestOffset(destOffset)
{
    // The bindings follow the source in block order.
    const auto& bindings = GetParameterControllerList();
    // Index 0 is the source's binding, so targets start at 1. Skipped blocks get a null controller
    // and use up no binding: for a skip followed by targets A and B, the list becomes null,
    // bindings[1], bindings[2].
    std::size_t next = 1;
    for (const DataBlock& block : mBlocks)
        mBlockControllers.push_back(
            block.mParameterId != -1 && next < bindings.size() ? bindings[next++].mController.get() : nullptr);
}

void DataDispatcher::OnParameterChanged(int parameterId)
{
    // In block mode only the source starts a dispatch. In index mode a change of the target does
    // so too, which brings it back to the source's index plus the offset. Notifications caused by
    // the dispatch's own writes are dropped.
    if (mDispatching || (mBlockMode && parameterId != mSourceId))
        return;
    mDispatching = true;
    try
    {
        if (mBlockMode)
            DispatchBlocks();
        else
            DispatchIndex();
    }
    catch (...)
    {
        // Without this reset, one exception would leave the flag set and the dispatcher would
        // ignore every later change.
        mDispatching = false;
        throw;
    }
    mDispatching = false;
}

void DataDispatcher::DispatchBlocks()
{
    const void* data = nullptr;
    std::size_t size = 0;
    GetParameterController(mSourceId)->GetData(data, size);
    if (data == nullptr)
        size = 0;
    // The blocks are cut from a copy, so a target's write that changes the source's data cannot
    // alter the blocks still to come.
    mSourceCopy.resize(size);
    if (size != 0)
        std::memcpy(mSourceCopy.data(), data, size);

    std::uint64_t word = 0;
    std::size_t index = 0;
    for (const DataBlock& block : mBlocks)
    {
        // The position is counted in 4-byte words. Blocks of 4, 8 and 4 bytes start at words 0, 1
        // and 3, so at bytes 0, 4 and 12.
        const std::uint64_t begin = word * 4u;
        const std::uint64_t length = static_cast<std::uint64_t>(block.mSize);
        // Testing begin first keeps size - begin from wrapping below zero. Blocks ahead of the
        // failing one have already been written and stay so.
        if (begin > size || length > size - begin)
        {
            DataDispatcherLog()->Log("parameters", CLog::kError,
                                     "Data Dispatcher : there is more target blocks than available data !");
            return;
        }
        const unsigned char* bytes = mSourceCopy.data() + begin;
        if (IParameterController* target = mBlockControllers[index])
        {
            if (block.mSize == 4)
            {
                float value = 0.0f;
                // Copied with memcpy because the bytes have no float type or guaranteed alignment
                // at this position.
                std::memcpy(&value, bytes, sizeof value);
                target->SetValue(value, true);
            }
            else
                target->SetData(bytes, length, true);
        }
        word += length / 4u;
        ++index;
    }
}

void DataDispatcher::DispatchIndex()
{
    const int targetId = mBlocks.front().mParameterId;
    IParameterController* target = GetParameterController(targetId);
    if (!target->IsDiscrete())
        return;
    const int current = target->GetDiscreteIndex();
    // An if_dest_equals of -1, also the default, turns the condition off; otherwise the target is
    // changed only while it stands at that index.
    if (mIfDestEquals != -1.0f && static_cast<float>(current) != mIfDestEquals)
        return;
    // Held in 64 bits: the offset is any float, and truncating one beyond the int range is undefined.
    const double offset = std::trunc(std::fmax(-1.0e12, std::fmin(1.0e12, static_cast<double>(mDestOffset))));
    // The offset is cut toward zero, so 1.9 adds 1 and -1.9 takes off 1. A NaN becomes 1.0e12,
    // since fmin returns its other argument, and then fails the range check below.
    const long long wanted =
        static_cast<long long>(GetParameterController(mSourceId)->GetDiscreteIndex()) + static_cast<long long>(offset);
    // The target already stands at the wanted index, so nothing is written and nobody is notified.
    if (wanted == current)
        return;
    // A target without items gives -1 here, so every index fails the range check and the division
    // is not reached.
    const int last = target->GetNbItems() - 1;
    // Outside the items the value written would not give the index back, and each write would
    // notify another one.
    if (wanted < 0 || wanted > last)
    {
        DataDispatcherLog()->Log("parameters", CLog::kWarning, "Data Dispatcher : index ", wanted,
                                 " out of the target's range");
        return;
    }
    // Maps the index to 0..1: with 5 items, index 3 becomes 3 / 4 = 0.75. A single item would
    // divide by zero, so it gets 0.
    const float value = last == 0 ? 0.0f : static_cast<float>(wanted) / static_cast<float>(last);
    SetValue(targetId, value, true);
}
} // namespace Velmora::JuceVelmoraLib
