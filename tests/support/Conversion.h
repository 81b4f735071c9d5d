// One conversion by a DocConverter, waited for: what the converter tests look at.
#pragma once

#include "converter/DocConverter.h"

#include <QFile>
#include <QSignalSpy>
#include <QString>
#include <QVariant>

namespace bw::test {

struct Conversion
{
    bool ok = false;
    QString html;  // the converted page's text, or the error
};

// Converts source into work/out with its profile in work/profile; "(no answer)" when the
// converter did not finish within 30 s.
inline Conversion Convert(DocConverter& converter, const QString& source, const QString& work)
{
    QSignalSpy finished(&converter, &DocConverter::finished);
    converter.start(source, work + QStringLiteral("/out"), work + QStringLiteral("/profile"));
    if (!finished.wait(30000))
        return {false, QStringLiteral("(no answer)")};
    const QList<QVariant> args = finished.first();
    if (!args.at(0).toBool())
        return {false, args.at(2).toString()};
    QFile page(args.at(1).toString());
    return {page.open(QIODevice::ReadOnly), QString::fromUtf8(page.readAll())};
}

}  // namespace bw::test
