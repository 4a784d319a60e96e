#pragma once

#include "app/library/LibraryTreeView.h"
#include "app/model/TemplateFile.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nrv
{
class TemplateTreeView;

// The row component of the template tree: a template, a heading or a hierarchy row.
class TemplateTreeViewLabel : public ILibraryTreeViewLabel, private juce::FocusChangeListener
{
public:
    TemplateTreeViewLabel(TemplateTreeView& view, int id, const juce::String& text, bool editable);
    ~TemplateTreeViewLabel() override;

    bool IsDraggable() override;
    bool AcceptsDrop() override;
    juce::String GetDragType() override;
    juce::String GetDragValue() override;
    bool AcceptsDragType(const juce::String& type) override;

    // The drag value cut into its parts: the template id (or -1 for the selected template), then
    // the hierarchy names from the template down to this row. A single part for a template row;
    // none for a row outside any template.
    juce::StringArray GetDragPathParts();

    // The name, and after it the unsaved-changes mark on the selected template's row.
    juce::String GetShownText() const override;

    bool keyPressed(const juce::KeyPress& key) override;
    void paint(juce::Graphics& g) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void itemDropped(const SourceDetails& details) override;

    // Opens the name editor when the tree asks for it on this row and the row can take it now.
    void OpenNameEditorIfAsked();

protected:
    juce::TextEditor* createEditorComponent() override;

private:
    // The name editor shown for a new template keeps the keyboard focus while it is shown: after
    // a command chosen in the menu bar, the menu and the window hand the focus back to the
    // component that had it once the editor already has it. A click elsewhere ends the edit
    // first, so the user still moves the focus away.
    void globalFocusChanged(juce::Component* focused) override;
    void editorAboutToBeHidden(juce::TextEditor* editor) override;
    void StopFollowingFocus();
    // Its template is the one loaded and the tree takes input: an editor opened now stays.
    bool IsReadyForItsNameEditor() const;
    // A template's row, selected in the tree.
    bool IsSelectedTemplate() const;

    TemplateTreeView& mTemplateView;
    bool mFollowingFocus = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TemplateTreeViewLabel)
};

// The templates kept on the computer, under a factory and a user heading, each with its own
// copy of the device's item hierarchy as display-only rows.
class TemplateTreeView : public ILibraryTreeView, public juce::Label::Listener
{
public:
    TemplateTreeView();
    ~TemplateTreeView() override;

    void BuildTree() override;
    // A template row taken out (its template gone from the list) or put in at `id` (the list's
    // index of a template that came), the ids of the template rows after it following the list's
    // indexes; the other rows and their openness stay. The selected id is the caller's to set.
    void RemoveTemplateRow(int id);
    void InsertTemplateRow(int id, const juce::String& name);
    // Marks the row of the selected id (none when no row has it) and repaints, as a build does.
    void ShowSelection();
    // The row's label shows the row's name again (after an edit of it was refused).
    void ShowRowName(int id);
    // A template row is found by its place under its heading, a hierarchy row by its id.
    ILibraryTreeViewItem* FindItemById(int id) const override;
    std::unique_ptr<ILibraryTreeViewLabel> CreateLabel(ILibraryTreeViewItem& item) override;
    void SelectionChanged() override;

    // Asks for the name editor of the selected template's row, opened by the first paint of that
    // row that finds its template loaded and the tree taking input; false forgets it, and so does
    // a selection of any row (a click, a key). The ask is for that template alone: the editor
    // never opens on another row that comes to be selected.
    void SetRenameOnNextPaint(bool rename);
    bool IsRenameOnNextPaint() const { return !mRenameTemplate.IsEmpty(); }
    bool IsRenameAskedFor(int id) const;
    // The selected row, just made by an action: scrolled into view and its name editor opened at
    // once, so the name the user types next goes into it (or, when the row cannot take it yet,
    // asked for as above).
    void RenameSelectedRow();
    // The next BuildTree reads the device's hierarchy again and opens both headings.
    void RequestHierarchyRebuild() { mFirstBuild = true; }

    // Template rows of the last build (factory first); ids from this number up are hierarchy rows.
    int GetTemplateCount() const { return mTemplateCount; }
    int GetFactoryCount() const { return mFactoryCount; }
    const ILibraryTreeViewItem& GetHierarchyRoot() const { return *mHierarchyRoot; }

    void labelTextChanged(juce::Label* label) override;
    void editorShown(juce::Label*, juce::TextEditor&) override {}
    void editorHidden(juce::Label*, juce::TextEditor&) override {}

    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    // A file of the current device's template extension (a device without one has no template
    // files).
    static bool IsTemplateFile(const juce::String& path);
    // The path, as bytes, of a template file dropped as its URI; none for anything else.
    static std::optional<std::string> DroppedTemplatePath(const juce::String& uri);

private:
    void RebuildHierarchy();
    void CopyHierarchy(const juce::TreeViewItem& source, ILibraryTreeViewItem& row);
    // Keeps, or forgets, where the hierarchy row with this id is.
    void PlaceHierarchyRow(int id, ILibraryTreeViewItem* row);
    ILibraryTreeViewItem* HierarchyRow(int id) const;
    void ForgetHierarchy(const juce::TreeViewItem& row);
    void RestoreBackground();

    // The template whose row's name editor is asked for; empty for none.
    TemplateFile mRenameTemplate;
    bool mFirstBuild = true;
    int mIdCounter = -1;
    // No hierarchy row has an id below this.
    int mLowestHierarchyId = 0;
    // The hierarchy rows in the tree by id, from the first id the last build gave them (none for a
    // row that went): each one shown is looked up at every paint, and a walk to it would pass the
    // rows of thousands of templates.
    std::vector<ILibraryTreeViewItem*> mHierarchyRows;
    int mFirstHierarchyId = 0;
    int mTemplateCount = 0;
    int mFactoryCount = 0;
    std::unique_ptr<ILibraryTreeViewItem> mHierarchyRoot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TemplateTreeView)
};
} // namespace nrv
