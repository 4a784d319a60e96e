#pragma once

#include <vector>

namespace juce
{
class Component;
}

namespace nrv
{
class Control;

// What the field controller needs of the views that live above this library. The centre panel,
// the global panel and the template controller implement these.

// The global panel's group of device-global field rows.
class IGlobalFieldView
{
public:
    // Rebuilds the rows for the current device description.
    virtual void Rebuild() = 0;
    // Re-reads the rows' values and visibility.
    virtual void Update() = 0;

protected:
    ~IGlobalFieldView() = default;
};

// The centre panel: the global panel and the tabbed pages of the device's controls.
class ICentrePanel
{
public:
    // May be null while the panel has no global panel.
    virtual IGlobalFieldView* GetGlobalFieldView() = 0;
    // Rebuilds the pages for these controls, showing `selected`.
    virtual void RebuildTabs(const std::vector<const Control*>& controls, const Control* selected) = 0;
    // Shows the control's fields; null re-reads every value shown.
    virtual void FindFieldTab(const Control* control) = 0;
    // A device-global value was changed in `source`: the global panel and the picture, each
    // unless it holds `source` (which shows the change already), re-read their values.
    virtual void ShowGlobalChange(const juce::Component* source) = 0;

protected:
    ~ICentrePanel() = default;
};

// The template controller's part that shows the current template as modified.
class ITemplateTreeView
{
public:
    virtual void UpdateTemplateTree() = 0;

protected:
    ~ITemplateTreeView() = default;
};
} // namespace nrv
