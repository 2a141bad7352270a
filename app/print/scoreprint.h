// The print of a song's score, in the steps a score window takes: the
// engine bound to the page the pages are printed on, the values of the
// settings file held to what that page offers (and why no page fits when
// they cannot be), the layout, and the pages drawn into a print job. The score windows print through these (the print
// button and the command line's "/P"), and so does svx-engrave, so that a
// song printed with the same settings gives the same pages wherever it is
// printed. Nothing here knows of windows.
#pragma once

#include "engine/model/settings.h"

#include <functional>
#include <string>

class QString;
class SVX_ENGN;
namespace platform {
class DeviceContext;
class PrintJob;
}

namespace scoreprint {

// Layout units and whole millimetres at a layout resolution (dots per
// inch), both rounded: mm = units x 254 / (dpi x 10), units = mm x dpi x
// 10 / 254. A dpi below 1 gives 0.
int MillimetresFromUnits(int units, int dpi);
int UnitsFromMillimetres(int mm, int dpi);

// What the page offers: a reduction of 30 to 200 percent, margins and
// spacings of up to 100 millimetres.
constexpr int kMinReduction = 30;
constexpr int kMaxReduction = 200;
constexpr int kMaxMillimetres = 100;

// Why a song could not be laid out on any page with `settings` (UTF-8), when
// one of them is the cause: a reduction the layout cannot use, or margins
// that take more than their room (MarginRoom) on a page of `pageWidth` x
// `pageHeight` layout units at dpiX and dpiY. Empty when none is.
std::string WhyNoPageFits(const PrintSettings& settings, int pageWidth, int pageHeight, int dpiX, int dpiY);

// Binds `engine` to the page the pages are printed on: the default
// printer's, or, with no printer installed, the PDF stand-in's page
// (platform::DefaultPrinterMetrics). Layouts are made for that page.
void BindPrintDevice(SVX_ENGN& engine);
// Binds `engine` to the PDF stand-in's page, whatever printer there is: for
// a PDF that is written in any case.
void BindStandInDevice(SVX_ENGN& engine);

// After OpenSettings and BindPrintDevice: holds the reduction and the four
// margins `settings` took from the settings file to what the page bound
// offers, as values read from a settings file must be: each margin to its
// range (at the engine's resolutions), and the margins together to their
// room on the page (HoldMarginsToPage). True when anything changed.
bool HoldToPrintPage(SVX_ENGN& engine, PrintSettings& settings);

// Lays the song out (SVX_ENGN::CalcPage) for this view or print only. A song
// that does not fit at the reduction asked for is laid out smaller, and the
// engine draws it at the reduction it found (SVX_ENGN::GetReduction); the
// record keeps the reduction the user set, so that neither the settings
// file, nor the next song, nor the settings text inherits the smaller one.
// The reduction the user set is the one the settings text names when a text
// is given (the text model holds it after the layout), else the record's.
int LayOutForView(SVX_ENGN* engine, platform::DeviceContext* canvas, PrintSettings* settings, const char* text);

// The title of a print of the song laid out in `engine` (the document title
// a viewer's window shows): the song's title as its first page prints it,
// else the name of its file `songPath` without folder and extension.
QString DocumentTitle(SVX_ENGN& engine, const std::string& songPath);

// Starts the PDF that stands in for a printer at `path`: the stand-in's
// page (platform::PdfPageLayout) at its resolution. False with a reason.
bool BeginStandInPdf(platform::PrintJob& job, const std::string& path, const QString& title, std::string* error);

// Draws pages `first` to `last` of the layout into `job`, each on a page of
// its own, filling the page's printable area; `printed` counts the pages
// the job holds (a new page is begun before each one after the first) and
// `progress` (may be empty) hears of each page before it is drawn. The
// engine's canvas and fonts are the job's afterwards (BindCanvas).
void PrintPages(SVX_ENGN& engine, platform::PrintJob& job, int first, int last, int& printed,
                const std::function<void(int page, int last)>& progress = {});

// Makes `canvas` the engine's canvas and binds the fonts to it again. A page
// drawn (SVX_ENGN::PrintPage) leaves them on the device context it was drawn
// on: they come back before that one goes.
void BindCanvas(SVX_ENGN& engine, platform::DeviceContext* canvas);

} // namespace scoreprint
