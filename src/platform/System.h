// Stand-ins for the desktop services the program touches at start-up: the registry,
// the OS version, OLE and the screen metrics. Linux has no registry (no key is ever
// found), the platform family is always the NT one, and OLE needs no initialisation.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QScreen;

namespace bw::sys {

// The platform identifier of the running system: 2 (the NT family).
int PlatformId();

// Registry: a key under HKEY_LOCAL_MACHINE. Opening never finds one here, so every
// step that needs a key skips itself, as it does on a system without that key.
bool RegOpenKey(const QString& path);

void OleInitialize();
void OleUninitialize();
int OleInitCount();  // how many initialisations are outstanding (for tests)

// Screen size in pixels: the primary screen, unless a test has set one.
QSize ScreenSize();
void SetScreenSizeForTests(QSize size);  // an empty size restores the real screen
// The part of a screen that windows may take (without the desktop's panels): the screen's
// own, or the whole of the screen a test has set.
QRect AvailableArea(const QScreen* screen);

// Copies a file over another, replacing it in one step (the target is never left half
// written or removed when the copy fails). Returns false when the copy failed, with the
// system's reason in error.
bool CopyFileReplacing(const QString& source, const QString& target, QString* error = nullptr);

// MultiByteToWideChar of one byte from a single-byte code page; 0 when it has no char.
char16_t CodePageByteToChar(int codePage, unsigned char byte);

}  // namespace bw::sys
