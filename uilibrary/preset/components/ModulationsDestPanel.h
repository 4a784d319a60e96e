#pragma once

#include "uilibrary/base/SignalsSlots.h"
#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <memory>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class ButtonControlled;
class Combobox;
class ModulationsCache;
class MultiModulationsCache;
class Slider;

// Shows, row by row, the routings of the active modulation table that reach one destination, and
// adds a routing in the first free slot when the first empty row's source selector is clicked.
// The row widgets are the view's; the panel only rebinds, shows and hides them.
class ModulationsDestPanel : public DeclarativeUI::SmartComponent, public DeclarativeUI::ISmartComponentListener
{
public:
    struct Row
    {
        int mSlotIdx = -1;
        Combobox* mSource = nullptr;
        int mSourceDefaultParamId = -1;
        Slider* mAmount = nullptr;
        Slider* mAmountBis = nullptr;
        ButtonControlled* mQuantize = nullptr;
    };

    static ModulationsDestPanel* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                        DeclarativeUI::SmartComponentAttributes& context);

    // Throws Velmora::CException without a multi cache or when a table's signal cannot be joined.
    ModulationsDestPanel(const std::string& name, MultiModulationsCache* multiModulationsCache, int nbSrcMax);
    ~ModulationsDestPanel() override;

    void UpdateAfterChildrenLoading() override;
    void InitAfterAllGUILoaded(DeclarativeUI::SmartComponent* root) override;

    void SetDestination(int destinationIdx);
    void UpdateDestinationSignals();
    void CompactRows();
    void AssignSlotsToRows(std::vector<int> slots);
    void ClearSlot(int slot);
    void SetMidiLearnMode(int mode);
    void ReloadFromDestIdx(int destinationIdx);
    void OnSlotChanged(int slot);

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;

    const std::vector<Row>& GetRows() const { return mRows; }
    int GetCurrentDestIdx() const { return mCurrentDestIdx; }
    std::size_t GetNbDestinationSignals() const { return mDestinationSignals.size(); }

private:
    // The active table, or none with a log line.
    ModulationsCache* ActiveCache();
    static void ShowRow(Row& row);
    static void HideRow(Row& row);

    MultiModulationsCache* mMultiModulationsCache;
    bool mIsBusy = false;
    int mPendingSlotIdx = -1;
    int mNbSrcMax;
    int mCurrentDestIdx = -1;
    std::vector<Row> mRows;
    std::vector<std::unique_ptr<DeclarativeUI::Signal<int>>> mDestinationSignals;
};
} // namespace Velmora::JuceVelmoraLib
