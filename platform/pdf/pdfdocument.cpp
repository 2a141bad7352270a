/*
 * Writes a PDF to a file descriptor as it is drawn, keeping the pending text in out_ and sending
 * it to the file in pieces of about 256 KiB. Each object's byte offset is written_ plus the size
 * of out_ when the object begins, which is what the cross reference table at Finish lists. Page
 * drawing is handed on in pieces of about a megabyte to a per-page Deflater, on the worker thread
 * through toCompress_ or inline, under mutex_. Compressed pages leave queue_ strictly in order.
 * Fonts, the page tree, catalog, information and trailer are written only by Finish, once every
 * glyph set is known.
 */
#include "pdfdocument.h"

#include "platform/pdf/pdfnumber.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <system_error>
#include <unistd.h>
#include <zlib.h>

namespace platform::pdf {

namespace {

// Pages compressed ahead of the file: enough to keep the worker busy,
// few enough that a long score does not wait in memory.
constexpr size_t kPagesAhead = 4;
// And no more drawing than this waits to be deflated: a page of a hostile
// song can hold a hundred megabytes of drawing, which goes to the worker
// piece by piece as it is drawn.
constexpr size_t kBytesAhead = size_t(32) << 20;
// Pieces kept to be drawn into again, and the least room worth keeping.
constexpr size_t kSpares = 8;
constexpr size_t kSpareRoom = size_t(64) << 10;
// The output goes to the file in pieces of about this size.
constexpr size_t kFlushSize = 1 << 18;

// UTF-8 to UTF-16; a broken sequence becomes U+FFFD.
std::u16string utf16Of(const std::string& utf8)
{
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the count of continuation bytes: 0xxxxxxx none, 110xxxxx one,
        // 1110xxxx two, 11110xxx three; a stray continuation byte or 0xF8 and above gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // Only the payload bits of the lead byte are kept; each continuation byte then adds six
        // more.
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = extra >= 0;
        for (int k = 1; ok && k <= extra; ++k) {
            // A sequence cut short by the end of the string, or a following byte that is not
            // 10xxxxxx, fails.
            if (i + k >= utf8.size() || (static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80)
                ok = false;
            else
                cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        if (!ok || cp > 0x10FFFF) {
            out += u'\xFFFD';
            // Only one byte is consumed on failure, so the bytes after it are read again as fresh
            // starts: "\xC3A" gives U+FFFD and then 'A'.
            ++i;
            continue;
        }
        i += static_cast<size_t>(extra) + 1;
        // Code points above the BMP become a surrogate pair: U+1F600 less 0x10000 is 0xF600,
        // giving 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// A text string of the file: UTF-16 with its byte order mark, in hex.
std::string textString(const std::string& utf8)
{
    // The byte order mark FEFF tells viewers the string is UTF-16BE; an empty input gives
    // "<FEFF>".
    std::string out = "<FEFF";
    for (char16_t c : utf16Of(utf8))
        AppendHex16(out, c);
    return out + ">";
}

// What a name may hold: letters, digits and a few marks.
std::string nameOf(const std::string& name)
{
    std::string out;
    for (char c : name)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            out += c;
    // Spaces and every other character are dropped ("Times New Roman" gives "TimesNewRoman"); a
    // name left empty becomes "Font", so a name object never goes out empty.
    return out.empty() ? "Font" : out;
}

std::string number(double v)
{
    std::string s;
    AppendNumber(s, v);
    // AppendNumber leaves a space after the number; it is dropped so callers can place their own
    // separators.
    s.pop_back();
    return s;
}

} // namespace

// Keeps zlib's z_stream out of the header, which holds only a pointer to it.
struct Deflater::Stream {
    z_stream z{};
};

Deflater::Deflater() : z_(std::make_unique<Stream>())
{
    // A failed init marks the Deflater failed, so Add does nothing, Finish returns empty and the
    // destructor skips deflateEnd.
    failed_ = deflateInit(&z_->z, Z_BEST_SPEED) != Z_OK;
}

Deflater::~Deflater()
{
    // Finish sets failed_ after its own deflateEnd, so the stream is ended once only.
    if (!failed_)
        deflateEnd(&z_->z);
}

// Runs zlib on what it was given, the output growing as it fills (a large
// page is never held twice more, as its drawing and as a buffer of the
// worst case size). False once the stream has ended or failed.
bool Deflater::run(int flush)
{
    constexpr size_t kOutStep = size_t(1) << 16;
    z_stream& z = z_->z;
    for (;;) {
        const size_t had = out_.size();
        // Output grows 64 KiB at a time, and the resize after deflate trims it back to what zlib
        // wrote.
        out_.resize(had + kOutStep);
        z.next_out = reinterpret_cast<Bytef*>(out_.data() + had);
        z.avail_out = static_cast<uInt>(kOutStep);
        const int status = deflate(&z, flush);
        out_.resize(had + kOutStep - z.avail_out);
        if (status == Z_STREAM_END)
            return false;
        // Z_BUF_ERROR only means no progress could be made in this round and is not an error; any
        // other status ends the stream for good.
        if (status != Z_OK && status != Z_BUF_ERROR) {
            failed_ = true;
            deflateEnd(&z);
            return false;
        }
        // Done with the input when zlib took it all and left room.
        if (flush == Z_NO_FLUSH && z.avail_in == 0 && z.avail_out != 0)
            return true;
    }
}

void Deflater::Add(std::string_view piece)
{
    if (failed_ || piece.empty())
        return;
    // zlib's next_in is not const, but deflate only reads through it.
    z_->z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    z_->z.avail_in = static_cast<uInt>(piece.size());
    run(Z_NO_FLUSH);
}

std::string Deflater::Finish()
{
    if (failed_)
        return {};
    // No new input: Z_FINISH only drains what zlib still holds and writes the stream's end.
    z_->z.avail_in = 0;
    run(Z_FINISH);
    if (failed_)
        return {};
    deflateEnd(&z_->z);
    failed_ = true; // nothing more to end
    // The output is moved out, so each Deflater gives one stream.
    return std::move(out_);
}

std::string Deflate(const std::string& data)
{
    Deflater d;
    d.Add(data);
    return d.Finish();
}

// Feeding the pieces in turn gives the same bytes as deflating them joined.
std::string Deflate(const std::vector<std::string>& pieces)
{
    Deflater d;
    for (const std::string& p : pieces)
        d.Add(p);
    return d.Finish();
}

Document::Document(int fd, bool worker) : fd_(fd)
{
    out_ = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    // The page tree gets its number first so every page object can name it as /Parent before it is
    // written at Finish.
    pagesObject_ = reserveObject();
    stateObject_ = reserveObject();
    // The one graphics state is written at once; each page's resources name it /GSa.
    beginObject(stateObject_);
    out_ += "<< /Type /ExtGState /SA true /SM 0.02 /ca 1.0 /CA 1.0 /AIS false /SMask /None >>\nendobj\n";
    if (worker)
        worker_ = std::thread([this] { compressLoop(); });
}

Document::~Document()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so the worker cannot miss it between its check and its wait.
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void Document::compressLoop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !toCompress_.empty(); });
        // Only an empty queue ends the loop, so pieces queued before stopping are still deflated
        // before the join returns.
        if (toCompress_.empty())
            return;
        Work work = std::move(toCompress_.front());
        toCompress_.pop_front();
        // Unlocked while deflating so the drawing thread can queue more pieces and take spare
        // buffers meanwhile.
        lock.unlock();
        deflateWork(work);
        lock.lock();
    }
}

