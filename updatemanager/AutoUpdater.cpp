#include "updatemanager/AutoUpdater.h"

#include "app/core/Log.h"
#include "app/core/Utilities.h"
#include "platform/ReplaceProcess.h"
#include "updatemanager/NetworkModule.h"
#include "updatemanager/ProductDescription.h"
#include "updatemanager/Transport.h"
#include "updatemanager/Validation.h"

#include <boost/filesystem.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Velmora::UpdateManager
{
namespace fs = boost::filesystem;

namespace
{
constexpr const char* kCategory = "update_manager";
constexpr const char* kUpdaterName = "updater.exe";

CLog& Logger()
{
    return *CSingleton<CLog>::GetInstance();
}

// A helper process that removes the updater's private folder once the updater no longer runs.
// It waits on a pipe whose writing end the updater inherits (and hands to whatever it starts):
// the end of the pipe means none of them is left. Forked from a process with threads, it does
// only what is safe there: closes, reads, unlinks and ends.
struct FolderRemover
{
    pid_t pid = -1;
    int writeEnd = -1;
};

FolderRemover StartFolderRemover(const std::string& folder, const std::vector<std::string>& files)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid < 0)
    {
        ::close(ends[0]);
        ::close(ends[1]);
        return {};
    }
    if (pid == 0)
    {
        // Nothing of the program stays open here (its display connection least of all).
        ::dup2(ends[0], 0);
        if (::close_range(1, ~0U, 0) != 0)
            for (int fd = 1; fd < 65536; ++fd)
                ::close(fd);
        for (;;)
        {
            char byte = 0;
            const ssize_t count = ::read(0, &byte, 1);
            if (count == 0 || (count < 0 && errno != EINTR))
                break;
        }
        for (const std::string& file : files)
            ::unlink(file.c_str());
        ::rmdir(folder.c_str());
        ::_exit(0);
    }
    ::close(ends[0]);
    return {pid, ends[1]};
}

