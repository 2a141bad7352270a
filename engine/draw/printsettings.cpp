#include "draw/printsettings.h"

void ReadPrintSettings(SvxDrawState* engine, PrintSettings* settings)
{
    IniBatch batch;
    ReadPrintRecord(engine, settings);
    if (!engine)
        return;
    ReadDrumTable(engine);
    engine->device.Set360dpi(GetIniInt(engine, INI_360DPI));
    ReadChordTextFromIni(engine);
    SVX_SetColorMode(engine, GetIniInt(engine, INI_COLOR));
}

void WritePrintSettings(SvxDrawState* engine, const PrintSettings* settings)
{
    if (!settings)
        return;
    IniBatch batch;
    WritePrintRecord(engine, settings);
    if (!engine)
        return;
    PutIniInt(engine, INI_360DPI, engine->device.Get360dpi());
    WriteChordTextToIni(engine);
    PutIniInt(engine, INI_COLOR, engine->GetColorMode());
}

void SVX_SetColorMode(SvxDrawState* engine, int mode)
{
    if (!engine || engine->display.fColor == mode)
        return;
    engine->display.fColor = mode;
    PutIniInt(engine, INI_COLOR, mode);
}
