/*
 * Copies selected blocks of parameters into an internal buffer and writes them back starting at
 * another block. Create checks a short id list from the XML and expands it into the full layout
 * that Copy and Paste index by arithmetic. Copy packs the chosen blocks one after another and
 * counts the entries; Paste relies on that count, so it does nothing until a copy has filled at
 * least one block. Both are also slots, and each announces its progress through a signal carrying
 * a block index.
 */
#include "uilibrary/actions/ParamCopier.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/interfaces/IParameterController.h"

#include <cstring>
#include <limits>

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::SlotFunction;
using DeclarativeUI::XmlAttribute;
using DeclarativeUI::XmlNode;
using xml_tools::Text;

// An absent attribute reads as 0, so is_data and reset are off unless given as 1.
int ReadInt(const XmlNode* element, const char* attribute)
{
    const XmlAttribute* found = element->first_attribute(attribute);
    return found != nullptr ? Numbers::Atoi(Text(found).c_str()) : 0;
}

CLog* ParamCopierLog()
{
    return CSingleton<CLog>::GetInstance();
}

// Clears a flag when the operation ends, however it ends.
class Busy
{
public:
    // The old value is not kept, so the caller must have seen the flag false before creating this.
    // The destructor then covers each early return in Copy and Paste.
    explicit Busy(bool& flag)
        : mFlag(flag)
    {
        mFlag = true;
    }
    ~Busy() { mFlag = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    bool& mFlag;
};
} // namespace

ParamCopier* ParamCopier::Create(XmlNode* element, const std::string& title,
                                 DeclarativeUI::SmartComponentAttributes& context)
{
    const std::vector<int> given = DeclarativeUI::GetParametersAttributes(element, title, context).mParameterIds;
    const long long count = static_cast<long long>(given.size());
    const int selectors = ReadInt(element, "selectors_count");
    // The list holds the S selectors, the first and last id of block 0, and the destination. A
    // selectors_count of -1 with two ids passes this test, which is why the sign is checked again
    // before given is indexed.
    if (count != static_cast<long long>(selectors) + 3)
        NRV_THROW("[ParamCopier] invalid number of parameters :" + std::to_string(count));
    const bool isData = ReadInt(element, "is_data") == 1;
    const bool reset = ReadInt(element, "reset") == 1;
    const auto s = static_cast<std::size_t>(selectors < 0 ? 0 : selectors);
    // Both ends count: with 2 selectors and the ids 10, 11, 100, 104, 50, the block size is 104 -
    // 100 + 1 = 5 and the last id of block 1 is 100 + 2 * 5 - 1 = 109. The arithmetic is done in
    // long long so that the range test below sees the true values.
    const long long blockSize =
        selectors < 0 ? 0 : static_cast<long long>(given[s + 1]) - static_cast<long long>(given[s]) + 1;
    // No block, or blocks whose ids or entries would leave the int range, give no usable layout.
    const long long lastId = selectors < 0 ? 0 : static_cast<long long>(given[s]) + selectors * blockSize - 1;
    const long long intMax = std::numeric_limits<int>::max();
    if (selectors < 0 || blockSize < 1 || lastId > intMax || selectors * blockSize > intMax)
        NRV_THROW("[ParamCopier] invalid layout :" + std::to_string(selectors) + " " + std::to_string(blockSize));

    std::vector<int> ids(given.begin(), given.begin() + static_cast<std::ptrdiff_t>(s));
    // Later blocks are assumed to follow block 0 without gaps. The example becomes 10, 11, 100 to
    // 109, 50: 13 ids, with the destination last, where Paste looks for it.
    for (long long b = 0; b < selectors; ++b)
        for (long long p = 0; p < blockSize; ++p)
            ids.push_back(static_cast<int>(given[s] + b * blockSize + p));
    ids.push_back(given.back());
    return new ParamCopier(title, context.mBuilder, ids, selectors, static_cast<int>(blockSize), isData, reset);
}

ParamCopier::ParamCopier(const std::string& title, DeclarativeUI::IParameterControllerGenerator* generator,
                         const std::vector<int>& parameterIds, int selectorsCount, int blockSize, bool isData,
                         bool reset)
    : IViewControlled(generator, parameterIds, nullptr)
    , ISmartComponentListener(title)
    , mIsData(isData)
    , mReset(reset)
    , mSelectorsCount(selectorsCount)
    , mBlockSize(blockSize)
    , mParamIds(parameterIds)
{
    RegisterSignal("CopySignal", 1, &mCopySignal);
    RegisterSignal("PasteSignal", 1, &mPasteSignal);
    RegisterSlot<>("Copy", 0, SlotFunction<>([this] { Copy(); }));
    RegisterSlot<>("Paste", 0, SlotFunction<>([this] { Paste(); }));
    // Only the store that matches mIsData is filled; the other stays empty, so Copy and Paste must
    // choose by the same flag.
    const std::size_t entries = static_cast<std::size_t>(mSelectorsCount) * static_cast<std::size_t>(mBlockSize);
    if (mIsData)
    {
        mDataSlots.resize(entries);
        for (DataSlot& slot : mDataSlots)
            slot.mBytes = std::make_unique<unsigned char[]>(kDataSlotCapacity);
    }
    else
        mValues.assign(entries, 0.0f);
}

