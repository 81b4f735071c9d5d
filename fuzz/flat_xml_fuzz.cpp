// Any bytes as the flat XML LibreOffice hands back: rewritten with its text boxes lifted,
// and the converted page's style sheet added. What the rewrite writes must read back as
// XML and come out the same when rewritten again (nothing is left to move); a paragraph
// larger than a small limit fails cleanly. The look at the markup before the parser
// (nesting, attributes) comes to the same verdict at the same byte however the input is
// cut into pieces.
#include "converter/core/ConverterOutput.h"
#include "converter/core/MarkupGuard.h"

#include <QBuffer>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray lifted = bw::convert::LiftTextBoxes(input);
    if (!lifted.isEmpty())
    {
        const QByteArray again = bw::convert::LiftTextBoxes(lifted);
        if (again != lifted)
            std::abort();
    }

    QBuffer in;
    in.setData(input);
    in.open(QIODevice::ReadOnly);
    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    bw::convert::LiftTextBoxes(in, out, nullptr, nullptr, 64);

    // Small limits, so that short inputs reach them.
    bw::convert::MarkupScanner once(8, 8);
    const qint64 handedOn = once.feed(input.constData(), input.size());
    bw::convert::MarkupScanner pieces(8, 8);
    const qint64 step = qint64(size % 7) + 1;
    qint64 handedOnInPieces = 0;
    for (qint64 at = 0; at < input.size(); at += step)
        handedOnInPieces += pieces.feed(input.constData() + at, std::min<qint64>(step, input.size() - at));
    if (once.refused() != pieces.refused() || handedOn != handedOnInPieces)
        std::abort();

    const QByteArray whole = bw::convert::ShowWhole(input);
    if (whole.size() <= input.size())
        std::abort();
    return 0;
}
