/*
 * Fills the process-wide settings record from a table with one row per model and from a key text
 * kept in a JSON resource. SelectModel finds the row by exact name, copies its values, adds the
 * ones shared by the whole family and has ReadKeyText fetch the key. A key that cannot be read is
 * logged and left empty, and the selection still succeeds, so callers learn of it from the empty
 * text alone.
 */
#include "app/synth/TorvikModelSettings.h"

#include "app/core/Log.h"
#include "app/core/Resources.h"
#include "platform/Json.h"
#include "platform/RegularFile.h"
#include "platform/Utf8.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string_view>

namespace Velmora::TorvikRodaru
{
namespace
{
struct ModelColumn
{
    const char* name;
    bool updateChildChips;
    int sequenceCount;
    std::uint8_t productByte;
    std::uint8_t modelNumber;
};

const ModelColumn kModels[] = {
    {"Oskel", false, 6, 4, 1},
    {"Pirrel", false, 8, 5, 2},
    {"Quandor", true, 8, 6, 3},
};
// Found in the maker's resource folder, or below the program's resources.
constexpr const char* kKeyFiles[] = {"firmware-keys.json", "okvar/firmware-keys.json"};

// The model's firmware key text from the program's resources; empty (logged) when the file or the
// entry is missing or not printable text, so that every firmware load fails its check.
std::string ReadKeyText(const std::string& model)
{
    std::string folder;
    CLog* log = CSingleton<CLog>::GetInstance();
    // The search stops at the first name found, so `folder` belongs to `*name` when the two are
    // joined below. No separator is put between them: the folder has to end with one.
    const char* const* name =
        std::find_if(std::begin(kKeyFiles), std::end(kKeyFiles),
                     [&](const char* file) { return Resources::GetInstance()->FindConfigFile(file, folder, false); });
    if (name == std::end(kKeyFiles))
    {
        log->LogWarning("midi", "No firmware key file ", kKeyFiles[0]);
        return {};
    }
    const juce::File file(nrv::text::TextFromBytes(folder + *name));
    juce::var keys;
    const juce::Result read = nrv::json::ParseJsonFile(file, keys, nrv::platform::kFirmwareKeysFileBound);
    if (read.failed())
    {
        log->LogWarning("midi", "Cannot read the firmware key file ", file.getFullPathName().toStdString(), ": ",
                        read.getErrorMessage().toStdString());
        return {};
    }
    const juce::var entry = keys.getProperty(juce::Identifier(nrv::text::TextFromBytes(model)), juce::var());
    std::string key = entry.isString() ? entry.toString().toStdString() : std::string();
    // Five characters at least, each from 0x20 to 0x7e. A missing entry or one that is no string
    // has become an empty text by now and fails here on its length.
    bool printable = key.size() >= 5;
    for (const char c : key)
        printable = printable && c >= 0x20 && c < 0x7f;
    if (!printable)
    {
        log->LogWarning("midi", "No usable firmware key for ", model);
        return {};
    }
    return key;
}
} // namespace

void TorvikModelSettings::SelectModel(const std::string& name)
{
    for (const ModelColumn& model : kModels)
    {
        if (name != model.name)
            continue;
        mModelName = model.name;
        mFirmwareFilePattern = "*.ovf";
        // Read anew at each selection, so a model without a usable key ends with an empty text and
        // not with the key of the model selected before.
        mKeyText = ReadKeyText(model.name);
        mUpdateChildChips = model.updateChildChips;
        mSequenceCount = model.sequenceCount;
        mProductByte = model.productByte;
        mDeviceId = 1;
        mFamilyCode[0] = 0x04;
        mFamilyCode[1] = 0x00;
        mModelNumber = model.modelNumber;
        mModelNumberNormal = 0x01;
        mModelNumberUpdate = 0x03;
        return;
    }
    throw std::invalid_argument("Cannot find Device called " + name);
}
} // namespace Velmora::TorvikRodaru