void Document::deflateWork(Work& work)
{
    // The size is taken before the piece is cleared, so waitingBytes_ drops by what handOn added
    // for it.
    const size_t bytes = work.piece.size();
    work.page->deflater.Add(work.piece);
    std::string compressed;
    if (work.last)
        compressed = work.page->deflater.Finish();
    work.piece.clear();
    {
        std::lock_guard lock(mutex_);
        waitingBytes_ -= bytes;
        // At most kSpares buffers are kept, and only those with at least 64 KiB of room; smaller
        // ones are freed.
        if (spare_.size() < kSpares && work.piece.capacity() >= kSpareRoom)
            spare_.push_back(std::move(work.piece));
        if (work.last) {
            work.page->compressed = std::move(compressed);
            // compressed and done are set under the same lock that writeFinishedPages waits with,
            // so done never shows before its bytes.
            work.page->done = true;
        }
    }
    // Both waits use doneWake_: handOn for room under kBytesAhead, writeFinishedPages for a page's
    // done.
    doneWake_.notify_all();
}

void Document::handOn(bool last)
{
    if (!openPage_)
        openPage_ = std::make_shared<PendingPage>();
    Work work{openPage_, std::move(content_), last};
    // content_ is set to a fresh string since a moved-from string holds nothing certain.
    content_ = std::string();
    const size_t bytes = work.piece.size();
    if (worker_.joinable()) {
        {
            std::unique_lock lock(mutex_);
            // No more drawing than this waits to be deflated.
            doneWake_.wait(lock, [&] { return waitingBytes_ <= kBytesAhead; });
            waitingBytes_ += bytes;
            toCompress_.push_back(std::move(work));
        }
        wake_.notify_one();
    } else {
        {
            std::lock_guard lock(mutex_);
            waitingBytes_ += bytes;
        }
        // Without a worker the piece is deflated here; the count added just above is taken off by
        // deflateWork, so it stays balanced.
        deflateWork(work);
    }
    {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            content_ = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    // A page this long goes on: its next piece gets its room at once
    // instead of growing to it by doubling and copying.
    if (!last && content_.capacity() < kContentPiece + kContentSlack)
        content_.reserve(kContentPiece + kContentSlack);
    // The next page then gets a PendingPage of its own.
    if (last)
        openPage_.reset();
}

int Document::reserveObject()
{
    // Object numbers are indexes into offsets_; its entry 0 stands for the free object, so the
    // first number is 1. The offset stays 0 until beginObject.
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size() - 1);
}

