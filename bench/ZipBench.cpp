// Writing 500 entries of 4 KB into a bundle in memory and reading them back, beside POCO Zip
// storing and reading the same entries uncompressed in the same run. Prints the ratio.
#include "ziptool/ZipFile.h"

#include "bench/MedianTime.h"
#include "bench/QuickRun.h"

#include <Poco/Zip/Compress.h>
#include <Poco/Zip/ZipArchive.h>
#include <Poco/Zip/ZipStream.h>
#include <Poco/StreamCopier.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>
#include <sstream>
#include <vector>

namespace
{
constexpr int kEntries = 500;
const int kRounds = nrv::bench::Scaled(5);

} // namespace

int main()
{
    // A fixed seed gives the same entries on each run, 500 times 4,096 random bytes or 2,048,000
    // in all. They are made once, outside the timed part, and both sides use them.
    std::mt19937 random(5);
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < kEntries; ++i)
    {
        std::string content(4096, '\0');
        for (char& c : content)
            c = static_cast<char>(random());
        entries.emplace_back("preset" + std::to_string(i) + ".nrvpreset", std::move(content));
    }

    std::size_t readBack = 0;
    const double ours = nrv::bench::MedianTime<std::milli>(kRounds, [&] {
        Velmora::zip::ZipFile zip;
        for (const auto& [name, content] : entries)
        {
            std::istringstream stream(content);
            zip.AddFile(name, stream);
        }
        std::ostringstream out(std::ios::binary);
        zip.WriteToStream(out);
        std::istringstream in(out.str(), std::ios::binary);
        Velmora::zip::ZipFile back;
        back.ReadFromStream(in);
        // Overwritten each round, so the check at the end sees the count of the last one.
        readBack = back.GetData().size();
    });

    std::size_t pocoReadBack = 0;
    const double poco = nrv::bench::MedianTime<std::milli>(kRounds, [&] {
        std::stringstream archive(std::ios::in | std::ios::out | std::ios::binary);
        {
            // The true says that the output can seek, which a string stream can.
            Poco::Zip::Compress compress(archive, true);
            for (const auto& [name, content] : entries)
            {
                std::istringstream stream(content);
                compress.addFile(stream, Poco::DateTime(), Poco::Path(name), Poco::Zip::ZipCommon::CM_STORE);
            }
            // Closing writes the central directory, which ZipArchive needs to find the entries, so
            // it has to come before the reading.
            compress.close();
        }
        archive.seekg(0);
        Poco::Zip::ZipArchive zip(archive);
        // The count goes up entry by entry, so without this reset five rounds would end at 2,500
        // and not 500.
        pocoReadBack = 0;
        for (auto it = zip.headerBegin(); it != zip.headerEnd(); ++it)
        {
            // Reading an entry can leave the shared stream at its end with the state bits set, and
            // the next entry could not be read until they are cleared.
            archive.clear();
            Poco::Zip::ZipInputStream stream(archive, it->second);
            std::ostringstream content;
            Poco::StreamCopier::copyStream(stream, content);
            pocoReadBack += content.str().size() == 4096 ? 1 : 0;
        }
    });

    // Below 1 means ZipFile was faster: 30 ms against 40 ms gives 0.75.
    const double ratio = ours / poco;
    const bool complete = readBack == static_cast<std::size_t>(kEntries) && pocoReadBack == static_cast<std::size_t>(kEntries);
    std::cout << "zip_bench ours " << ours << " ms, POCO Zip " << poco << " ms, ratio " << ratio << " (goal <= 1)"
              << (complete ? "" : " INCOMPLETE") << "\n";
    // An incomplete read on either side fails the run whatever the ratio, since a time for fewer
    // entries says nothing.
    return complete && nrv::bench::GoalMet(ratio <= 1.0) ? 0 : 1;
}
