/*
 * Decides from the file's status alone whether a path can be read as a document, and tests as
 * plain text whether one path lies within a folder.
 */
#include "platform/core/ReadableFile.h"

#include "platform/core/SystemErrors.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace bw::io {

QString NotReadableReason(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("Имя файла не задано.");
    // A fresh look at the file (links followed): the status only, nothing is opened.
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0) {
        const int code = errno;
        struct stat link;
        // stat gives ENOENT both for a missing file and for a link whose target is missing; lstat
        // succeeding on a link tells the second case apart.
        if (code == ENOENT && ::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode))
            return QStringLiteral("Ссылка указывает на файл, которого нет.");
        return ErrorText(code);
    }
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("Это папка, а не файл.");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("Это не обычный файл (канал, устройство или сокет), его нельзя открыть как документ.");
    if (::access(name.constData(), R_OK) != 0)
        return ErrorText(errno);
    return {};
}

bool LiesWithin(const QString& folder, const QString& path)
{
    if (folder.isEmpty() || path.isEmpty() || !folder.startsWith(QLatin1Char('/')))
        return false;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // A path equal to the prefix is the folder itself and does not lie within it.
    if (!path.startsWith(prefix) || path.size() == prefix.size())
        return false;
    // With prefix "/", only a path with no further slash counts: "/a" lies within it, "/a/b" does
    // not. A longer prefix such as "/home/" accepts any depth below it.
    return prefix.size() > 1 || path.indexOf(QLatin1Char('/'), 1) < 0;
}

}  // namespace bw::io
