#pragma once

#include "platform/Modal.h"

#include <deque>
#include <functional>
#include <vector>

namespace nrv::platform
{
// A modal seam that shows nothing: it answers every request from a script given beforehand and
// records what was asked. Answers are used in the order they were scripted. A request with no
// answer left, or an answer that does not fit it (a button that is missing or disabled, an answer
// for another kind of request), is answered as if the user had dismissed it and is noted in
// Problems().
// Asynchronous requests are answered when they are made, but their callbacks run only from
// DeliverPending(), as the real ones run later from the event loop.
// A form takes answers until it closes: each goes through the form's own handling, and what the
// form posts to itself is delivered before the next answer. A form still open when the answers
// run out (or the next one does not fit it) is closed as its close button would close it.
class ScriptedModal : public IModal
{
public:
    enum class Kind
    {
        Alert,
        Menu,
        Files,
        Form
    };

    struct Record
    {
        Kind kind = Kind::Alert;
        bool async = false;
        juce::String title;         // the alert's, form's or file chooser's title
        juce::String text;          // the alert's message; the file chooser's patterns
        juce::StringArray items;    // the alert's buttons in screen order, the form's buttons in
                                    // their order, or the menu's item texts
        juce::Array<bool> enabled;  // per button or item (a form's as it was shown)
        int result = 0;             // the answer given to an alert or menu; the form's result
        juce::Array<juce::File> files;
        // A menu's copy, for its structure (headers, separators, ticks, sub-menus), and how it
        // was to be shown.
        juce::PopupMenu menu;
        juce::PopupMenu::Options options;
    };

    // Scripting the next answers.
    void PressButton(const juce::String& text);
    void PressKey(const juce::KeyPress& key);
    void CloseWindow();
    // Answers for forms only.
    void TypeText(const juce::String& field, const juce::String& text);
    void SetToggle(const juce::String& name, bool on);
    void ChooseMenuItem(int itemId);
    void ChooseMenuItem(const juce::String& text);
    void DismissMenu();
    void ChooseFiles(const juce::Array<juce::File>& files);
    void CancelFileChooser();

    const std::vector<Record>& Records() const { return mRecords; }
    const juce::StringArray& Problems() const { return mProblems; }
    int UnusedAnswers() const { return static_cast<int>(mAnswers.size()); }
    int PendingCount() const { return static_cast<int>(mPending.size()); }
    // Runs the callbacks of the asynchronous requests answered so far, including those that
    // these callbacks make in turn.
    void DeliverPending();

    int RunAlert(juce::AlertWindow& window) override;
    // Answered as the same box in a window would be, without making one.
    int RunMessageBox(const MessageBoxRequest& request) override;
    void ShowAlertAsync(std::unique_ptr<juce::AlertWindow> window, std::function<void(int)> done) override;
    int RunForm(IModalForm& form) override;
    int ShowMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override;
    void ShowMenuAsync(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                       std::function<void(int)> done) override;
    juce::Array<juce::File> ChooseFiles(const FileRequest& request) override;
    void ChooseFilesAsync(const FileRequest& request,
                          std::function<void(const juce::Array<juce::File>&)> done) override;

private:
    struct Answer
    {
        enum class Type
        {
            Button,
            Key,
            Close,
            Text,
            Toggle,
            MenuId,
            MenuText,
            MenuDismiss,
            Files,
            FilesCancel
        };
        Type type;
        juce::String text;
        juce::KeyPress key;
        int id = 0;
        juce::Array<juce::File> files;
        juce::String field;
    };

    // An alert's button: the window's own when there is a window.
    struct AlertButton
    {
        juce::String text;
        bool enabled = true;
        int result = 0;
        const juce::Button* button = nullptr;
    };

    bool TakeAnswer(Kind kind, const juce::String& what, Answer& answer);
    int AnswerAlert(juce::AlertWindow& window, bool async);
    int AnswerAlert(const juce::String& title, const juce::String& text, const std::vector<AlertButton>& buttons,
                    bool async);
    void ApplyFormAnswer(IModalForm& form, const Answer& answer, const juce::String& what);
    int AnswerMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options, bool async);
    juce::Array<juce::File> AnswerFiles(const FileRequest& request, bool async);

    std::deque<Answer> mAnswers;
    std::vector<Record> mRecords;
    juce::StringArray mProblems;
    std::deque<std::function<void()>> mPending;
};
} // namespace nrv::platform
