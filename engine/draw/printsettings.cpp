/*
 * Keeps a PrintSettings record's margins within a share of the page, and moves the record and
 * engine switches between the settings file and the engine. MarginRoom turns a page extent into
 * layout units at the reduction and takes kMarginsShareOfPage percent of it. HoldMarginPair scales
 * a pair's positive margins into that room, which MarginsLeaveRoom checks and HoldMarginsToPage
 * applies across and down.
 */
#include "draw/printsettings.h"

#include <algorithm>
#include <climits>

namespace {

// Whether a pair of margins fits in `room`: what a negative margin gives
// back does not count, as only the page's own paper can be printed on.
bool pairFits(int32_t a, int32_t b, long long room)
{
    // Summing in long long keeps two large int32 margins from overflowing.
    return static_cast<long long>(std::max(a, 0)) + std::max(b, 0) <= room;
}

} // namespace

bool HoldMarginPair(int32_t& a, int32_t& b, long long room)
{
    if (pairFits(a, b, room))
        return false;
    const long long taken = static_cast<long long>(std::max(a, 0)) + std::max(b, 0);
    auto scale = [&](int32_t& m) {
        if (m > 0)
            m = static_cast<int32_t>(static_cast<long long>(m) * room / taken);
    };
    scale(a);
    scale(b);
    return true;
}

int MarginRoom(int extent, int reduction)
{
    if (extent <= 0)
        return 0;
    // For example, extent 2000 at reduction 80 gives page 2500, and a 50 percent share gives room
    // 1250.
    const long long page = static_cast<long long>(extent) * 100 / std::max(reduction, 1);
    return static_cast<int>(std::min<long long>(page * kMarginsShareOfPage / 100, INT_MAX));
}

bool MarginsLeaveRoom(const PrintSettings& s, int pageWidth, int pageHeight)
{
    return pairFits(s.leftMargin, s.rightMargin, MarginRoom(pageWidth, s.reduction)) &&
           pairFits(s.topMargin, s.bottomMargin, MarginRoom(pageHeight, s.reduction));
}

bool HoldMarginsToPage(PrintSettings& s, int pageWidth, int pageHeight)
{
    // Both directions are held before they are combined, so a change across never skips the one
    // down.
    const bool across = HoldMarginPair(s.leftMargin, s.rightMargin, MarginRoom(pageWidth, s.reduction));
    const bool down = HoldMarginPair(s.topMargin, s.bottomMargin, MarginRoom(pageHeight, s.reduction));
    return across || down;
}

void ReadPrintSettings(SvxDrawState* engine, PrintSettings* settings)
{
    if (!engine)
        return;
    SettingsStore& store = engine->Settings();
    IniBatch batch(store);
    ReadPrintRecord(store, settings);
    ReadDrumTable(engine);
    engine->device.Set360dpi(GetIniInt(store, INI_360DPI));
    ReadChordTextFromIni(engine);
    SVX_SetColorMode(engine, GetIniInt(store, INI_COLOR));
}

void WritePrintSettings(SvxDrawState* engine, const PrintSettings* settings)
{
    if (!engine || !settings)
        return;
    SettingsStore& store = engine->Settings();
    IniBatch batch(store);
    WritePrintRecord(store, settings);
    PutIniInt(store, INI_360DPI, engine->device.Get360dpi());
    WriteChordTextToIni(engine);
    PutIniInt(store, INI_COLOR, engine->GetColorMode());
}

void SVX_SetColorMode(SvxDrawState* engine, int mode)
{
    // Returning on an unchanged mode skips writing row 47 again.
    if (!engine || engine->display.fColor == mode)
        return;
    engine->display.fColor = mode;
    PutIniInt(engine->Settings(), INI_COLOR, mode);
}
