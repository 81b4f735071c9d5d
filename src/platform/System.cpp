#include "platform/System.h"

#include "platform/core/CodePages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryFile>

#include <cstdio>
#include <QScreen>

namespace bw::sys {

namespace {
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
    return QSize(1024, 768);
}

void SetScreenSizeForTests(QSize size)
{
    g_screenOverride = size;
}

bool CopyFileReplacing(const QString& source, const QString& target)
{
    const QFileInfo to(target);
    if (QFileInfo(source).absoluteFilePath() == to.absoluteFilePath())
        return QFileInfo::exists(source);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QTemporaryFile temp(QDir(to.absolutePath()).filePath(QStringLiteral(".%1.XXXXXX").arg(to.fileName())));
    if (!temp.open())
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0 || (n > 0 && temp.write(buffer, n) != n))
            return false;
        if (n == 0)
            break;
    }
    if (!temp.flush())
        return false;
    temp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(to.absoluteFilePath()).constData()) != 0)
        return false;
    temp.setAutoRemove(false);
    return true;
}

char16_t CodePageByteToChar(int codePage, unsigned char byte)
{
    const auto* table = cp::singleByteTable(codePage);
    if (!table || (*table)[byte] == cp::kNoChar)
        return 0;
    return (*table)[byte];
}

}  // namespace bw::sys