void Document::beginObject(int n)
{
    // Bytes already sent plus those waiting in out_ give the object's place in the file.
    offsets_[n] = written_ + out_.size();
    out_ += std::to_string(n);
    out_ += " 0 obj\n";
}

void Document::fail(const std::string& why)
{
    if (!failed_) {
        failed_ = true;
        failure_ = why;
    }
}

void Document::flush()
{
    const char* p = out_.data();
    size_t left = out_.size();
    // Short writes go on from where they stopped and EINTR is retried; after a failure nothing
    // more is written.
    while (left > 0 && !failed_) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(std::strerror(errno));
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // written_ advances and out_ is emptied even after a failure, so the output stops growing.
    written_ += out_.size();
    out_.clear();
}

void Document::writeStream(int n, const std::string& entries, const std::string& data, bool compress)
{
    // With compression /Length is the deflated size; `entries` must start with a space, as every
    // caller's does.
    const std::string packed = compress ? Deflate(data) : std::string();
    const std::string& body = compress ? packed : data;
    beginObject(n);
    out_ += "<< /Length " + std::to_string(body.size()) + (compress ? " /Filter /FlateDecode" : "") + entries +
            " >>\nstream\n";
    out_ += body;
    out_ += "\nendstream\nendobj\n";
}

int Document::AddFont(std::unique_ptr<TrueTypeFont> font, const std::string& name, SubsetMaker maker,
                      SubsetMaker early)
{
    FontEntry e;
    e.font = std::move(font);
    e.name = nameOf(name);
    e.maker = std::move(maker);
    e.early = std::move(early);
    // Resources are numbered from 1: the first font is "/F1".
    e.resource = "/F" + std::to_string(fonts_.size() + 1);
    e.object = reserveObject();
    // Code 0 always stands for glyph 0 with no text, so UseGlyph's codes start at 1.
    e.order.push_back(0); // code 0: the font's empty glyph
    e.texts.emplace_back();
    // One slot per glyph of the font, 0 meaning not used yet.
    e.codeOf.assign(static_cast<size_t>(e.font->GlyphCount()), 0);
    fonts_.push_back(std::move(e));
    return static_cast<int>(fonts_.size() - 1);
}

