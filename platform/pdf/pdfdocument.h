// A PDF file written as it is drawn: pages go out one by one as they are
// finished, fonts and the page tree at the end.
//
// Units: page sizes in points (1/72 inch); what a page draws is its content
// stream, PDF operators in the page's own units (a caller sets its mapping
// with "cm" at the start). Fonts are TrueType fonts embedded as subsets
// holding the glyphs the pages use, each glyph written in a text string as
// the two-byte code UseGlyph gives it; the text each glyph stands for goes
// into the font's map to Unicode, so that the text can be found and copied.
//
// Calling order: BeginPage, Content/FontResource/UseGlyph/AddForm/
// FormResource, EndPage, again
// for each page, then Finish. Nothing is written after a failure (Failed);
// Finish then says why. The file descriptor stays open: the caller owns it.
#pragma once

#include "platform/pdf/truetype.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform::pdf {

// Deflates (zlib format, the fastest level) what is added piece by piece;
// the bytes are those of one call on all of it.
class Deflater {
public:
    Deflater();
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    void Add(std::string_view piece);
    // The stream ended; empty when zlib failed.
    std::string Finish();

private:
    bool run(int flush);
    struct Stream;
    std::unique_ptr<Stream> z_;
    std::string out_;
    bool failed_ = false;
};

class Document {
public:
    // Writes to `fd` from its current position. `worker`: pages are
    // compressed on a thread of their own while they and the next pages
    // are drawn (true) or as each piece is full and at EndPage (false);
    // the file is the same byte for byte.
    explicit Document(int fd, bool worker = true);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // The document's information (UTF-8).
    void SetTitle(std::string title) { title_ = std::move(title); }
    void SetCreator(std::string creator) { creator_ = std::move(creator); }

    // Makes the font program of a subset: glyph i of the program it
    // returns is glyph `glyphs[i]` of the font (glyphs[0] is 0, the empty
    // glyph). An empty program: the document makes the subset itself.
    using SubsetMaker = std::function<std::vector<uint8_t>(const std::vector<int>& glyphs)>;
    // A font to draw text with; its handle (from 0). `name` is the font's
    // name in the file (letters and digits are kept, anything else dropped).
    //
    // `early`, when given, makes the same program as `maker` on a thread of
    // its own: a document with a worker runs it as soon as a page has added
    // glyphs, so that the program of a set that stops growing is made while
    // later pages are drawn. Empty from `early` (it cannot be sure of its
    // result) or a set that grew since: `maker` runs at the end.
    int AddFont(std::unique_ptr<TrueTypeFont> font, const std::string& name, SubsetMaker maker = {},
                SubsetMaker early = {});
    const TrueTypeFont& Font(int font) const { return *fonts_[font].font; }
    // The code that draws glyph `glyph` of `font` (from 1, in the order of
    // first use); `text` (UTF-16) is what the glyph stands for, kept from
    // its first use.
    unsigned UseGlyph(int font, int glyph, std::u16string_view text);
    // The advance of glyph `glyph` of `font` in thousandths of the em, as
    // the file gives it to viewers.
    int WidthOf(int font, int glyph) const;
    // The code of a glyph used before, else 0.
    unsigned CodeOf(int font, int glyph) const
    {
        const FontEntry& f = fonts_[font];
        return glyph > 0 && glyph < static_cast<int>(f.codeOf.size()) ? static_cast<unsigned>(f.codeOf[glyph]) : 0;
    }

    // A drawing placed by reference wherever a page shows it ("/Do"): a
    // form object holding `content` (operators in units of its own, inside
    // `box`: left, bottom, right, top), written to the file at once. Its
    // handle, from 0. A glyph drawn a thousand times is written once so.
    int AddForm(const std::string& content, const double (&box)[4]);
    // The name by which the page's content shows form `form` ("/G1").
    const std::string& FormResource(int form);

    // Starts a page of width x height points.
    void BeginPage(double width, double height);
    // The content of the page begun: what is added goes at its end. A long
    // page goes on in pieces of about a megabyte, each deflated as soon as
    // it is full (a page of a hostile song can hold hundreds of megabytes
    // of drawing, which one string would copy whole every time it grew and
    // hold until the page ends); a reference taken here stays the page's
    // end until the next call.
    std::string& Content()
    {
        if (content_.size() >= kContentPiece && pageOpen_)
            handOn(false);
        return content_;
    }
    // The name by which the page's content selects `font` ("/F1").
    const std::string& FontResource(int font);
    // Ends the page begun: it goes to the file (compressed).
    void EndPage();
    int Pages() const { return static_cast<int>(pageObjects_.size()); }

