#pragma once

#include "app/librarian/DragDescription.h"
#include "app/librarian/IPresetTree.h"
#include "app/librarian/PresetBrowserListBox.h"
#include "app/librarian/PresetBrowserMatrix.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <memory>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class Button;
}

namespace Velmora::TorvikRodaru
{
class TorvikRodaruController;

// One preset tree of the librarian, the computer's (projects of 16 banks of 16 presets) or the
// synthesizer's (16 banks of 16 presets), as three lists or as a project list beside a bank by
// preset grid. It keeps its rows and the tree's selection in step both ways, makes and deletes
// projects and carries out every drop of a bank or preset, inside its tree or from its partner,
// the browser of the other tree. Message thread only.
class PresetBrowser : public JuceVelmoraLib::DeclarativeUI::SmartComponent,
                      public JuceVelmoraLib::DeclarativeUI::ISmartComponentListener,
                      public IPresetTree::IListener
{
public:
    static constexpr int kTop = 35;
    static constexpr int kBottomMargin = 20;
    static constexpr int kListMode = 0;
    static constexpr int kGridMode = 1;

    // `tree` and `controller` are not owned; the tree outlives the browser.
    PresetBrowser(const std::string& name, IPresetTree* tree, TorvikRodaruController* controller);
    ~PresetBrowser() override;

    PresetBrowser(const PresetBrowser&) = delete;
    PresetBrowser& operator=(const PresetBrowser&) = delete;

    // Reads "displaymode" (1: grid); throws the integer reader's errors for a text that is no
    // number or out of range.
    static PresetBrowser* Create(JuceVelmoraLib::DeclarativeUI::XmlNode* element, const std::string& name,
                                 IPresetTree* tree, TorvikRodaruController* controller);

    void SetPartner(PresetBrowser* partner) { mPartner = partner; }
    PresetBrowser* GetPartner() const { return mPartner; }
    // 1 grid, anything else lists; then shows project 0, bank 0, preset 0.
    void SetDisplayMode(int mode);
    bool IsGridMode() const { return mGridMode; }
    void ShowSelection(int project, int bank, int preset);
    void OnRowSelected(int level, int row);
    void SelectInTree();
    // After a click on a preset row or cell that selected it, given GetSelectionsSeen from before.
    void OnPresetClicked(unsigned int selectionsBefore);
    // How many selections of the tree the browser has heard of.
    unsigned int GetSelectionsSeen() const { return mSelectionsSeen; }
    void NewProject();
    // Asks first; nothing for the device tree.
    void DeleteProject(int row);
    void FillGrid(int project);
    void FitLists();

    std::string GetTreeName() const;
    // The rows a drag hovers (the ones it opened, the one under it) where there are such, else the
    // selected ones: where a drop lands.
    std::string GetPathText(int level) const;
    // The selected rows, or the grid's selected cell, alone: what a drag from this browser carries,
    // the row or cell the pointer grabbed (pressing it selected it).
    std::string GetSelectedPathText(int level) const;
    void SetDragPath(int level) { mDragPath = GetPathText(level); }
    const std::string& GetDragPath() const { return mDragPath; }
    // Same part counts, and another tree or another place.
    bool CanDrop(const std::string& treeName, const std::vector<std::string>& source,
                 const std::vector<std::string>& target) const;
    // Onto the drop-target path; a path of another size or with a part that is no number is ignored.
    void DropBank(const DragDescription& parts, const std::string& sourcePath);
    void DropPreset(const DragDescription& parts, const std::string& sourcePath);
    void Reorder(int level, const std::string& sourcePath, int insertIndex);
    void PreviewRow(int level, int row);

    void OnBankDragStarted(bool both);
    void OnPresetDragStarted(bool both);
    void OnBankDragEnded(bool both);
    void OnPresetDragEnded(bool both);
    // The dragged row's or cell's mouse-up: both browsers end the drag of `level` once the events of
    // that release are handled, or when the next drag starts if that comes first. JUCE tells the
    // source of its release before it delivers the drop, and the drop lands where the drag has
    // opened rows, which the end closes.
    void EndDragAfterDrop(int level);

    IPresetTree* GetTree() const { return mTree; }
    TorvikRodaruController* GetController() const { return mController; }
    int GetRowHeight() const { return mRowHeight; }
    bool IsUpdating() const { return mUpdating; }
    PresetBrowserListBox& GetProjectList() { return mProjectList; }
    PresetBrowserListBox& GetBankList() { return mBankList; }
    PresetBrowserListBox& GetPresetList() { return mPresetList; }
    PresetBrowserMatrix& GetGrid() { return mGrid; }
    // Null for the device tree.
    JuceVelmoraLib::Button* GetNewProjectButton() const { return mIsComputer ? mNewProjectButton.get() : nullptr; }

    void PaintComponent(juce::Graphics& g) override;
    void PaintOverChildrenComponent(juce::Graphics& g) override;
    void UpdateChildrenBounds() override;
    void InitAfterAllGUILoaded(SmartComponent* root) override;

    void onSmartComponentClicked(SmartComponent* component, const juce::MouseEvent& event) override;
    void OnUIBuilt() override;

    void OnSelectionChanged(IPresetTree& tree) override;
    void OnTreeChanged(IPresetTree& tree) override;

    static std::vector<std::string> SplitPath(const std::string& path);
    // A path part: decimal digits only, within the int range.
    static bool ReadIndex(const std::string& text, int& value);

private:
    // With `hovered`, the rows and cell a drag hovers come first.
    std::string PathText(int level, bool hovered) const;
    // A drop's source tree and both positions, each path of `depth` numbers; false when the drop is
    // refused or a path does not read.
    bool ReadDrop(const DragDescription& parts, const std::string& sourcePath, std::size_t depth,
                  IPresetTree*& sourceTree, std::vector<int>& from, std::vector<int>& to) const;
    // Tells the user that a drop changed nothing (or not all it should have), and why.
    void WarnFailedDrop(const std::string& what, bool swap);
    // The move that did not happen, and from the tree why.
    void WarnFailedMove(const std::string& what);
    // Runs the end EndDragAfterDrop left due, here and at the partner.
    void EndDueDrags();
    void BeginDragPreview();
    void EndDragPreview();
    // The list's rows, its height following them.
    void Fill(PresetBrowserListBox& list, std::vector<std::string> names);
    // The preset list of that bank, each preset whose file cannot be read marked.
    void FillPresets(int project, int bank);

    PresetBrowser* mPartner = nullptr;
    bool mGridMode = false;
    int mRowHeight = 0;
    PresetBrowserListBox mProjectList;
    PresetBrowserListBox mBankList;
    PresetBrowserListBox mPresetList;
    PresetBrowserMatrix mGrid;
    IPresetTree* mTree;
    TorvikRodaruController* mController;
    std::string mDragPath;
    std::unique_ptr<JuceVelmoraLib::Button> mNewProjectButton;
    bool mUpdating = false;
    bool mIsComputer;
    unsigned int mSelectionsSeen = 0;
    // The level of the drag from this browser whose end is due, 0 for none.
    int mEndDue = 0;
};
} // namespace Velmora::TorvikRodaru
