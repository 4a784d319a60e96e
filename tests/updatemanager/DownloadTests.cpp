#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"
#include "tests/updatemanager/support/LocalHttpServer.h"
#include "tests/updatemanager/support/LocalTlsServer.h"
#include "tests/updatemanager/support/LogCapture.h"
#include "tests/updatemanager/support/ServiceFixture.h"
#include "updatemanager/DownloaderBackgrounder.h"
#include "updatemanager/FileFunctions.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

using namespace Velmora::UpdateManager;
using nrv::test::DataRoot;
using nrv::test::HttpRoute;
using nrv::test::LocalHttpServer;
using nrv::test::LogCapture;
using nrv::test::PatternBody;
using nrv::test::RawAnswer;

namespace
{
std::string Md5(const std::string& data)
{
    Poco::MD5Engine engine;
    engine.update(data);
    return Poco::DigestEngine::digestToHex(engine.digest());
}

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string Path(const std::string& name)
{
    return DataRoot().getChildFile(name).getFullPathName().toStdString();
}

std::string Contents(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

DownloadState WaitFinished(DownloaderBackgrounder& downloader)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!downloader.IsFinished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return downloader.GetState();
}

DownloaderBackgrounder::Data Request(const std::string& url, const std::string& path, const std::string& checksum,
                                     std::int64_t downloadedSize = 0)
{
    DownloaderBackgrounder::Data data;
    data.url = url;
    data.path = path;
    data.checksum = checksum;
    data.downloadedSize = downloadedSize;
    return data;
}
} // namespace

TEST(DownloaderBackgrounder, CutAt40PercentThenResumedEndsByteExact)
{
    LocalHttpServer server;
    const std::string body = PatternBody(1 << 20);
    HttpRoute route{200, body};
    route.cutAfter = static_cast<std::int64_t>(body.size() * 4 / 10);
    route.cutTimes = 1;
    server.SetRoute("/fw/nrv1.syx", route);
    const std::string path = Path("nrv1.syx");

    DownloaderBackgrounder downloader("firmware/NRV-1");
    downloader.Download(Request(server.Url("/fw/nrv1.syx"), path, Md5(body)));
    EXPECT_EQ(WaitFinished(downloader), Stopped);
    const auto partial = static_cast<std::int64_t>(GetFileSize(path));
    EXPECT_EQ(partial, route.cutAfter);

    downloader.Download(Request(server.Url("/fw/nrv1.syx"), path, Md5(body), partial));
    EXPECT_EQ(WaitFinished(downloader), Complete);
    EXPECT_TRUE(Contents(path) == body);
    EXPECT_EQ(downloader.GetChecksum(), Md5(body));
    EXPECT_TRUE(downloader.IsChecksumVerified());
    EXPECT_DOUBLE_EQ(downloader.GetProgress(), 1.0);
    EXPECT_EQ(server.Requests().back().headers.at("range"), "bytes=" + std::to_string(partial) + "-");
}

TEST(DownloaderBackgrounder, ResumeEdgeCases)
{
    LocalHttpServer server;
    const std::string body = PatternBody(3000);
    server.SetRoute("/file", {200, body});
    HttpRoute ignoring{200, body};
    ignoring.honourRange = false;
    server.SetRoute("/ignoring", ignoring);
    const std::string path = Path("file.bin");
    DownloaderBackgrounder downloader("firmware/NRV-1");

    // Already whole: 416 at full size completes without a byte, the checksum still decides.
    WriteBytes(path, body);
    downloader.Download(Request(server.Url("/file"), path, Md5(body), 3000));
    EXPECT_EQ(WaitFinished(downloader), Complete);
    EXPECT_TRUE(Contents(path) == body);

    // A caller's size that does not match the file: started over without a range.
    WriteBytes(path, body.substr(0, 1000));
    downloader.Download(Request(server.Url("/file"), path, Md5(body), 600));
    EXPECT_EQ(WaitFinished(downloader), Complete);
    EXPECT_EQ(server.Requests().back().headers.count("range"), 0u);
    EXPECT_TRUE(Contents(path) == body);

    // A server ignoring the range: the partial file is replaced, not extended.
    WriteBytes(path, body.substr(0, 1000));
    downloader.Download(Request(server.Url("/ignoring"), path, Md5(body), 1000));
    EXPECT_EQ(WaitFinished(downloader), Complete);
    EXPECT_EQ(GetFileSize(path), 3000u);
    EXPECT_TRUE(Contents(path) == body);
}