unsigned Document::UseGlyph(int font, int glyph, std::u16string_view text)
{
    FontEntry& f = fonts_[font];
    // Glyph 0 and glyphs outside the font all draw as code 0.
    if (glyph <= 0 || glyph >= f.font->GlyphCount())
        return 0;
    int& code = f.codeOf[glyph];
    // Codes end at 0xFFFE: once the order holds 0xFFFF entries, a glyph not seen before gets 0.
    if (code == 0 && f.order.size() < 0xFFFF) {
        code = static_cast<int>(f.order.size());
        f.order.push_back(glyph);
        // Only the first use records text; a later call with other text keeps the first.
        f.texts.emplace_back(text);
    }
    return static_cast<unsigned>(code);
}

int Document::WidthOf(int font, int glyph) const
{
    const TrueTypeFont& f = *fonts_[font].font;
    // Advance scaled to 1000 units per em and rounded: 1229 in a 2048 em gives 600.09, so 600.
    return static_cast<int>(std::lround(f.AdvanceOf(glyph) * 1000.0 / f.UnitsPerEm()));
}

int Document::AddForm(const std::string& content, const double (&box)[4])
{
    FormEntry e;
    e.resource = "/G" + std::to_string(forms_.size() + 1);
    e.object = reserveObject();
    // The box values are joined by spaces since number() drops its own.
    writeStream(e.object,
                " /Type /XObject /Subtype /Form /BBox [" + number(box[0]) + " " + number(box[1]) + " " +
                    number(box[2]) + " " + number(box[3]) + "]",
                content, true);
    forms_.push_back(std::move(e));
    if (out_.size() >= kFlushSize)
        flush();
    return static_cast<int>(forms_.size() - 1);
}

const std::string& Document::FormResource(int form)
{
    // Records the form once for the current page, so that page's /XObject dictionary lists it.
    if (std::find(pageForms_.begin(), pageForms_.end(), form) == pageForms_.end())
        pageForms_.push_back(form);
    return forms_[form].resource;
}

void Document::BeginPage(double width, double height)
{
    // Beginning a page ends the one still open.
    if (pageOpen_)
        EndPage();
    pageOpen_ = true;
    pageWidth_ = width;
    pageHeight_ = height;
    content_.clear();
    openPage_.reset();
    pageFonts_.clear();
    pageForms_.clear();
}

const std::string& Document::FontResource(int font)
{
    if (std::find(pageFonts_.begin(), pageFonts_.end(), font) == pageFonts_.end())
        pageFonts_.push_back(font);
    return fonts_[font].resource;
}

void Document::EndPage()
{
    if (!pageOpen_)
        return;
    pageOpen_ = false;
    // The queued entry and the last piece from handOn must share one PendingPage, so it is made
    // here for a page that never handed on a piece.
    if (!openPage_)
        openPage_ = std::make_shared<PendingPage>();
    queue_.push_back({openPage_, pageWidth_, pageHeight_, pageFonts_, pageForms_});
    handOn(true);
    if (worker_.joinable())
        makeProgramsEarly();
    // With a worker up to four pages may still be compressing; without one every queued page is
    // written now.
    writeFinishedPages(worker_.joinable() ? kPagesAhead : 0);
}

