/*
 * Answers dialog requests from a queue of scripted answers instead of showing anything. The
 * scripting methods append to mAnswers; the synchronous and asynchronous entry points then share
 * the AnswerAlert, AnswerMenu and AnswerFiles helpers, which take one answer through TakeAnswer,
 * append a Record and return the result, while RunForm goes on taking answers in a loop.
 * Asynchronous requests work out their result at once and queue just the callback in mPending. An
 * answer therefore has to be scripted before the request that uses it is made, and a callback
 * waits until DeliverPending runs.
 */
#include "platform/ScriptedModal.h"

#include <algorithm>

namespace nrv::platform
{
namespace
{
// The alert's buttons in the order they stand on screen, left to right.
std::vector<juce::TextButton*> ButtonsOf(juce::AlertWindow& window)
{
    std::vector<juce::TextButton*> buttons;
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child))
            buttons.push_back(button);
    // Children are kept in z-order, which need not match the screen. Buttons with the same x keep
    // their child order.
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](const juce::TextButton* a, const juce::TextButton* b) { return a->getX() < b->getX(); });
    return buttons;
}

// The alert keeps its message only in its accessible description, behind the title.
juce::String MessageOf(const juce::AlertWindow& window)
{
    const juce::String description = window.getDescription();
    // The description starts with the window's name, so for a window named "Save" the description
    // "Save. Keep changes?" gives "Keep changes?". A description without that prefix is returned
    // whole.
    const juce::String prefix = window.getName() + ". ";
    return description.startsWith(prefix) ? description.substring(prefix.length()) : description;
}

// Flattens the menu into three parallel arrays: one index gives an item's text, its enabled flag
// and its ID. AnswerMenu relies on this, so an entry must be added to all three or to none.
void CollectItems(const juce::PopupMenu& menu, juce::StringArray& texts, juce::Array<bool>& enabled,
                  juce::Array<int>& ids)
{
    // The `true` makes the iterator descend into sub-menus. Their items are listed like top-level
    // ones, while the entry that opens a sub-menu is skipped below because it cannot be chosen
    // itself.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator || item.isSectionHeader || item.subMenu != nullptr)
            continue;
        texts.add(item.text);
        enabled.add(item.isEnabled);
        ids.add(item.itemID);
    }
}
} // namespace

void ScriptedModal::PressButton(const juce::String& text)
{
    // The braces here and in the methods below follow Answer's member order: type, text, key, id,
    // files, field. Reordering the members means changing each of these lines.
    mAnswers.push_back({Answer::Type::Button, text, {}, 0, {}, {}});
}

void ScriptedModal::PressKey(const juce::KeyPress& key)
{
    mAnswers.push_back({Answer::Type::Key, {}, key, 0, {}, {}});
}

void ScriptedModal::CloseWindow()
{
    mAnswers.push_back({Answer::Type::Close, {}, {}, 0, {}, {}});
}

void ScriptedModal::TypeText(const juce::String& field, const juce::String& text)
{
    mAnswers.push_back({Answer::Type::Text, text, {}, 0, {}, field});
}

void ScriptedModal::SetToggle(const juce::String& name, bool on)
{
    // The state travels in `id` as 1 or 0, and ApplyFormAnswer reads it back with `id != 0`.
    mAnswers.push_back({Answer::Type::Toggle, {}, {}, on ? 1 : 0, {}, name});
}

void ScriptedModal::ChooseMenuItem(int itemId)
{
    mAnswers.push_back({Answer::Type::MenuId, {}, {}, itemId, {}, {}});
}

void ScriptedModal::ChooseMenuItem(const juce::String& text)
{
    mAnswers.push_back({Answer::Type::MenuText, text, {}, 0, {}, {}});
}

void ScriptedModal::DismissMenu()
{
    mAnswers.push_back({Answer::Type::MenuDismiss, {}, {}, 0, {}, {}});
}

