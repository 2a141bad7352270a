/*
 * Turns a notice of what the score engine's limits left out of a song into one Japanese sentence
 * (UTF-8) and shows it in a warning box. LeftOutJapanese picks the sentence by the notice's kind
 * and fills in only the fields that kind uses, such as track, measure, limit or count. For NameCut
 * and TextAtZero it also names the song text concerned and quotes the shown and lost parts.
 * SayLeftOut converts the sentence and the caption to code page 932 before handing them to the
 * message service.
 */
#include "app/children/score/leftoutwords.h"

#include "common/scorelimits.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"

namespace scorewords {

namespace {

std::string number(long long n)
{
    return std::to_string(n);
}

// A text of the song (code page 932) quoted in the words (UTF-8).
std::string quoted(const std::string& text)
{
    // The text goes through LeftOutQuote while still in code page 932, then is converted and
    // wrapped in corner brackets.
    return "「" + platform::Cp932ToUtf8(LeftOutQuote(text)) + "」";
}

// The text a NameCut or TextAtZero notice names.
std::string songText(const LeftOut& n)
{
    // Title and Credit carry no numbers, the name kinds use only the track, Marker uses only the
    // measure, and Text and Lyric use both.
    switch (n.what) {
    case SongText::Title:
        return "曲のタイトル";
    case SongText::Credit:
        return "曲のクレジット";
    case SongText::Name:
        return "トラック " + number(n.track) + " の名前";
    case SongText::SecondName:
        return "トラック " + number(n.track) + " の二つ目の名前";
    case SongText::Text:
        return "トラック " + number(n.track) + " の " + number(n.measure) + " 小節目のテキスト";
    case SongText::Lyric:
        return "トラック " + number(n.track) + " の " + number(n.measure) + " 小節目の歌詞";
    case SongText::Marker:
        return number(n.measure) + " 小節目のマーカー";
    }
    // A value outside the listed cases gives an empty name, so the sentence then begins with its
    // particle.
    return {};
}

} // namespace

const char* const kLeftOutCaption = "中断処理";

std::string LeftOutJapanese(const LeftOut& n)
{
    switch (n.kind) {
    case ScoreLimit::Tracks:
        // The header's count is mentioned only when it is known (not negative) and differs from
        // the tracks found. For example, named 16, count 70 and limit 64 gives the longer
        // sentence, while named -1 gives the shorter one.
        if (n.named >= 0 && n.named != n.count)
            return "この MIDI ファイルのヘッダーは " + number(n.named) + " トラックとしていますが、ファイルには " +
                   number(n.count) + " トラックあります。読むのは最初の " + number(n.limit) + " トラックだけです。";
        return "この MIDI ファイルには " + number(n.count) + " トラックあります。読むのは最初の " + number(n.limit) +
               " トラックだけです。";
    case ScoreLimit::SongSize:
        return common::ScoreCutMessageJapanese(n.track, n.measure);
    case ScoreLimit::LastTick:
        return "トラック " + number(n.track) + " は楽譜が扱える最後の時刻を超えて続いています。" + number(n.measure) +
               " 小節目から後は省きました。";
    case ScoreLimit::Measures:
        return "この MIDI ファイルには楽譜が扱える最後の小節（" + number(n.limit) +
               " 小節目）より後の音符があります。それらは省きました（最初はトラック " + number(n.track) + "）。";
    case ScoreLimit::TextsPastLastMeasure:
        return "この MIDI ファイルには楽譜が扱える最後の小節（" + number(n.limit) +
               " 小節目）より後の歌詞、コード名またはマーカーがあります。それらは省きました（最初はトラック " +
               number(n.track) + "）。";
    case ScoreLimit::MeasureText:
        return "トラック " + number(n.track) + " の " + number(n.measure) + " 小節目の歌詞とコード名は、一段の一小節に入る " +
               number(n.limit) + " バイトを超えています。残りは省きました。";
    case ScoreLimit::TimeSignatures:
    case ScoreLimit::KeySignatures:
        // Both signature kinds share one sentence; only the noun changes with the kind.
        return std::string("この MIDI ファイルには") + (n.kind == ScoreLimit::KeySignatures ? "調号" : "拍子記号") +
               "が " + number(n.limit) + " 個より多くあります。" + number(n.measure) + " 小節目から後のものは省きました。";
    case ScoreLimit::Metre:
        return "この曲の " + number(n.measure) + " 小節目の拍子記号 " + number(n.numerator) + "/" +
               number(n.denominator) + " は楽譜に割り付けられません。省きました。";
    case ScoreLimit::ChordNotes:
        return "Off Limit: トラック " + number(n.track) + " の " + number(n.measure) + " 小節目の和音は " +
               number(n.count) + " 音あり、符頭と臨時記号を並べられる " + number(n.limit) + " 音を超えています。残りの " +
               number(n.count - n.limit) + " 音はほかの音符に重なることがあります。";
    case ScoreLimit::Markers:
        return "この MIDI ファイルには、一小節のテキストに入る " + number(n.limit) + " バイトを超えるマーカーがあります。" +
               number(n.count) + " 個のマーカーを省きました（最初は " + number(n.measure) + " 小節目）。";
    case ScoreLimit::TextLines:
        return number(n.measure) + " 小節目のマーカー、コード名または歌詞は、五線の幅に折り返すと一小節のテキストが取れる " +
               number(n.limit) + " 行を超えます。残りは省きました。";
    case ScoreLimit::TrackKeys:
        return "トラック " + number(n.track) + " には、楽譜を書いたトラック " + number(n.from) +
               " の調号と違う調号があります（最初は " + number(n.measure) + " 小節目）。それらは省きました。";
    case ScoreLimit::NameCut:
        return songText(n) + "は、欄に入る " + number(n.limit) + " バイトより長くなっています。" + quoted(n.shown) +
               "と表示し、" + quoted(n.lost) + "は省きました。";
    case ScoreLimit::TextAtZero:
        return songText(n) + "にはゼロのバイトがあります。" + quoted(n.shown) + "と表示し、その後の" + quoted(n.lost) +
               "は省きました。";
    case ScoreLimit::Memory:
        return "楽譜を割り付ける途中でメモリーが足りなくなりました。確保できなかった部分は省きました。";
    case ScoreLimit::BeatPieces:
        return "この曲は音符が多く、すべては割り付けられません。トラック " + number(n.track) + " の " +
               number(n.measure) + " 小節目から後は、長い音符を拍と小節線で分けてタイで結んでいません。";
    }
    // A kind not handled above yields an empty sentence.
    return {};
}

void SayLeftOut(const LeftOut& notice)
{
    // Both strings are converted from UTF-8 to code page 932 for the message service, and the box
    // shows a warning icon.
    platform::ShowInfo(platform::Utf8ToCp932(LeftOutJapanese(notice)), platform::Utf8ToCp932(kLeftOutCaption),
                       platform::MsgIcon::Warning);
}

} // namespace scorewords
