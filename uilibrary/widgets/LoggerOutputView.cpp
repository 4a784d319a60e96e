#include "uilibrary/widgets/LoggerOutputView.h"

#include "platform/Utf8.h"
#include "uilibrary/widgets/Button.h"

namespace Velmora::JuceVelmoraLib
{
namespace
{
constexpr int kLevelCount = static_cast<int>(CLog::LevelNames.size());
// Lines are shown at most this long after they were logged.
constexpr int kFlushIntervalMs = 25;
// About 200 ms of heavy logging while the message thread is busy elsewhere.
constexpr std::size_t kBufferBytes = 256 * 1024;

void Prepare(std::string& buffer)
{
    buffer.resize(kBufferBytes, ' ');
    buffer.clear();
}

const juce::Colour& LevelColour(int level)
{
    static const juce::Colour colours[kLevelCount] = {
        juce::Colour(0, 0, 255), juce::Colour(0, 0, 0),     juce::Colour(0, 0, 0),  juce::Colour(255, 165, 0),
        juce::Colour(255, 0, 0), juce::Colour(128, 0, 128), juce::Colour(255, 0, 0)};
    return colours[level];
}
} // namespace

int LoggerOutputView::CodeTok::readNextToken(juce::CodeDocument::Iterator& source)
{
    // Gathered in a stream, which grows ahead of what it holds: a juce::String appended to a
    // character at a time copies the whole line at each one.
    juce::MemoryOutputStream gathered;
    while (!source.isEOF())
    {
        const juce::juce_wchar c = source.peekNextChar();
        if (c == '\n' || c == '\r')
            break;
        gathered.appendUTF8Char(source.nextChar());
    }
    const juce::String line = gathered.toUTF8();
    for (int level = 0; level < kLevelCount; ++level)
        if (line.contains(CLog::LevelNames[static_cast<std::size_t>(level)]))
            mCurrentLevel = level;
    // The line break belongs to the line (a "\r\n" pair too), so every token ends a line.
    if (!source.isEOF() && source.peekNextChar() == '\r')
        source.skip();
    if (!source.isEOF() && source.peekNextChar() == '\n')
        source.skip();
    return mCurrentLevel;
}

juce::CodeEditorComponent::ColourScheme LoggerOutputView::CodeTok::getDefaultColourScheme()
{
    juce::CodeEditorComponent::ColourScheme scheme;
    for (int level = 0; level < kLevelCount; ++level)
        scheme.set(CLog::LevelNames[static_cast<std::size_t>(level)], LevelColour(level));
    return scheme;
}

juce::String LoggerOutputView::DocumentText(const char* text, std::size_t size)
{
    return nrv::text::TextFromBytes(std::string_view(text, size));
}

LoggerOutputView::LoggerOutputView(const std::string& name)
    : SmartComponent(name)
    , mEditor(mDocument, &mTokeniser)
{
    addAndMakeVisible(mEditor);
    Prepare(mPending);
    Prepare(mFlushing);
    startTimer(kFlushIntervalMs);
}

LoggerOutputView::~LoggerOutputView()
{
    // Only while this view is the engine's output: another view attached since keeps its lines.
    // Detaching waits for calls in flight, so none reaches this view once it is gone.
    CLog* log = CSingleton<CLog>::GetInstance();
    if (log->GetOutput() == this)
        log->SetOutput(nullptr);
    stopTimer();
}

void LoggerOutputView::Write(const std::string& line)
{
    {
        std::lock_guard<std::mutex> lock(mPendingMutex);
        mPending.append(line);
    }
}

void LoggerOutputView::FlushPendingLines()
{
    {
        std::lock_guard<std::mutex> lock(mPendingMutex);
        mFlushing.swap(mPending);
    }
    if (mFlushing.empty())
        return;
    mEditor.insertTextAtCaret(DocumentText(mFlushing.data(), mFlushing.size()));
    // A burst far beyond the reserve grew the buffer: back to the reserve, so it does not stay large.
    if (mFlushing.capacity() > 2 * kBufferBytes)
    {
        mFlushing = std::string();
        Prepare(mFlushing);
    }
    mFlushing.clear();
}

void LoggerOutputView::timerCallback()
{
    FlushPendingLines();
}

void LoggerOutputView::resized()
{
    SmartComponent::resized();
    mEditor.setBounds(getLocalBounds());
}

DebugToolbar::DebugToolbar(DeclarativeUI::ISmartComponentListener* listener)
    : SmartComponent("Debug Toolbar")
{
    setSize(1000, 36);
    SetBackgroundColour(juce::Colour(85, 85, 85));
    static const char* const names[4] = {"Rebuild Button", "Save Button", "Load Button", "Reset Button"};
    static const char* const texts[4] = {"Rebuild", "Save", "Load", "Reset"};
    for (int i = 0; i < 4; ++i)
    {
        auto* button = new Button(names[i], false);
        button->SetText(texts[i]);
        button->SetBackgroundColour(juce::Colour(0, 0, 139));
        button->SetTextColour(juce::Colours::white);
        button->SetCornerSize(5.0f);
        button->SetCornerFlags(15);
        button->setBounds(i * 100, 0, 90, 36);
        if (listener != nullptr)
            button->AddListener(listener);
        addAndMakeVisible(button);
        mButtons[static_cast<std::size_t>(i)] = button;
    }
}

DebugToolbar::~DebugToolbar()
{
    for (Button* button : mButtons)
        delete button;
}
} // namespace Velmora::JuceVelmoraLib
