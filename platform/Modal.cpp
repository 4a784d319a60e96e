#include "platform/Modal.h"

#include "platform/ExactName.h"
#include "platform/OwnedWindow.h"

#include <optional>

namespace nrv::platform
{
namespace
{
IModal* gModal = nullptr;

// The seam's modal loops running now, nested ones included (message thread only).
int gModalLoops = 0;

// A box answered leaves its modal state at once, but its loop goes on dispatching messages for a
// little while before it returns and the box goes from the screen.
class ModalLoop
{
public:
    ModalLoop() { ++gModalLoops; }
    ~ModalLoop() { --gModalLoops; }
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;
};

// JUCE's own file browser, except that a path the user is typing stays, that a path can be
// typed when several files may be chosen, that the chooser's keys go to its file box from the
// start, that a typed file's path is taken with one Return, and that the list's highlight stays
// on the file the box names.
// - Opened on a file, the browser selects that file in its list once the list has read the folder
//   (in the background, at a low priority) and puts the selected name into the file name box: on
//   a large folder or a busy machine that comes after the user has begun typing there, and
//   replaces the typed text. A selection made while the user is in the box is the list's own, not
//   the user's, so it leaves the box alone.
// - Where several files may be chosen, JUCE's box takes no typing: it lists the names selected.
//   Here it takes typing while no more than one file is selected, and lists the names of several.
// - JUCE's list keeps its highlight by row while it reads the folder: a file read later that sorts
//   above the highlighted one moves it down a row, and the highlight stays on the row, another
//   file's. After each change of the list the highlight goes back to the file the box names.
class TypedPathBrowser final : public juce::FileBrowserComponent,
                               private juce::ChangeListener,
                               private juce::AsyncUpdater
{
public:
    TypedPathBrowser(int flags, const juce::File& initial, const juce::FileFilter* filter)
        : FileBrowserComponent(flags, initial, filter, nullptr)
        , mSeveral((flags & canSelectMultipleItems) != 0 && (flags & filenameBoxIsReadOnly) == 0)
    {
        for (juce::Component* child : getChildren())
            if (auto* editor = dynamic_cast<juce::TextEditor*>(child))
                mNameBox = editor;
        if (mNameBox != nullptr)
        {
            if (mSeveral)
                mNameBox->setReadOnly(false);
            // The first the chooser's focus goes to (its window lets it pass): what is typed as it
            // opens goes into the box.
            mNameBox->setExplicitFocusOrder(1);
            mNameBox->onReturnKey = [this, openFolder = mNameBox->onReturnKey] { TakeTypedPath(openFolder); };
            // The box keeps Escape from the Cancel button; holding the focus from the start, it
            // cancels the chooser itself.
            mNameBox->onEscapeKey = [this]
            {
                if (juce::Component* window = getTopLevelComponent(); window != nullptr && window->isCurrentlyModal())
                    window->exitModalState(0);
            };
        }
        if (juce::DirectoryContentsDisplayComponent* list = getDisplayComponent())
            list->directoryContentsList.addChangeListener(this);
    }

    ~TypedPathBrowser() override
    {
        if (juce::DirectoryContentsDisplayComponent* list = getDisplayComponent())
            list->directoryContentsList.removeChangeListener(this);
        cancelPendingUpdate();
    }

    void selectionChanged() override
    {
        if (mNameBox != nullptr && mNameBox->hasKeyboardFocus(false))
            return;
        // The box says which files are chosen: the typed path or the one name it holds, or, when
        // read-only, the names of the files selected.
        if (mNameBox != nullptr && mSeveral)
            if (const juce::DirectoryContentsDisplayComponent* list = getDisplayComponent())
                mNameBox->setReadOnly(list->getNumSelectedFiles() > 1);
        if (auto* list = dynamic_cast<juce::FileListComponent*>(getDisplayComponent()))
        {
            // A call that selects no other row (the box's focus loss, handled late) may come after
            // the list was read again and its rows moved: the row then holds another file, and
            // the highlight goes back to the one the box names instead.
            const juce::SparseSet<int> rows = list->getSelectedRows();
            const juce::Array<juce::File> files = SelectedFiles(*list);
            const bool moved = rows == mSelectedRows && files != mSelectedFiles;
            mSelectedRows = rows;
            mSelectedFiles = files;
            if (moved && HighlightNamedFile())
                return;
        }
        FileBrowserComponent::selectionChanged();
    }

private:
    // JUCE's Return in the box opens a typed folder, and a typed file's folder with its name in
    // the box, which a second Return took. A file's path typed in a folder that is there is taken
    // at once, as a name typed alone is.
    void TakeTypedPath(const std::function<void()>& openFolder)
    {
        const juce::String typed = mNameBox->getText();
        const juce::File file = getRoot().getChildFile(typed);
        if (openFolder)
            openFolder();
        if (typed.containsChar(juce::File::getSeparatorChar()) && !file.isDirectory() &&
            file.getParentDirectory().isDirectory())
            fileDoubleClicked(file);
    }

    // At once, before the list's own handling of the change (listeners are told last added
    // first), and again after it, which may move the highlight to the file the browser opened on.
    void changeListenerCallback(juce::ChangeBroadcaster*) override
    {
        HighlightNamedFile();
        triggerAsyncUpdate();
    }

    void handleAsyncUpdate() override { HighlightNamedFile(); }

    // A file opened with a double click or Return in the list, or typed, that `refuse` turns down
    // goes no further: opening, JUCE's dialog would only leave its greyed button as it is.
    void fileDoubleClicked(const juce::File& file) override
    {
        if (!refuse || !refuse(file))
            FileBrowserComponent::fileDoubleClicked(file);
    }

    static juce::Array<juce::File> SelectedFiles(const juce::FileListComponent& list)
    {
        juce::Array<juce::File> files;
        for (int i = 0; i < list.getNumSelectedFiles(); ++i)
            files.add(list.getSelectedFile(i));
        return files;
    }

    // False when the box names no one file of the folder shown.
    bool HighlightNamedFile()
    {
        auto* list = dynamic_cast<juce::FileListComponent*>(getDisplayComponent());
        if (list == nullptr || mNameBox == nullptr || mNameBox->isReadOnly())
            return false;
        const juce::String name = mNameBox->getText();
        if (name.isEmpty() || name.containsChar(juce::File::getSeparatorChar()))
            return false;
        const juce::File named = getRoot().getChildFile(name);
        const juce::DirectoryContentsList& contents = list->directoryContentsList;
        int row = -1;
        for (int i = contents.getNumFiles(); --i >= 0 && row < 0;)
            if (contents.getFile(i) == named)
                row = i;
        const juce::SparseSet<int> selected = list->getSelectedRows();
        if (row >= 0 ? selected.size() == 1 && selected[0] == row : selected.isEmpty())
            return true;
        list->updateContent();
        // The view stays where the user has scrolled it.
        if (row >= 0)
            list->selectRow(row, true);
        else
            list->deselectAllRows();
        return true;
    }

public:
    std::function<bool(const juce::File&)> refuse;

private:
    juce::TextEditor* mNameBox = nullptr;
    const bool mSeveral;
    // What the list had selected when last seen here.
    juce::SparseSet<int> mSelectedRows;
    juce::Array<juce::File> mSelectedFiles;
};

// Opening, a folder that is not there would be offered as the file chosen; saving, a file would
// be written into a folder that is not there. The chooser opens in the nearest folder above it
// that is there, saving with the name proposed.
juce::File ThereToStart(const FileRequest& request)
{
    const auto nearestThere = [](juce::File file)
    {
        while (file != juce::File() && !file.exists() && file.getParentDirectory() != file)
            file = file.getParentDirectory();
        return file;
    };
    const juce::File& initial = request.initial;
    if ((request.flags & juce::FileBrowserComponent::openMode) != 0)
        return nearestThere(initial);
    if (initial == juce::File() || initial.exists() || initial.getParentDirectory().isDirectory())
        return initial;
    return nearestThere(initial.getParentDirectory()).getChildFile(initial.getFileName());
}

// A chosen file whose name shows as another's, or as a name that is not UTF-8 (each piece of which
// shows as U+FFFD), is refused, naming every file it could mean, rather than handed on as another
// file than the one shown.
std::optional<UnclearName> UnclearChoice(const juce::Array<juce::File>& files)
{
    for (const juce::File& file : files)
        if (std::optional<UnclearName> unclear = FindUnclearChoice(file))
            return unclear;
    return std::nullopt;
}

// Shows `window` above the chooser `box`, modal, and deletes it when answered; `answered` gets its
// result while the chooser is still there.
void ShowAboveChooser(juce::AlertWindow* window, juce::FileChooserDialogBox& box, std::function<void(int)> answered)
{
    window->setAlwaysOnTop(box.isAlwaysOnTop());
    KeepAboveOwner(*window, box);
    juce::Component::SafePointer<juce::FileChooserDialogBox> owner(&box);
    window->enterModalState(true,
                            juce::ModalCallbackFunction::create(
                                [owner, answered](int result)
                                {
                                    if (owner != nullptr && answered)
                                        answered(result);
                                }),
                            true);
}

// The chooser's button, and a file opened in its list or typed: a file whose name names no one file
// is refused and the chooser stays;
// with `askBeforeReplacing`, JUCE's question before a file is replaced, shown as its dialog shows
// it, but kept above the chooser by the window manager: JUCE's is a window of its own, which a
// click on the program's main window put below the chooser, where it still had the focus.
void GuardTheChoice(juce::FileChooserDialogBox& box, TypedPathBrowser& browser, bool askBeforeReplacing)
{
    const auto refuse = [&box](const juce::Array<juce::File>& files)
    {
        const std::optional<UnclearName> unclear = UnclearChoice(files);
        if (!unclear)
            return false;
        ShowAboveChooser(box.getLookAndFeel().createAlertWindow(UnclearNameTitle(*unclear),
                                                                UnclearNameMessage(*unclear), TRANS("OK"), {}, {},
                                                                juce::MessageBoxIconType::WarningIcon, 1, &box),
                         box, {});
        return true;
    };
    browser.refuse = [refuse](const juce::File& file) { return refuse(juce::Array<juce::File>(file)); };
    juce::TextButton* take = nullptr;
    std::function<void(juce::Component&)> find = [&](juce::Component& component)
    {
        for (juce::Component* child : component.getChildren())
        {
            if (auto* button = dynamic_cast<juce::TextButton*>(child);
                button != nullptr && button->getButtonText() == browser.getActionVerb())
                take = button;
            find(*child);
        }
    };
    find(box);
    if (take == nullptr)
        return;
    take->onClick = [&box, &browser, askBeforeReplacing, refuse]
    {
        juce::Array<juce::File> chosen;
        for (int i = 0; i < browser.getNumSelectedFiles(); ++i)
            chosen.add(browser.getSelectedFile(i));
        if (refuse(chosen))
            return;
        const juce::File file = browser.getSelectedFile(0);
        if (!askBeforeReplacing || !browser.isSaveMode() || !file.exists())
        {
            box.exitModalState(1);
            return;
        }
        ShowAboveChooser(box.getLookAndFeel().createAlertWindow(
                             TRANS("File already exists"),
                             TRANS("There's already a file called: FLNM").replace("FLNM", file.getFullPathName()) +
                                 "\n\n" + TRANS("Are you sure you want to overwrite it?"),
                             TRANS("Overwrite"), TRANS("Cancel"), {}, juce::MessageBoxIconType::WarningIcon, 2, &box),
                         box,
                         [&box](int result)
                         {
                             if (result != 0)
                                 box.exitModalState(1);
                         });
    };
}

JuceModal& DefaultModal()
{
    static JuceModal modal;
    return modal;
}
} // namespace

IModal& GetModal()
{
    return gModal != nullptr ? *gModal : DefaultModal();
}

bool IsModalLoopRunning()
{
    return gModalLoops > 0;
}

IModal* SetModal(IModal* modal)
{
    IModal* previous = gModal;
    gModal = modal;
    return previous;
}

int JuceModal::RunAlert(juce::AlertWindow& window)
{
    CentreOverOwner(window, window.getWidth(), window.getHeight());
    const ModalLoop loop;
    const int result = window.runModalLoop();
    // A quit ends the loop with the window still open: nothing was answered.
    return window.isCurrentlyModal(false) ? 0 : result;
}

int JuceModal::RunMessageBox(const MessageBoxRequest& request)
{
    juce::AlertWindow window(request.title, request.message, request.icon);
    for (int i = 0; i < request.buttons.size(); ++i)
        window.addButton(request.buttons[i], request.results[i]);
    return RunAlert(window);
}

void JuceModal::ShowAlertAsync(std::unique_ptr<juce::AlertWindow> window, std::function<void(int)> done)
{
    CentreOverOwner(*window, window->getWidth(), window->getHeight());
    window.release()->enterModalState(true, juce::ModalCallbackFunction::create([done](int result) {
                                          if (done)
                                              done(result);
                                      }),
                                      true);
}

int JuceModal::RunForm(IModalForm& form)
{
    const ModalLoop loop;
    return form.RunFormLoop();
}

int JuceModal::ShowMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
{
    juce::PopupMenu copy(menu);
    const ModalLoop loop;
    return copy.showMenu(options);
}

void JuceModal::ShowMenuAsync(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                              std::function<void(int)> done)
{
    juce::PopupMenu copy(menu);
    copy.showMenuAsync(options, [done](int result) {
        if (done)
            done(result);
    });
}

juce::Array<juce::File> JuceModal::ChooseFiles(const FileRequest& request)
{
    const ModalLoop loop;
    // Without a native chooser, JUCE's own dialog around the browser above, as juce::FileChooser
    // would show it.
    if (!juce::FileChooser::isPlatformDialogAvailable())
    {
        const bool files = (request.flags & juce::FileBrowserComponent::canSelectFiles) != 0;
        const bool folders = (request.flags & juce::FileBrowserComponent::canSelectDirectories) != 0;
        // No pattern is every file, as juce::FileChooser reads it; the filter would take none.
        const juce::String patterns = request.patterns.containsNonWhitespaceChars() ? request.patterns : "*";
        juce::WildcardFileFilter filter(files ? patterns : juce::String(), folders ? "*" : juce::String(), {});
        TypedPathBrowser browser(request.flags, ThereToStart(request), &filter);
        juce::FileChooserDialogBox box(request.title, {}, browser, false,
                                       browser.findColour(juce::AlertWindow::backgroundColourId));
        // JUCE's window took the focus for itself, and the keys typed as it opened were lost.
        box.setWantsKeyboardFocus(false);
        GuardTheChoice(box, browser, (request.flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0);
        juce::Array<juce::File> chosen;
        // At JUCE's size, over the owner rather than the screen's centre.
        box.centreWithDefaultSize(OwnerOf(box));
        if (box.showAt(box.getX(), box.getY(), box.getWidth(), box.getHeight()))
            for (int i = 0; i < browser.getNumSelectedFiles(); ++i)
                chosen.add(browser.getSelectedFile(i));
        return chosen;
    }
    juce::FileChooser chooser(request.title, request.initial, request.patterns, true);
    if (!chooser.showDialog(request.flags, nullptr))
        return {};
    if (const std::optional<UnclearName> unclear = UnclearChoice(chooser.getResults()))
    {
        RunMessageBox({UnclearNameTitle(*unclear),
                       UnclearNameMessage(*unclear),
                       juce::MessageBoxIconType::WarningIcon,
                       {TRANS("OK")},
                       {0}});
        return {};
    }
    return chooser.getResults();
}

void JuceModal::ChooseFilesAsync(const FileRequest& request, std::function<void(const juce::Array<juce::File>&)> done)
{
    // The chooser must outlive its own callback, so it is deleted afterwards from the message loop.
    auto* chooser = new juce::FileChooser(request.title, request.initial, request.patterns, true);
    chooser->launchAsync(request.flags, [done](const juce::FileChooser& finished) {
        const juce::Array<juce::File> results = finished.getResults();
        auto* owned = &finished;
        juce::MessageManager::callAsync([owned] { delete owned; });
        if (done)
            done(results);
    });
}
} // namespace nrv::platform