// The updater has no published checksum: the file itself must be beyond other users' reach.
bool IsTrustedStatus(const struct stat& status, std::string& reason)
{
    if (S_ISLNK(status.st_mode))
    {
        reason = "it is a symbolic link";
        return false;
    }
    if (!S_ISREG(status.st_mode))
    {
        reason = "it is not a regular file";
        return false;
    }
    if (status.st_uid != ::geteuid() && status.st_uid != 0)
    {
        reason = "it belongs to another user";
        return false;
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    {
        reason = "others than its owner may write it";
        return false;
    }
    return true;
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : mFd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return mFd; }
    bool Close()
    {
        const int fd = mFd;
        mFd = -1;
        return ::close(fd) == 0;
    }

private:
    int mFd;
};

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Copies the checked source into a new file of the private folder, never following a link.
bool CopyUpdaterFile(const std::string& source, const std::string& target, std::string& reason)
{
    FileDescriptor input(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (input.Get() < 0)
    {
        reason = std::strerror(errno);
        return false;
    }
    struct stat status
    {
    };
    // Checked again on what was opened: the path may have been swapped since.
    if (::fstat(input.Get(), &status) != 0 || !IsTrustedStatus(status, reason))
    {
        if (reason.empty())
            reason = std::strerror(errno);
        return false;
    }
    FileDescriptor output(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    if (output.Get() < 0)
    {
        reason = std::strerror(errno);
        return false;
    }
    char buffer[65536];
    while (true)
    {
        const ssize_t count = ::read(input.Get(), buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
        {
            reason = std::strerror(errno);
            return false;
        }
        if (count == 0)
            break;
        if (!WriteAll(output.Get(), buffer, static_cast<std::size_t>(count)))
        {
            reason = std::strerror(errno);
            return false;
        }
    }
    if (!output.Close())
    {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

// The service's address with its login, for the updater alone: a new file of the private folder
// that only this user may read, never one that was there.
bool WriteServerLogin(const std::string& path, const std::string& server, std::string& reason)
{
    FileDescriptor output(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (output.Get() < 0 || !WriteAll(output.Get(), server.data(), server.size()) || !output.Close())
    {
        reason = errno != 0 ? std::strerror(errno) : "nothing written";
        return false;
    }
    return true;
}
} // namespace

std::string QuoteArgument(const std::string& text)
{
    std::string quoted = text;
    if (quoted.empty() || quoted.front() != '"')
        quoted.insert(quoted.begin(), '"');
    if (quoted.size() < 2 || quoted.back() != '"')
        quoted.push_back('"');
    return quoted;
}

bool CopyRecursively(const fs::path& source, const fs::path& folder)
{
    try
    {
        const fs::path target = folder / source.filename();
        const fs::file_status status = fs::symlink_status(source);
        if (fs::is_symlink(status) || !fs::exists(status))
            return false;
        if (fs::exists(fs::symlink_status(target)))
            fs::remove_all(target);
        if (fs::is_directory(status))
        {
            fs::create_directory(target);
            for (const auto& entry : fs::directory_iterator(source))
                CopyRecursively(entry.path(), target);
        }
        else
        {
            fs::copy_file(source, target);
        }
        return true;
    }
    catch (const fs::filesystem_error&)
    {
        return false;
    }
}

bool IsTrustedUpdaterFile(const std::string& path, std::string& reason)
{
    struct stat status
    {
    };
    if (::lstat(path.c_str(), &status) != 0)
    {
        reason = std::strerror(errno);
        return false;
    }
    return IsTrustedStatus(status, reason);
}

AutoUpdater::AutoUpdater(const std::string& name, const std::string& sku, const std::string& workFolder,
                         const std::string& installedVersion, const std::string& server,
                         std::shared_ptr<const RequestCancel> cancel)
    : mSku(sku)
    , mName(name)
    , mServer(server)
{
    mProduct.mDownloader = std::make_shared<DownloaderBackgrounder>("unknown product");
    const std::uint64_t current = VersionToNumber(installedVersion);
    {
        UpdateManager manager("", mServer, kOwnPlatform);
        manager.SetRequestCancel(std::move(cancel));
        const ProductKey key(mSku, "soft");
        manager.AddProduct(key, installedVersion);
        try
        {
            mProduct = manager.GetProductInfo(key);
            const std::uint64_t latest = VersionToNumber(mProduct.mDescription.mLatestVersion);
            mUpdateAvailable = current < latest && mProduct.mInstaller.GetState() != kStateUnsupportedOs;
        }
        catch (const std::out_of_range&)
        {
            mUpdateAvailable = false;
        }
    }
    // Without the network module no address is used, and none is refused for itself.
    std::string base;
    std::string refusal;
    if (!mServer.empty() && Network::GetModule() != nullptr && !ResolveUpdateServer(mServer, base, refusal))
        mServiceRefusal = refusal;
    mWorkDir = workFolder;
    if (mWorkDir.empty() || mWorkDir.back() != '/')
        mWorkDir += '/';
}

std::vector<std::string> AutoUpdater::BuildArguments(const std::string& updater, const std::string& applicationPath,
                                                     const std::vector<std::string>& extraArguments) const
{
    // Every local user may read a command line: the login goes in the folder beside the updater.
    std::vector<std::string> arguments{updater, "--product-sku", mSku, "--server", WithoutUserInfo(mServer),
                                       "--",    applicationPath};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    return arguments;
}

bool AutoUpdater::CopyUpdaterToWorkFolder(const std::string& source, std::string& workFolder)
{
    mPreparationFailure.clear();
    struct stat status
    {
    };
    if (::lstat(source.c_str(), &status) != 0)
    {
        if (errno == ENOENT || errno == ENOTDIR)
            Logger().LogError(kCategory, "Updater tool not found.");
        else
        {
            mPreparationFailure = std::string("Updater tool could not be read (") + std::strerror(errno) + ")";
            Logger().LogError(kCategory, "Failed to copy updater to data.");
        }
        return false;
    }
    std::string reason;
    if (!IsTrustedStatus(status, reason))
    {
        mPreparationFailure = "Updater tool refused: " + reason;
        Logger().LogError(kCategory, "Updater tool ", source, " refused: ", reason);
        return false;
    }

    // A fresh folder of this user's, not a shared one another user could prepare.
    std::string data;
    if (!IsValidSku(mName) || !GetKnownFolderPath(FOLDERID_ProgramData, data))
    {
        mPreparationFailure = "Updater tool could not be copied (no data folder)";
        Logger().LogError(kCategory, "Failed to copy updater to data.");
        return false;
    }
    std::string pattern = data + "/Velmora/" + mName + "/updater-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
    {
        mPreparationFailure = std::string("Updater tool could not be copied (") + std::strerror(errno) + ")";
        Logger().LogError(kCategory, "Failed to copy updater to data.");
        return false;
    }
    workFolder = pattern;
    const std::string target = workFolder + "/" + kUpdaterName;
    if (!CopyUpdaterFile(source, target, reason))
    {
        mPreparationFailure = "Updater tool could not be copied (" + reason + ")";
        Logger().LogError(kCategory, "Failed to copy updater to data.");
        Logger().LogError(kCategory, "Updater tool ", source, " not copied: ", reason);
        ::unlink(target.c_str());
        ::rmdir(workFolder.c_str());
        return false;
    }
    return true;
}

int AutoUpdater::LaunchAutoUpdate(const std::string& applicationPath, const std::vector<std::string>& extraArguments)
{
    const std::string source = mWorkDir + kUpdaterName;
    std::string workFolder;
    if (!CopyUpdaterToWorkFolder(source, workFolder))
    {
        Logger().LogError(kCategory, "Aborting Auto Update.");
        return 0;
    }
    const std::string target = workFolder + "/" + kUpdaterName;
    const std::string login = workFolder + "/" + kServerLoginFile;
    std::string reason;
    errno = 0;
    if (WithoutUserInfo(mServer) != mServer && !WriteServerLogin(login, mServer, reason))
    {
        mPreparationFailure = "Updater tool could not be given the service's login (" + reason + ")";
        Logger().LogError(kCategory, "Updater tool not given the service's login: ", reason);
        Logger().LogError(kCategory, "Aborting Auto Update.");
        boost::system::error_code ignored;
        fs::remove_all(workFolder, ignored);
        return 0;
    }
    const std::vector<std::string> arguments = BuildArguments(target, applicationPath, extraArguments);

    // Standard output is the log file: what it holds must be written before the process goes.
    CSingleton<CLog>::GetInstance()->Flush();
    // The updater's copy is needed for as long as it runs, and not after; so is the login, which
    // the updater removes once read, and which goes with the folder if it does not.
    const FolderRemover remover = StartFolderRemover(workFolder, {target, login});
    if (remover.writeEnd >= 0)
        ::fcntl(remover.writeEnd, F_SETFD, 0);
    std::string error;
    nrv::platform::ReplaceProcess(target, arguments, error);

    Logger().LogError(kCategory, "Failed to launch the Auto Update.");
    Logger().LogError(kCategory, "Updater ", target, ": ", error);
    boost::system::error_code ignored;
    fs::remove_all(workFolder, ignored);
    if (remover.writeEnd >= 0)
    {
        ::close(remover.writeEnd);
        ::waitpid(remover.pid, nullptr, 0);
    }
    return 1;
}
} // namespace Velmora::UpdateManager
