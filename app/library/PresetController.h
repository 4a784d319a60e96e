#pragma once

#include "app/library/MemoryGroup.h"
#include "app/library/PresetControllerLinks.h"
#include "app/library/TemplateGroup.h"
#include "app/model/TemplateFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv
{
// The controller of the template library: the template commands (new, load, save, save as,
// delete, import, export, store to and recall from a memory), the unsaved-changes question asked
// before the value store's contents are replaced, the trees after a device change, and the
// action messages of the template and memory trees.
//
// No failure loses a template or an edit: a failed save cancels what asked for it, a failed load
// keeps the template that was current, and a recall writes a file only once it has succeeded.
// While a device transfer runs, every template command is inactive, so a command posted
// meanwhile is dropped, and action messages arriving then are dropped too.
// Message thread only.
class PresetController : public juce::ActionListener, public juce::ApplicationCommandTarget
{
public:
    static constexpr const char* kNewTemplateName = "New Template";
    static constexpr const char* kRecallTimeFormat = "%Y_%m_%d %H.%M.%S";

    // Registers the commands with the command manager.
    PresetController();
    ~PresetController() override;

    PresetController(const PresetController&) = delete;
    PresetController& operator=(const PresetController&) = delete;

    void SetCommunicationController(IMemoryTransfers* transfers) { mTransfers = transfers; }
    void SetFieldController(ITemplateViews* views) { mViews = views; }
    // The groups belong to the views, which may go first: the controller forgets them then.
    void SetMemoryGroup(MemoryGroup* group);
    void SetTemplateGroup(TemplateGroup* group);

    // The template-list record of the tree's selection; the empty record for none or a row that
    // is not a template.
    TemplateFile GetSelectedTemplateFile() const;

    // True at once when nothing is modified; otherwise asks. False when the user cancels or the
    // asked-for save failed. An answer without saving changes nothing yet: the edits stay, marked,
    // until the step the caller asked for replaces them.
    bool AskToSaveChanges(bool quitting, bool synchronizing);

    // Loads template `index` into the value store; unless `doNotSend`, a synchronised device gets
    // it in its working memory. A failure is shown and leaves the current template as it was. A
    // file whose lines could not all be taken as written is loaded as it was read (missing keys
    // at their defaults, values brought into range), left modified, and the lines are shown.
    bool Load(int index, bool doNotSend);

    static constexpr const char* kCorrectedTitle = "Template lines corrected";
    // The text that names what a load could not take as written.
    static juce::String DescribeCorrections(const juce::String& name, const TemplateReadNotes& notes);
    // Writes the selected template, or saves a new one when it has no file or is factory.
    bool Save();
    // Saves the values as a new user template under a free form of `name`.
    bool SaveAs(const juce::String& name);
    void ExportTemplate(const TemplateFile& record);

    // Recalls the memory into a new template, written only once the recall succeeded. Empty on
    // success of the recall, else its failure text (already shown).
    juce::String RecallMemoryToNewTemplate(int memory);

    void UpdateForDevice(bool skipFirstSelection);
    void UpdateMemoryGroup();
    void UpdateTemplateTree();

    const juce::File& GetLastFolder() const { return mLastFolder; }

    // juce::ActionListener: the trees' messages.
    void actionListenerCallback(const juce::String& message) override;

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform(const InvocationInfo& info) override;

private:
    // Asks about the edits, then copies the first factory template under a free name; its index,
    // -1 when none was made. `select` loads it and selects it; otherwise the caller loads it, and
    // until then the edits stay shown, marked and selected.
    int NewTemplate(bool select);
    // Loads template `index` and selects it; a failed load leaves the selection as it was.
    bool LoadAndSelect(int index, bool doNotSend);
    void DeleteSelected();
    void LoadSelected();
    void ImportFromChooser();
    // Where the import and export choosers start: the folder of the last import or export, the
    // user's documents folder before that (looked up when first asked for).
    juce::File StartFolder();
    void StoreToMemory(int memory);

    void RenameTemplate(const juce::StringArray& words);
    void MemoryToTemplate(const juce::StringArray& words);
    void TemplateToMemory(const juce::String& message, const juce::StringArray& words);
    void ImportDropped(const juce::StringArray& words);

    // Imports the files, keeping the selected template selected; failures are shown.
    void Import(const juce::Array<juce::File>& files);
    // The template row that holds the row `id` (itself for a template row); -1 for none.
    int OwningTemplate(int id) const;
    // Marks the selected row and repaints, the rows as they are.
    void ShowSelection();
    // The selected row, just made: in view, with its name editor open.
    void RenameSelectedRow();
    // Puts the user template just written into the list, and its row into the tree, at its place
    // in the folder's order; its index.
    int AddTemplate(const TemplateFile& record);
    void RefreshViews();

    juce::Component::SafePointer<TemplateGroup> mTemplateGroup;
    juce::Component::SafePointer<MemoryGroup> mMemoryGroup;
    juce::Component::SafePointer<TemplateTreeView> mTemplateTree;
    ITemplateViews* mViews = nullptr;
    IMemoryTransfers* mTransfers = nullptr;
    juce::File mLastFolder;
};
} // namespace nrv
