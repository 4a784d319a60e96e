// The log view under load: 20,000 log lines from four threads shown by a visible log view, beside
// the message thread inserting the same lines into a visible code editor with the same tokeniser
// in one pass. Then a thread logs while the message thread is kept busy for 200 ms: the slowest
// log call beside the median one. Goals: at most 1.2x the one-pass insertion, and the slowest log
// call within 10x the median (a logging thread does not wait for the message thread), each call
// taken at its best of seven rounds. Needs a display (run under xvfb-run).
#include "app/core/Log.h"
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "testing/support/HeadlessApplication.h"
#include "uilibrary/widgets/LoggerOutputView.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Velmora::JuceVelmoraLib::LoggerOutputView;

constexpr int kThreads = 4;
const int kLinesPerThread = nrv::bench::Scaled(5000, 500);
const int kRounds = nrv::bench::Scaled(5);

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

constexpr int kStallCalls = 4000;

// The time of each of kStallCalls log calls made by a thread while the message thread sleeps.
std::vector<double> StallRound()
{
    LoggerOutputView view("Log");
    Show(view);
    CSingleton<CLog>::GetInstance()->SetOutput(&view);
    std::vector<double> calls;
    calls.reserve(kStallCalls);
    // A view in use has shown lines before: the calls measured are not its very first.
    for (int i = 0; i < 100; ++i)
        CSingleton<CLog>::GetInstance()->GetOutput()->Write(Line(0, i));
    view.FlushPendingLines();
    std::thread logger(
        [&calls]
        {
            for (int i = 0; i < kStallCalls; ++i)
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
    return calls;
}

double Median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// A call that waits for the busy message thread waits in every round; an interrupt or a preemption
// of the logging thread hits one call of one round. So each call's time is its best over the
// rounds, and the slowest of those is the figure; every round's own slowest is printed too.
bool Stall()
{
    const int kStallRounds = nrv::bench::Scaled(7);
    std::vector<double> best(kStallCalls, std::numeric_limits<double>::max());
    for (int r = 0; r < kStallRounds; ++r)
    {
        const std::vector<double> calls = StallRound();
        for (int i = 0; i < kStallCalls; ++i)
            best[static_cast<std::size_t>(i)] =
                std::min(best[static_cast<std::size_t>(i)], calls[static_cast<std::size_t>(i)]);
        std::printf("round %d: median %.2f us, slowest %.2f us\n", r + 1, Median(calls),
                    *std::max_element(calls.begin(), calls.end()));
    }
    const double median = Median(best);
    const double slowest = *std::max_element(best.begin(), best.end());
    const double ratio = median > 0.0 ? slowest / median : 0.0;
    std::printf("log call while the message thread is busy, each call's best of %d rounds: median %.2f us, slowest "
                "%.2f us (%.1fx, goal <= 10x)\n",
                kStallRounds, median, slowest, ratio);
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
    return nrv::bench::GoalMet(ratio <= 1.2 && stallOk) ? 0 : 1;
}