void Document::makeProgramsEarly()
{
    for (FontEntry& f : fonts_) {
        // Glyphs are only ever added: the same count is the same set.
        if (!f.early || f.order.size() <= 1 || f.order.size() == f.earlyOrder.size())
            continue;
        // While a program for an earlier set is still being made none is started; a later page
        // tries again.
        if (f.earlyProgram.valid() && f.earlyProgram.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            continue; // the next page that ends tries again
        try {
            // std::async takes its own copy of the order, so glyphs added later do not touch the
            // running call.
            f.earlyProgram = std::async(std::launch::async, f.early, f.order);
            f.earlyOrder = f.order;
        } catch (const std::system_error&) {
            // No thread to be had: the program is made at the end.
            f.earlyProgram = {};
        }
    }
}

void Document::writeFinishedPages(size_t keep)
{
    while (!queue_.empty()) {
        Queued& q = queue_.front();
        {
            std::unique_lock lock(mutex_);
            // A page not yet compressed ends the writing while no more than `keep` wait, else it
            // is waited for: with keep 4 and five queued, the front is awaited.
            if (!q.page->done) {
                if (queue_.size() <= keep)
                    return;
                doneWake_.wait(lock, [&] { return q.page->done; });
            }
        }
        // The contents object is numbered only now, so numbers run in file order.
        const int contents = reserveObject();
        beginObject(contents);
        out_ += "<< /Length " + std::to_string(q.page->compressed.size()) + " /Filter /FlateDecode >>\nstream\n";
        out_ += q.page->compressed;
        out_ += "\nendstream\nendobj\n";
        const int pageObject = reserveObject();
        pageObjects_.push_back(pageObject);
        beginObject(pageObject);
        // One key to a line: tools count pages by "/Type /Page" ending one.
        out_ += "<< /Type /Page\n/Parent " + std::to_string(pagesObject_) + " 0 R /MediaBox [0 0 " +
                number(q.width) + " " + number(q.height) + "] /Resources << /ExtGState << /GSa " +
                std::to_string(stateObject_) + " 0 R >>";
        if (!q.fonts.empty()) {
            out_ += " /Font <<";
            for (int f : q.fonts)
                out_ += " " + fonts_[f].resource + " " + std::to_string(fonts_[f].object) + " 0 R";
            out_ += " >>";
        }
        if (!q.forms.empty()) {
            out_ += " /XObject <<";
            for (int f : q.forms)
                out_ += " " + forms_[f].resource + " " + std::to_string(forms_[f].object) + " 0 R";
            out_ += " >>";
        }
        out_ += " >> /Contents " + std::to_string(contents) + " 0 R >>\nendobj\n";
        // Popped last: q refers into the deque until here.
        queue_.pop_front();
        if (out_.size() >= kFlushSize)
            flush();
    }
}

void Document::writeFont(FontEntry& f)
{
    // A font drawn with no glyph has only code 0; its reserved number still needs an object.
    if (f.order.size() <= 1) {
        // Never drawn with: the number it was given stays an empty object.
        beginObject(f.object);
        out_ += "null\nendobj\n";
        return;
    }
    const TrueTypeFont& font = *f.font;
    const double unit = 1000.0 / font.UnitsPerEm();
    std::vector<uint8_t> subset;
    // get() waits for the early program, which is used only if made for exactly the final glyph
    // set.
    if (f.earlyProgram.valid()) {
        std::vector<uint8_t> early = f.earlyProgram.get();
        if (f.earlyOrder == f.order)
            subset = std::move(early);
    }
    // Otherwise the maker runs, and should it give nothing, the font's own Subset.
    if (subset.empty() && f.maker)
        subset = f.maker(f.order);
    if (subset.empty()) {
        if (!font.HasOutlines()) {
            // Its text would be drawn with glyphs of nothing.
            fail("the outlines of the font " + f.name + " could not be embedded");
            return;
        }
        std::vector<int> order = f.order;
        subset = font.Subset(order);
    }
    // A tag of six capitals in front of the name says the font is a subset;
    // it differs from font to font of the file.
    std::string tag;
    // The font's index in base 26, lowest digit first: index 0 gives "AAAAAA", 1 "BAAAAA", 27
    // "BBAAAA".
    for (int i = 0, n = static_cast<int>(&f - fonts_.data()); i < 6; ++i, n /= 26)
        tag += static_cast<char>('A' + n % 26);
    const std::string baseName = tag + "+" + f.name;

    const int file = reserveObject();
    const int descriptor = reserveObject();
    const int cidFont = reserveObject();
    const int toUnicode = reserveObject();

    // /Length1 is the program's size before deflating; writeStream's /Length is the size after.
    writeStream(file, " /Length1 " + std::to_string(subset.size()),
                std::string(reinterpret_cast<const char*>(subset.data()), subset.size()), true);

    const int* box = font.BoundingBox();
    beginObject(descriptor);
    // Metrics are scaled to 1000 units per em; the ascender also serves as cap height, and flag 4
    // marks the font symbolic.
    out_ += "<< /Type /FontDescriptor /FontName /" + baseName + " /Flags 4 /FontBBox [" + number(box[0] * unit) +
            " " + number(box[1] * unit) + " " + number(box[2] * unit) + " " + number(box[3] * unit) +
            "] /ItalicAngle 0 /Ascent " + number(font.Ascender() * unit) + " /Descent " +
            number(font.Descender() * unit) + " /CapHeight " + number(font.Ascender() * unit) +
            " /StemV 80 /FontFile2 " + std::to_string(file) + " 0 R >>\nendobj\n";

    beginObject(cidFont);
    // Glyph i of the subset program is glyph order[i] of the font, so each code is its own CID and
    // glyph index: hence the Identity map.
    out_ += "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + baseName +
            " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
            std::to_string(descriptor) + " 0 R /CIDToGIDMap /Identity /W [0 [";
    // One run from CID 0 gives every code's width, taken from its glyph in the full font.
    for (size_t code = 0; code < f.order.size(); ++code)
        out_ += (code ? " " : "") + std::to_string(WidthOf(static_cast<int>(&f - fonts_.data()), f.order[code]));
    out_ += "]] >>\nendobj\n";

    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<size_t> mapped;
    // Code 0 and codes with no text are left out of the map to Unicode.
    for (size_t code = 1; code < f.texts.size(); ++code)
        if (!f.texts[code].empty())
            mapped.push_back(code);
    // Blocks of at most 100 entries, the most one beginbfchar may hold: 250 mappings give 100, 100
    // and 50.
    for (size_t i = 0; i < mapped.size(); i += 100) {
        const size_t n = std::min<size_t>(100, mapped.size() - i);
        cmap += std::to_string(n) + " beginbfchar\n";
        for (size_t k = i; k < i + n; ++k) {
            cmap += '<';
            AppendHex16(cmap, static_cast<unsigned>(mapped[k]));
            cmap += "> <";
            for (char16_t c : f.texts[mapped[k]])
                AppendHex16(cmap, c);
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    writeStream(toUnicode, "", cmap, true);

    // The Type0 dictionary takes the number reserved in AddFont, which page resources already
    // name.
    beginObject(f.object);
    out_ += "<< /Type /Font /Subtype /Type0 /BaseFont /" + baseName + " /Encoding /Identity-H /DescendantFonts [" +
            std::to_string(cidFont) + " 0 R] /ToUnicode " + std::to_string(toUnicode) + " 0 R >>\nendobj\n";
    if (out_.size() >= kFlushSize)
        flush();
}

bool Document::Finish(std::string* error)
{
    // An open page is ended, then every queued page is awaited and written.
    if (pageOpen_)
        EndPage();
    writeFinishedPages(0);
    // Fonts come after all pages, when their glyph sets can no longer grow.
    for (FontEntry& f : fonts_)
        writeFont(f);

    beginObject(pagesObject_);
    out_ += "<< /Type /Pages /Count " + std::to_string(pageObjects_.size()) + " /Kids [";
    for (size_t i = 0; i < pageObjects_.size(); ++i)
        out_ += (i ? " " : "") + std::to_string(pageObjects_[i]) + " 0 R";
    out_ += "] >>\nendobj\n";
    const int catalog = reserveObject();
    beginObject(catalog);
    out_ += "<< /Type /Catalog /Pages " + std::to_string(pagesObject_) + " 0 R >>\nendobj\n";
    const int info = reserveObject();
    beginObject(info);
    out_ += "<< /Title " + textString(title_) + " /Creator " + textString(creator_) + " >>\nendobj\n";

    const uint64_t xref = written_ + out_.size();
    // Entry 0 heads the free list with generation 65535.
    out_ += "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
    char line[24];
    for (size_t i = 1; i < offsets_.size(); ++i) {
        // Each entry is 20 bytes: ten digits of offset, a space, five digits of generation, " n"
        // and a space, then the newline.
        std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(offsets_[i]));
        out_ += line;
    }
    out_ += "trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root " + std::to_string(catalog) +
            " 0 R /Info " + std::to_string(info) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    flush();
    // A file with no pages is still written out whole but reported as failed.
    if (pageObjects_.empty())
        fail("the document has no pages");
    if (failed_ && error)
        *error = failure_;
    return !failed_;
}

} // namespace platform::pdf
