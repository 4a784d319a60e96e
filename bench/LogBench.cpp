// Log throughput beside spdlog's synchronous file logger, and the cost of a disabled call beside
// an enabled one. Prints the ratios at the end; the goals are at least 0.5x spdlog's lines per
// second and a disabled call costing at most a tenth of an enabled one.
#include "app/core/Log.h"

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <unistd.h>

namespace
{
const std::string kFolder = "/tmp/nrv-log-bench-" + std::to_string(::getpid());

CLog& Engine()
{
    static CLog* log = [] {
        std::filesystem::create_directories(kFolder);
        std::ofstream(kFolder + "/log.conf") << "OutputFile " << kFolder << "/clog.log\nExtendedFilename 0\nbench info\n";
        CLog* engine = CSingleton<CLog>::GetInstance();
        engine->ReadConfiguration(kFolder + "/log.conf", "");
        return engine;
    }();
    return *log;
}

spdlog::logger& Spd()
{
    static auto logger = spdlog::basic_logger_mt("bench", kFolder + "/spdlog.log", true);
    return *logger;
}

void CLogLines(benchmark::State& state)
{
    CLog& log = Engine();
    int i = 0;
    for (auto _ : state)
        log.LogInfo("bench", "[Bulk] entry ", ++i, " value ", 3.25, " from ", "device");
    state.SetItemsProcessed(state.iterations());
}

void SpdlogLines(benchmark::State& state)
{
    spdlog::logger& log = Spd();
    int i = 0;
    for (auto _ : state)
        log.info("[Bulk] entry {} value {} from {}", ++i, 3.25, "device");
    state.SetItemsProcessed(state.iterations());
}

void CLogDisabledCall(benchmark::State& state)
{
    CLog& log = Engine();
    int i = 0;
    for (auto _ : state)
        log.LogDebug("bench", "[Bulk] entry ", ++i, " value ", 3.25, " from ", "device");
    state.SetItemsProcessed(state.iterations());
}

// Medians of several runs, so a busy machine skews both sides alike.
BENCHMARK(CLogLines)->Threads(1)->Threads(8)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(SpdlogLines)->Threads(1)->Threads(8)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(CLogLines)->Name("CLogEnabledCall")->Threads(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(CLogDisabledCall)->Threads(1)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps each benchmark's median items per second so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            const auto items = run.counters.find("items_per_second");
            if (run.aggregate_name == "median" && items != run.counters.end())
                rates[run.run_name.function_name + "/" + run.run_name.threads] = items->second.value;
        }
    }
    std::map<std::string, double> rates;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Standard output becomes the log file once the engine is configured: report on stderr.
    RatioReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto rate = [&](const std::string& name) {
        const auto found = reporter.rates.find(name);
        return found == reporter.rates.end() ? 0.0 : found->second;
    };
    std::fprintf(stderr, "\nRatios (goal in brackets):\n");
    for (const char* threads : {"1", "8"})
    {
        const std::string suffix = std::string("/threads:") + threads;
        const double clog = rate("CLogLines" + suffix);
        const double spd = rate("SpdlogLines" + suffix);
        std::fprintf(stderr, "  CLog / spdlog lines per second, %s thread(s): %.2f  [>= 0.5]\n", threads,
                     spd > 0 ? clog / spd : 0.0);
    }
    const double enabled = rate("CLogEnabledCall/threads:1");
    const double disabled = rate("CLogDisabledCall/threads:1");
    std::fprintf(stderr, "  disabled call cost / enabled call cost: %.3f  [<= 0.1]\n",
                 disabled > 0 ? enabled / disabled : 0.0);

    CSingleton<CLog>::ReleaseInstance();
    std::filesystem::remove_all(kFolder);
    return 0;
}
