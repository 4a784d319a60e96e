#pragma once

#include "app/core/Singleton.h"

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Velmora::UpdateManager
{
// Update states of a product.
enum UpdateState
{
    kStateUnknown = 0,
    kStateUpToDate = 1,
    kStateUpdateNeeded = 2,
    kStateDownloadInProgress = 3,
    kStateDownloadPaused = 4,
    kStateDownloadError = 5,
    kStateInstallerAvailable = 6,
    kStateInstallerStart = 7,
    kStateInstallInProgress = 8,
    kStateInstallComplete = 9,
    kStateUnsupportedOs = 10,
    kStateError = 11,
};

// One product's installer: where it comes from, where it lies, how much of it is there, and
// the product's update state as versions and files tell it. The state is written by the install
// thread while the owner reads it, hence atomic.
class Installer
{
public:
    Installer();
    Installer(const std::string& url, const boost::filesystem::path& installerFile, int state,
              const std::string& localVersion, const std::string& latestVersion);
    Installer(const std::string& url, const boost::filesystem::path& installerFile, int state);
    Installer(const Installer& other);
    Installer& operator=(const Installer& other);
    virtual ~Installer();

    void Init(const std::string& url, const boost::filesystem::path& installerFile, int state,
              const std::string& localVersion, const std::string& latestVersion);
    void Refresh(const std::string& localVersion, const std::string& latestVersion);
    // Records the installer's size and digest beside it. Throws the JSON writer's error when the
    // file cannot be written.
    void WriteConfirmFile(const std::string& checksum);
    // The record of what this program downloaded: the installer's name + ".confirm", holding the
    // size and MD5 the download had.
    boost::filesystem::path GetConfirmFile() const;
    // Where a download is written, beside the installer's name + ".part", so that whatever holds
    // the name stays until the download has passed its checks; kept when a download stops, for
    // its resume.
    boost::filesystem::path GetPartialFile() const;
    // Records the finished download's size and digest (`checksum`, or its MD5 when empty) for the
    // installer's name, then moves it there, replacing what held the name. Each throws the file
    // system's error.
    void ConfirmPartialFile(const std::string& checksum);
    void MovePartialIntoPlace();
    // True when the file at the installer's name is a download of this program's: its record is
    // there and the file has the size and MD5 the record holds. A record that does not describe
    // the file identifies nothing.
    bool HoldsRecordedDownload();

    std::string GetUrl() const { return mUrl; }
    boost::filesystem::path GetInstallerFile() const { return mInstallerFile; }
    std::uint64_t GetDownloadedSize() const { return mDownloadedSize; }
    int GetState() const { return mState.load(std::memory_order_acquire); }
    bool IsInitialized() const { return mInitialized; }
    double GetProgress() const { return mProgress.load(); }

    void SetUrlAndInstallerFile(const std::string& url, const boost::filesystem::path& installerFile);
    void SetState(int state) { mState.store(state, std::memory_order_release); }
    void SetSilent(bool silent) { mSilent = silent; }

    // The MD5 the service publishes for this installer (the description's checksum). Only a file
    // that matches it is ever run or handed on.
    void SetPublishedChecksum(const std::string& checksum) { mPublishedChecksum = checksum; }
    const std::string& GetPublishedChecksum() const { return mPublishedChecksum; }

    // True when a checksum is published and the file on disk matches it now. Ask it again
    // immediately before using the file.
    bool IsVerifiedForUse() const;

    // Hands the record to the install thread. False (logged, the state back to "installer
    // available") when the queue is full.
    bool QueueInstall();

    // One run, on the install thread.
    void Install();

    // Starts the installer and waits for it; true when it exited with 0.
    static bool RunInstaller(const std::string& path, bool silent);
    // The argument vector of a run: the path itself (never quoted), then "/SILENT" when silent.
    static std::vector<std::string> BuildInstallerArguments(const std::string& path, bool silent);

private:
    void WriteRecord(const boost::filesystem::path& file, const std::string& checksum);
    // How the file at the installer's name stands to its record; the record's checksum in
    // `recordedChecksum` when it holds what the record describes.
    enum class RecordMatch
    {
        Unreadable,
        OtherSize,
        OtherContent,
        Holds,
    };
    RecordMatch MatchRecord(std::string& recordedChecksum);

    bool mInitialized = false;
    std::string mUrl;
    boost::filesystem::path mInstallerFile;
    std::uint64_t mDownloadedSize = 0;
    std::atomic<int> mState{kStateError};
    bool mSilent = false;
    std::atomic<double> mProgress{-1.0};
    std::string mPublishedChecksum;

    // The file last found to match its confirm file, so a refresh does not hash it again.
    struct VerifiedStamp
    {
        std::uint64_t size = 0;
        std::uint64_t inode = 0;
        std::int64_t modifiedSeconds = 0;
        std::int64_t modifiedNanoseconds = 0;
        std::int64_t changedSeconds = 0;
        std::int64_t changedNanoseconds = 0;
        std::string checksum;

        bool operator==(const VerifiedStamp& other) const;
    };
    VerifiedStamp mVerified;
};

// The process's one installer worker: runs queued records one at a time. Update managers share
// it: each one counts as a user while it lives, and the worker stops when the last user leaves.
// A record that will never run (its owner left, or the worker stopped) is failed explicitly.
class InstallThread : public CSingleton<InstallThread>
{
public:
    static constexpr std::size_t kCapacity = 32;

    InstallThread();
    ~InstallThread() override;

    // False when the queue is full or the thread is stopping.
    bool Push(Installer* installer);

    // Takes the oldest finished record that `accept` claims; null when there is none.
    Installer* PopFinished(const std::function<bool(const Installer*)>& accept);
    std::size_t FinishedCount() const;

    // The record's owner is going away: a pending run is dropped and failed, a finished entry is
    // forgotten, and a running one is waited for. The record is never touched afterwards.
    void Withdraw(const Installer* installer);

    // Users of the shared worker. RemoveUser of the last user stops the worker (when it exists).
    static void AddUser();
    static void RemoveUser();
    static int UserCount();

    // The worker when it exists; never creates it.
    static InstallThread* Existing() { return sHolder.instance.load(std::memory_order_acquire); }

    static void DestroyInstance() { ReleaseInstance(); }

private:
    void ThreadLoop();

    std::thread mThread;
    bool mStop = false;
    std::deque<Installer*> mPending;
    std::deque<Installer*> mFinished;
    Installer* mRunning = nullptr;
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mRunDone;

    static inline std::mutex sUsersMutex;
    static inline int sUsers = 0;
};
} // namespace Velmora::UpdateManager
