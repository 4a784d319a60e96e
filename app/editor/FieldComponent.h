#pragma once

#include "app/editor/FieldHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace nrv
{
class FieldController;

// A list field's combo box: item ids are list values plus 1.
class FieldComboBox : public juce::ComboBox, public FieldHolder
{
public:
    FieldComboBox(const Item* item, const Field* field)
        : juce::ComboBox()
        , FieldHolder(item, field)
    {
    }
};

// A list field as tabs, one per list entry in list order. A tab can be dragged onto another tab
// of a bar of the same field, which selects the tab it is dropped on.
class FieldTabbedButtonBar : public juce::DragAndDropContainer,
                             public juce::DragAndDropTarget,
                             public juce::TabbedButtonBar,
                             public FieldHolder
{
public:
    FieldTabbedButtonBar(const Item* item, const Field* field);

    // Listens to the mouse of every tab button, including tabs added later.
    void AddFieldTab(const juce::String& name, juce::Colour colour);

    void mouseDrag(const juce::MouseEvent& event) override;
    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;

    // The tab whose button strictly contains the point (bar coordinates); -1 for none.
    int GetTabIndexAt(juce::Point<int> position) const;
};

// One labelled row editing one field: a knob, a combo box, a tab bar, a list of texts or nothing,
// by the field's type. It also serves as a bold heading and as a single text of a list.
class FieldComponent : public IUpdatable, public juce::Component, public FieldHolder
{
public:
    enum Kind
    {
        kSlider = 0,
        kComboBox = 1,
        kTabBar = 2,
        kNoEditingWidget = 3,
    };

    // A bold heading of the global panel's groups.
    explicit FieldComponent(const juce::String& name);
    // One text of a field's list.
    FieldComponent(const Field* field, const juce::String& text);
    // The editing row of (item, field); the item is null for global fields.
    FieldComponent(const Item* item, const Field* field);
    ~FieldComponent() override;

    // Re-reads the stored value into the widget.
    void Update() override;
    // Registers the controller on the widget as the listener of its kind.
    void SetListener(FieldController* controller);
    // Whether the field's display conditions hold; the panels show a row exactly then.
    bool CheckConditions() const;

    int GetKind() const { return mKind; }
    juce::Component* GetWidget() const { return mWidget; }
    const juce::String& GetName() const { return mName; }
    FieldController* GetListener() const { return mListener; }
    const juce::OwnedArray<FieldHolderBroadcaster>& GetCopyHolders() const { return mCopyHolders; }

    // A right-click offers to copy the value to every item of the same type.
    void mouseDown(const juce::MouseEvent& event) override;
    // Whether this row offers the copy command: it has an item whose type has a copy text.
    bool CanCopy() const;
    // The copy command's work: the row's value is written to this field of every item of the
    // row's item type, each through its own broadcaster to the listener.
    void CopyToLikeItems();

    void ConfigureSlider(juce::Slider& slider);

private:
    juce::Label* AddLabel(const juce::String& text);

    int mKind = kSlider;
    juce::String mName;
    juce::Component* mWidget = nullptr;
    FieldController* mListener = nullptr;
    juce::OwnedArray<FieldHolderBroadcaster> mCopyHolders;

    JUCE_DECLARE_NON_COPYABLE(FieldComponent)
};

// Places the visible rows from (x0, y0): in columns when maxHeight > 0, else in lines up to
// maxWidth. In columns a tab bar goes below everything before it, at x0, and the rows after it
// form new columns of the same height under it. Returns (x0, y0, width, height) of what they
// cover.
juce::Rectangle<int> LayoutFieldRows(const std::vector<FieldComponent*>& rows, int x0, int y0, int maxWidth,
                                     int maxHeight);
} // namespace nrv
