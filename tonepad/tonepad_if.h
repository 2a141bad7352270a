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
 * output file appears and an existing one is left as it was. The reason of
 * the last call's failure can be asked for with _TonepadLastError.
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

void _TonepadIf(EditorRequest* request);

/* The notices of the last call that failed, one per line (code page 932
 * text); an empty text after a call that did its work ("One more try
 * later!" when the editor could not be shown). Valid until the next call. */
const char* _TonepadLastError(void);

typedef void (*TonepadIfFunction)(EditorRequest* request);
typedef const char* (*TonepadLastErrorFunction)(void);

#ifdef __cplusplus
}
#endif

#endif
