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

// Opens a device for the MIDI file image (copied) with the sound font (a file path);
// *deviceId receives its id (never 0).
int32_t PlatformMidiOpen(const void* data, int32_t size, const char* soundFont, uint32_t* deviceId);
// Plays from the start; at the end MM_MCINOTIFY (wParam MCI_NOTIFY_SUCCESSFUL, lParam the id)
// is posted to notify, when it is not null.
int32_t PlatformMidiPlay(uint32_t deviceId, PlatformWindow* notify);
int32_t PlatformMidiStop(uint32_t deviceId);
int32_t PlatformMidiClose(uint32_t deviceId);
int32_t PlatformMidiIsPlaying(uint32_t deviceId);  // 1 while notes are being played, else 0

// 1 when data holds the header and track chunks of a Standard MIDI File, all within size.
int32_t PlatformMidiCheckFile(const void* data, int32_t size);
