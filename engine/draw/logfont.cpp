// The score fonts: reading and writing the key table rows and the one-text
// form of the settings text; binding to a device, measuring and drawing.
#include "draw/logfont.h"

#include "draw/enginedc.h"
#include "draw/state.h"
#include "model/settings.h"
#include "model/support.h"
#include "platform/cp932.h"

#include <cstdio>
#include <vector>

// The sample SetMetrics measures to derive charWidth and charHeight.
const char* const kFontSampleText = "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xED"; // こんにちわ

namespace {

// Defaults an empty or negative value takes, in list order.
constexpr int kListDefaults[16] = {0, 9, 0, 0, 700, 0, 0, 0, 128, 3, 2, 1, 17, 0, 0, 0};

} // namespace

// The face and list are read from settings rows key and key + 1 at once, so a new font holds its
// stored form before any device is bound.
NLogFont::NLogFont(int keyRow, SettingsStore& settings) : key(keyRow), settings_(&settings)
{
    ReadLogFont(nullptr);
}

// Goes through operator=, so a copy refers to the same device and resolution as its source but
// starts with deviceFontAlive false.
NLogFont::NLogFont(const NLogFont& other)
{
    *this = other;
}

NLogFont& NLogFont::operator=(const NLogFont& other)
{
    if (this == &other)
        return *this;
    ReleaseHFont();
    logFont = other.logFont;
    // The device-font flag is not copied; each object marks its own use.
    deviceFontAlive = false;
    key = other.key;
    charWidth = other.charWidth;
    charHeight = other.charHeight;
    fitWidth = other.fitWidth;
    fitHeight = other.fitHeight;
    pointSize = other.pointSize;
    dc = other.dc;
    dpi = other.dpi;
    color = other.color;
    keptPointSize = other.keptPointSize;
    settings_ = other.settings_;
    return *this;
}

void NLogFont::applyList(std::string_view list)
{
    // Parts are taken in order; a missing, empty or negative part takes the default at its
    // position. Example: "0,12" sets width 0 and size 12, and every later part takes its default.
    // Text after the sixteenth comma is ignored, so the trailing comma FontParameterList writes
    // does no harm.
    int v[16];
    size_t pos = 0;
    for (int i = 0; i < 16; ++i) {
        std::string part;
        bool present = pos < list.size();
        if (present) {
            size_t comma = list.find(',', pos);
            size_t end = comma == std::string_view::npos ? list.size() : comma;
            part = std::string(list.substr(pos, end - pos));
            pos = comma == std::string_view::npos ? list.size() : comma + 1;
        }
        int n = part.empty() ? -1 : ParseSignedInt(part.c_str());
        v[i] = n < 0 ? kListDefaults[i] : n;
    }
    logFont.width = v[0];
    logFont.height = v[1]; // the point size until the font is bound
    logFont.escapement = v[2];
    logFont.orientation = v[3];
    logFont.weight = v[4];
    logFont.italic = static_cast<uint8_t>(v[5]);
    logFont.underline = static_cast<uint8_t>(v[6]);
    logFont.strikeOut = static_cast<uint8_t>(v[7]);
    logFont.charSet = static_cast<uint8_t>(v[8]);
    logFont.outPrecision = static_cast<uint8_t>(v[9]);
    logFont.clipPrecision = static_cast<uint8_t>(v[10]);
    logFont.quality = static_cast<uint8_t>(v[11]);
    logFont.pitchAndFamily = static_cast<uint8_t>(v[12]);
    // v[13] goes to the high byte and v[15] to the low byte, the same order FontParameterList
    // takes them apart in.
    color = static_cast<platform::ColorRef>(((v[13] & 0xFF) << 16) | ((v[14] & 0xFF) << 8) | (v[15] & 0xFF));
    // A size of 0 is stored as given in logFont.height but becomes 9 here, since 0 is not below
    // zero and so does not take the default.
    pointSize = v[1] < 1 ? 9 : v[1];
    // Reset, so RestorePoint returns to the size just read.
    keptPointSize = pointSize;
}

void NLogFont::ReadLogFont(const char* text)
{
    if (!text) {
        // The list row is held to 255 bytes before it is parsed.
        std::string list = platform::Cp932Cut(GetIniString(*settings_, key + 1), 255);
        std::string face = GetIniString(*settings_, key);
        logFont.setFace(face);
        applyList(list);
        return;
    }
    std::string_view t(text);
    size_t semi = t.find(';'); // ';' is never a trail byte
    // Without ';' the face stays as it was and every value takes its default.
    if (semi == std::string_view::npos) {
        applyList({});
        return;
    }
    logFont.setFace(t.substr(0, semi));
    applyList(t.substr(semi + 1));
}

