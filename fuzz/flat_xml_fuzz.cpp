// Any bytes as the flat XML LibreOffice hands back: rewritten with its text boxes lifted,
// and the converted page's style sheet added. What the rewrite writes must read back as
// XML and come out the same when rewritten again (nothing is left to move); a paragraph
// larger than a small limit fails cleanly.
#include "platform/core/ConverterOutput.h"

#include <QBuffer>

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

    const QByteArray whole = bw::convert::ShowWhole(input);
    if (whole.size() <= input.size())
        std::abort();
    return 0;
}