TEST(DownloaderBackgrounder, VerificationTable)
{
    LocalHttpServer server;
    const std::string body = PatternBody(50000);
    server.SetRoute("/file", {200, body});
    HttpRoute chunked{200, body};
    chunked.chunked = true;
    server.SetRoute("/chunked", chunked);
    HttpRoute truncated{200, body};
    truncated.sendLength = false;
    truncated.cutAfter = 30000;
    server.SetRoute("/truncated", truncated);

    const struct
    {
        const char* name;
        const char* route;
        std::string checksum;
        DownloadState state;
        bool verified;
    } cases[] = {
        {"right checksum", "/file", Md5(body), Complete, true},
        {"right checksum in upper case", "/file", Upper(Md5(body)), Complete, true},
        {"wrong checksum", "/file", Md5(body + "x"), Failed, false},
        {"malformed checksum", "/file", "abc", Failed, false},
        {"no checksum: complete on size, never runnable", "/file", "", Complete, false},
        {"chunked with checksum", "/chunked", Md5(body), Complete, true},
        {"chunked without checksum: nothing to verify", "/chunked", "", Failed, false},
        {"truncated body", "/truncated", Md5(body), Failed, false},
    };
    for (const auto& c : cases)
    {
        const std::string path = Path("verify.bin");
        std::remove(path.c_str());
        LogCapture log;
        DownloaderBackgrounder downloader("firmware/NRV-1");
        downloader.Download(Request(server.Url(c.route), path, c.checksum));
        EXPECT_EQ(WaitFinished(downloader), c.state) << c.name;
        EXPECT_EQ(downloader.IsChecksumVerified(), c.verified) << c.name;
        if (c.state == Complete)
        {
            EXPECT_TRUE(Contents(path) == body) << c.name;
        }
        if (c.checksum.empty())
        {
            EXPECT_TRUE(log.Contains("No expected checksum for ")) << c.name;
        }
    }
}

TEST(DownloaderBackgrounder, StallEndsWithinTheTimeOutAndIsResumable)
{
    LocalHttpServer server;
    const std::string body = PatternBody(200000);
    HttpRoute stalled{200, body};
    stalled.stallAfter = 80000;
    server.SetRoute("/stalled", stalled);
    const std::string path = Path("stalled.bin");

    DownloaderBackgrounder downloader("firmware/NRV-1");
    downloader.SetTimeout(std::chrono::milliseconds(400));
    const auto start = std::chrono::steady_clock::now();
    downloader.Download(Request(server.Url("/stalled"), path, Md5(body)));
    EXPECT_EQ(WaitFinished(downloader), Stopped);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // What arrived before the stall is kept and resumed from.
    const auto partial = static_cast<std::int64_t>(GetFileSize(path));
    EXPECT_GT(partial, 0);
    EXPECT_LE(partial, 80000);

    server.SetRoute("/stalled", {200, body});
    downloader.Download(Request(server.Url("/stalled"), path, Md5(body), partial));
    EXPECT_EQ(WaitFinished(downloader), Complete);
    EXPECT_TRUE(Contents(path) == body);
}

