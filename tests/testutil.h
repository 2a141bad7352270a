// Helpers shared by the tests.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <filesystem>

#include "platform/cp932.h"

namespace testutil {

// How long a test waits for something to happen before it calls it a
// failure: long enough for a machine busy with other builds. A wait polls for
// the thing itself and ends as soon as it is there, so the limit costs
// nothing while all goes well.
inline constexpr std::chrono::seconds kGenerousWait{60};

// Looks at `done` every few milliseconds until it holds or `limit` has
// passed; whether it held. The caller judges what it waited for afterwards.
template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds limit = kGenerousWait)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A fresh folder that is removed with everything in it at the end.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "svxtestXXXXXX").string();
        char* p = ::mkdtemp(pattern.data());
        path_ = p ? pattern : std::string();
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets (with no value: unsets) an environment variable for the length of a
// scope, then puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The file's bytes as far as it reached when it was opened: one that is
// still being written (a sound recording) is read that far, never chased
// for as long as it grows.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::streamoff size = in.seekg(0, std::ios::end).tellg();
    if (size < 0) // nothing one can seek in
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.seekg(0);
    std::string data(static_cast<size_t>(size), '\0');
    in.read(data.data(), size);
    data.resize(static_cast<size_t>(in.gcount()));
    return data;
}

// The size of the file at `path` in bytes; 0 when there is none.
inline size_t SizeOfFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

// Whether this process holds the file at `path` open: a file that no
// descriptor names cannot grow by anything the process still runs.
inline bool HeldOpen(const std::string& path)
{
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0)
        return false;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        struct stat open {};
        if (::stat(fd.path().c_str(), &open) == 0 && open.st_dev == file.st_dev && open.st_ino == file.st_ino)
            return true;
    }
    return false;
}

inline void WriteFile(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline std::string SourcePath(const std::string& rel)
{
    return std::string(SVX_SOURCE_DIR) + "/" + rel;
}

// Code page 932 bytes of a UTF-8 text: the system keeps its Japanese texts
// in CP932, the tests write them readably.
inline std::string J(std::string_view utf8)
{
    return platform::Utf8ToCp932(utf8);
}

// While it lives, the calling thread is held to the files' permission bits
// as any user is: the rights to read, write and search past them (which root
// has) are taken out of its effective set, and given back at the end. So a
// file of mode 000 cannot be opened, nor a folder of mode 0500 written,
// whether the tests run as root or not. Check active() (a test that relies on
// it fails when the rights could not be dropped; it is never skipped).
// Note: access() still answers for root as if the rights were there; open
// the file to see.
class WithoutFileRights {
public:
    WithoutFileRights()
    {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutFileRights()
    {
        if (active_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    WithoutFileRights(const WithoutFileRights&) = delete;
    WithoutFileRights& operator=(const WithoutFileRights&) = delete;

    bool active() const { return active_; }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

// Runs `fn` in a child process whose files may not grow past `limit` bytes:
// a write past it fails with EFBIG as on a full disk, even for root. The
// code under test must ignore the signal such a write raises (the child
// keeps the disposition it inherits); a child ended by it gives -1. Returns
// 0 when `fn` returned true, 1 when false.
template <typename Fn>
int WithFileSizeLimit(rlim_t limit, Fn fn)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        rlimit rl{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0)
            ::_exit(2);
        ::_exit(fn() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a shell command (its words quoted by the caller) and gives its exit
// status and what it wrote to standard output and standard error.
struct ProgramRun {
    int status = -1;
    std::string output;
};
inline ProgramRun RunProgram(const std::string& command)
{
    ProgramRun run;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return run;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        run.output.append(buffer, n);
    const int status = ::pclose(p);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A FIFO at `path` that never leaves a test waiting: a watcher opens its
// writing end whenever a reader waits on it and closes it at once, so a
// reader gets an empty file instead of blocking for ever. opened() tells
// whether anyone ever opened it for reading: code that refuses a FIFO
// before opening it never does.
class Fifo {
public:
    explicit Fifo(std::string path) : path_(std::move(path))
    {
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
        watcher_ = std::thread([this] {
            while (!stop_) {
                const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    opened_ = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~Fifo()
    {
        stop_ = true;
        watcher_.join();
        ::unlink(path_.c_str());
    }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    bool made() const { return made_; }
    bool opened() const { return opened_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool made_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::thread watcher_;
};

} // namespace testutil
