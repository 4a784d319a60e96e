/*
 * Works out what can be done with a product's installer file and runs it on one worker thread. The
 * file's companions on disk carry the state between runs: ".part" holds an unfinished download,
 * ".confirm" the size and MD5 of a finished one. Refresh turns versions and files into a state.
 * QueueInstall passes the record's pointer to InstallThread, whose loop calls Install, which
 * hashes the file against the published checksum before running it, and then lists the record as
 * finished. The thread does not own records, so an owner must Withdraw one before destroying it.
 */
#include "updatemanager/Installer.h"

#include "app/core/Log.h"
#include "platform/Spawn.h"
#include "updatemanager/FileFunctions.h"
#include "updatemanager/JsonTree.h"
#include "updatemanager/ProductDescription.h"
#include "updatemanager/Validation.h"

#include <boost/filesystem.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <chrono>
#include <sys/stat.h>

namespace Velmora::UpdateManager
{
namespace fs = boost::filesystem;

namespace
{
constexpr const char* kManagerCategory = "update_manager";
constexpr const char* kInstallCategory = "install";

CLog& InstallerLogger()
{
    return *CSingleton<CLog>::GetInstance();
}

// A missing or non-numeric size reads as 0. MatchRecord refuses an empty file before comparing, so
// a 0 from here never counts as a match.
std::int64_t ReadStoredSize(const boost::property_tree::ptree& tree)
{
    try
    {
        return tree.get<std::int64_t>("size", 0);
    }
    catch (const boost::property_tree::ptree_error&)
    {
        return 0;
    }
}
} // namespace

Installer::Installer() = default;

Installer::Installer(const std::string& url, const fs::path& installerFile, int state, const std::string& localVersion,
                     const std::string& latestVersion)
{
    Init(url, installerFile, state, localVersion, latestVersion);
}

Installer::Installer(const std::string& url, const fs::path& installerFile, int state)
{
    Init(url, installerFile, state, "", "");
}

Installer::Installer(const Installer& other)
{
    *this = other;
}

// Written by hand because atomics cannot be copied: their values go through load and store. A
// field added to the class must be added here too, since the copy constructor also relies on this.
// InstallThread's lists hold pointers, so copying a queued record does not queue the copy.
Installer& Installer::operator=(const Installer& other)
{
    if (this == &other)
        return *this;
    mInitialized = other.mInitialized;
    mUrl = other.mUrl;
    mInstallerFile = other.mInstallerFile;
    mDownloadedSize = other.mDownloadedSize;
    mState.store(other.mState.load());
    mSilent = other.mSilent;
    mProgress.store(other.mProgress.load());
    mPublishedChecksum = other.mPublishedChecksum;
    mVerified = other.mVerified;
    return *this;
}

Installer::~Installer() = default;

void Installer::Init(const std::string& url, const fs::path& installerFile, int state, const std::string& localVersion,
                     const std::string& latestVersion)
{
    mUrl = url;
    mInstallerFile = installerFile;
    // Set before Refresh, which reads it: a download or install in progress is kept as given,
    // while another state is worked out anew from the versions and files.
    SetState(state);
    mDownloadedSize = 0;
    Refresh(localVersion, latestVersion);
    mInitialized = true;
}

void Installer::SetUrlAndInstallerFile(const std::string& url, const fs::path& installerFile)
{
    mUrl = url;
    mInstallerFile = installerFile;
    // The stamp vouched for the file at the earlier path. An emptied one equals no other, so the
    // next MatchRecord hashes the new file.
    mVerified = {};
}

fs::path Installer::GetConfirmFile() const
{
    return fs::path(mInstallerFile.string() + ".confirm");
}

fs::path Installer::GetPartialFile() const
{
    return fs::path(mInstallerFile.string() + ".part");
}

void Installer::Refresh(const std::string& localVersion, const std::string& latestVersion)
{
    // Stays 0 unless a partial file is found further down.
    mDownloadedSize = 0;
    const int state = GetState();
    // A running download, and a record queued for or in an installer run, belong to their worker.
    if (state == kStateDownloadInProgress || state == kStateInstallInProgress)
        return;

    // Versions are compared as numbers. A latest version of 0 means none is known and must be
    // tested first: 0 is not above any local version, so the next test would report the product as
    // up to date.
    const std::uint64_t latest = VersionToNumber(latestVersion);
    const std::uint64_t local = VersionToNumber(localVersion);
    if (latest == 0)
    {
        SetState(kStateUnknown);
        return;
    }
    if (latest <= local)
    {
        SetState(kStateUpToDate);
        return;
    }

    const fs::path confirmFile = GetConfirmFile();
    const fs::path partialFile = GetPartialFile();
    bool installerExists = false;
    bool confirmExists = false;
    bool partialExists = false;
    // A throw leaves the flags not yet reached false. If the check of the confirm file fails,
    // partialExists stays false as well and the state ends as kStateUpdateNeeded.
    try
    {
        installerExists = fs::exists(mInstallerFile);
        confirmExists = fs::exists(confirmFile);
        partialExists = fs::exists(partialFile);
    }
    catch (const fs::filesystem_error& error)
    {
        InstallerLogger().LogWarning(kManagerCategory, "Failed to check file existence. (", error.what(), ")");
    }

    if (installerExists && confirmExists)
    {
        std::string recorded;
        // When the record holds but names another checksum than the published one, the file is an
        // older download: the record is kept, and the code goes on to the partial file or
        // kStateUpdateNeeded. Without a valid published checksum the installer is shown as
        // available, yet Install will refuse to run it.
        const RecordMatch match = MatchRecord(recorded);
        if (match == RecordMatch::Holds)
        {
            // A download of this program's: available when it is the one published now.
            if (!IsValidMd5(mPublishedChecksum) || ChecksumMatches(mPublishedChecksum, recorded))
            {
                SetState(kStateInstallerAvailable);
                return;
            }
        }
        else
        {
            // The file is no longer what was downloaded: its record no longer speaks for it.
            if (match == RecordMatch::OtherContent)
                InstallerLogger().LogWarning(kManagerCategory, "Installer ", mInstallerFile.string(),
                                             " does not match its confirmed checksum; it will be downloaded again");
            // Only the record is removed; the installer file stays. The error-code overload keeps
            // a failed removal from throwing, so a state is still set below.
            boost::system::error_code error;
            fs::remove(confirmFile, error);
            if (error)
                InstallerLogger().LogError(kManagerCategory, "Failed to remove ", confirmFile.string(), "(",
                                           error.message(), ")");
        }
    }

    // What a stopped download left beside the installer's name is resumed; a file at the name
    // itself that is not a download of this program's is never written onto.
    if (partialExists)
    {
        mDownloadedSize = GetFileSize(partialFile);
        SetState(kStateDownloadPaused);
        return;
    }
    SetState(kStateUpdateNeeded);
}

// Checks go from cheap to costly: parse the record, compare sizes, check the checksum's form,
// compare the stamp, and only then hash the file. recordedChecksum is written only when the result
// is Holds.
Installer::RecordMatch Installer::MatchRecord(std::string& recordedChecksum)
{
    boost::property_tree::ptree content;
    try
    {
        ReadJsonFile(GetConfirmFile().string(), content);
    }
    catch (const std::exception& error)
    {
        InstallerLogger().LogError(kManagerCategory, "Error reading confirm file ", GetConfirmFile().string(), "(",
                                   error.what(), ")");
        return RecordMatch::Unreadable;
    }
    const std::uint64_t size = GetFileSize(mInstallerFile);
    // GetFileSize gives 0 for a missing file as well as an empty one, and neither can hold. A
    // record of 5000 bytes beside a file of 4999 ends here without hashing.
    if (size == 0 || static_cast<std::int64_t>(size) != ReadStoredSize(content))
        return RecordMatch::OtherSize;
    const std::string checksum = content.get<std::string>("checksum", "");
    if (!IsValidMd5(checksum))
        return RecordMatch::OtherContent;
    // The braces zero the structure. The word struct is needed because stat is also the function's
    // name.
    struct stat status
    {
    };
    if (::stat(mInstallerFile.c_str(), &status) != 0)
        return RecordMatch::OtherContent;
    // Hashed again only when the file changed since it last matched.
    const VerifiedStamp stamp{size,
                              static_cast<std::uint64_t>(status.st_ino),
                              static_cast<std::int64_t>(status.st_mtim.tv_sec),
                              static_cast<std::int64_t>(status.st_mtim.tv_nsec),
                              static_cast<std::int64_t>(status.st_ctim.tv_sec),
                              static_cast<std::int64_t>(status.st_ctim.tv_nsec),
                              checksum};
    // The stamp is taken before hashing, so a file altered during the hash has other times at the
    // next call and is hashed again. The change time also shows a rewrite whose modification time
    // was set back.
    if (!(stamp == mVerified))
    {
        if (!ChecksumMatches(checksum, ComputeFileMd5(mInstallerFile)))
            return RecordMatch::OtherContent;
        // Stored only after a match, so a mismatch is never remembered as verified.
        mVerified = stamp;
    }
    recordedChecksum = checksum;
    return RecordMatch::Holds;
}

// Testing for both files first keeps MatchRecord from logging an error when there is simply no
// record. This is no pure query: a successful match may renew the stored stamp.
bool Installer::HoldsRecordedDownload()
{
    boost::system::error_code error;
    if (!fs::is_regular_file(mInstallerFile, error) || !fs::is_regular_file(GetConfirmFile(), error))
        return false;
    std::string checksum;
    return MatchRecord(checksum) == RecordMatch::Holds;
}

// Two stamps with empty checksums are unequal even when all else agrees, so a default stamp never
// passes for a verified file.
bool Installer::VerifiedStamp::operator==(const VerifiedStamp& other) const
{
    return size == other.size && inode == other.inode && modifiedSeconds == other.modifiedSeconds &&
           modifiedNanoseconds == other.modifiedNanoseconds && changedSeconds == other.changedSeconds &&
           changedNanoseconds == other.changedNanoseconds && checksum == other.checksum && !checksum.empty();
}

void Installer::WriteConfirmFile(const std::string& checksum)
{
    WriteRecord(mInstallerFile, checksum);
}

// The record always goes beside the installer's final name, whichever file is measured. An empty
// checksum means the digest is computed here, which reads the whole file.
void Installer::WriteRecord(const fs::path& file, const std::string& checksum)
{
    const std::uint64_t size = GetFileSize(file);
    const std::string digest = checksum.empty() ? ComputeFileMd5(file) : checksum;
    boost::property_tree::ptree content;
    content.put("size", std::to_string(size));
    content.put("checksum", digest);
    // Throws when the record cannot be written, so callers must be ready for an exception.
    // Property-tree JSON stores values as text; ReadStoredSize converts the size back to a number.
    boost::property_tree::write_json(GetConfirmFile().string(), content, std::locale(), true);
}

// Measures the ".part" file but writes the record for the installer's name, so it becomes true
// once MovePartialIntoPlace has run. If the program ends between the two steps, Refresh finds
// either no installer or one that does not match the record, and takes the partial file as a
// paused download.
void Installer::ConfirmPartialFile(const std::string& checksum)
{
    WriteRecord(GetPartialFile(), checksum);
}

void Installer::MovePartialIntoPlace()
{
    // Both names are in one folder, so this is a rename and not a copy: the installer never
    // appears half written. A file already at that name is replaced, and a failure throws.
    fs::rename(GetPartialFile(), mInstallerFile);
}

// Hashes the file at each call and does not use the stamp, which only spares work in Refresh. A
// missing or malformed published checksum refuses the file without reading it.
bool Installer::IsVerifiedForUse() const
{
    return IsValidMd5(mPublishedChecksum) && ChecksumMatches(mPublishedChecksum, ComputeFileMd5(mInstallerFile));
}

// A refused record goes back to kStateInstallerAvailable so that it can be queued again; left in
// progress, it would be skipped by Refresh from then on. An accepted one must stay alive until it
// is withdrawn or collected with PopFinished.
bool Installer::QueueInstall()
{
    if (CSingleton<InstallThread>::GetInstance()->Push(this))
        return true;
    InstallerLogger().LogError(kInstallCategory, "Install queue full: ", mInstallerFile.string(), " not queued");
    SetState(kStateInstallerAvailable);
    return false;
}

// Called by InstallThread with its mutex released. The paths through it, exceptions included, set
// a final state, because Refresh does not touch a record that is in progress.
void Installer::Install()
{
    InstallerLogger().LogInfo(kInstallCategory, "Run ", mInstallerFile.string());
    mProgress.store(-1.0);
    try
    {
        if (!fs::exists(mInstallerFile))
        {
            // A vanished file only needs another download, so the state is kStateUpdateNeeded; a
            // file that fails its check below ends in kStateError.
            InstallerLogger().LogError(kInstallCategory, mInstallerFile, " does not exist");
            SetState(kStateUpdateNeeded);
            return;
        }
        // Checked here, just before the run: the file may have changed since its download.
        if (!IsVerifiedForUse())
        {
            InstallerLogger().LogError(kInstallCategory, "Installer ", mInstallerFile,
                                       IsValidMd5(mPublishedChecksum) ? " does not match its published checksum"
                                                                      : " has no published checksum",
                                       ": not run");
            SetState(kStateError);
            return;
        }
        // add_perms keeps the permissions the file has and adds the owner's execute bit, without
        // which the system would not start it.
        fs::permissions(mInstallerFile, fs::add_perms | fs::owner_exe);
        SetState(RunInstaller(mInstallerFile.string(), mSilent) ? kStateInstallComplete : kStateError);
    }
    catch (const std::exception& error)
    {
        InstallerLogger().LogError(kInstallCategory, "Failed to run installer: ", error.what());
        SetState(kStateError);
    }
}

std::vector<std::string> Installer::BuildInstallerArguments(const std::string& path, bool silent)
{
    // Quotes come off before the folder test: "setup.run" in quotes becomes setup.run and then
    // ./setup.run. In the other order "./" would land in front of the quote. The length test keeps
    // front and back off an empty string and leaves a lone quote as it is.
    std::string program = path;
    if (program.size() >= 2 && program.front() == '"' && program.back() == '"')
        program = program.substr(1, program.size() - 2);
    // A name without a folder would be looked up in the search path.
    if (program.find('/') == std::string::npos)
        program = "./" + program;
    std::vector<std::string> arguments{program};
    if (silent)
        arguments.emplace_back("/SILENT");
    return arguments;
}

bool Installer::RunInstaller(const std::string& path, bool silent)
{
    InstallerLogger().LogInfo(kInstallCategory, "Open", silent ? " silent" : "", " installer ", path);
    const auto exitCode = nrv::platform::RunProcess(BuildInstallerArguments(path, silent));
    // Both a missing exit code and a non-zero one count as failure.
    return exitCode && *exitCode == 0;
}

InstallThread::InstallThread()
{
    // Started in the constructor's body, when the members the loop uses have been constructed.
    mThread = std::thread([this] { ThreadLoop(); });
}

// The queue is emptied under the lock together with setting mStop, so the loop cannot take another
// record. The join then waits for an install already running to end, and only afterwards are the
// remaining records marked, which means they must still exist at this point.
InstallThread::~InstallThread()
{
    std::deque<Installer*> pending;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
        pending.swap(mPending);
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
    // Records that never ran are failed, not left waiting for ever.
    for (Installer* installer : pending)
    {
        InstallerLogger().LogError(kInstallCategory, "Install thread stopped: ", installer->GetInstallerFile().string(),
                                   " not run");
        installer->SetState(kStateError);
    }
}

bool InstallThread::Push(Installer* installer)
{
    if (installer == nullptr)
        return false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The limit counts waiting records, not the one being run. Duplicates are not looked for:
        // a record pushed twice is run twice.
        if (mStop || mPending.size() >= kCapacity)
            return false;
        mPending.push_back(installer);
    }
    mWake.notify_one();
    return true;
}

