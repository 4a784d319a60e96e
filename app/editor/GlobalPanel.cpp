#include "app/editor/GlobalPanel.h"

#include "app/core/Log.h"
#include "app/core/ShownText.h"
#include "app/core/TextNumbers.h"
#include "app/editor/FieldController.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "app/model/Field.h"
#include "app/model/TemplateList.h"
#include "app/shell/ModalDialogs.h"
#include "platform/AtomicFile.h"
#include "platform/Modal.h"
#include "platform/RegularFile.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>

namespace nrv
{
namespace
{
// The longest line the settings reader keeps; the rest of a longer line is skipped.
constexpr int kMaxLineLength = 255;
constexpr int kDigitMax = 127;
// The key of the pair that names the device whose settings a file holds.
constexpr const char* kDeviceKey = "device";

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

std::string WithoutBlanksAround(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// The global field of a settings key written as the export writes it; null for any other key.
const Field* SettingField(const std::string& key)
{
    const auto parsed = Editor::ParseKeyText(key);
    if (!parsed || Editor::MakeKeyText(*parsed) != key)
        return nullptr;
    return FindGlobalField(*parsed);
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

// Logs a pair not taken and names it in the notes: a value refused for a reason, or (without one) a
// pair not read.
void Refuse(const std::string& key, const std::string& valueText, const char* reason, TemplateReadNotes& notes)
{
    std::string line = key + ": " + valueText;
    if (reason != nullptr)
    {
        GlobalPanelLog().LogWarning("parameters", "[DeviceSettings] value refused for key ", key, " (", valueText,
                                    "): ", reason);
        line += " (" + std::string(reason) + ")";
    }
    else
    {
        GlobalPanelLog().LogWarning("parameters", "[DeviceSettings] line not read: ", line);
    }
    notes.unreadable.push_back(line);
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
    request.initial = TemplateList::DeviceFolder(device.GetName());
    request.patterns = "*" + extension;

    if (button == &mImportButton)
    {
        request.title = "Import device settings";
        request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
        const juce::Array<juce::File> files = platform::GetModal().ChooseFiles(request);
        TemplateReadNotes notes;
        const juce::Result result =
            files.isEmpty() ? juce::Result::ok() : ImportDeviceSettings(files.getFirst(), mFieldController, &notes);
        // The rows show what was taken before a box names what was not.
        mGroup->Update();
        if (result.failed())
            ErrorWindow::Show("Error", result.getErrorMessage());
        else if (!notes.IsEmpty())
            ErrorWindow::Show(kNotReadTitle,
                              nrv::text::Shown(files.getFirst().getFullPathName()) +
                                  " was imported except for the lines below." +
                                  DescribeReadNotes(notes));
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
    // Named first, as a template names its device: the file says whose settings it holds.
    juce::String text = juce::String(kDeviceKey) + "\n" + Device::GetInstance()->GetName() + "\n";
    for (const auto& [key, value] : Editor::GetInstance()->GetDeviceGlobalValues())
        text << juce::String(key) << "\n" << juce::String(value) << "\n";
    // Written whole into a temporary file first, so a failed write leaves no half file behind.
    const std::string bytes = text.toStdString();
    std::string error;
    if (platform::WriteFileAtomically(file.getFullPathName().toStdString(), bytes.data(), bytes.size(),
                                      platform::ExistingTarget::Replace, &error))
        return juce::Result::ok();
    const juce::String message = "The device settings could not be written to " + file.getFullPathName() + ":\n" +
                                 nrv::text::TextFromBytes(error);
    GlobalPanelLog().LogError("gui", message.toStdString());
    return juce::Result::fail(message);
}

juce::Result GlobalPanel::ImportDeviceSettings(const juce::File& file, FieldController* controller,
                                               TemplateReadNotes* readNotes)
{
    juce::MemoryBlock bytes;
    std::string why;
    if (!platform::ReadRegularFile(file, platform::kDeviceSettingsFileBound, bytes, &why))
    {
        const juce::String message = "The device settings could not be read from " + file.getFullPathName() + " (" +
                                     nrv::text::TextFromBytes(why) + ").";
        GlobalPanelLog().LogError("gui", message.toStdString());
        return juce::Result::fail(message);
    }

    // The file is refused whole, naming it and why, before anything is stored.
    const auto refuseFile = [&](const juce::String& why)
    {
        const juce::String message = file.getFullPathName() + " " + why + ". Nothing was changed.";
        GlobalPanelLog().LogError("gui", message.toStdString());
        return juce::Result::fail(message);
    };
    // Settings are text, as the export writes them and as a template is.
    if (!IsTemplateText({static_cast<const char*>(bytes.getData()), bytes.getSize()}))
        return refuseFile("is not a device settings file: it holds bytes that are not text");

    juce::MemoryInputStream in(bytes, false);
    // Read whole before anything is stored: another device's file changes nothing.
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string keyLine;
    std::string valueLine;
    std::optional<std::string> named;
    while (ReadCappedLine(in, keyLine))
    {
        if (!ReadCappedLine(in, valueLine))
            valueLine.clear();
        std::string key = WithoutBlanksAround(keyLine);
        std::string value = WithoutBlanksAround(valueLine);
        if (key == kDeviceKey)
        {
            if (!named)
                named = value;
        }
        else if (!key.empty())
        {
            pairs.emplace_back(std::move(key), std::move(value));
        }
    }
    // The file is this device's only when it says so: by its device line or, in the files exported
    // before the export named the device, by the device's extension.
    const Device& device = *Device::GetInstance();
    const juce::String deviceName = device.GetName();
    const auto refuse = [&](const juce::String& what) { return refuseFile("holds another device's settings" + what); };
    const juce::String owner = named ? nrv::text::TextFromBytes(*named) : juce::String();
    if (named && owner != deviceName)
        return refuse((owner.isEmpty() ? juce::String() : " (the " + owner + "'s)") + ", not the " + deviceName + "'s");
    if (pairs.empty())
        return refuseFile("holds no device settings");
    if (!pairs.empty() &&
        std::none_of(pairs.begin(), pairs.end(), [](const auto& pair) { return SettingField(pair.first) != nullptr; }))
        return refuse(", none of the " + deviceName + "'s");
    if (!named && file.getFileExtension() != device.GetTemplateExtension() + "_ds")
        return refuse(", not the " + deviceName + "'s");

    TemplateReadNotes localNotes;
    TemplateReadNotes& notes = readNotes != nullptr ? *readNotes : localNotes;
    notes = TemplateReadNotes();

    // A value that changes goes through the field controller as the user's changes do, which sends
    // it to the device while synchronised.
    Editor& editor = *Editor::GetInstance();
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
        // Taken only as the export writes it: a key of one of the device's settings, and a whole
        // number, as a template's values are read.
        const Field* field = SettingField(key);
        const std::optional<std::int32_t> value = ParseWholeInt32(valueText);
        if (field == nullptr || !value)
        {
            Refuse(key, valueText, nullptr, notes);
            continue;
        }
        if (const Field* head = BigDataHead(field))
        {
            if (*value < 0 || *value > kDigitMax)
            {
                Refuse(key, valueText, "a big-data digit must be 0 to 127", notes);
                continue;
            }
            digits[head][field] = {key, *value};
            continue;
        }
        if (!AcceptsValue(*field, *value))
        {
            Refuse(key, valueText, "outside the field's range or list", notes);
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
                Refuse(entry.first, std::to_string(entry.second), "the combined value is outside the big-data range",
                       notes);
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
