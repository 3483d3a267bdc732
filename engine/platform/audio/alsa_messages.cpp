// alsa_messages.cpp: keeps ALSA's own error reports off stderr. SDL tries ALSA when no sound
// server runs, and on a machine without a sound card the library prints eight lines of
// configuration errors before SDL gives up; the engine already logs that it runs without sound,
// and nothing there is for a player to act on. SDL loads the same libasound that the engine
// links, so the handler set here is the one SDL's calls report to.
#include "platform/audio/audio_internal.h"

#include <alsa/asoundlib.h>

namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void AudioQuietAlsaMessages() { snd_lib_error_set_handler(IgnoreAlsaError); }