// Searches from the oldest finished record; an empty accept takes the first. The predicate runs
// with mMutex held, so it must not call back into this object, or it would deadlock.
Installer* InstallThread::PopFinished(const std::function<bool(const Installer*)>& accept)
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto it = mFinished.begin(); it != mFinished.end(); ++it)
    {
        if (accept && !accept(*it))
            continue;
        Installer* installer = *it;
        mFinished.erase(it);
        return installer;
    }
    return nullptr;
}

std::size_t InstallThread::FinishedCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFinished.size();
}

// Once this returns, the thread holds no pointer to the record, provided nobody pushes it again
// meanwhile. The whole queue is searched because a record may be in it more than once.
void InstallThread::Withdraw(const Installer* installer)
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (auto it = mPending.begin(); it != mPending.end();)
    {
        if (*it != installer)
        {
            ++it;
            continue;
        }
        InstallerLogger().LogError(kInstallCategory,
                                   "Install withdrawn by its owner: ", (*it)->GetInstallerFile().string(), " not run");
        (*it)->SetState(kStateError);
        it = mPending.erase(it);
    }
    // Waits until a run of this record has ended, so it must not be called from within that run.
    // The finished list is cleaned afterwards because the loop adds the record there when the run
    // ends.
    mRunDone.wait(lock, [&] { return mRunning != installer; });
    mFinished.erase(std::remove(mFinished.begin(), mFinished.end(), installer), mFinished.end());
}