ParamCopier::~ParamCopier()
{
    mCopySignal.disconnect_all_slots();
    mPasteSignal.disconnect_all_slots();
}

bool ParamCopier::Copy()
{
    if (mCopying)
        return false;
    Busy busy(mCopying);
    // Cleared before any selector is read, so a copy with nothing selected also discards the
    // previous one.
    mCopiedCount = 0;
    const int capacity = mSelectorsCount * mBlockSize;
    for (int i = 0; i < mSelectorsCount; ++i)
    {
        if (GetParameterController(mParamIds[static_cast<std::size_t>(i)])->GetValue() != 1.0f)
            continue;
        for (int p = 0; p < mBlockSize; ++p)
        {
            if (mCopiedCount >= capacity)
                return false;
            // Skips the selectors, then i whole blocks. With 2 selectors and blocks of 5,
            // parameter 3 of block 1 is at 2 + 5 + 3 = 10.
            const std::size_t index = static_cast<std::size_t>(mSelectorsCount) +
                                      static_cast<std::size_t>(i) * static_cast<std::size_t>(mBlockSize) +
                                      static_cast<std::size_t>(p);
            IParameterController* controller = GetParameterController(mParamIds[index]);
            // One parameter of the wrong sort ends the whole copy, not just its block; entries
            // counted before it remain.
            if (controller->IsData() != mIsData)
                return false;
            if (mIsData)
            {
                const void* data = nullptr;
                std::size_t size = 0;
                controller->GetData(data, size);
                // The limit of 1024 bytes is below the 4096 of each slot's buffer, so the memcpy
                // below stays within it.
                if (size > static_cast<std::size_t>(kMaxCopiedData))
                {
                    ParamCopierLog()->Log("parameters", CLog::kError,
                                          "[Param Copier] : param data is bigger than max allowed : ", size);
                    return false;
                }
                DataSlot& slot = mDataSlots[static_cast<std::size_t>(mCopiedCount)];
                if (size != 0 && data != nullptr)
                    std::memcpy(slot.mBytes.get(), data, size);
                slot.mSize = data != nullptr ? static_cast<int>(size) : 0;
            }
            else
                mValues[static_cast<std::size_t>(mCopiedCount)] =
                    mReset ? controller->GetResetValue() : controller->GetValue();
            // Counted before the signal, so a slot reached from it sees this entry included. The
            // signal fires once per parameter, five times for a block of 5.
            ++mCopiedCount;
            mCopySignal(i);
        }
    }
    return true;
}

void ParamCopier::Paste()
{
    if (mPasting || mCopiedCount < mBlockSize)
        return;
    Busy busy(mPasting);
    // Integer division drops a block left incomplete by a copy that stopped early: 7 entries with
    // blocks of 5 paste as one block.
    const int copiedBlocks = mCopiedCount / mBlockSize;
    const int item = GetParameterController(mParamIds.back())->GetDiscreteIndex();
    // Item k names block k - 1: item 0 names none.
    if (item < 1)
    {
        ParamCopierLog()->Log("parameters", CLog::kWarning, "[Param Copier] : no destination block for item ", item);
        return;
    }
    const int first = item - 1;
    for (int k = 0; k < copiedBlocks; ++k)
    {
        const int block = first + k;
        // Blocks that would go past the last one are dropped. With 4 blocks, item 3 and 3 copied
        // blocks, blocks 2 and 3 are written and the third copy is not.
        if (block >= mSelectorsCount)
            return;
        for (int p = 0; p < mBlockSize; ++p)
        {
            const std::size_t entry =
                static_cast<std::size_t>(k) * static_cast<std::size_t>(mBlockSize) + static_cast<std::size_t>(p);
            const int id = mParamIds[static_cast<std::size_t>(mSelectorsCount) +
                                     static_cast<std::size_t>(block) * static_cast<std::size_t>(mBlockSize) +
                                     static_cast<std::size_t>(p)];
            if (mIsData)
            {
                const DataSlot& slot = mDataSlots[entry];
                GetParameterController(id)->SetData(slot.mBytes.get(), static_cast<std::size_t>(slot.mSize), true);
            }
            else
                SetValue(id, mValues[entry], true);
        }
        // Sent once per block, after its last parameter is written, and names the destination
        // block rather than the source.
        mPasteSignal(block);
    }
}
} // namespace Velmora::JuceVelmoraLib
