#include "platform/System.h"

#include "platform/core/CodePages.h"
#include "platform/core/FileWriter.h"

#include <QGuiApplication>
#include <QScreen>

namespace bw::sys {

namespace {
// A default (invalid) QSize means no override is set.
QSize g_screenOverride;
int g_oleCount = 0;
}

int PlatformId()
{
    return 2;
}

bool RegOpenKey(const QString&)
{
    return false;
}

void OleInitialize()
{
    ++g_oleCount;
}

void OleUninitialize()
{
    // Kept at zero so an unmatched uninitialise cannot make the count negative.
    if (g_oleCount > 0)
        --g_oleCount;
}

int OleInitCount()
{
    return g_oleCount;
}

QSize ScreenSize()
{
    if (g_screenOverride.isValid())
        return g_screenOverride;
    if (const QScreen* s = QGuiApplication::primaryScreen())
        return s->size();
    // Used when the application has no primary screen.
    return QSize(1024, 768);
}

void SetScreenSizeForTests(QSize size)
{
    g_screenOverride = size;
}

QRect AvailableArea(const QScreen* screen)
{
    // A forced size also stands for the available area, at origin 0,0, whichever screen is asked
    // about.
    if (g_screenOverride.isValid())
        return QRect(QPoint(0, 0), g_screenOverride);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(QPoint(0, 0), QSize(1024, 768));
}

bool CopyFileReplacing(const QString& source, const QString& target, QString* error)
{
    const io::WriteResult result = io::CopyFileReplacing(source, target);
    if (error)
        *error = result.error;
    return result.ok;
}

char16_t CodePageByteToChar(int codePage, unsigned char byte)
{
    const auto* table = cp::singleByteTable(codePage);
    // An unknown code page (null table) and a byte the table marks as kNoChar both yield 0.
    if (!table || (*table)[byte] == cp::kNoChar)
        return 0;
    return (*table)[byte];
}

}  // namespace bw::sys
