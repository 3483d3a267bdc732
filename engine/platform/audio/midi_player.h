// midi_player.h: the MIDI music device. A Standard MIDI File plays through a FluidSynth
// synthesiser with a General MIDI sound font, mixed into the sound device's output. When a
// play that asked for notification ends, MM_MCINOTIFY is posted to the given window, as the
// multimedia device of old did.
#pragma once

#include "platform/window/message_queue.h"  // PlatformWindow, MM_MCINOTIFY

#include <cstdint>

constexpr uintptr_t MCI_NOTIFY_SUCCESSFUL = 1;

constexpr int32_t MIDI_OK = 0;
constexpr int32_t MIDI_ERR_NO_DEVICE = -1;  // the sound device is not running
constexpr int32_t MIDI_ERR_NO_FONT = -2;    // the sound font cannot be loaded
constexpr int32_t MIDI_ERR_BAD_FILE = -3;   // not a Standard MIDI File
constexpr int32_t MIDI_ERR_NO_MEMORY = -4;
constexpr int32_t MIDI_ERR_BAD_ID = -5;

// The sound font Debian's fluid-soundfont-gm installs.
constexpr const char* MIDI_DEFAULT_SOUND_FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// Starts loading the sound font (a file path; null: the default) into the synthesiser on a
// thread of its own, unless it is loaded or loading already; returns at once. The synthesiser and
// its font are kept for every later piece. MIDI_ERR_NO_FONT when the file cannot be read.
int32_t PlatformMidiPrepare(const char* soundFont);
// Opens a device for the MIDI file image (copied) with the sound font, as PlatformMidiPrepare
// (it does not wait for the font); *deviceId receives its id (never 0).
int32_t PlatformMidiOpen(const void* data, int32_t size, const char* soundFont, uint32_t* deviceId);
// Plays from the start, at once when the font is loaded, else as soon as it is (a font that
// fails to load ends the play). At the end, once the last event has played and the sound has
// died away, MM_MCINOTIFY (wParam MCI_NOTIFY_SUCCESSFUL, lParam the id)
// is posted to notify, when it is not null.
int32_t PlatformMidiPlay(uint32_t deviceId, PlatformWindow* notify);
int32_t PlatformMidiStop(uint32_t deviceId);
int32_t PlatformMidiClose(uint32_t deviceId);
int32_t PlatformMidiIsPlaying(uint32_t deviceId);  // 1 while notes are being played, else 0
// The level of every piece from now on, in hundredths of a decibel (DSBVOLUME_MIN…DSBVOLUME_MAX,
// clamped): each sample of the synthesiser's output is multiplied by the Q16 gain that a sound
// buffer's volume gives (AudioComputeGains) and shifted down 16 bits, rounding down. Whether a
// piece has died away is judged on the synthesiser's output before this gain.
void PlatformMidiSetVolume(int32_t volume);
// Closes the device and frees the synthesiser with its font (waiting for a load under way).
void PlatformMidiShutdown();
// 1 once the synthesiser's sound font is in (plays start at once from then on), else 0.
int32_t PlatformMidiSoundFontReady();
// How many times a sound font has been loaded since the program started.
int32_t PlatformMidiSoundFontLoads();

// 1 when data holds the header and track chunks of a Standard MIDI File, all within size.
int32_t PlatformMidiCheckFile(const void* data, int32_t size);
