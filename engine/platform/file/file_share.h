// file_share.h: the table of files this process holds open, for share modes (internal).
//
// The host has no share modes, so the engine's are kept here: every open file is registered
// with its identity (device and inode), its access and its share mode, and an open that the
// files already open do not allow is refused.
#pragma once

#include <cstdint>
#include <sys/types.h>

// Registers descriptor fd for the file (dev, ino). Returns 0, or -1 when an open file's share
// mode forbids this access, or this share mode forbids an open file's access.
int PlatformShareRegister(int fd, dev_t dev, ino_t ino, uint32_t access, uint32_t share);

// Forgets fd and closes it. Returns 0, or -1 (nothing closed) when fd is not a registered file.
int PlatformShareClose(int fd);

// Forgets fd without closing it (the caller closes it). Returns 0, or -1 when fd is not a
// registered file.
int PlatformShareForget(int fd);

// True when the file (dev, ino) is open through the table.
bool PlatformShareIsOpen(dev_t dev, ino_t ino);
