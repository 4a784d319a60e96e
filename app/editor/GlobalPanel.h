#pragma once

#include "app/editor/EditorViews.h"
#include "app/editor/FieldComponent.h"
#include "app/model/TemplateFile.h"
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

    static constexpr const char* kNotReadTitle = "Device settings not all read";

    // The settings file: line pairs of value key and decimal value, the first pair "device" and
    // the device's name, then one pair per device-global value, in key order.
    static juce::Result ExportDeviceSettings(const juce::File& file);
    // Reads such a file back, pairs as the export writes them: a key of one of the global fields
    // and a whole decimal number its field accepts. Any other pair keeps the stored values and is
    // logged and named in `notes` (when given). Values that change go through the controller (when
    // given), as the user's changes do. Fails, changing nothing, when the file cannot be read, is
    // no text, holds no settings at all, or is another device's: it names another device, or names none and has another extension than
    // the device's (the files exported before the export named the device), or holds none of the
    // device's settings.
    static juce::Result ImportDeviceSettings(const juce::File& file, FieldController* controller = nullptr,
                                             TemplateReadNotes* notes = nullptr);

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
