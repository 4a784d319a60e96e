#include "app/editor/GlobalPanel.h"

#include "app/core/Log.h"
#include "app/core/ProgramFolders.h"
#include "app/core/TextNumbers.h"
#include "app/editor/FieldController.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "app/model/Field.h"
#include "app/shell/ModalDialogs.h"
#include "platform/AtomicFile.h"
#include "platform/Modal.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

namespace nrv
{
namespace
{
// The longest line the settings reader keeps; the rest of a longer line is skipped.
constexpr int kMaxLineLength = 255;
constexpr int kDigitMax = 127;

CLog& GlobalPanelLog()
{
    return *CSingleton<CLog>::GetInstance();
}

bool ShowsMessage()
{
    const Device& device = *Device::GetInstance();
    return device.globalFieldsShowOnlyWhenConnected && !device.IsConnected();
}

// Reads one line ended by a line feed (or the end of the stream), keeping at most the first
// kMaxLineLength characters. False at the end of the stream.
bool ReadCappedLine(juce::InputStream& in, std::string& line)
{
    line.clear();
    if (in.isExhausted())
        return false;
    while (!in.isExhausted())
    {
        char c = 0;
        if (in.read(&c, 1) != 1)
            break;
        if (c == '\n')
            break;
        if (static_cast<int>(line.size()) < kMaxLineLength)
            line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// The global field a settings key stands for: its global parameter id and parameter id, with
// no sub-item ids.
const Field* FindGlobalField(const ValueKey& key)
{
    if (!key.subItemIds.empty())
        return nullptr;
    for (const auto& group : Device::GetInstance()->GetGlobalFieldGroups())
        for (const Field* field : group.fields)
            if (field != nullptr && field->GetGlobalParamId() == key.itemId && field->GetParamId() == key.paramId)
                return field;
    return nullptr;
}

// The big-data value a field is a digit of, headed by the field with the linked fields; null when
// it is none.
const Field* BigDataHead(const Field* field)
{
    if (!field->GetLinkedFields().empty())
        return field;
    for (const auto& group : Device::GetInstance()->GetGlobalFieldGroups())
        for (const Field* head : group.fields)
            if (head != nullptr)
                for (const Field* linked : head->GetLinkedFields())
                    if (linked == field)
                        return head;
    return nullptr;
}

bool AcceptsValue(const Field& field, std::int64_t value)
{
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max() &&
           field.HasValue(static_cast<std::int32_t>(value));
}

void Refuse(const std::string& key, const std::string& valueText, const char* reason)
{
    GlobalPanelLog().LogWarning("parameters", "[DeviceSettings] value refused for key ", key, " (", valueText,
                                "): ", reason);
}
} // namespace

// --- Group -------------------------------------------------------------------------------------

GlobalFieldGroup::GlobalFieldGroup(FieldController* controller)
    : juce::GroupComponent("GlobalFieldGroup", {})
    , mViewport(std::make_unique<juce::Viewport>())
    , mFieldController(controller)
{
    mViewport->setViewedComponent(new SmartComponent(), true);
    resized();
    addAndMakeVisible(*mViewport);
}

GlobalFieldGroup::~GlobalFieldGroup()
{
    Clear();
}

void GlobalFieldGroup::Clear()
{
    delete mMessageLabel;
    mMessageLabel = nullptr;
    for (Group& group : mGroups)
    {
        for (FieldComponent* row : group.rows)
            delete row;
        delete group.heading;
    }
    mGroups.clear();
}

void GlobalFieldGroup::Build()
{
    Clear();
    juce::Component* content = GetContent();
    mMessageLabel = new juce::Label("DESC", kConnectMessage);
    content->addAndMakeVisible(mMessageLabel);

    for (const auto& description : Device::GetInstance()->GetGlobalFieldGroups())
    {
        if (description.name == kHiddenGroup)
            continue;
        Group group;
        group.heading = new FieldComponent(description.name);
        content->addAndMakeVisible(group.heading);
        for (const Field* field : description.fields)
        {
            if (field == nullptr)
                continue;
            if (field->GetType() == FieldType::TEXT_LIST)
            {
                for (const auto& entry : field->GetList())
                {
                    auto* row = new FieldComponent(field, entry.text);
                    content->addAndMakeVisible(row);
                    group.rows.push_back(row);
                }
                continue;
            }
            auto* row = new FieldComponent(nullptr, field);
            group.rows.push_back(row);
            row->SetListener(mFieldController);
            content->addAndMakeVisible(row);
        }
        mGroups.push_back(std::move(group));
    }
    Update();
}

void GlobalFieldGroup::Update()
{
    if (ShowsMessage())
    {
        for (Group& group : mGroups)
        {
            group.heading->setVisible(false);
            for (FieldComponent* row : group.rows)
                row->setVisible(false);
        }
        if (mMessageLabel != nullptr)
        {
            mMessageLabel->setJustificationType(juce::Justification::centred);
            mMessageLabel->setFont(juce::Font(16.0f, juce::Font::bold));
            mMessageLabel->setVisible(true);
        }
        resized();
        return;
    }
    if (mMessageLabel != nullptr)
        mMessageLabel->setVisible(false);
    for (Group& group : mGroups)
    {
        group.heading->setVisible(group.heading->CheckConditions());
        for (FieldComponent* row : group.rows)
        {
            row->Update();
            row->setVisible(row->CheckConditions());
        }
    }
    resized();
}

void GlobalFieldGroup::resized()
{
    mViewport->setBounds(2, 0, getWidth() - 4, getHeight());
    juce::Component* content = GetContent();
    if (mMessageLabel != nullptr && mMessageLabel->isVisible())
    {
        mMessageLabel->setBounds(0, 0, getWidth(), 300);
        content->setSize(std::max(mMessageLabel->getWidth(), content->getWidth()),
                         std::max(mMessageLabel->getHeight(), content->getHeight()));
        return;
    }
    const int parentWidth = getParentComponent() != nullptr ? getParentWidth() : getWidth();
    const int width = std::max(0, parentWidth / kColumnWidth * kColumnWidth);
    int y = 0;
    for (Group& group : mGroups)
    {
        if (!group.heading->isVisible())
            continue;
        int start = y + 25;
        if (group.heading->GetName().isNotEmpty())
        {
            group.heading->setTopLeftPosition(0, y + 25);
            start = y + group.heading->getHeight() + 50;
        }
        const juce::Rectangle<int> rows = LayoutFieldRows(group.rows, 0, start, width, -1);
        y = start + rows.getHeight();
    }
    content->setSize(width, y);
}

// --- Panel -------------------------------------------------------------------------------------

GlobalPanel::GlobalPanel(FieldController* controller)
    : Panel(0, "GlobalPanel")
    , mGroup(std::make_unique<GlobalFieldGroup>(controller))
    , mFieldController(controller)
{
    resized();
    addAndMakeVisible(*mGroup);
    addAndMakeVisible(mImportButton);
    addAndMakeVisible(mExportButton);
    mImportButton.addListener(this);
    mExportButton.addListener(this);
}

GlobalPanel::~GlobalPanel()
{
    mImportButton.removeListener(this);
    mExportButton.removeListener(this);
}

void GlobalPanel::Rebuild()
{
    mGroup->Build();
    resized();
}

void GlobalPanel::Update()
{
    mGroup->Update();
    resized();
}

void GlobalPanel::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    if (Device::GetInstance()->deviceGlobalParametersId == -1 || ShowsMessage())
    {
        mGroup->setBounds(0, 0, width, height);
        mImportButton.setBounds({});
        mExportButton.setBounds({});
        return;
    }
    mGroup->setBounds(0, 34, width, height - 34);
    mImportButton.setBounds(width - 212, 4, 98, 26);
    mExportButton.setBounds(width - 106, 4, 98, 26);
}

void GlobalPanel::buttonClicked(juce::Button* button)
{
    const Device& device = *Device::GetInstance();
    const juce::String extension = device.GetTemplateExtension() + "_ds";
    platform::FileRequest request;
    request.initial = kTemplatesDir().getChildFile(device.GetName());
    request.patterns = "*" + extension;

    if (button == &mImportButton)
    {
        request.title = "Import device settings";
        request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
        const juce::Array<juce::File> files = platform::GetModal().ChooseFiles(request);
        if (!files.isEmpty())
        {
            const juce::Result result = ImportDeviceSettings(files.getFirst(), mFieldController);
            if (result.failed())
                ErrorWindow::Show("Error", result.getErrorMessage());
        }
        mGroup->Update();
        return;
    }
    if (button == &mExportButton)
    {
        request.title = "Export device settings";
        request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                        juce::FileBrowserComponent::warnAboutOverwriting;
        // A name typed without the extension gets it, so that the import lists the file; the
        // chooser has asked about the name as typed, the question for the completed one comes here.
        juce::File target;
        for (;;)
        {
            const juce::Array<juce::File> files = platform::GetModal().ChooseFiles(request);
            if (files.isEmpty())
                return;
            target = files.getFirst();
            if (target.getFileExtension() == extension)
                break;
            target = juce::File(target.getFullPathName() + extension);
            if (!target.exists() || OverwriteWindow::Ask(target.getFileName()) == OverwriteWindow::overwrite)
                break;
            request.initial = target;
        }
        const juce::Result result = ExportDeviceSettings(target);
        if (result.failed())
            ErrorWindow::Show("Error", result.getErrorMessage());
    }
}

juce::Result GlobalPanel::ExportDeviceSettings(const juce::File& file)
{
    juce::String text;
    for (const auto& [key, value] : Editor::GetInstance()->GetDeviceGlobalValues())
        text << juce::String(key) << "\n" << juce::String(value) << "\n";
    // Written whole into a temporary file first, so a failed write leaves no half file behind.
    const std::string bytes = text.toStdString();
    std::string error;
    if (platform::WriteFileAtomically(file.getFullPathName().toStdString(), bytes.data(), bytes.size(),
                                      platform::ExistingTarget::Replace, &error))
        return juce::Result::ok();
    const juce::String message = "The device settings could not be written to " + file.getFullPathName() + ":\n" +
                                 juce::String::fromUTF8(error.c_str());
    GlobalPanelLog().LogError("gui", message.toStdString());
    return juce::Result::fail(message);
}

juce::Result GlobalPanel::ImportDeviceSettings(const juce::File& file, FieldController* controller)
{
    juce::FileInputStream in(file);
    if (!in.openedOk() || file.isDirectory())
    {
        const juce::String message = "The device settings could not be read from " + file.getFullPathName() + ".";
        GlobalPanelLog().LogError("gui", message.toStdString());
        return juce::Result::fail(message);
    }

    // Read whole before anything is stored: a file that holds none of this device's settings is
    // another device's, and changes nothing.
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string keyLine;
    std::string valueLine;
    while (ReadCappedLine(in, keyLine))
    {
        if (!ReadCappedLine(in, valueLine))
            valueLine.clear();
        if (!keyLine.empty())
            pairs.emplace_back(keyLine, valueLine);
    }
    Editor& editor = *Editor::GetInstance();
    const auto isSetting = [&](const std::string& text)
    {
        const auto parsedKey = Editor::ParseKeyText(text);
        return editor.GetDeviceGlobalValues().count(text) > 0 || (parsedKey && FindGlobalField(*parsedKey) != nullptr);
    };
    if (!pairs.empty() &&
        std::none_of(pairs.begin(), pairs.end(), [&](const auto& pair) { return isSetting(pair.first); }))
    {
        const juce::String message = file.getFullPathName() + " holds another device's settings, none of the " +
                                     Device::GetInstance()->GetName() + "'s. Nothing was changed.";
        GlobalPanelLog().LogError("gui", message.toStdString());
        return juce::Result::fail(message);
    }

    // A value that changes goes through the field controller as the user's changes do, which sends
    // it to the device while synchronised.
    bool changed = false;
    const auto store = [&](const Field* field, std::int32_t value)
    {
        if (editor.GetFieldValue(nullptr, field) == value)
            return;
        changed = true;
        if (controller != nullptr)
            controller->SetFieldValue({nullptr, field}, value, false);
        else
            editor.SetFieldValue(nullptr, field, value);
    };

    // Big-data digits are checked together once the whole file is read: the combined value must
    // stay inside the field's big-data range.
    std::map<const Field*, std::map<const Field*, std::pair<std::string, int>>> digits;

    for (const auto& [key, valueText] : pairs)
    {
        std::optional<std::int32_t> value = ParseLeadingInt32(valueText);
        if (!value)
        {
            // Text without digits counts as 0; a number beyond 32 bits is refused.
            if (valueText.find_first_of("0123456789") != std::string::npos)
            {
                Refuse(key, valueText, "not a 32-bit number");
                continue;
            }
            value = 0;
        }

        const auto parsedKey = Editor::ParseKeyText(key);
        const Field* field = parsedKey ? FindGlobalField(*parsedKey) : nullptr;
        if (field == nullptr)
        {
            editor.SetValue(key, *value);
            continue;
        }
        if (const Field* head = BigDataHead(field))
        {
            if (*value < 0 || *value > kDigitMax)
            {
                Refuse(key, valueText, "a big-data digit must be 0 to 127");
                continue;
            }
            digits[head][field] = {key, *value};
            continue;
        }
        if (!AcceptsValue(*field, *value))
        {
            Refuse(key, valueText, "outside the field's range or list");
            continue;
        }
        store(field, *value);
    }

    for (const auto& [head, given] : digits)
    {
        std::vector<const Field*> order{head};
        order.insert(order.end(), head->GetLinkedFields().begin(), head->GetLinkedFields().end());
        std::int64_t combined = 0;
        for (const Field* digitField : order)
        {
            const auto found = given.find(digitField);
            const std::int64_t digit =
                found != given.end() ? found->second.second : editor.GetFieldValue(nullptr, digitField);
            combined = combined * 128 + digit;
        }
        const bool ranged = head->GetBigDataMinValue() < head->GetBigDataMaxValue();
        if (ranged && (combined < head->GetBigDataMinValue() || combined > head->GetBigDataMaxValue()))
        {
            for (const auto& [digitField, entry] : given)
                Refuse(entry.first, std::to_string(entry.second), "the combined value is outside the big-data range");
            continue;
        }
        for (const auto& [digitField, entry] : given)
            store(digitField, entry.second);
    }
    // The picture and the other pages show device settings too.
    if (changed && controller != nullptr)
        controller->SelectItem(nullptr);
    return juce::Result::ok();
}
} // namespace nrv
