/*
 * Turns the platform layer's answer for the documents folder into a juce::File and logs what the
 * lookup reports.
 */
#include "app/core/UserFolders.h"

#include "app/core/Log.h"
#include "platform/KnownFolders.h"
#include "platform/Utf8.h"

namespace nrv
{
juce::File DocumentsFolder()
{
    const platform::FolderLookup documents = platform::LookUpKnownFolder(platform::KnownFolder::Documents);
    CLog* log = CSingleton<CLog>::GetInstance();
    // Logged before the result is checked, so a failed lookup leaves its notes too.
    for (const std::string& note : documents.notes)
        log->LogWarning("common", note);
    if (!documents.path)
    {
        log->LogWarning("common", "The documents folder cannot be named: ", documents.problem);
        return {};
    }
    return juce::File(nrv::text::TextFromBytes(*documents.path));
}
} // namespace nrv
