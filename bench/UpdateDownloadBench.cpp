// Downloads a 50 MB file from a local server through HttpDownloader with its MD5 check, beside
// curl fetching the same file followed by md5sum, and prints how the two compare.
#include "bench/QuickRun.h"

#include "platform/Spawn.h"
#include "tests/updatemanager/support/LocalHttpServer.h"
#include "updatemanager/FileFunctions.h"
#include "updatemanager/HttpDownloader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes the vector by value, so that sorting leaves the caller's order alone. Five values give the
// one at index 2; an even count gives the higher of the two middle ones. The vector must not be
// empty.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main()
{
    constexpr std::size_t kSize = 50u * 1024u * 1024u;
    const int kRounds = nrv::bench::Scaled(5);

    std::string body(kSize, '\0');
    std::uint32_t state = 12345;
    for (auto& c : body)
    {
        // The unsigned product and sum wrap at 32 bits, so the fixed seed gives the same body on
        // each run. The top byte is taken because the low bits of such a generator repeat after
        // short periods.
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }

    // mkdtemp writes the folder's name over the X's in place, so this must be a writable array,
    // and folder points into it.
    char folderTemplate[] = "/tmp/nrv-update-bench-XXXXXX";
    const char* folder = ::mkdtemp(folderTemplate);
    if (folder == nullptr)
        return 1;
    const std::string ours = std::string(folder) + "/ours.bin";
    const std::string theirs = std::string(folder) + "/theirs.bin";

    nrv::test::LocalHttpServer server;
    nrv::test::HttpRoute route;
    route.body = body;
    server.SetRoute("/big.bin", route);
    const std::string url = server.Url("/big.bin");

    std::vector<double> ourTimes;
    std::vector<double> theirTimes;
    std::string ourDigest;
    for (int round = 0; round < kRounds; ++round)
    {
        // The file is opened for appending below, so one left by the round before would grow to
        // two bodies and give another digest.
        std::remove(ours.c_str());
        auto start = Clock::now();
        {
            // The inner block closes the file before its MD5 is computed; bytes still in the
            // stream's buffer would otherwise be missing from the digest.
            Velmora::UpdateManager::HttpDownloader http;
            std::ofstream file(ours, std::ios::binary | std::ios::app);
            http.Get(url);
            while (http.IsOk() && http.HasMore())
                http.ReadChunk(file);
            // The loop above also ends when the download fails, so only the status tells a whole
            // file from a broken one.
            if (http.GetStatus() != Velmora::UpdateManager::HttpDownloader::Complete)
            {
                std::cerr << "download failed\n";
                return 1;
            }
        }
        ourDigest = Velmora::UpdateManager::ComputeFileMd5(ours);
        ourTimes.push_back(Seconds(start));

        std::remove(theirs.c_str());
        start = Clock::now();
        // Both processes are started inside the timed span and judged after it. An empty result or
        // a non-zero exit code ends the run.
        const auto curl = nrv::platform::RunProcess({"curl", "-s", "-o", theirs, url});
        const auto md5sum = nrv::platform::RunProcess({"md5sum", theirs});
        theirTimes.push_back(Seconds(start));
        if (!curl || *curl != 0 || !md5sum || *md5sum != 0)
        {
            std::cerr << "curl or md5sum failed\n";
            return 1;
        }
    }
    std::remove(ours.c_str());
    std::remove(theirs.c_str());
    ::rmdir(folder);

    const double ourMedian = Median(ourTimes);
    const double theirMedian = Median(theirTimes);
    // A ratio above 1 means HttpDownloader was faster: 100 ms for curl and md5sum against 80 ms
    // gives 1.25. The goal is printed but does not change the exit code.
    std::cout << "HttpDownloader + MD5: " << ourMedian * 1000.0 << " ms (digest " << ourDigest << ")\n"
              << "curl + md5sum:        " << theirMedian * 1000.0 << " ms\n"
              << "ratio (curl+md5sum time / ours): " << theirMedian / ourMedian << " (goal >= 0.8)\n";
    return 0;
}