    // Writes the fonts, the page tree, the information and the cross
    // reference table. False, with a reason, when anything could not be
    // written.
    bool Finish(std::string* error = nullptr);
    bool Failed() const { return failed_; }

private:
    struct FontEntry {
        std::unique_ptr<TrueTypeFont> font;
        std::string name;
        SubsetMaker maker;
        std::string resource;   // "/F<n>"
        int object = 0;         // the font dictionary
        std::vector<int> order; // glyphs by code
        std::vector<std::u16string> texts;
        std::vector<int> codeOf; // glyph -> code, 0: not used yet
        SubsetMaker early;
        std::vector<int> earlyOrder; // the glyphs `earlyProgram` is made for
        std::future<std::vector<uint8_t>> earlyProgram;
    };
    static constexpr size_t kContentPiece = size_t(1) << 20;
    // What a piece may pass its size by: the drawing of an item or two.
    static constexpr size_t kContentSlack = size_t(64) << 10;
    // A page's stream, deflated piece by piece as the page is drawn.
    struct PendingPage {
        Deflater deflater;
        std::string compressed;
        bool done = false;
    };
    // A piece of a page's drawing to deflate; the page's last one ends it.
    struct Work {
        std::shared_ptr<PendingPage> page;
        std::string piece;
        bool last = false;
    };

    int reserveObject();
    // Starts object `n` in the output ("n 0 obj").
    void beginObject(int n);
    void writeStream(int n, const std::string& dictionaryEntries, const std::string& data, bool compress);
    // Passes the drawing held (content_) on to be deflated, the page's last
    // piece or not; content_ is then an empty piece with its room made.
    void handOn(bool last);
    // Deflates one piece; its buffer goes back to be drawn into again.
    void deflateWork(Work& work);
    void flush();
    void fail(const std::string& why);
    void writeFont(FontEntry& font);
    // Starts the early program of each font whose glyphs grew, unless one
    // is still being made.
    void makeProgramsEarly();
    void compressLoop();
    // Writes the pages whose compression is done, from the front; waits
    // for more while more than `keep` are waiting.
    void writeFinishedPages(size_t keep);

    int fd_;
    std::string out_;
    uint64_t written_ = 0;
    std::vector<uint64_t> offsets_{0}; // by object number; 0 is free
    bool failed_ = false;
    std::string failure_;
    std::string title_;
    std::string creator_;
    std::vector<FontEntry> fonts_;
    std::vector<int> pageObjects_;
    int pagesObject_ = 0;
    int stateObject_ = 0;
    // The page begun.
    bool pageOpen_ = false;
    double pageWidth_ = 0;
    double pageHeight_ = 0;
    std::string content_;
    std::shared_ptr<PendingPage> openPage_; // once a piece of it is passed on
    std::vector<int> pageFonts_;
    struct FormEntry {
        std::string resource; // "/G<n>"
        int object = 0;
    };
    std::vector<FormEntry> forms_;
    std::vector<int> pageForms_;
    // Pages waiting to be compressed and written, in order; each keeps its
    // size and fonts for its page object.
    struct Queued {
        std::shared_ptr<PendingPage> page;
        double width = 0;
        double height = 0;
        std::vector<int> fonts;
        std::vector<int> forms;
    };
    std::deque<Queued> queue_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable doneWake_;
    std::deque<Work> toCompress_;
    size_t waitingBytes_ = 0; // of the pieces in toCompress_
    // Pieces deflated, emptied with their room kept: a long page is drawn
    // into the same few megabytes over and over instead of touching new
    // memory for every one (which costs more than the drawing).
    std::vector<std::string> spare_;
    bool stopping_ = false;
    std::thread worker_;
};

// Deflates `data` (zlib format) at the fastest level; the pieces as one.
std::string Deflate(const std::string& data);
std::string Deflate(const std::vector<std::string>& pieces);

} // namespace platform::pdf
