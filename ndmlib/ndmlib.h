/* The playback library's entry points (C linkage), as the programs resolve
 * them by name from libndmlib.so.
 *
 *   _NDXMidiInit(window, path)      -> player handle, 0 when the file cannot be played
 *   _NDXMidiPlay(handle, quarter)   starts playing from a quarter note (MIDI; a wave file
 *                                   always starts at its beginning)
 *   _NDXMidiGetPos(handle, &kind)   -> position: quarter notes when kind is set non-zero
 *                                   (MIDI), milliseconds when it is set to zero (wave)
 *   _NDXMidiTempoChange(handle, r)  tempo ratio: wanted tempo / the song's own tempo
 *   _NDXMidiTerm(handle)            stops and releases the player (0: does nothing)
 *
 * The window handle means nothing on this platform and is passed through.
 * Besides these, _NDXMidiLastError() tells why the last Init gave 0. */
#ifndef NDMLIB_NDMLIB_H
#define NDMLIB_NDMLIB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NDX_LIBRARY_FILE "libndmlib.so"

typedef int32_t (*NdxMidiInitFn)(uintptr_t window, const char* path);
typedef int32_t (*NdxMidiPlayFn)(int32_t handle, int32_t startQuarter);
typedef int32_t (*NdxMidiGetPosFn)(int32_t handle, unsigned char* kind);
typedef int32_t (*NdxMidiTempoChangeFn)(int32_t handle, float ratio);
typedef int32_t (*NdxMidiTermFn)(int32_t handle);
typedef const char* (*NdxMidiLastErrorFn)(void);

#ifdef __cplusplus
}
#endif

#endif