void ScriptedModal::ChooseFiles(const juce::Array<juce::File>& files)
{
    mAnswers.push_back({Answer::Type::Files, {}, {}, 0, files, {}});
}

void ScriptedModal::CancelFileChooser()
{
    mAnswers.push_back({Answer::Type::FilesCancel, {}, {}, 0, {}, {}});
}

void ScriptedModal::DeliverPending()
{
    // The queue is tested afresh each round, so a callback that always queues another request
    // keeps this loop running.
    while (!mPending.empty())
    {
        // Taken off the queue before it runs, so a callback that calls DeliverPending itself goes
        // on with the next entry and does not meet this one again.
        auto callback = std::move(mPending.front());
        mPending.pop_front();
        callback();
    }
}

// Removes the front answer only when it fits `kind`. A misfit stays in front and keeps blocking
// later requests until one of its own kind arrives. After a false return `answer` may already hold
// that misfit, so callers must check the result before reading it.
bool ScriptedModal::TakeAnswer(Kind kind, const juce::String& what, Answer& answer)
{
    if (mAnswers.empty())
    {
        mProblems.add("no answer scripted for " + what);
        return false;
    }
    answer = mAnswers.front();
    const bool fits = [&] {
        switch (answer.type)
        {
        case Answer::Type::Button:
        case Answer::Type::Key:
        case Answer::Type::Close:
            // Alerts and forms share these three, so one meant for a form is used up by an alert
            // that comes first.
            return kind == Kind::Alert || kind == Kind::Form;
        case Answer::Type::Text:
        case Answer::Type::Toggle:
            return kind == Kind::Form;
        case Answer::Type::MenuId:
        case Answer::Type::MenuText:
        case Answer::Type::MenuDismiss:
            return kind == Kind::Menu;
        case Answer::Type::Files:
        case Answer::Type::FilesCancel:
            return kind == Kind::Files;
        }
        return false;
    }();
    if (!fits)
    {
        // Leave the answer for the request it was meant for.
        mProblems.add("the next scripted answer does not fit " + what);
        return false;
    }
    mAnswers.pop_front();
    return true;
}

int ScriptedModal::AnswerAlert(juce::AlertWindow& window, bool async)
{
    std::vector<AlertButton> buttons;
    // A juce::AlertWindow keeps each button's return value as its command ID, which becomes the
    // result here.
    for (auto* button : ButtonsOf(window))
        buttons.push_back({button->getButtonText(), button->isEnabled(), button->getCommandID(), button});
    return AnswerAlert(window.getName(), MessageOf(window), buttons, async);
}

int ScriptedModal::AnswerAlert(const juce::String& title, const juce::String& text,
                               const std::vector<AlertButton>& buttons, bool async)
{
    Record record;
    record.kind = Kind::Alert;
    record.async = async;
    record.title = title;
    record.text = text;
    for (const AlertButton& button : buttons)
    {
        record.items.add(button.text);
        record.enabled.add(button.enabled);
    }

    // What a key does in an alert window: the first button it is a shortcut of, else Escape
    // cancels and Return presses a lone button.
    const auto resultForKey = [&](const juce::KeyPress& key, int& result) {
        for (const AlertButton& button : buttons)
            if (button.button != nullptr && button.button->isRegisteredForShortcut(key))
            {
                // A disabled button still claims its shortcut: the search ends here, and Escape or
                // Return does not fall through to the rules below.
                if (!button.enabled)
                    return false;
                result = button.result;
                return true;
            }
        if (key.isKeyCode(juce::KeyPress::escapeKey))
        {
            result = 0;
            return true;
        }
        if (key.isKeyCode(juce::KeyPress::returnKey) && buttons.size() == 1 && buttons.front().enabled)
        {
            result = buttons.front().result;
            return true;
        }
        return false;
    };

    const juce::String what = "the alert \"" + record.title + "\"";
    int closeResult = 0;
    // Closing gives what Escape gives: 2 if an enabled button with result 2 has Escape as its
    // shortcut, 0 if no button claims it. The return value is ignored because closeResult simply
    // stays 0 when the key does nothing.
    resultForKey(juce::KeyPress(juce::KeyPress::escapeKey), closeResult);
    // Set before an answer is taken, so a missing answer, an unknown or disabled button, a dead
    // key and a Close answer all end with this value.
    record.result = closeResult;

    Answer answer{};
    if (TakeAnswer(Kind::Alert, what, answer))
    {
        if (answer.type == Answer::Type::Button)
        {
            // With equal button texts the first in the list wins.
            const auto found = std::find_if(buttons.begin(), buttons.end(),
                                            [&](const AlertButton& button) { return button.text == answer.text; });
            if (found == buttons.end())
                mProblems.add(what + " has no button \"" + answer.text + "\"");
            else if (!found->enabled)
                mProblems.add("the button \"" + answer.text + "\" of " + what + " is disabled");
            else
                record.result = found->result;
        }
        else if (answer.type == Answer::Type::Key)
        {
            int result = 0;
            if (resultForKey(answer.key, result))
                record.result = result;
            else
                mProblems.add("the key " + answer.key.getTextDescription() + " does nothing in " + what);
        }
    }
    mRecords.push_back(record);
    return record.result;
}