void InstallThread::AddUser()
{
    std::lock_guard<std::mutex> lock(sUsersMutex);
    ++sUsers;
}

void InstallThread::RemoveUser()
{
    std::lock_guard<std::mutex> lock(sUsersMutex);
    // With two users the first removal leaves 1 and the second releases the instance; a surplus
    // call at 0 does nothing. The release happens under the users' mutex, so an AddUser on another
    // thread waits until it is over.
    if (sUsers > 0 && --sUsers == 0)
        ReleaseInstance();
}

int InstallThread::UserCount()
{
    std::lock_guard<std::mutex> lock(sUsersMutex);
    return sUsers;
}

void InstallThread::ThreadLoop()
{
    InstallerLogger().LogInfo(kInstallCategory, "Start install thread");
    std::unique_lock<std::mutex> lock(mMutex);
    while (true)
    {
        // The predicate covers wake-ups without cause and a Push made before the wait began. mStop
        // is tested first below, so a stop wins over records still waiting.
        mWake.wait(lock, [this] { return mStop || !mPending.empty(); });
        if (mStop)
            break;
        Installer* installer = mPending.front();
        mPending.pop_front();
        // Set under the same lock as the removal from the queue, so Withdraw finds the record
        // either waiting or running, never in between.
        mRunning = installer;
        // An install may take long; with the lock held, Push, PopFinished and FinishedCount would
        // block until it ended.
        lock.unlock();
        installer->Install();
        lock.lock();
        mRunning = nullptr;
        // Nobody may ever collect the finished records: keep only the newest ones.
        if (mFinished.size() >= kCapacity)
            mFinished.pop_front();
        mFinished.push_back(installer);
        // Sent with the lock still held, so a woken Withdraw sees mRunning cleared and the record
        // already in the finished list.
        mRunDone.notify_all();
    }
}
} // namespace Velmora::UpdateManager
