// Flat XML documents for the conversion benchmarks.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

namespace bench {

// About megabytes of LibreOffice's flat XML: photos of 5 MB in base64, each after 200
// paragraphs, every tenth with a text box.
inline void WritePhotoDocument(const QString& path, int megabytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document xmlns:office=\"o\" xmlns:text=\"t\" "
               "xmlns:draw=\"d\"><office:body><office:text>\n");
    QByteArray photo(3900000, Qt::Uninitialized);
    QRandomGenerator random(7);
    random.fillRange(reinterpret_cast<quint32*>(photo.data()), photo.size() / 4);
    const QByteArray encoded = photo.toBase64();
    while (file.size() < qint64(megabytes) << 20)
    {
        for (int n = 0; n < 200; ++n)
            file.write(n % 10 == 0 ? "<text:p>Абзац с врезкой<draw:frame text:anchor-type=\"char\"><draw:text-box>"
                                     "<text:p>Текст врезки</text:p></draw:text-box></draw:frame> и текст за ней.</text:p>\n"
                                   : "<text:p>Обычный абзац текста статьи, довольно длинный, как в журнале.</text:p>\n");
        file.write("<text:p><draw:frame text:anchor-type=\"char\"><draw:image><office:binary-data>");
        file.write(encoded);
        file.write("</office:binary-data></draw:image></draw:frame></text:p>\n");
    }
    file.write("</office:text></office:body></office:document>\n");
}

}  // namespace bench
