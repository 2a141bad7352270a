// The folder scan over 10,000 small MIDI files in 100 folders, with the five
// default masks as the window runs it (walking the folders, reading each
// file's first track, recording it): a first scan into an empty table and a
// rescan that updates every record in place. Then the table of that size:
// saved and loaded again (one pass does both), and sorted in each order.
// The tree is written before the timing; every scan is checked to have read
// every file, so that a failing read never passes for a fast one.
#include "musictable.h"
#include "scan.h"
#include "tablexml.h"

#include "smfbuild.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;

// The tree is written once per run and removed at exit.
struct Tree {
    std::string root;
    Tree()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tunecask-benchXXXXXX").string();
        root = ::mkdtemp(pattern.data()) ? pattern : std::string();
        for (int f = 0; f < kFolders; ++f) {
            std::string folder = root + "/album" + std::to_string(f);
            std::filesystem::create_directories(folder);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                smfbuild::Track first;
                first.name("Song " + std::to_string(f) + "-" + std::to_string(i))
                    .tempoBpm(0, 60 + i)
                    .meter(0, 2 + i % 6, 4)
                    .key(0, i % 15 - 7, i % 2 == 1);
                for (int n = 0; n < 16; ++n)
                    first.note(static_cast<uint32_t>(n * 240), 0, 60 + n % 12, 100, 200);
                smfbuild::Track second;
                second.program(0, 1, 24).note(0, 1, 48, 80, 960);
                smfbuild::Bytes b = smfbuild::File(1, 480, {first, second});
                std::ofstream(folder + "/song" + std::to_string(i) + ".mid", std::ios::binary)
                    .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
            }
        }
    }
    ~Tree()
    {
        std::error_code ec;
        if (!root.empty())
            std::filesystem::remove_all(root, ec);
    }
};

Tree& TheTree()
{
    static Tree tree;
    return tree;
}

// Scans the tree into the table. True when every file has its record with
// the values of the file (a record without them is a file that was not
// read, which is no fast scan).
bool ScanInto(tunecask::MusicTable& table)
{
    tunecask::MusicIndexer indexer(table, TheTree().root + "/tunecask.tmp", {});
    for (const char* mask : tunecask::kDefaultMasks)
        tunecask::ScanFolderTree(TheTree().root, mask, {}, [&](const std::string& p) { indexer.indexFile(p); });
    if (table.size() != static_cast<size_t>(kFolders * kFilesPerFolder))
        return false;
    for (size_t i = 0; i < table.size(); ++i) {
        const tunecask::MusicRecord& r = table.at(i);
        if (r.title.rfind("Song ", 0) != 0 || r.tempo < 60 || r.key.empty())
            return false;
    }
    return true;
}

void BM_ScanTenThousandFiles(benchmark::State& state)
{
    TheTree();
    for (auto _ : state) {
        tunecask::MusicTable table;
        if (!ScanInto(table)) {
            state.SkipWithError("not every file was read and recorded");
            break;
        }
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_ScanTenThousandFiles)->Unit(benchmark::kMillisecond);

void BM_RescanTenThousandFiles(benchmark::State& state)
{
    tunecask::MusicTable table;
    if (!ScanInto(table))
        state.SkipWithError("the first scan did not read every file");
    for (auto _ : state) {
        if (!ScanInto(table)) { // every file found again: records updated in place
            state.SkipWithError("the rescan did not read every file");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_RescanTenThousandFiles)->Unit(benchmark::kMillisecond);

void BM_SaveAndLoadTableOfTenThousand(benchmark::State& state)
{
    tunecask::MusicTable table;
    if (!ScanInto(table))
        state.SkipWithError("the scan did not read every file");
    std::string file = TheTree().root + "/tunecask.xml";
    for (auto _ : state) {
        if (!tunecask::SaveTableFile(file, table)) {
            state.SkipWithError("save failed");
            break;
        }
        tunecask::MusicTable back;
        if (tunecask::LoadTableFile(file, back) != tunecask::LoadResult::Loaded || back.size() != table.size()) {
            state.SkipWithError("load failed");
            break;
        }
    }
}
BENCHMARK(BM_SaveAndLoadTableOfTenThousand)->Unit(benchmark::kMillisecond);

void BM_SortTenThousand(benchmark::State& state)
{
    tunecask::MusicTable table;
    if (!ScanInto(table))
        state.SkipWithError("the scan did not read every file");
    int i = 0;
    const tunecask::TableOrder orders[] = {tunecask::TableOrder::PathUp, tunecask::TableOrder::ExtUp,
                                           tunecask::TableOrder::FilenameUp, tunecask::TableOrder::FilenameDown};
    for (auto _ : state) {
        table.setOrder(orders[i++ % 4]);
        benchmark::DoNotOptimize(&table.at(0));
    }
}
BENCHMARK(BM_SortTenThousand)->Unit(benchmark::kMillisecond);

} // namespace