// Passes one answer to the form. A refusal is noted but does not close the form, so RunForm goes
// on with the next answer.
void ScriptedModal::ApplyFormAnswer(IModalForm& form, const Answer& answer, const juce::String& what)
{
    switch (answer.type)
    {
    case Answer::Type::Button:
    {
        // The buttons are asked for again with each answer, since an earlier one may have changed
        // them or their enabled state.
        const int index = form.GetFormButtons().indexOf(answer.text);
        if (index < 0)
            mProblems.add(what + " has no button \"" + answer.text + "\"");
        else if (!form.IsFormButtonEnabled(index))
            mProblems.add("the button \"" + answer.text + "\" of " + what + " is disabled");
        else if (!form.PressFormButton(index))
            mProblems.add("the button \"" + answer.text + "\" of " + what + " cannot be pressed");
        break;
    }
    case Answer::Type::Key:
        if (!form.PressFormKey(answer.key))
            mProblems.add("the key " + answer.key.getTextDescription() + " does nothing in " + what);
        break;
    case Answer::Type::Close:
        form.CloseForm();
        break;
    case Answer::Type::Text:
        if (!form.SetFormFieldText(answer.field, answer.text))
            mProblems.add(what + " has no field \"" + answer.field + "\"");
        break;
    case Answer::Type::Toggle:
        if (!form.SetFormToggle(answer.field, answer.id != 0))
            mProblems.add(what + " has no toggle \"" + answer.field + "\"");
        break;
    // TakeAnswer lets no menu or file answer through for a form.
    default:
        break;
    }
}

int ScriptedModal::RunForm(IModalForm& form)
{
    Record record;
    record.kind = Kind::Form;
    record.title = form.GetFormTitle();
    record.items = form.GetFormButtons();
    for (int i = 0; i < record.items.size(); ++i)
        record.enabled.add(form.IsFormButtonEnabled(i));

    const juce::String what = "the form \"" + record.title + "\"";
    int result = 0;
    // IsFormClosed also fills `result`. A form that is already closed uses up no answer, and each
    // round either takes one answer or leaves the loop.
    while (!form.IsFormClosed(result))
    {
        Answer answer{};
        if (!TakeAnswer(Kind::Form, what, answer))
        {
            mProblems.add(what + " was closed with its close button");
            form.CloseForm();
            // The break skips the loop's own test, so this call fetches the result of the closing.
            form.IsFormClosed(result);
            break;
        }
        ApplyFormAnswer(form, answer, what);
        // Delivered before the loop tests IsFormClosed again, so a close that the form posted to
        // itself counts before another answer is taken.
        form.DeliverPostedEvents();
    }
    record.result = result;
    // Recorded once the form is done, so a request it makes of this object meanwhile stands before
    // it in the records, and takes its answer from the same queue.
    mRecords.push_back(record);
    return result;
}

