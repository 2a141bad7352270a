/* The entry of libtonepad.so, for the programs that load it.
 *
 * A caller fills an EditorRequest and hands it to _TonepadIf. Mode 1
 * converts one song file into another without showing anything but notices:
 * the input (RCP, R36, G36, G18 or Standard MIDI File, recognised by its
 * contents or extension) is read and the output written in the format its
 * last four characters name (".RCP" or ".R36": RCP; ".G36" or ".G18": G36;
 * letter case does not matter; anything else: a Standard MIDI File of format
 * 1). Any other mode (and a null request) opens the editor modally and
 * returns when the user has left it; the paths are then not read. The paths
 * are the file system's own bytes and stay the caller's.
 *
 * The call returns nothing. A conversion that fails writes nothing: no
 * output file appears and an existing one is left as it was. A conversion
 * whose input is partly unreadable (a track cut short inside an event), or
 * too long for the song (a track past 29250 events), or whose output cannot
 * hold some of its notes or events (notes merged on the steps of an RCP
 * file, a copyright text an RCP file has no place for), writes what it can
 * and says what was left out or merged, with how many. A damaged input of
 * which no note can be read is refused.
 * The notices go to standard error, or, while the caller shows a window, to
 * nobody: the caller says them (_TonepadLastError) over its own window.
 * What the output holds only approximately (a tempo a little off, a lyric
 * kept as a marker) does not make a conversion incomplete: it is said as
 * "Kept approximately : ..." lines on standard error (never in a box over
 * a window of the caller's). The reason of the last call's failure, or
 * what it left out, can be asked for with _TonepadLastError;
 * _TonepadLastOutcome tells the three apart.
 */
#ifndef TONEPAD_TONEPAD_IF_H
#define TONEPAD_TONEPAD_IF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct EditorRequest {
    int32_t mode;           /* 1: convert without showing anything */
    const char* outputPath; /* mode 1: the file to write */
    const char* inputPath;  /* mode 1: the file to read */
} EditorRequest;

#define TONEPAD_MODE_CONVERT 1

/* What the last mode-1 call came to (_TonepadLastOutcome). */
#define TONEPAD_NOT_CONVERTED 0        /* nothing written (any other mode too) */
#define TONEPAD_CONVERTED 1            /* every note and event of the input is in the output */
#define TONEPAD_CONVERTED_INCOMPLETE 2 /* written, but notes or events of the input are left out or merged */

void _TonepadIf(EditorRequest* request);

/* The notices of the last call that failed or left parts of its input out,
 * one per line (code page 932 text); an empty text after a call that did its
 * work whole ("One more try later!" when the editor could not be shown).
 * Valid until the next call. */
const char* _TonepadLastError(void);

/* TONEPAD_NOT_CONVERTED, TONEPAD_CONVERTED or TONEPAD_CONVERTED_INCOMPLETE
 * for the last call. */
int32_t _TonepadLastOutcome(void);

typedef void (*TonepadIfFunction)(EditorRequest* request);
typedef const char* (*TonepadLastErrorFunction)(void);
typedef int32_t (*TonepadLastOutcomeFunction)(void);

#ifdef __cplusplus
}
#endif

#endif
