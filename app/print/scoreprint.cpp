/*
 * Converts between layout units and millimetres, holds print settings to the page the engine is
 * bound to, explains when no page fits, lays a song out without letting a shrunken reduction reach
 * the settings, and draws laid-out pages into a print job. A device is bound first
 * (BindPrintDevice or BindStandInDevice), because HoldToPrintPage and the layout take their margin
 * limits and page size from the engine's resolutions and page. PrintPages then moves the engine's
 * canvas to the job, and BindCanvas moves it back.
 */
#include "app/print/scoreprint.h"

#include "common/clamp.h"
#include "engine/draw/printsettings.h"
#include "engine/model/miditext.h"
#include "engine/model/settings.h"
#include "engine/model/state.h"
#include "engine/svx.h"
#include "platform/cp932.h"
#include "platform/qt/qtprinter.h"

#include <QString>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace scoreprint {

int MillimetresFromUnits(int units, int dpi)
{
    // For example, 600 units at 300 dpi give 600 x 254 / 3000 = 50.8, which rounds to 51 mm.
    return dpi > 0 ? common::MulDivRound(units, 254, dpi * 10) : 0;
}

int UnitsFromMillimetres(int mm, int dpi)
{
    // For example, 100 mm at 300 dpi give 100 x 3000 / 254 = 1181.1, which rounds to 1181 units.
    return dpi > 0 ? common::MulDivRound(mm, dpi * 10, 254) : 0;
}

std::string WhyNoPageFits(const PrintSettings& s, int pageWidth, int pageHeight, int dpiX, int dpiY)
{
    const auto text = [](int n) { return std::to_string(n); };
    // A reduction of 1 or less is reported first, because the page size below divides by it.
    if (s.reduction <= 1)
        return "縮小倍率が " + text(s.reduction) + "% では割り付けられません（" + text(kMinReduction) + "〜" +
               text(kMaxReduction) + "% にしてください）。";
    // The layout's page is the printer's page enlarged by 100 / reduction.
    const long long width = static_cast<long long>(pageWidth) * 100 / s.reduction;
    // pageWidth x 100 can pass the int range, so both products are formed in 64 bits.
    const long long height = static_cast<long long>(pageHeight) * 100 / s.reduction;
    const auto mm = [](long long units, int dpi) {
        // The value is clamped back into int before conversion, so an enlarged page beyond the int
        // range is reported at INT_MAX units rather than wrapping.
        return std::to_string(MillimetresFromUnits(static_cast<int>(std::clamp<long long>(units, INT_MIN, INT_MAX)), dpi));
    };
    PrintSettings asked = s;
    // HoldMarginsToPage works on a copy and only its verdict is used; the message quotes the
    // margins as they were asked for.
    if (HoldMarginsToPage(asked, pageWidth, pageHeight)) {
        // Say it of the direction that does not fit.
        const bool across = asked.leftMargin != s.leftMargin || asked.rightMargin != s.rightMargin;
        const std::string share = std::to_string(kMarginsShareOfPage) + "%";
        if (across)
            return "左右の余白（左 " + mm(s.leftMargin, dpiX) + " mm・右 " + mm(s.rightMargin, dpiX) +
                   " mm）がページの幅 " + mm(width, dpiX) + " mm の " + share + " を超えています。";
        return "上下の余白（上 " + mm(s.topMargin, dpiY) + " mm・下 " + mm(s.bottomMargin, dpiY) +
               " mm）がページの高さ " + mm(height, dpiY) + " mm の " + share + " を超えています。";
    }
    // The result is empty when the reduction is usable and the margins fit, so the cause lies
    // elsewhere.
    return {};
}

void BindPrintDevice(SVX_ENGN& engine)
{
    std::unique_ptr<platform::DeviceContext> metrics = platform::DefaultPrinterMetrics();
    engine.SetDevice(metrics.get());
}

void BindStandInDevice(SVX_ENGN& engine)
{
    std::unique_ptr<platform::DeviceContext> metrics = platform::StandInPdfMetrics();
    engine.SetDevice(metrics.get());
}

