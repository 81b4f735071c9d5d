#include "platform/core/ReadableFile.h"

#include <QFileInfo>

namespace bw::io {

QString NotReadableReason(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("Имя файла не задано.");
    // A fresh look at the file (links followed): the status only, nothing is opened.
    QFileInfo info(path);
    info.setCaching(false);
    if (!info.exists()) {
        return info.isSymLink() ? QStringLiteral("Ссылка указывает на файл, которого нет.")
                                : QStringLiteral("Файл не найден.");
    }
    if (info.isDir())
        return QStringLiteral("Это папка, а не файл.");
    if (!info.isFile())
        return QStringLiteral("Это не обычный файл (канал, устройство или сокет), его нельзя открыть как документ.");
    if (!info.isReadable())
        return QStringLiteral("Нет прав на чтение файла.");
    return {};
}

}  // namespace bw::io
