#include "draw/printsettings.h"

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
    if (!engine || engine->display.fColor == mode)
        return;
    engine->display.fColor = mode;
    PutIniInt(engine->Settings(), INI_COLOR, mode);
}
