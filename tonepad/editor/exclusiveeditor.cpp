/*
 * Runs the TRACK EXCLUSIVE hex editor as a modal loop. It copies the event's message into a fixed
 * buffer filled with F7, then draws a framed window and a legend. It then keeps handing the
 * cursor's 16-byte row to EditExclusiveByte and acting on the key that ended it: moving the
 * cursor, shifting bytes, storing on Enter or leaving on Escape. Only changed rows are redrawn,
 * unless bytes shifted, the view scrolled or F10 was pressed.
 */
#include "tonepad/editor/exclusiveeditor.h"

#include <algorithm>
#include <array>
#include <vector>

#include "tonepad/editor/prompts.h"

namespace tonepad {

using namespace screen;

namespace {

constexpr int kBytesPerRow = 16;
constexpr Attribute kTitleAttr = 224;
constexpr int kFrame = kFrameLine | 14; // yellow lines on both sides

constexpr const char* kLegendLeft[3] = {
    "[f.1]  gt : SEND GT  POSITION DATA",
    "[f.2]  ve : SEND VEL POSITION DATA",
    "[f.3]  ch : SEND MIDI CH.",
};
constexpr const char* kLegendRight[3] = {
    "[f.4]  cs : CLEAR CHECK SUM",
    "[f.5]  ss : SEND CHECK SUM",
    "[f.10] F7 : END OF EXCLUSIVE",
};

// When scanning, either F7 or F8 counts as the end of a message.
bool IsEnd(uint8_t b) { return b == 0xF7 || b == 0xF8; }

} // namespace

int TrackExclusiveEditor(RcpEditor& editor, SeqEvent& event)
{
    Toolkit& ui = editor.ui();
    TextScreen& screen = editor.screen();
    Model& model = editor.model();
    const int columns = screen.Columns(), rows = screen.Rows();

    std::array<uint8_t, kExclusiveBufferSize> buffer;
    // Because of the fill, any byte never written reads as a message end.
    buffer.fill(0xF7);
    uint8_t gate = 0, velocity = 0;
    if (event.kind() == kKindTrackExclusive) {
        if (const std::vector<uint8_t>* attached = model.AttachedBytes(event)) {
            if (attached->size() >= 1)
                gate = (*attached)[0];
            if (attached->size() >= 2)
                velocity = (*attached)[1];
            size_t n = 0;
            // Counts the message bytes after gate and velocity, up to but not including the first
            // end byte. With no end byte, it counts to the end of the attached data.
            while (2 + n < attached->size() && !IsEnd((*attached)[2 + n]))
                ++n;
            // A message longer than 570 bytes is refused before anything is drawn, and the event
            // is left unchanged.
            if (n > static_cast<size_t>(kExclusiveMessageMax)) {
                editor.ShowNotice("Off Limit");
                return kKeyEscape;
            }
            // Only the message bytes are copied; the end byte comes from the F7 fill.
            std::copy_n(attached->begin() + 2, n, buffer.begin());
        }
    }

    // The window is 51 columns wide against the right edge. It runs from row 3 to four rows above
    // the bottom, which leaves those rows for the legend.
    const ScreenWindow window{columns - 51, 3, 51, rows - 7};
    ui.DrawFramedWindow(window, " TRACK EXCLUSIVE", kTitleAttr, kFrame, kFrame);
    screen.FillCells(0, 0, rows - 4, columns - 1, rows - 2);
    for (int i = 0; i < 3; ++i) {
        ui.TextInWindow(nullptr, kLegendLeft[i], 15, 3, rows - 4 + i);
        ui.TextInWindow(nullptr, kLegendRight[i], 15, 40, rows - 4 + i);
    }
    ui.DrawFunctionKeyBar(12);

    // Rows 1 .. height-2 of the window show the bytes; its last row shows the
    // cursor byte's value.
    const int shownRows = std::max(1, window.height - 2);
    const int lineColumn = window.left + 1;
    const int infoColumn = window.left + 1, infoRow = window.top + window.height - 1;
    // A message holds at most 570 bytes: the bytes from 570 on always stay
    // F7, so that the stored message ends and can be opened again.
    const int lastCursor = kExclusiveMessageMax;
    // Runs after every edit, so that Insert or Delete can never disturb the reserved F7 tail.
    auto keepEnd = [&] { std::fill(buffer.begin() + kExclusiveMessageMax, buffer.end(), 0xF7); };
    int cursor = 0;
    int topRow = 0;

    // Draws one buffer row only if it is visible. The end is searched again on each call, and
    // bytes after the end are drawn as F7, so leftover bytes past it never show.
    auto drawRow = [&](int bufferRow) {
        const int onScreen = bufferRow - topRow;
        if (onScreen < 0 || onScreen >= shownRows)
            return;
        const int first = bufferRow * kBytesPerRow;
        // The last row is short: 572 = 35*16 + 12, so row 35 holds 12 bytes.
        const int count = std::min(kBytesPerRow, kExclusiveBufferSize - first);
        const int row = window.top + 1 + onScreen;
        screen.FillCells(0, lineColumn, row, window.left + window.width - 2, row);
        // Rows past the message's end show dots only; "F7" marks the end.
        const int end = static_cast<int>(std::find_if(buffer.begin(), buffer.end(), IsEnd) - buffer.begin());
        std::array<uint8_t, kBytesPerRow> shown{};
        for (int i = 0; i < count; ++i)
            shown[i] = first + i > end ? 0xF7 : buffer[first + i];
        if (count > 0)
            DrawExclusiveLine(ui, shown.data(), count, lineColumn, row, cursor - first, infoColumn, infoRow,
                              end >= first && end < first + count);
    };
    auto drawAll = [&] {
        for (int r = 0; r < shownRows; ++r)
            drawRow(topRow + r);
    };
    // Moves topRow only as far as needed to bring the cursor's row into view. It returns true when
    // the view moved, which forces a full redraw.
    auto scrollTo = [&] {
        const int row = cursor / kBytesPerRow;
        if (row < topRow) {
            topRow = row;
            return true;
        }
        if (row >= topRow + shownRows) {
            topRow = row - shownRows + 1;
            return true;
        }
        return false;
    };
    drawAll();

    for (;;) {
        const int row = cursor / kBytesPerRow;
        const int first = row * kBytesPerRow;
        const int onScreen = row - topRow;
        const int count = std::min(kBytesPerRow, kExclusiveBufferSize - first);
        // The cursor's row is edited in place in the buffer. The key that ended the edit is
        // handled below.
        const KeyCode key = EditExclusiveByte(ui, buffer.data() + first, count, lineColumn,
                                              window.top + 1 + onScreen, cursor - first);
        keepEnd();
        bool moved = false;
        switch (key) {
        case kKeyEscape: return kKeyEscape;
        case kKeyEnter: {
            // keepEnd guarantees an F7 at index 570 or earlier, so n is at most 570 and n+1 bytes
            // include the end byte.
            const int n = static_cast<int>(std::find_if(buffer.begin(), buffer.end(), IsEnd) - buffer.begin());
            std::vector<uint8_t> attached;
            attached.reserve(n + 3);
            attached.push_back(gate);
            attached.push_back(velocity);
            attached.insert(attached.end(), buffer.begin(), buffer.begin() + n + 1);
            // The new event keeps only the original's tag; its kind is track exclusive and its
            // step is 0.
            SeqEvent changed;
            changed.setTag(event.tag());
            changed.setKind(kKindTrackExclusive);
            changed.setStep(0);
            // If attaching fails, the original event and its attached bytes stay as they were.
            if (!model.AttachBytes(changed, std::move(attached))) {
                editor.ShowNotice("Memory empty!");
                return kKeyEscape;
            }
            // The old attached bytes are freed only after the new ones are attached.
            model.FreeAttached(event);
            event = changed;
            return kKeyEnter;
        }
        case kKeyInsert:
            // Insert shifts the bytes from the cursor one place right, dropping the buffer's last
            // byte, and puts 0 at the cursor.
            std::copy_backward(buffer.begin() + cursor, buffer.end() - 2, buffer.end() - 1);
            buffer[cursor] = 0;
            keepEnd();
            moved = true;
            break;
        case kKeyDelete:
            // Delete shifts everything after the cursor one place left. keepEnd then restores the
            // F7 tail.
            std::copy(buffer.begin() + cursor + 1, buffer.end(), buffer.begin() + cursor);
            keepEnd();
            moved = true;
            break;
        case kKeyUp:
            if (cursor >= kBytesPerRow)
                cursor -= kBytesPerRow;
            break;
        case kKeyDown:
            // Right and Down both need the byte just before the new position to be something other
            // than F7, so the cursor can reach the end byte but not move past it.
            if (cursor + kBytesPerRow <= lastCursor && buffer[cursor + kBytesPerRow - 1] != 0xF7)
                cursor += kBytesPerRow;
            break;
        case kKeyLeft:
            if (cursor > 0)
                --cursor;
            break;
        case kKeyRight:
            if (cursor < lastCursor && buffer[cursor] != 0xF7)
                ++cursor;
            break;
        default: break;
        }
        const bool scrolled = scrollTo();
        // Shifts, scrolls and F10 redraw every shown row. Any other key redraws the old row and,
        // if the cursor left it, the new row.
        if (moved || scrolled || key == FunctionKey(10)) {
            drawAll();
        } else {
            drawRow(row);
            if (cursor / kBytesPerRow != row)
                drawRow(cursor / kBytesPerRow);
        }
    }
}

} // namespace tonepad
