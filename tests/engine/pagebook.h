// The reference pages: songs engraved whole through the engine object onto
// a recording device with fixed text metrics, each page written as a text
// (one line per drawing call, in the order of the calls), so that a change
// anywhere on a page shows as a difference of lines.
//
// The songs are the sample songs and songs built here that together use
// every notation the engine draws. Each page of each song is one file of
// tests/engine/pages/, named "<song>-p<page>.txt"; the folder's README says
// what each shows and what to look at. The test compares the pages with the
// files; write-reference-pages writes the files again after a deliberate
// change (scripts/rewrite-reference-pages.sh).
//
// A page text reads:
//   page <n> of <count>, reduction <percent>
//   mapping <mode> <window origin x y> <window extent> <viewport origin> <viewport extent>
//   pen <width> <style> <colour>          the pen of the lines, arcs and outlines below
//   brush <style> <colour>                the brush of the filled shapes below
//   font "<face>" <height> <width> <weight> <italic> <colour> <align>   the font of the texts below
//   line x1 y1 x2 y2
//   arc left top right bottom xStart yStart xEnd yEnd
//   ellipse | rect left top right bottom
//   fill left top right bottom <colour>
//   path | polygon [x,y x,y ...] ...     a filled path (ties, glyphs not placed from a font) or an outline
//   glyphs <scale x> <scale y> <colour>  the scale of the glyph placements below
//   glyph <id> <name> x y                a music glyph placed with its box's top-left corner at (x, y)
//   text x y "<text>"                     (UTF-8)
// Colours are RRGGBB; coordinates are the logical units of the page (360
// per inch), already integers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct PrintSettings;

namespace pagebook {

struct PageSong {
    std::string name;                    // the file name stem of its pages
    std::vector<uint8_t> image;          // the Standard MIDI File
    std::string textLines;               // UTF-8 lines added to the generated settings text
    std::function<void(PrintSettings&)> settings;  // changes to the settings before loading (may be empty)
};

// The sample songs of sample/ (read from `sourceDir`) and the built songs.
std::vector<PageSong> ReferenceSongs(const std::string& sourceDir);

// The settings text the engine holds for a song once its lines were added
// (CP932), for looking at the song with the engraving command.
struct Engraved {
    std::vector<std::string> pages;      // page 1 first
    std::string settingsText;
    std::string error;                   // empty when the song was laid out
};

// Engraves the song in a settings folder of its own (left as it was found)
// on an A4 page at 360 dpi, with a fixed date for the page texts.
Engraved Engrave(const PageSong& song);

// Engraves each song as Engrave does, all at the same time: an engine object
// for each song, each on a thread of its own, in one settings folder.
// Messages shown by any of them are told in every result's error.
std::vector<Engraved> EngraveAtOnce(const std::vector<PageSong>& songs);

// The file of page `page` (from 1) of a song.
std::string PageFileName(const std::string& song, int page);

// Where two page texts first differ: line 0 when they are the same, else
// the line number (from 1) with the lines from there on of each (at most
// `lines`; "(end of page)" past an end), for a message.
struct FirstDifference {
    int line = 0;
    std::vector<std::string> expected;
    std::vector<std::string> actual;
};
FirstDifference Compare(const std::string& expected, const std::string& actual, int lines = 3);

} // namespace pagebook
