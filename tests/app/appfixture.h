// Helpers of the main-window tests: a private home (the real settings are
// never touched), songs written as files, a scripted file chooser, and the
// file-size limit that makes writes fail.
#pragma once

#include "../engine/enginefixture.h"
#include "app/mainwindow/smfmain.h"
#include "engine/svx.h"
#include "qtapp.h"
#include "smfbuild.h"
#include "testutil.h"

#include <deque>
#include <optional>
#include <string>
#include <sys/resource.h>

namespace apptest {

inline void WriteBytes(const std::string& path, const smfbuild::Bytes& bytes)
{
    testutil::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// A song of `tracks` tracks (the first a conductor track) at division 480.
inline smfbuild::Bytes SongBytes(int tracks, uint32_t length = 1920, int key = 60)
{
    std::vector<smfbuild::Track> list;
    smfbuild::Track conductor;
    conductor.name("Conductor").tempoBpm(0, 120).meter(0, 4, 4);
    list.push_back(conductor);
    for (int i = 1; i < tracks; ++i) {
        smfbuild::Track t;
        t.name("Part " + std::to_string(i)).note(0, i - 1, key, 100, length);
        list.push_back(t);
    }
    return smfbuild::File(1, 480, list);
}

// The tracks (file order, from 0) that the engine's last layout put on a
// staff row: what a score window shows.
inline std::vector<int> TracksOnStaves(SVX_ENGN* engine)
{
    std::vector<int> tracks;
    const System* sys = engine ? engine->system : nullptr;
    int k = 0;
    for (const Track* t = sys ? sys->tracks : nullptr; t; t = t->next, ++k)
        if (t->dan_no >= 0)
            tracks.push_back(k);
    return tracks;
}

// Answers the file dialogs from a script and keeps what they proposed.
class ScriptedChooser : public FileChooser {
public:
    std::optional<std::string> Choose(QWidget*, const Request& request) override
    {
        requests.push_back(request);
        if (answers.empty())
            return std::nullopt;
        std::optional<std::string> a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<std::optional<std::string>> answers;
    std::vector<Request> requests;
};

// While alive, no file of this process may grow beyond `bytes`.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit r = old_;
        r.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
};

} // namespace apptest
