#pragma once

#include "app/editor/EditorViews.h"
#include "app/editor/FieldComponent.h"
#include "app/shell/Panel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace nrv
{
class FieldController;

// The rows of the device-global fields, one heading per named group, flowed in 224-pixel columns.
// When the description shows them only while connected, a message takes their place meanwhile.
class GlobalFieldGroup : public juce::GroupComponent
{
public:
    static constexpr int kColumnWidth = 224;
    static constexpr const char* kHiddenGroup = "DONT_SHOW_IN_PANEL";
    static constexpr const char* kConnectMessage = "CONNECT A DEVICE TO EDIT THESE SETTINGS";

    struct Group
    {
        FieldComponent* heading = nullptr;
        std::vector<FieldComponent*> rows;
    };

    explicit GlobalFieldGroup(FieldController* controller);
    ~GlobalFieldGroup() override;

    // Rebuilds every row for the current description, then updates them.
    void Build();
    // Re-reads values and visibility.
    void Update();
    void Clear();

    const std::vector<Group>& GetGroups() const { return mGroups; }
    juce::Label* GetMessageLabel() const { return mMessageLabel; }
    juce::Viewport& GetViewport() { return *mViewport; }
    juce::Component* GetContent() const { return mViewport->getViewedComponent(); }

    void resized() override;

private:
    std::unique_ptr<juce::Viewport> mViewport;
    std::vector<Group> mGroups;
    FieldController* mFieldController;
    juce::Label* mMessageLabel = nullptr;
};

// The device settings page: the global field rows and the export and import of the device-global
// values as a settings file.
class GlobalPanel : public Panel, public juce::Button::Listener, public IGlobalFieldView
{
public:
    explicit GlobalPanel(FieldController* controller);
    ~GlobalPanel() override;

    // IGlobalFieldView: the field controller rebuilds the rows on a device selection and refreshes
    // them after value changes. The panel is laid out again each time, since the connection state
    // decides whether the import and export buttons are shown.
    void Rebuild() override;
    void Update() override;

    // The settings file: line pairs of value key and decimal value, one pair per device-global
    // value, in key order.
    static juce::Result ExportDeviceSettings(const juce::File& file);
    // Reads such a file back. A key whose field is one of the global fields must carry a value
    // its field accepts; a refused value keeps the stored one and is logged. Keys without a field
    // go to the value store, which ignores those it does not hold. Values that change go through
    // the controller (when given), as the user's changes do. Fails when the file cannot be read,
    // or holds none of the device's settings (another device's file): then nothing changes.
    static juce::Result ImportDeviceSettings(const juce::File& file, FieldController* controller = nullptr);

    GlobalFieldGroup& GetGroup() { return *mGroup; }
    juce::TextButton& GetImportButton() { return mImportButton; }
    juce::TextButton& GetExportButton() { return mExportButton; }

    void resized() override;
    void buttonClicked(juce::Button* button) override;

private:
    std::unique_ptr<GlobalFieldGroup> mGroup;
    FieldController* mFieldController;
    juce::TextButton mImportButton{"Import"};
    juce::TextButton mExportButton{"Export"};
};
} // namespace nrv
