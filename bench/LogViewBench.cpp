// The log view under load: 20,000 log lines from four threads shown by a visible log view, beside
// the message thread inserting the same lines into a visible code editor with the same tokeniser
// in one pass. Then a thread logs while the message thread is kept busy for 200 ms: the slowest
// log call beside the median one. Goals: at most 1.2x the one-pass insertion, and the slowest log
// call within 10x the median (a logging thread does not wait for the message thread). Needs a
// display (run under xvfb-run).
#include "app/core/Log.h"
#include "bench/MedianTime.h"
#include "testing/support/HeadlessApplication.h"
#include "uilibrary/widgets/LoggerOutputView.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Velmora::JuceVelmoraLib::LoggerOutputView;

constexpr int kThreads = 4;
constexpr int kLinesPerThread = 5000;
constexpr int kRounds = 5;

std::string Line(int thread, int index)
{
    return "[LOG] " + std::to_string(index) + " | " + std::to_string(thread) + " | gui | " +
           CLog::LevelNames[static_cast<std::size_t>(index % 7)] + " | line " + std::to_string(index) + " of thread " +
           std::to_string(thread) + "\n";
}

template <typename Visible> void Show(Visible& component)
{
    component.setBounds(50, 50, 900, 400);
    component.addToDesktop(0);
    component.setVisible(true);
}

// All lines through the engine's output from four threads until the view shows them all.
void ViewRound()
{
    LoggerOutputView view("Log");
    Show(view);
    CSingleton<CLog>::GetInstance()->SetOutput(&view);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < kLinesPerThread; ++i)
                    CSingleton<CLog>::GetInstance()->GetOutput()->Write(Line(t, i));
            });
    const int expected = kThreads * kLinesPerThread + 1;
    while (view.GetDocument().getNumLines() < expected)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    for (auto& thread : threads)
        thread.join();
    CSingleton<CLog>::GetInstance()->SetOutput(nullptr);
}

void EditorRound(const std::vector<std::string>& lines)
{
    LoggerOutputView::CodeTok tokeniser;
    juce::CodeDocument document;
    juce::CodeEditorComponent editor(document, &tokeniser);
    Show(editor);
    juce::String text;
    for (const std::string& line : lines)
        text << juce::String::fromUTF8(line.data(), static_cast<int>(line.size()));
    editor.insertTextAtCaret(text);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
}

bool Stall()
{
    LoggerOutputView view("Log");
    Show(view);
    CSingleton<CLog>::GetInstance()->SetOutput(&view);
    std::vector<double> calls;
    calls.reserve(4000);
    // A view in use has shown lines before: the calls measured are not its very first.
    for (int i = 0; i < 100; ++i)
        CSingleton<CLog>::GetInstance()->GetOutput()->Write(Line(0, i));
    view.FlushPendingLines();
    std::thread logger(
        [&calls]
        {
            for (int i = 0; i < 4000; ++i)
            {
                const std::string line = Line(0, i);
                const auto start = std::chrono::steady_clock::now();
                CSingleton<CLog>::GetInstance()->GetOutput()->Write(line);
                calls.push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
    // The message thread is busy for 200 ms while the thread logs.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    logger.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    CSingleton<CLog>::GetInstance()->SetOutput(nullptr);
    const auto first = calls.front();
    const auto slowestAt = std::max_element(calls.begin(), calls.end()) - calls.begin();
    std::sort(calls.begin(), calls.end());
    std::printf("first log call %.2f us; slowest at call %d\n", first, static_cast<int>(slowestAt));
    const double median = calls[calls.size() / 2];
    const double slowest = calls.back();
    const double ratio = median > 0.0 ? slowest / median : 0.0;
    std::printf("log call while the message thread is busy: median %.2f us, 99.9th percentile %.2f us, slowest "
                "%.2f us (%.1fx, goal <= 10x)\n",
                median, calls[calls.size() * 999 / 1000], slowest, ratio);
    return ratio <= 10.0;
}
} // namespace

int main()
{
    juce::JUCEApplicationBase::createInstance = &nrv::testsupport::HeadlessApplication::Create;
    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<std::string> lines;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLinesPerThread; ++i)
            lines.push_back(Line(t, i));
    const double editor = nrv::bench::MedianTime<std::milli>(kRounds, [&] { EditorRound(lines); });
    const double view = nrv::bench::MedianTime<std::milli>(kRounds, [] { ViewRound(); });
    const double ratio = view / editor;
    std::printf("%d lines: log view %.1f ms, one-pass editor %.1f ms, ratio %.2fx (goal <= 1.2x)\n",
                kThreads * kLinesPerThread, view, editor, ratio);
    const bool stallOk = Stall();
    return ratio <= 1.2 && stallOk ? 0 : 1;
}
