#pragma once

#include "app/librarian/IPresetTree.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <array>
#include <string>

namespace Velmora::JuceVelmoraLib
{
class Button;
class Combobox;
class TextBox;
} // namespace Velmora::JuceVelmoraLib

namespace Velmora::TorvikRodaru
{
// The current preset of whichever tree last reported a selection: its name, favourite mark, type
// and characteristics edited in place, and the export and import of the computer tree's current
// preset, bank or project. The children come from the view's description, named after the panel.
// Message thread only.
class EditPanel : public JuceVelmoraLib::DeclarativeUI::SmartComponent,
                  public JuceVelmoraLib::DeclarativeUI::ISmartComponentListener,
                  public IPresetTree::IListener,
                  private juce::TextEditor::Listener
{
public:
    static constexpr int kCharacteristicButtons = IPresetTree::kCharacteristicCount;

    // The trees are not owned and must outlive the panel; either may be null (a view built
    // without a librarian), and the panel then shows and changes nothing of it.
    EditPanel(const std::string& name, IPresetTree* computerTree, IPresetTree* deviceTree);
    ~EditPanel() override;

    EditPanel(const EditPanel&) = delete;
    EditPanel& operator=(const EditPanel&) = delete;

    // "editpanel"; the element and the build context are not read.
    static EditPanel* Create(JuceVelmoraLib::DeclarativeUI::XmlNode* element, const std::string& name,
                             JuceVelmoraLib::DeclarativeUI::SmartComponentAttributes* context,
                             IPresetTree* computerTree, IPresetTree* deviceTree);

    // Finds and wires the children. Throws Velmora::CException naming a child that is missing or
    // of the wrong class, or when Return in the name box cannot reach "update-model".
    void UpdateAfterChildrenLoading() override;
    // The builder calls this once the whole view exists: the panel then shows its preset.
    void InitAfterAllGUILoaded(SmartComponent* root) override;

    // Each true when the tree did it; false for a failure or a cancel.
    virtual bool Export();
    virtual bool Import();

    // With a tree, that tree becomes the current one first.
    void ShowCurrentPreset(IPresetTree* tree);
    // The children's values into the record, then the record into the current tree at the
    // position it was shown for; nothing while read-only.
    void ApplyEdits();
    void OnMouseUp(SmartComponent* source);

    void onSmartComponentClicked(SmartComponent*, const juce::MouseEvent&) override {}
    void OnComponentMouseUp(SmartComponent* component, const juce::MouseEvent&) override { OnMouseUp(component); }
    void OnUIBuilt() override { ShowCurrentPreset(nullptr); }
    void OnSelectionChanged(IPresetTree& tree) override { ShowCurrentPreset(&tree); }
    // The shown tree's records may have been replaced: the panel reads its preset again.
    void OnTreeChanged(IPresetTree& tree) override
    {
        if (&tree == mCurrentTree)
            ShowCurrentPreset(nullptr);
    }
    // True while the panel shows the synthesizer's preset (or no tree), or a preset whose file does
    // not read: nothing can be edited.
    bool IsReadOnly() const;
    // A name typed without Return goes to the preset it was typed for, before the panel goes (a
    // quit, a device switch); a name of blanks only is refused in a box, the preset keeping its own.
    void KeepTypedName() { CommitPendingName(true); }

    IPresetTree* GetCurrentTree() const { return mCurrentTree; }
    const Preset& GetRecord() const { return mRecord; }
    JuceVelmoraLib::TextBox* GetNameBox() const { return mNameBox; }
    SmartComponent* GetCaption() const { return mCaption; }
    SmartComponent* GetBankNameLabel() const { return mBankName; }
    SmartComponent* GetProjectNameLabel() const { return mProjectName; }
    JuceVelmoraLib::Button* GetFavouriteButton() const { return mFavourite; }
    JuceVelmoraLib::Combobox* GetTypeBox() const { return mType; }
    // k from 1 to 18; null otherwise.
    JuceVelmoraLib::Button* GetCharacteristicButton(int k) const;
    JuceVelmoraLib::Button* GetEditButton() const { return mEdit; }
    JuceVelmoraLib::Button* GetLoadButton() const { return mLoad; }
    JuceVelmoraLib::Button* GetExportButton() const { return mExport; }
    JuceVelmoraLib::Button* GetImportButton() const { return mImport; }

private:
    enum class Outcome
    {
        Done,
        Failed,
        Cancelled
    };

    // A name typed without Return goes to the preset it was typed for before another is shown, or
    // as the name box loses the keyboard focus. A refusal's box is waited for with `wait`, posted
    // otherwise (the panel may be in the middle of a tree's notice or a focus change).
    void CommitPendingName(bool wait);
    // The typed name without the blanks around it; empty, with the box shown and the shown name
    // back in the name box, when nothing else is left or it is no name an export could write.
    std::string TakeTypedName(bool wait);
    void textEditorFocusLost(juce::TextEditor&) override { CommitPendingName(false); }
    // Escape gives up what was typed: the box shows the preset's own name again.
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;
    // The record into the tree at `at`; a write that fails is told in one box (waited for with
    // `wait`, posted otherwise), the tree, and so the panel, then holding what the disk holds.
    void Store(IPresetTree& tree, const IPresetTree::Position& at, const Preset& record, bool wait);
    void OnTypeChosen();
    Outcome RunExport();
    // `why` says, for the user, why a chosen file was refused before the tree saw it.
    Outcome RunImport(std::string& why);
    // The descendant of that name as a T, listened to when `listen` is set; throws when there is none.
    template <typename T> T* FindChild(const std::string& suffix, bool listen);
    void Listen(SmartComponent* child);

    IPresetTree* mCurrentTree;
    IPresetTree* mComputerTree;
    IPresetTree* mDeviceTree;
    Preset mRecord;
    // Where the record was read, and the name box's text then.
    IPresetTree* mShownTree = nullptr;
    IPresetTree::Position mShownAt;
    std::string mShownName;
    bool mShowing = false;
    bool mCommitting = false;

    JuceVelmoraLib::TextBox* mNameBox = nullptr;
    SmartComponent* mCaption = nullptr;
    SmartComponent* mBankName = nullptr;
    SmartComponent* mProjectName = nullptr;
    JuceVelmoraLib::Button* mFavourite = nullptr;
    JuceVelmoraLib::Combobox* mType = nullptr;
    std::array<JuceVelmoraLib::Button*, kCharacteristicButtons> mCharacteristics{};
    JuceVelmoraLib::Button* mEdit = nullptr;
    JuceVelmoraLib::Button* mLoad = nullptr;
    JuceVelmoraLib::Button* mExport = nullptr;
    JuceVelmoraLib::Button* mImport = nullptr;
    // Every child listened to, to leave them all when the panel goes.
    std::vector<SmartComponent*> mListened;
    // The name box's own text colour; a preset whose file does not read shows in another.
    juce::Colour mNameColour;
};
} // namespace Velmora::TorvikRodaru