int ScriptedModal::AnswerMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options, bool async)
{
    Record record;
    record.kind = Kind::Menu;
    record.async = async;
    record.menu = menu;
    record.options = options;
    juce::Array<int> ids;
    CollectItems(menu, record.items, record.enabled, ids);
    record.text = record.items.joinIntoString("\n");

    const juce::String what = "the menu \"" + record.items.joinIntoString("|") + "\"";
    Answer answer{};
    // A dismissal and a failed take both leave record.result at 0.
    if (TakeAnswer(Kind::Menu, what, answer) && answer.type != Answer::Type::MenuDismiss)
    {
        // The index holds for all three arrays: with the texts "Cut" and "Copy" and the IDs 5 and
        // 9, choosing "Copy" finds index 1 and returns 9. Of several equal texts or IDs the first
        // is taken.
        int index = answer.type == Answer::Type::MenuId ? ids.indexOf(answer.id) : record.items.indexOf(answer.text);
        if (index < 0)
            mProblems.add(what + " has no item " + (answer.type == Answer::Type::MenuId ? juce::String(answer.id)
                                                                                        : answer.text.quoted()));
        else if (!record.enabled[index])
            mProblems.add("the item " + record.items[index].quoted() + " of " + what + " is disabled");
        else
            record.result = ids[index];
    }
    mRecords.push_back(record);
    return record.result;
}

juce::Array<juce::File> ScriptedModal::AnswerFiles(const FileRequest& request, bool async)
{
    Record record;
    record.kind = Kind::Files;
    record.async = async;
    record.title = request.title;
    record.text = request.patterns;

    Answer answer{};
    // A cancelled chooser and a failed take both return an empty array; the records alone do not
    // tell them apart, but the failed take adds a problem.
    if (TakeAnswer(Kind::Files, "the file chooser \"" + request.title + "\"", answer) &&
        answer.type == Answer::Type::Files)
        record.files = answer.files;
    mRecords.push_back(record);
    return record.files;
}

int ScriptedModal::RunAlert(juce::AlertWindow& window)
{
    return AnswerAlert(window, false);
}

int ScriptedModal::RunMessageBox(const MessageBoxRequest& request)
{
    std::vector<AlertButton> buttons;
    for (int i = 0; i < request.buttons.size(); ++i)
        buttons.push_back({request.buttons[i], true, request.results[i], nullptr});
    return AnswerAlert(request.title, request.message, buttons, false);
}

void ScriptedModal::ShowAlertAsync(std::unique_ptr<juce::AlertWindow> window, std::function<void(int)> done)
{
    // The answer is used up now, so answers follow the order of the requests, not that of the
    // deliveries. `window` must not be null.
    const int result = AnswerAlert(*window, true);
    // The window is gone before `done` runs; the queued callback holds just the result.
    window.reset();
    mPending.push_back([done, result] {
        if (done)
            done(result);
    });
}

int ScriptedModal::ShowMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
{
    return AnswerMenu(menu, options, false);
}

void ScriptedModal::ShowMenuAsync(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                  std::function<void(int)> done)
{
    const int result = AnswerMenu(menu, options, true);
    mPending.push_back([done, result] {
        if (done)
            done(result);
    });
}

juce::Array<juce::File> ScriptedModal::ChooseFiles(const FileRequest& request)
{
    return AnswerFiles(request, false);
}

void ScriptedModal::ChooseFilesAsync(const FileRequest& request,
                                     std::function<void(const juce::Array<juce::File>&)> done)
{
    const auto files = AnswerFiles(request, true);
    // The callback owns copies of `done` and the files, so the request need not outlive this call.
    mPending.push_back([done, files] {
        if (done)
            done(files);
    });
}
} // namespace nrv::platform
