/*
 * Keeps one current path, lets the user choose it in a dialog or step through its neighbours, and
 * signals each accepted change. UpdateAfterChildrenLoading finds the three child components and
 * listens to them; their clicks arrive in onSmartComponentClicked. The dialog and the stepping
 * both end in SetCurrentPath, which does the checking, storing, display and signalling. The mode
 * decides throughout whether files or folders count.
 */
#include "uilibrary/widgets/FileNavigator.h"

#include "basictools/LocatedLog.h"
#include "basictools/NumberReaders.h"
#include "platform/Directory.h"
#include "platform/Modal.h"
#include "platform/Utf8.h"
#include "uilibrary/widgets/Button.h"

#include <vector>

namespace Velmora::JuceVelmoraLib
{
using DeclarativeUI::SmartComponent;

FileNavigator::FileNavigator(const std::string& name, int mode, const std::string& wildcard)
    : SmartComponent(name)
    , ISmartComponentListener(name + "_Listener")
    , mMode(mode)
    , mWildcard(wildcard)
{
    RegisterSignal("FileChanged", 4, &mFileChanged);
}

FileNavigator::~FileNavigator()
{
    // Undoes the AddListener calls of UpdateAfterChildrenLoading. A pointer is still null if its
    // child was not found or that method never ran. The casts give the braced list a single
    // element type.
    for (SmartComponent* child :
         {mFileSelector, static_cast<SmartComponent*>(mNextButton), static_cast<SmartComponent*>(mPreviousButton)})
        if (child != nullptr)
            child->RemoveListener(this);
}

FileNavigator* FileNavigator::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                     DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::StyledElement styled(element, context);
    std::string wildcard = "*";
    if (const DeclarativeUI::XmlAttribute* a = styled.Find("wildcard"))
        wildcard.assign(a->value(), a->value_size());
    int mode = 0;
    if (const DeclarativeUI::XmlAttribute* a = styled.Find("mode"))
        mode = Numbers::ToInt(std::string(a->value(), a->value_size()));
    return new FileNavigator(name, mode, wildcard);
}

void FileNavigator::UpdateAfterChildrenLoading()
{
    mFileSelector = GetChildComponent("file_selector", false);
    // A child with this name that is no Button becomes null here and is then treated as absent.
    mNextButton = dynamic_cast<Button*>(GetChildComponent("next_file", false));
    mPreviousButton = dynamic_cast<Button*>(GetChildComponent("previous_file", false));
    for (SmartComponent* child :
         {mFileSelector, static_cast<SmartComponent*>(mNextButton), static_cast<SmartComponent*>(mPreviousButton)})
        if (child != nullptr)
            child->AddListener(this);
}

void FileNavigator::onSmartComponentClicked(SmartComponent* source, const juce::MouseEvent&)
{
    // Has to come before the comparisons: an absent child is stored as null, so a null source
    // would match it.
    if (source == nullptr)
        return;
    if (source == mFileSelector)
        ChooseFile();
    else if (source == mNextButton)
        SelectNext();
    else if (source == mPreviousButton)
        SelectPrevious();
}

bool FileNavigator::ChooseFile()
{
    nrv::platform::FileRequest request;
    request.title = "Please select the moose you want to load...";
    request.patterns = nrv::text::TextFromBytes(mWildcard);
    // A mode other than 0 or 1 opens no dialog and leaves the current path alone.
    if (mMode == 0)
        request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    else if (mMode == 1)
        request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;
    else
        return false;
    const juce::Array<juce::File> chosen = nrv::platform::GetModal().ChooseFiles(request);
    if (chosen.isEmpty())
        return false;
    return SetCurrentPath(chosen.getFirst().getFullPathName().toStdString(), true);
}

bool FileNavigator::SetCurrentPath(const std::string& path, bool emit)
{
    // An empty path resets the display without a signal, even when `emit` is true.
    if (path.empty())
    {
        mCurrentPath.clear();
        if (mFileSelector != nullptr)
            mFileSelector->SetText("Click to choose a file");
        return false;
    }
    // A path that is no UTF-8 names no file JUCE can reach: it is refused.
    if (!nrv::text::IsValidUtf8(path))
        return false;
    const juce::File file(nrv::text::TextFromBytes(path));
    // In mode 1 this also refuses a missing path, since that is no directory. In mode 0 a missing
    // path gets past the next test and is stopped by exists().
    if (mMode == 1 && !file.isDirectory())
        return false;
    if (mMode == 0 && file.isDirectory())
        return false;
    if (!file.exists())
        return false;
    mCurrentPath = path;
    if (mFileSelector != nullptr)
        mFileSelector->SetText(DeclarativeUI::PathFileName(path));
    // Comes last, so a listener that calls GetCurrentPath already gets the new path.
    if (emit)
        mFileChanged(mCurrentPath);
    return true;
}

bool FileNavigator::SelectNextFile(int step)
{
    if (mCurrentPath.empty())
        return false;
    // The parent is listed in both modes, so in mode 1 the steps go through the siblings of the
    // current folder, not through its contents.
    const juce::File folder = juce::File(nrv::text::TextFromBytes(mCurrentPath)).getParentDirectory();
    if (!folder.isDirectory())
        return false;
    if (mMode != 0 && mMode != 1)
        return false;
    const std::string folderPath = folder.getFullPathName().toStdString();
    std::vector<std::string> candidates;
    int current = -1;
    const std::vector<std::string> names = nrv::platform::ListDirectorySorted(folderPath);
    // The listing is empty when the folder cannot be read (it holds at least the current path).
    if (names.empty())
        NRV_LOG_LOCATED("gui", CLog::kError, "an error occured while trying to iter through the path: ", folderPath);
    for (const std::string& name : names)
    {
        if (!nrv::text::IsValidUtf8(name))
            continue;
        const juce::File entry = folder.getChildFile(nrv::text::TextFromBytes(name));
        bool take = false;
        if (mMode == 1)
            take = entry.isDirectory();
        else if (!entry.isDirectory())
            take = mWildcard.find(entry.getFileExtension().toStdString()) != std::string::npos;
        if (!take)
            continue;
        const std::string full = entry.getFullPathName().toStdString();
        // Compared as text, so the current path is recognised only when it is spelled exactly as
        // JUCE returns the full name.
        if (full == mCurrentPath)
            current = static_cast<int>(candidates.size());
        candidates.push_back(full);
    }
    // Also protects the arithmetic below: with a count of 0 the loop would never end and the
    // modulo would divide by zero.
    if (candidates.empty())
        return false;
    const int count = static_cast<int>(candidates.size());
    // Wraps at both ends. With 3 candidates, stepping back from index 0 gives -1, then 2; stepping
    // forward from 2 gives 3, and 3 % 3 is 0. If the current path is not listed, `current` is -1
    // and a step of 1 lands on the first candidate.
    int k = current + step;
    while (k < 0)
        k += count;
    // Goes through the full checks again, so an entry deleted since the listing is refused and the
    // old path stays.
    return SetCurrentPath(candidates[static_cast<std::size_t>(k % count)], true);
}
} // namespace Velmora::JuceVelmoraLib