TEST(DownloaderBackgrounder, StopDuringTransferThenResume)
{
    LocalHttpServer server;
    const std::string body = PatternBody(400000);
    HttpRoute slow{200, body};
    slow.pauseAfter = 100000;
    slow.pauseMs = 300;
    server.SetRoute("/slow", slow);
    const std::string path = Path("slow.bin");

    // The log first: the downloader's thread would otherwise make it while standard output is
    // being redirected here.
    LogCapture log("download info\n");
    DownloaderBackgrounder downloader("firmware/NRV-1");
    downloader.Download(Request(server.Url("/slow"), path, Md5(body)));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (downloader.GetProgress() < 0.2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(downloader.GetState(), Downloading);
    downloader.Stop(true);
    EXPECT_EQ(downloader.GetState(), Stopped);
    EXPECT_TRUE(log.Contains("Download stopped (" + path + ")"));
    EXPECT_FALSE(log.Contains("Download complete ("));
    const auto partial = static_cast<std::int64_t>(GetFileSize(path));
    EXPECT_GT(partial, 0);
    EXPECT_LT(partial, static_cast<std::int64_t>(body.size()));

    server.SetRoute("/slow", {200, body});
    downloader.Download(Request(server.Url("/slow"), path, Md5(body), partial));
    EXPECT_EQ(WaitFinished(downloader), Complete);
    EXPECT_TRUE(Contents(path) == body);
}

TEST(DownloaderBackgrounder, RefusedUrlsFailAtOnceAndDestructionStopsATransfer)
{
    LocalHttpServer server;
    const std::string body = PatternBody(400000);
    HttpRoute slow{200, body};
    slow.pauseAfter = 100000;
    slow.pauseMs = 300;
    server.SetRoute("/slow", slow);

    {
        LogCapture log;
        DownloaderBackgrounder downloader("firmware/NRV-1");
        for (const char* url : {"ftp://127.0.0.1/file", "FTP://updates.example.com/f", "http://updates.example.com/f"})
        {
            downloader.Download(Request(url, Path("refused.bin"), ""));
            EXPECT_EQ(downloader.GetState(), Failed) << url;
        }
        EXPECT_TRUE(log.Contains("refused"));
    }
    EXPECT_TRUE(server.Requests().empty());

    const auto start = std::chrono::steady_clock::now();
    {
        DownloaderBackgrounder downloader("firmware/NRV-1");
        downloader.Download(Request(server.Url("/slow"), Path("slow.bin"), Md5(body)));
        while (downloader.GetProgress() < 0.2 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // A second request queued behind the running one must not run on a dying object.
        downloader.Download(Request(server.Url("/slow"), Path("slow2.bin"), Md5(body)));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_LT(GetFileSize(Path("slow.bin")), body.size());
    EXPECT_FALSE(juce::File(Path("slow2.bin")).exists());
}

// A body that stops halfway for as long as the test wants: the progress shows the half that has
// arrived, whether the answer has a length, none (it ends where the server closes; the published
// size gives the whole) or comes in chunks.
TEST(DownloaderBackgrounder, ProgressFollowsTheBytesAsTheyArrive)
{
    const std::string body = PatternBody(6000);
    struct Row
    {
        const char* name;
        bool sendLength;
        bool chunked;
    };
    for (const Row& row : {Row{"length", true, false}, Row{"no length", false, false}, Row{"chunked", true, true}})
    {
        SCOPED_TRACE(row.name);
        LocalHttpServer server;
        HttpRoute route{200, body};
        route.sendLength = row.sendLength;
        route.chunked = row.chunked;
        route.pauseAfter = 3000;
        route.pauseMs = 60000;
        server.SetRoute("/half", route);
        const std::string path = Path("half.bin");
        DownloaderBackgrounder downloader("firmware/NRV-1");
        DownloaderBackgrounder::Data data = Request(server.Url("/half"), path, Md5(body));
        data.size = static_cast<std::int64_t>(body.size());
        downloader.Download(data);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (downloader.GetProgress() < 0.5 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_DOUBLE_EQ(downloader.GetProgress(), 0.5);
        EXPECT_EQ(downloader.GetState(), Downloading);
        server.EndPauses();
        EXPECT_EQ(WaitFinished(downloader), Complete);
        EXPECT_DOUBLE_EQ(downloader.GetProgress(), 1.0);
        EXPECT_TRUE(Contents(path) == body);
    }
}

// How a download ended, for the user's message: what failed and how much had arrived. The log
// says it too: only the file that came whole and passed its check is complete.
TEST(DownloaderBackgrounder, TheReportSaysHowADownloadEnded)
{
    const std::string body = PatternBody(9000);
    struct Row
    {
        const char* name;
        HttpRoute route;
        std::string checksum;
        DownloadState state;
        DownloadFailure failure;
        std::int64_t received;
        std::string logged;
    };
    HttpRoute cut{200, body};
    cut.cutAfter = 4500;
    HttpRoute cutWithoutLength = cut;
    cutWithoutLength.sendLength = false;
    HttpRoute stalled{200, body};
    stalled.stallAfter = 3000;
    const HttpRoute badChunk = RawAnswer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3e8\r\n" +
                                         body.substr(0, 1000) + "\r\n-5\r\n" + body.substr(1000) + "\r\n0\r\n\r\n");
    const std::string path = Path("report.bin");
    const std::string interrupted = "Download interrupted (" + path + "), its part kept: ";
    const std::string failed = "Download failed (" + path + "): ";
    const Row rows[] = {
        {"whole", {200, body}, Md5(body), Complete, DownloadFailure::None, 9000, "Download complete (" + path + ")"},
        {"cut", cut, Md5(body), Stopped, DownloadFailure::CutShort, 4500,
         interrupted + "the server closed the connection after 4500 of 9000 bytes"},
        {"cut without a length", cutWithoutLength, Md5(body), Failed, DownloadFailure::CutShort, 4500,
         failed + "the server closed the connection after 4500 of 9000 bytes"},
        {"stalled", stalled, Md5(body), Stopped, DownloadFailure::Stalled, 3000,
         interrupted + "the server stopped sending after 3000 of 9000 bytes (no data for 400 ms)"},
        {"checksum",
         {200, body},
         Md5("other"),
         Failed,
         DownloadFailure::WrongChecksum,
         9000,
         failed + "its checksum is not the published one"},
        {"missing",
         {404, "gone"},
         Md5(body),
         Failed,
         DownloadFailure::Refused,
         0,
         failed + "the server refused it (HTTP status 404)"},
        {"not HTTP", RawAnswer("SSH-2.0-OpenSSH_9.2\r\n"), Md5(body), Failed, DownloadFailure::Unreadable, 0,
         failed + "the server's answer could not be read ("},
        {"a chunk size not hex", badChunk, Md5(body), Failed, DownloadFailure::Unreadable, 1000,
         failed + "the server's answer could not be read (invalid chunk size)"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        LocalHttpServer server;
        server.SetRoute("/file", row.route);
        std::remove(path.c_str());
        // The log first: the downloader's thread would otherwise make it while standard output is
        // being redirected here.
        LogCapture log("download info\n");
        DownloaderBackgrounder downloader("firmware/NRV-1");
        downloader.SetTimeout(std::chrono::milliseconds(400));
        DownloaderBackgrounder::Data data = Request(server.Url("/file"), path, row.checksum);
        data.size = static_cast<std::int64_t>(body.size());
        downloader.Download(data);
        EXPECT_EQ(WaitFinished(downloader), row.state);
        const DownloadReport report = downloader.GetReport();
        EXPECT_EQ(report.failure, row.failure);
        EXPECT_EQ(report.received, row.received);
        EXPECT_EQ(report.expected, 9000);
        // Only a stopped download keeps its part for a resume; a failed one leaves nothing.
        EXPECT_EQ(juce::File(path).exists(), row.state != Failed);
        EXPECT_TRUE(log.Contains(row.logged)) << log.All();
        EXPECT_EQ(log.Contains("Download complete ("), row.state == Complete) << log.All();
    }
}

// A service whose certificate the program refuses (one it signed itself) is not said to be out of
// reach: the report and the log say the certificate was refused, and why.
TEST(DownloaderBackgrounder, ARefusedCertificateIsReportedWithItsReason)
{
    const nrv::test::LocalTlsServer service(0);
    const std::string path = Path("refused-certificate.bin");
    LogCapture log("download info\n");
    DownloaderBackgrounder downloader("firmware/NRV-1");
    downloader.Download(Request(service.Url("/file"), path, Md5("file")));
    EXPECT_EQ(WaitFinished(downloader), Stopped);
    const DownloadReport report = downloader.GetReport();
    EXPECT_EQ(report.failure, DownloadFailure::CertificateRefused);
    EXPECT_EQ(report.detail, "it is self-signed");
    EXPECT_TRUE(
        log.Contains("Download interrupted (" + path + "): the server's certificate was refused: it is self-signed"))
        << log.All();
}

// A stop, or the downloader's end, ends the download while the server still talks, whatever it
// sends: its head a byte at a time, "100 Continue" heads one after another, or trailer lines after
// the last chunk. Each answer is finite and ends by itself some seconds later; the stop returns
// before that (the answer never sent whole), and what arrived is kept for a resume.
TEST(DownloaderBackgrounder, AStopEndsTheDownloadWhileTheServerStillTalks)
{
    std::string continues;
    for (int i = 0; i < 20; ++i)
        continues += "HTTP/1.1 100 Continue\r\n\r\n";
    std::string trailer;
    for (int i = 0; i < 60; ++i)
        trailer += "X-Line: " + std::to_string(i) + "\r\n";
    // Heads without a body: each answer ends with its head's last byte.
    const std::string empty = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    HttpRoute head = RawAnswer(empty);
    head.trickleMs = 100;
    HttpRoute continuing = RawAnswer(continues + empty);
    continuing.trickleMs = 20;
    const std::string body = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n";
    HttpRoute trailing = RawAnswer(body + trailer + "\r\n");
    trailing.trickleFrom = body.size();
    trailing.trickleMs = 10;
    struct Row
    {
        const char* name;
        HttpRoute route;
        bool afterBody; // stopped once the body's bytes are in the file
    };
    const Row rows[] = {
        {"head a byte at a time", head, false},
        {"100 Continue heads", continuing, false},
        {"a trailer a byte at a time", trailing, true},
    };
    for (const Row& row : rows)
        for (const bool destroyed : {false, true})
        {
            SCOPED_TRACE(std::string(row.name) + (destroyed ? ", downloader destroyed" : ", stopped"));
            LocalHttpServer server;
            server.SetRoute("/file", row.route);
            const std::string path = Path("talking.bin");
            std::remove(path.c_str());
            auto downloader = std::make_unique<DownloaderBackgrounder>("firmware/NRV-1");
            DownloaderBackgrounder::Data data = Request(server.Url("/file"), path, Md5("hello"));
            data.size = 5;
            downloader->Download(data);
            const auto asked = [&]
            {
                return row.afterBody ? downloader->GetProgress() >= 1.0
                                     : !server.Requests().empty() && downloader->GetState() == Downloading;
            };
            ASSERT_TRUE(nrv::test::WaitUntil(asked));
            if (destroyed)
                downloader.reset();
            else
            {
                downloader->Stop(true);
                EXPECT_EQ(downloader->GetState(), Stopped);
                EXPECT_EQ(downloader->GetReport().failure, DownloadFailure::StopRequested);
                EXPECT_EQ(juce::File(path).getSize(), row.afterBody ? 5 : 0);
            }
            EXPECT_EQ(server.CompletedAnswers("/file"), 0);
        }
}

// A resume whose rest comes in chunks, with no size published: the range names the whole, and the
// file that reaches it with the published checksum is complete. Chunks longer or shorter than the
// range make the answer unreadable, for that reason; the server closed nothing.
TEST(DownloaderBackgrounder, AResumeInChunksIsCheckedAgainstTheRangesWhole)
{
    const std::string body = "0123456789abcdefghijklmn";
    const std::string head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 5-23/24\r\n"
                             "Transfer-Encoding: chunked\r\n\r\n";
    const struct
    {
        const char* name;
        std::string chunks;
        DownloadState state;
        DownloadFailure failure;
        const char* detail;
    } rows[] = {
        {"the range", "13\r\n" + body.substr(5) + "\r\n0\r\n\r\n", Complete, DownloadFailure::None, ""},
        {"longer", "18\r\n" + body.substr(5) + "XXXXX\r\n0\r\n\r\n", Failed, DownloadFailure::Unreadable,
         "chunked body longer than its range's 19 bytes"},
        {"shorter", "a\r\n" + body.substr(5, 10) + "\r\n0\r\n\r\n", Failed, DownloadFailure::Unreadable,
         "chunked body shorter than its range's 19 bytes"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        LocalHttpServer server;
        server.SetRoute("/file", RawAnswer(head + row.chunks));
        const std::string path = Path("chunked-resume.bin");
        WriteBytes(path, body.substr(0, 5));
        DownloaderBackgrounder downloader("firmware/NRV-1");
        downloader.Download(Request(server.Url("/file"), path, Md5(body), 5));
        EXPECT_EQ(WaitFinished(downloader), row.state);
        const DownloadReport report = downloader.GetReport();
        EXPECT_EQ(report.failure, row.failure);
        EXPECT_EQ(report.detail, row.detail);
        if (row.state == Complete)
            EXPECT_TRUE(Contents(path) == body);
        else
            EXPECT_FALSE(juce::File(path).exists());
    }
}

// No download writes more than its published size: the byte past it ends the download as larger
// than published and its part goes, whether the answer comes in chunks without end or without a
// length and never closes. Without a published size, the request's bound takes its place. A file
// of exactly that many bytes is complete; an answer announcing more is not read.
TEST(DownloaderBackgrounder, NoDownloadWritesPastItsPublishedSizeOrItsBound)
{
    const std::string body = PatternBody(4139);
    const std::string twice = body + body;
    HttpRoute endlessChunks{200, body};
    endlessChunks.chunked = true;
    endlessChunks.endless = true;
    HttpRoute endlessWithoutLength = endlessChunks;
    endlessWithoutLength.chunked = false;
    endlessWithoutLength.sendLength = false;
    HttpRoute exactInChunks{200, body};
    exactInChunks.chunked = true;
    HttpRoute twiceInChunks{200, twice};
    twiceInChunks.chunked = true;
    const HttpRoute twiceWithLength{200, twice};
    struct Row
    {
        const char* name;
        HttpRoute route;
        std::int64_t published; // 0: none
        std::int64_t bound;
        DownloadState state;
        DownloadFailure failure;
        std::int64_t received;
        const char* detail;
    };
    const Row rows[] = {
        {"chunks without end", endlessChunks, 4139, 1, Failed, DownloadFailure::PastPublishedSize, 4139,
         "it sent more than that"},
        {"no length and no end", endlessWithoutLength, 4139, 1, Failed, DownloadFailure::PastPublishedSize, 4139,
         "it sent more than that"},
        {"exactly the published size in chunks", exactInChunks, 4139, 1, Complete, DownloadFailure::None, 4139, ""},
        {"a length past the published size", twiceWithLength, 4139, 1, Failed, DownloadFailure::PastPublishedSize, 0,
         "it announced 8278 bytes"},
        {"nothing published: chunks without end", endlessChunks, 0, 6000, Failed, DownloadFailure::PastSizeBound, 6000,
         "it sent more than that"},
        {"nothing published: no length and no end", endlessWithoutLength, 0, 6000, Failed,
         DownloadFailure::PastSizeBound, 6000, "it sent more than that"},
        {"nothing published: chunks past the bound, then their end", twiceInChunks, 0, 6000, Failed,
         DownloadFailure::PastSizeBound, 6000, "it sent more than that"},
        {"nothing published: a length past the bound", twiceWithLength, 0, 6000, Failed, DownloadFailure::PastSizeBound,
         0, "it announced 8278 bytes"},
        {"nothing published: exactly the bound in chunks", exactInChunks, 0, 4139, Complete, DownloadFailure::None,
         4139, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        LocalHttpServer server;
        server.SetRoute("/file", row.route);
        const std::string path = Path("past-size.bin");
        std::remove(path.c_str());
        LogCapture log;
        DownloaderBackgrounder downloader("firmware/NRV-1");
        DownloaderBackgrounder::Data data = Request(server.Url("/file"), path, Md5(row.route.body));
        data.size = row.published;
        data.bound = row.bound;
        downloader.Download(data);
        // Bounded: before the mend the file grew by gigabytes meanwhile.
        ASSERT_TRUE(nrv::test::WaitUntil([&] { return downloader.IsFinished(); }, std::chrono::seconds(20)))
            << GetFileSize(path);
        EXPECT_EQ(downloader.GetState(), row.state);
        const DownloadReport report = downloader.GetReport();
        EXPECT_EQ(report.failure, row.failure);
        EXPECT_EQ(report.received, row.received);
        EXPECT_EQ(report.detail, row.detail);
        EXPECT_EQ(report.bound, row.failure == DownloadFailure::PastSizeBound ? row.bound : 0);
        // The log says which limit the answer went past.
        const std::string limit = row.published > 0
                                      ? "the " + std::to_string(row.published) + " bytes published for it"
                                      : "the " + std::to_string(row.bound) + " bytes a file of its kind may have";
        if (row.detail == std::string("it sent more than that"))
        {
            EXPECT_TRUE(log.Contains("its answer went on past " + limit + "\n")) << log.All();
        }
        else if (row.state != Complete)
        {
            EXPECT_TRUE(log.Contains("its answer announces 8278 bytes, more than " + limit + "\n")) << log.All();
        }
        if (row.state == Complete)
            EXPECT_TRUE(Contents(path) == body);
        else
            EXPECT_FALSE(juce::File(path).exists());
    }
}

// A name the folder's file system takes is downloaded into; one a byte longer fails naming the
// name (cut as outside text is) and why, not in the file system library's words; nothing is left.
TEST(DownloaderBackgrounder, ANameTooLongForTheFileSystemIsSaidByName)
{
    const std::string body = PatternBody(1000);
    const struct
    {
        std::size_t length;
        std::string detail; // empty: downloaded
    } rows[] = {
        {255, ""},
        {256, "the file name \"" + std::string(256, 'n') + "\" is too long for its folder's file system (256 bytes)"},
        {1000, "the file name \"" + std::string(300, 'n') +
                   "\xE2\x80\xA6 (1000 characters)\" is too long for its folder's file system (1000 bytes)"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.length);
        LocalHttpServer server;
        server.SetRoute("/file", {200, body});
        const std::string path = Path(std::string(row.length, 'n'));
        LogCapture log("download info\n");
        DownloaderBackgrounder downloader("firmware/NRV-1");
        DownloaderBackgrounder::Data data = Request(server.Url("/file"), path, Md5(body));
        data.size = static_cast<std::int64_t>(body.size());
        downloader.Download(data);
        EXPECT_EQ(WaitFinished(downloader), row.detail.empty() ? Complete : Failed);
        const DownloadReport report = downloader.GetReport();
        EXPECT_EQ(report.detail, row.detail);
        if (row.detail.empty())
        {
            EXPECT_EQ(Contents(path), body);
            std::remove(path.c_str());
            continue;
        }
        EXPECT_EQ(report.failure, DownloadFailure::LocalError);
        EXPECT_TRUE(log.Contains("): the file could not be written (" + row.detail + ")")) << log.All();
        EXPECT_FALSE(log.Contains("File name too long")) << log.All();
    }
}
