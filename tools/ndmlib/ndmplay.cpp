// Plays a MIDI or wave file through the playback library and prints the
// position every 100 ms, for trying the library by ear.
//
//   ndmplay FILE [--from QUARTER] [--tempo RATIO] [--tempo-at SECONDS] [--seconds SECONDS]
//
// --tempo sets the tempo ratio (wanted / the song's own) after --tempo-at
// seconds (default 0). Playing ends after --seconds (default: when the
// position has stood still for two seconds), or with Ctrl+C. FILE must be a
// regular file: a FIFO or a device is refused before anything is read.
#include "common/ndx_if.h"
#include "platform/folders.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int)
{
    gStop = 1;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: ndmplay FILE [--from QUARTER] [--tempo RATIO] [--tempo-at SECONDS] [--seconds SECONDS]\n");
    return 2;
}

bool NumberArg(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

} // namespace

int main(int argc, char** argv)
{
    std::string file;
    double from = 0, tempo = 0, tempoAt = 0, seconds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        double* target = a == "--from" ? &from : a == "--tempo" ? &tempo : a == "--tempo-at" ? &tempoAt
                                       : a == "--seconds" ? &seconds : nullptr;
        if (target) {
            if (i + 1 >= argc || !NumberArg(argv[i + 1], *target))
                return Usage();
            ++i;
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage();
        } else if (file.empty()) {
            file = a;
        } else {
            return Usage();
        }
    }
    if (file.empty())
        return Usage();
    // Reading a FIFO or a device would wait for a writer, or never end.
    if (const std::string why = platform::WhyNotRegularFile(file); !why.empty()) {
        std::fprintf(stderr, "ndmplay: %s; nothing played\n", why.c_str());
        return 1;
    }

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    const int32_t player = ndxInit(0, file);
    if (player == 0) {
        std::fprintf(stderr, "ndmplay: cannot play %s: %s\n", file.c_str(), ndxLastError().c_str());
        ndxTerm(0);
        return 1;
    }
    ndxPlay(player, static_cast<int32_t>(from));

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    bool tempoSent = tempo <= 0;
    int32_t last = -1;
    auto lastChange = start;
    while (!gStop) {
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        if (!tempoSent && t >= tempoAt) {
            ndxTempoChange(player, static_cast<float>(tempo));
            std::printf("%7.2f s  tempo ratio %.3g\n", t, tempo);
            tempoSent = true;
        }
        bool isMidi = false;
        const int32_t pos = ndxGetPos(player, &isMidi);
        std::printf("%7.2f s  %s %d\n", t, isMidi ? "quarter" : "ms", pos);
        std::fflush(stdout);
        if (pos != last) {
            last = pos;
            lastChange = Clock::now();
        }
        if (seconds > 0 ? t >= seconds : Clock::now() - lastChange > std::chrono::seconds(2))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ndxTerm(player);
    return 0;
}
