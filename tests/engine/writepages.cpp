// write-reference-pages: writes the reference pages of tests/engine/pages
// again, after a deliberate change of the engraving.
//
//   write-reference-pages <source folder> [--songs FOLDER]
//
// Every page file of the folder is written anew (files of pages that no
// longer exist are removed). With --songs, each song also goes into FOLDER
// as <song>.mid with the settings text it was laid out with, <song>.txt, so
// that it can be looked at with svx-engrave.
#include "pagebook.h"

#include "platform/atomicfile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--songs") == 0)) {
        std::fprintf(stderr, "usage: write-reference-pages <source folder> [--songs FOLDER]\n");
        return 2;
    }
    const std::string source = argv[1];
    const std::string folder = source + "/tests/engine/pages";
    const std::string songsFolder = argc == 4 ? argv[3] : "";
    namespace fs = std::filesystem;

    std::error_code ec;
    for (const fs::directory_entry& f : fs::directory_iterator(folder, ec)) {
        const std::string name = f.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0 && name.find("-p") != std::string::npos)
            fs::remove(f.path(), ec);
    }
    int status = 0;
    auto write = [&status](const std::string& path, const std::string& data) {
        std::string error;
        if (!platform::WriteFileAtomic(path, data, &error)) {
            std::fprintf(stderr, "write-reference-pages: %s\n", error.c_str());
            status = 1;
        }
    };
    size_t total = 0;
    for (const pagebook::PageSong& song : pagebook::ReferenceSongs(source)) {
        const pagebook::Engraved e = pagebook::Engrave(song);
        if (!e.error.empty()) {
            std::fprintf(stderr, "write-reference-pages: %s: %s\n", song.name.c_str(), e.error.c_str());
            status = 1;
        }
        for (size_t i = 0; i < e.pages.size(); ++i) {
            write(folder + "/" + pagebook::PageFileName(song.name, static_cast<int>(i) + 1), e.pages[i]);
            total += e.pages[i].size();
        }
        std::printf("%s: %zu page(s)\n", song.name.c_str(), e.pages.size());
        if (!songsFolder.empty()) {
            fs::create_directories(songsFolder, ec);
            write(songsFolder + "/" + song.name + ".mid", std::string(song.image.begin(), song.image.end()));
            write(songsFolder + "/" + song.name + ".txt", e.settingsText);
        }
    }
    std::printf("%zu bytes of pages in %s\n", total, folder.c_str());
    return status;
}
