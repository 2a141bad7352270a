// Engraving a MIDI file through the engine object, the way a score window
// does: the settings are opened, the song and its settings text loaded, the
// song laid out for a page (shrinking it until it fits) and any page drawn
// onto a bitmap or a PDF printer. Used by svx-engrave and the benchmark.
//
// The page of the program's print (UsePrintPage) is laid out and printed
// by the program's own print code (app/print/scoreprint.h), in the
// order its "/P" takes: a song gives the program's pages.
//
// The settings (scorvexw.ini and the music font svx_font.dat) are read from
// the settings folder as the program reads them and never written back.
#pragma once

#include "engine/model/leftout.h"
#include "engine/model/settings.h"

#include <memory>
#include <string>
#include <vector>

class IniReadOnly;
class SettingsStore;
class QImage;
class SVX_ENGN;
class SvxFontManager;
namespace platform {
class QtDeviceContext;
}

namespace engrave {

class Engraver {
public:
    Engraver();
    ~Engraver();
    Engraver(const Engraver&) = delete;
    Engraver& operator=(const Engraver&) = delete;

    // The page the song is laid out for, chosen before Load (the values of
    // the settings file are held to it, as the program holds them): the
    // program's print (the PDF stand-in's printable area, at its layout
    // resolution), or a bitmap of width x height pixels at `dpi`.
    void UsePrintPage();
    void UseImagePage(int width, int height, int dpi);

    // Loads the song at `midi` (a Standard MIDI File) with the settings text
    // beside it, or with the text of `textFile` when that is not empty (read
    // as the program reads the text beside the song).
    // False with a reason when either cannot be read.
    bool Load(const std::string& midi, const std::string& textFile, std::string* error);
    // Loads a song from an image in memory (no file, no settings text).
    bool LoadImage(const std::string& name, const std::string& image, std::string* error);
    // Lays the song out for the page chosen; returns the page count (0 or
    // below: it did not fit).
    int Layout();
    // UseImagePage, then Layout.
    int Layout(int width, int height, int dpi);
    int Pages() const;
    int Reduction() const;
    // Draws page `page` (from 1) onto `image`, which is filled white first
    // and should have the layout's page size.
    bool RenderPage(int page, QImage& image);
    // Page `page` of the print page's layout as the sheet it is printed on
    // (A4) at `dpi`: the page's printable area within the stand-in's
    // margins. A null image when there is no such page.
    QImage RenderPrintedPage(int page, int dpi);
    // Lays the song out for the print page and prints every page to `path`
    // as the program's print does. The file is put in place only when
    // every page was written: false with a reason when it cannot be written
    // or the song holds no note (nothing is written then, and a file
    // already at `path` stays as it was).
    bool WritePdf(const std::string& path, std::string* error);
    // Whether the last layout found a note in the song: a file that holds no
    // MIDI data, or only tracks without notes, gives no score to write.
    bool HasNotes() const;
    // What is said of a song without notes.
    std::string NoNotesReason() const;
    // Whether the song was read without damaged parts of its file: each was
    // said in a message.
    bool LeftOut() const;
    // What the limits of the engine left out of the song (tracks past the
    // 64th, notes past the last measure, a chord too large to set apart,
    // ...), in the order they were met, each once: the engine tells the
    // engraver, which says it in English on standard error
    // ("svx-engrave: ...") as it comes.
    const std::vector<::LeftOut>& LimitsLeftOut() const { return limits_; }

    PrintSettings& settings() { return settings_; }
    SVX_ENGN& engine();

private:
    void readGivenText();
    // A new image of width x height pixels at `dpi` for the layout to
    // measure on, the engine's canvas.
    void useLayoutImage(int width, int height, int dpi);

    // As the program holds them for its print: the settings and the music
    // font read from the settings folder, and the settings kept from being
    // written for as long as the engine lives.
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<SvxFontManager> musicFont_;
    std::unique_ptr<IniReadOnly> readOnly_;
    std::unique_ptr<SVX_ENGN> engine_;
    std::string song_; // the name of the song loaded
    PrintSettings settings_{};
    std::unique_ptr<QImage> layoutImage_;
    std::unique_ptr<platform::QtDeviceContext> layoutDc_;
    int pages_ = 0;
    bool printPage_ = false; // the layout is the print page's
    std::vector<::LeftOut> limits_;
};

// A blank page image of width x height pixels at `dpi`.
QImage PageImage(int width, int height, int dpi);

} // namespace engrave
