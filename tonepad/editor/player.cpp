/*
 * NdxPlayer forwards each Player call unchanged to the matching function of the playback binding;
 * only Init adds state, the library folder given at construction.
 */
#include "tonepad/editor/player.h"

#include "common/ndx_if.h"

namespace tonepad {

// The handle returned here is what Play, GetPos, TempoChange and Term take.
int32_t NdxPlayer::Init(std::uintptr_t window, const std::string& path) { return ndxInit(window, path, folder_); }

void NdxPlayer::Play(int32_t handle, int32_t startQuarter) { ndxPlay(handle, startQuarter); }

int32_t NdxPlayer::GetPos(int32_t handle, bool* isMidi) { return ndxGetPos(handle, isMidi); }

void NdxPlayer::Term(int32_t handle) { ndxTerm(handle); }

void NdxPlayer::TempoChange(int32_t handle, float ratio) { ndxTempoChange(handle, ratio); }

std::string NdxPlayer::LastError() const { return ndxLastError(); }

} // namespace tonepad