std::string FontParameterList(const NLogFont& font)
{
    const platform::LogFont& lf = font.logFont;
    // Slot 1 is written from pointSize, not logFont.height, because once a device is bound
    // logFont.height holds the device height and no longer the point size.
    const int v[16] = {lf.width,
                       font.pointSize,
                       lf.escapement,
                       lf.orientation,
                       lf.weight,
                       lf.italic,
                       lf.underline,
                       lf.strikeOut,
                       lf.charSet,
                       lf.outPrecision,
                       lf.clipPrecision,
                       lf.quality,
                       lf.pitchAndFamily,
                       static_cast<int>((font.color >> 16) & 0xFF),
                       static_cast<int>((font.color >> 8) & 0xFF),
                       static_cast<int>(font.color & 0xFF)};
    std::string out;
    char buf[16];
    for (int x : v) {
        // 16 bytes hold any int with its comma; "-2147483648," is 12 characters.
        std::snprintf(buf, sizeof buf, "%d,", x);
        out += buf;
    }
    return out;
}

std::string NLogFont::LogFontText() const
{
    // The "face;list" form that ReadLogFont(text) parses back.
    return logFont.face() + ";" + FontParameterList(*this);
}

void NLogFont::WriteLogFont(std::string* buffer)
{
    if (buffer) {
        *buffer = LogFontText();
        return;
    }
    PutIniString(*settings_, key, logFont.face());
    PutIniString(*settings_, key + 1, FontParameterList(*this));
}

void NLogFont::DoublePoint()
{
    // pointSize reaches logFont.height only through SetDC or SetMetrics, so the doubled size shows
    // only after one of them is called.
    keptPointSize = pointSize;
    pointSize *= 2;
}

void NLogFont::RestorePoint()
{
    pointSize = keptPointSize;
}

NLogFont::~NLogFont()
{
    ReleaseHFont();
}

void NLogFont::SetDC(platform::DeviceContext* device, int resolution)
{
    dc = device;
    dpi = resolution;
    // Setting the height here is overwritten by SetMetrics; width 0 is the state FitWidth treats
    // as not yet fitted.
    logFont.height = pointSize;
    logFont.width = 0;
    SetMetrics();
}

void NLogFont::SetMetrics()
{
    // Rounded toward zero, as integer division does.
    logFont.height = -(pointSize * dpi) / 72;
    int32_t m = MeasureText(kFontSampleText);
    // The low 16 bits of the packed extent hold the width and the high 16 bits the height, as
    // FitWidth and FitHeight also read them.
    charWidth = (m & 0xFFFF) / 10;
    charHeight = (m >> 16) & 0xFFFF;
}

int32_t NLogFont::MeasureText(const char* text)
{
    if (!dc || !text)
        return 0;
    GetHFont();
    int32_t r = PackExtent(MeasureTextLines(dc, logFont, text));
    ReleaseHFont();
    return r;
}

void NLogFont::GetHFont()
{
    // Only a flag is kept; no device object is created or released here.
    deviceFontAlive = true;
}

void NLogFont::ReleaseHFont()
{
    deviceFontAlive = false;
}

void NLogFont::DrawTextAt(unsigned alignment, int x, int y, const char* text)
{
    if (!dc || !text)
        return;
    GetHFont();
    DrawTextLines(dc, logFont, x, y, alignment, color, text);
    ReleaseHFont();
}

void NLogFont::FitWidth(const char* text, int width)
{
    if (width <= 0 || !text || !dc)
        return;
    // The length is in bytes, so a double-byte character counts twice in the first width guess.
    const int length = static_cast<int>(std::string_view(text).size());
    // Each turn either sets the width once or lowers it by one, so the loop
    // ends at width 1 at the latest.
    for (;;) {
        int measured = MeasureText(text) & 0xFFFF;
        if (measured <= width)
            return;
        if (logFont.width == 0) {
            SetMetrics();
            // Example: width 300 for a 20-byte text gives a first character width of 15, then 14,
            // 13 and so on until the text fits.
            logFont.width = length > 0 ? width / length : 1;
            if (logFont.width < 1)
                logFont.width = 1;
            logFont.height = charHeight;
        } else if (logFont.width > 1) {
            --logFont.width;
        } else {
            return;
        }
    }
}

void NLogFont::FitHeight(const char* text, int height)
{
    if (height <= 0 || !text || !dc)
        return;
    // The search starts from the target itself as the font height.
    logFont.height = height;
    for (;;) {
        int measured = (MeasureText(text) >> 16) & 0xFFFF;
        if (measured <= height)
            return;
        if (logFont.height > 0) {
            // Far over, the height shrinks in proportion: target 40 measured 80 at height 40 gives
            // 40 * 40 / 80 = 20; within 20 of the target it drops by one.
            int next = measured - height >= 20 ? static_cast<int>(static_cast<long long>(height) * logFont.height / measured)
                                               : logFont.height - 1;
            if (next >= logFont.height)
                next = logFont.height - 1; // always progress
            // A height that would fall to 0 or below stops at 1 and the search ends, even if the
            // text is still too tall.
            if (next <= 0) {
                logFont.height = 1;
                return;
            }
            logFont.height = next;
        } else {
            SetMetrics();
            logFont.width = charWidth;
            logFont.height = charHeight;
            if (logFont.height <= 0)
                return;
        }
    }
}
