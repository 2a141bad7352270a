// The PDF print job: a job that ends well puts a complete PDF in place of
// the old one; a job that is abandoned or killed half-way leaves the folder
// as it was, the old PDF intact and no temporary file in sight.
#include "platform/qt/qtprinter.h"
#include "qtapp.h"
#include "testutil.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

// Passed to posix_spawn, so the helper runs with this process's environment.
extern char** environ;

using namespace platform;

namespace {

// Each test gets its own temporary folder in dir. TearDown restores unnamed temporary files,
// because several tests turn them off.
class PdfJob : public testutil::SuiteApplication<QGuiApplication> {
protected:
    void TearDown() override { SetUnnamedTempFilesForTest(true); }

    // The names of every entry in the test folder, used to prove that no temporary file is left
    // beside the PDF.
    std::set<std::string> Listing() const
    {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.insert(e.path().filename().string());
        return names;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void Write(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Prints `pages` pages to `path`; true when the job ended well.
    static bool Print(const std::string& path, int pages)
    {
        // A failed BeginPdf counts as a job that did not end well. Every page after the first is
        // preceded by NewPage, and each page gets a line at its own height.
        PrintJob job;
        if (!job.BeginPdf(path, QStringLiteral("t"), PdfPageLayout(), kPdfResolution))
            return false;
        for (int p = 0; p < pages; ++p) {
            if (p > 0)
                job.NewPage();
            job.dc()->MoveTo(0, 100 * p);
            job.dc()->LineTo(1000, 100 * p);
        }
        return job.End();
    }
    static int Pages(const std::string& pdf)
    {
        const std::string s = Read(pdf);
        int n = 0;
        // Counts page objects by the exact text "/Type /Page" plus a newline, which "/Type /Pages"
        // does not match.
        for (size_t at = s.find("/Type /Page\n"); at != std::string::npos; at = s.find("/Type /Page\n", at + 1))
            ++n;
        return n;
    }
    static bool Complete(const std::string& pdf)
    {
        const std::string s = Read(pdf);
        // A complete PDF starts with %PDF- and has %%EOF within its last 16 bytes. A file of 16
        // bytes or less is searched whole.
        return s.rfind("%PDF-", 0) == 0 && s.find("%%EOF", s.size() > 16 ? s.size() - 16 : 0) != std::string::npos;
    }
    bool UnnamedFilesWork() const
    {
        // O_TMPFILE opens a file with no name in the folder. On a file system without it, open
        // fails and the killed-job test is skipped.
        const int fd = ::open(dir.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0;
    }

    // A job in another process, stopped half-way through its pages.
    struct HalfJob {
        pid_t pid = -1;
        void Kill()
        {
            // The pid check makes a second Kill, or a Kill after a failed spawn, do nothing.
            // waitpid reaps the child so no zombie is left.
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                pid = -1;
            }
        }
        // Kills a helper still running when an assertion ends the test early.
        ~HalfJob() { Kill(); }
    };
    // Starts the job and returns once it has written pages and waits.
    static void StartHalfJob(HalfJob& job, const std::string& pdf, bool named)
    {
        // The helper's stdout becomes the pipe's write end. The parent closes its own copy after
        // spawning, so its read sees end of file if the helper dies.
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // The child does not need the read end, so it closes it.
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string helper = SVX_BINARY_DIR "/bin/pdfjob_helper";
        std::vector<char*> argv{const_cast<char*>(helper.c_str()), const_cast<char*>(pdf.c_str())};
        if (named)
            argv.push_back(const_cast<char*>("named"));
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&job.pid, helper.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // pid is reset on failure, so Kill does nothing.
        if (spawned != 0) {
            job.pid = -1;
            ::close(out[0]);
            FAIL() << "cannot start " << helper;
        }
        pollfd p{out[0], POLLIN, 0};
        char line[16] = {};
        // The wait is bounded by kGenerousWait. "ready\n" must arrive in one read, and line keeps
        // its last byte for the terminator.
        const int limit = static_cast<int>(std::chrono::milliseconds(testutil::kGenerousWait).count());
        const bool ready = ::poll(&p, 1, limit) == 1 && ::read(out[0], line, sizeof line - 1) > 0;
        ::close(out[0]);
        ASSERT_TRUE(ready && std::string(line) == "ready\n") << "the job did not get half-way";
    }

    testutil::TempDir dir;
};

TEST_F(PdfJob, AFinishedJobReplacesThePdfWithTheCompleteOne)
{
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        SetUnnamedTempFilesForTest(unnamed);
        const std::string pdf = dir.file("song.pdf");
        Write(pdf, "the old PDF");
        ASSERT_TRUE(Print(pdf, 3));
        EXPECT_TRUE(Complete(pdf));
        EXPECT_EQ(Pages(pdf), 3);
        EXPECT_EQ(Listing(), (std::set<std::string>{"song.pdf"}));
        // The usual rights, not the private ones of a temporary file.
        struct stat st {};
        ASSERT_EQ(::stat(pdf.c_str(), &st), 0);
        // The umask can only be read by setting it, so it is set to 0 and restored at once. A
        // normal file gets 0666 minus the umask, e.g. 0644 under 022.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
        // Removed so the next pass starts from an empty folder before it rewrites the old PDF.
        std::filesystem::remove(pdf);
    }
}

TEST_F(PdfJob, AnAbandonedJobLeavesTheOldPdfAndNothingElse)
{
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        SetUnnamedTempFilesForTest(unnamed);
        const std::string pdf = dir.file("song.pdf");
        Write(pdf, "the old PDF");
        {
            PrintJob job;
            ASSERT_TRUE(job.BeginPdf(pdf, QStringLiteral("t"), PdfPageLayout(), kPdfResolution));
            job.dc()->LineTo(100, 100);
            job.NewPage();
        }
        EXPECT_EQ(Listing(), (std::set<std::string>{"song.pdf"}));
        EXPECT_EQ(Read(pdf), "the old PDF");
    }
}

TEST_F(PdfJob, AKilledJobLeavesTheOldPdfAndNothingInSight)
{
    if (!UnnamedFilesWork())
        GTEST_SKIP() << "the test folder's file system has no files without names";
    const std::string pdf = dir.file("song.pdf");
    Write(pdf, "the old PDF");
    HalfJob job;
    StartHalfJob(job, pdf, false);
    // SIGKILL gives the helper no chance to clean up, so only the file having no name keeps the
    // folder unchanged.
    job.Kill();
    EXPECT_EQ(Listing(), (std::set<std::string>{"song.pdf"}));
    EXPECT_EQ(Read(pdf), "the old PDF");
}

TEST_F(PdfJob, WithoutUnnamedFilesTheNextJobRemovesWhatAKilledOneLeft)
{
    SetUnnamedTempFilesForTest(false);
    const std::string pdf = dir.file("song.pdf");
    Write(pdf, "the old PDF");
    HalfJob killed;
    StartHalfJob(killed, pdf, true);
    killed.Kill();
    EXPECT_EQ(Read(pdf), "the old PDF");
    // With named files, the killed helper leaves exactly one temporary file beside the PDF.
    ASSERT_EQ(Listing().size(), 2u) << "the killed job's temporary file";

    // A job still running keeps its file while another job finishes.
    HalfJob running;
    StartHalfJob(running, pdf, true);
    // This job finishes while the running helper still holds its temporary file, and that file
    // must survive.
    ASSERT_TRUE(Print(pdf, 2));
    EXPECT_EQ(Pages(pdf), 2);
    std::set<std::string> left = Listing();
    left.erase("song.pdf");
    EXPECT_EQ(left.size(), 1u) << "the running job's file";

    // Once it has gone, the next job removes its file; other files stay.
    running.Kill();
    // Two look-alike files beside the PDF: the next job must remove only the dead job's file and
    // keep both of these.
    Write(dir.file(".song.pdf.note.txt"), "mine");
    Write(dir.file(".other.pdf.abcdef.pdf"), "another PDF's");
    ASSERT_TRUE(Print(pdf, 1));
    EXPECT_EQ(Listing(), (std::set<std::string>{"song.pdf", ".song.pdf.note.txt", ".other.pdf.abcdef.pdf"}));
    EXPECT_TRUE(Complete(pdf));
}

// Zlib compressing `data` as deflateInit_ (`viaInit`) or deflateInit2_
// with the same settings starts it, at `level`.
std::string Deflated(const std::string& data, int level, bool viaInit)
{
    // Zero-initialising leaves zalloc, zfree and opaque null, so zlib uses its default allocator.
    z_stream z{};
    // With these arguments deflateInit2 matches the defaults of deflateInit, so equal outputs show
    // that both calls compressed at the same level.
    const int started = viaInit ? deflateInit(&z, level)
                                : deflateInit2(&z, level, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    if (started != Z_OK)
        return "failed";
    // compressBound leaves room for the whole output, so a single deflate with Z_FINISH completes;
    // total_out then trims the buffer.
    std::string out(compressBound(static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST_F(PdfJob, CompressionOutsideAPrintKeepsTheLevelAskedFor)
{
    // The pages of a print are compressed fast; nothing else is, before or
    // after a print.
    std::string data;
    // A large text, varied enough that levels 9 and 1 give different bytes, as the next assertion
    // requires.
    for (int i = 0; i < 20000; ++i)
        data += std::to_string(i * 7919 % 1000) + " m " + std::to_string(i % 97) + " l\n";
    ASSERT_NE(Deflated(data, 9, false), Deflated(data, 1, false)) << "the levels must tell apart";
    // Before any print, the two ways of starting must agree at each level.
    for (int level : {9, 6, Z_DEFAULT_COMPRESSION})
        EXPECT_EQ(Deflated(data, level, true), Deflated(data, level, false)) << level;
    ASSERT_TRUE(Print(dir.file("song.pdf"), 2));
    // After a print, level 9 asked for through deflateInit must still compress as level 9.
    EXPECT_EQ(Deflated(data, 9, true), Deflated(data, 9, false));
    EXPECT_TRUE(Complete(dir.file("song.pdf")));
}

} // namespace