bool HoldToPrintPage(SVX_ENGN& engine, PrintSettings& settings)
{
    bool changed = false;
    auto hold = [&](int32_t& value, int low, int high) {
        const int32_t held = std::clamp<int32_t>(value, low, high);
        changed = changed || held != value;
        value = held;
    };
    hold(settings.reduction, kMinReduction, kMaxReduction);
    // The 100 mm limit is expressed in layout units per axis, because the horizontal and vertical
    // resolutions may differ.
    const int maxX = UnitsFromMillimetres(kMaxMillimetres, engine.GetDpiX());
    const int maxY = UnitsFromMillimetres(kMaxMillimetres, engine.GetDpiY());
    hold(settings.leftMargin, 0, maxX);
    hold(settings.rightMargin, 0, maxX);
    hold(settings.topMargin, 0, maxY);
    hold(settings.bottomMargin, 0, maxY);
    // HoldMarginsToPage stands before the ||, so the margins are held together even when a single
    // clamp has already changed something.
    return HoldMarginsToPage(settings, engine.GetPageWidth(), engine.GetPageHeight()) || changed;
}

int LayOutForView(SVX_ENGN* engine, platform::DeviceContext* canvas, PrintSettings* settings, const char* text)
{
    if (!engine || !settings)
        return 0;
    // The layout may read the text into the record it is given, and the
    // record may be the text model's own: it works on a copy.
    PrintSettings work = *settings;
    // CalcPage may lower work.reduction when the song does not fit at the reduction asked for.
    const int pages = engine->CalcPage(canvas, &work, text);
    NMidiText* model = engine->GetMidiText();
    // The reduction is read after the layout, because a settings text handed to CalcPage sets the
    // model's reduction.
    const int asked = model ? model->GetPrintSettings()->reduction : settings->reduction;
    *settings = work;
    // Everything the layout found is kept except the reduction, which goes back to the one asked
    // for.
    settings->reduction = asked;
    return pages;
}

QString DocumentTitle(SVX_ENGN& engine, const std::string& songPath)
{
    if (const Song* song = SongOf(&engine)) {
        // The title field is a fixed array that may lack a terminator, so strnlen bounds it; the
        // CP932 bytes are converted to UTF-8 before trimming.
        const QString title =
            QString::fromStdString(platform::Cp932ToUtf8(std::string(song->title, strnlen(song->title, sizeof song->title))))
                .trimmed();
        if (!title.isEmpty())
            return title;
    }
    // This branch is also reached when the engine yields no song or the title is only blanks.
    return QString::fromStdString(FileNamePart(songPath));
}

bool BeginStandInPdf(platform::PrintJob& job, const std::string& path, const QString& title, std::string* error)
{
    return job.BeginPdf(path, title, platform::PdfPageLayout(), platform::kPdfResolution, error);
}

void PrintPages(SVX_ENGN& engine, platform::PrintJob& job, int first, int last, int& printed,
                const std::function<void(int page, int last)>& progress)
{
    platform::DeviceContext* dc = job.dc();
    // Without a device context nothing is drawn and `printed` stays as it was.
    if (!dc)
        return;
    engine.SetCanvas(dc);
    // The layout's page is mapped onto the printable area of the job's page.
    const int width = dc->GetDeviceCaps(platform::HORZRES);
    const int height = dc->GetDeviceCaps(platform::VERTRES);
    for (int p = first; p <= last; ++p) {
        if (progress)
            progress(p, last);
        // Because the count lives in `printed`, several calls can share one job: the job's first
        // page is never preceded by NewPage, and every later page is.
        if (printed > 0)
            job.NewPage();
        engine.PrintPage(dc, p, width, height);
        ++printed;
    }
}

void BindCanvas(SVX_ENGN& engine, platform::DeviceContext* canvas)
{
    engine.SetCanvas(canvas);
    // The font stage is optional; when it is set, the fonts are rebound at the vertical
    // resolution.
    if (engine.stages.SetDCAll)
        engine.stages.SetDCAll(&engine, canvas, engine.GetDpiY());
}

} // namespace scoreprint
