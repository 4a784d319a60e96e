#include "platform/Modal.h"

namespace nrv::platform
{
namespace
{
IModal* gModal = nullptr;

// JUCE's own file browser, except that a path the user is typing stays, and that a path can be
// typed when several files may be chosen.
// - Opened on a file, the browser selects that file in its list once the list has read the folder
//   (in the background, at a low priority) and puts the selected name into the file name box: on
//   a large folder or a busy machine that comes after the user has begun typing there, and
//   replaces the typed text. A selection made while the user is in the box is the list's own, not
//   the user's, so it leaves the box alone.
// - Where several files may be chosen, JUCE's box takes no typing: it lists the names selected.
//   Here it takes typing while no more than one file is selected, and lists the names of several.
class TypedPathBrowser final : public juce::FileBrowserComponent
{
public:
    TypedPathBrowser(int flags, const juce::File& initial, const juce::FileFilter* filter)
        : FileBrowserComponent(flags, initial, filter, nullptr)
        , mSeveral((flags & canSelectMultipleItems) != 0 && (flags & filenameBoxIsReadOnly) == 0)
    {
        for (juce::Component* child : getChildren())
            if (auto* editor = dynamic_cast<juce::TextEditor*>(child))
                mNameBox = editor;
        if (mNameBox != nullptr && mSeveral)
            mNameBox->setReadOnly(false);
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
        FileBrowserComponent::selectionChanged();
    }

private:
    juce::TextEditor* mNameBox = nullptr;
    const bool mSeveral;
};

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

IModal* SetModal(IModal* modal)
{
    IModal* previous = gModal;
    gModal = modal;
    return previous;
}

int JuceModal::RunAlert(juce::AlertWindow& window)
{
    return window.runModalLoop();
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
    window.release()->enterModalState(true, juce::ModalCallbackFunction::create([done](int result) {
                                          if (done)
                                              done(result);
                                      }),
                                      true);
}

int JuceModal::RunForm(IModalForm& form)
{
    return form.RunFormLoop();
}

int JuceModal::ShowMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
{
    juce::PopupMenu copy(menu);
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
    // Without a native chooser, JUCE's own dialog around the browser above, as juce::FileChooser
    // would show it.
    if (!juce::FileChooser::isPlatformDialogAvailable())
    {
        const bool files = (request.flags & juce::FileBrowserComponent::canSelectFiles) != 0;
        const bool folders = (request.flags & juce::FileBrowserComponent::canSelectDirectories) != 0;
        // No pattern is every file, as juce::FileChooser reads it; the filter would take none.
        const juce::String patterns = request.patterns.containsNonWhitespaceChars() ? request.patterns : "*";
        juce::WildcardFileFilter filter(files ? patterns : juce::String(), folders ? "*" : juce::String(), {});
        // Opening, a folder that is not there would be offered as the file chosen: the browser
        // opens in the nearest folder above it that is there.
        juce::File initial = request.initial;
        if ((request.flags & juce::FileBrowserComponent::openMode) != 0)
            while (initial != juce::File() && !initial.exists() && initial.getParentDirectory() != initial)
                initial = initial.getParentDirectory();
        TypedPathBrowser browser(request.flags, initial, &filter);
        juce::FileChooserDialogBox box(request.title, {}, browser,
                                       (request.flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0,
                                       browser.findColour(juce::AlertWindow::backgroundColourId));
        juce::Array<juce::File> chosen;
        if (box.show())
            for (int i = 0; i < browser.getNumSelectedFiles(); ++i)
                chosen.add(browser.getSelectedFile(i));
        return chosen;
    }
    juce::FileChooser chooser(request.title, request.initial, request.patterns, true);
    if (chooser.showDialog(request.flags, nullptr))
        return chooser.getResults();
    return {};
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
