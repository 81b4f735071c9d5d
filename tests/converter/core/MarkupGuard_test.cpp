// The look at XML before the parser: nesting and attributes are counted from the bytes
// alone, wherever the pieces they come in are cut, and only markup counts (not what stands
// in values, comments, CDATA sections, instructions or a document type's declarations).
#include "converter/core/MarkupGuard.h"

#include <QBuffer>
#include <QByteArray>

#include <gtest/gtest.h>

using namespace bw::convert;

namespace {

struct Verdict
{
    bool refused = false;
    qint64 handedOn = 0;  // bytes
};

// The scanner over text in pieces of the given size (0: whole).
Verdict scan(const QByteArray& text, qint64 piece, int depthLimit = 10, int attributeLimit = 10)
{
    MarkupScanner scanner(depthLimit, attributeLimit);
    Verdict verdict;
    for (qint64 at = 0; at < text.size() && !scanner.refused();)
    {
        const qint64 size = piece > 0 ? std::min<qint64>(piece, text.size() - at) : text.size() - at;
        verdict.handedOn += scanner.feed(text.constData() + at, size);
        at += size;
    }
    verdict.refused = scanner.refused();
    return verdict;
}

TEST(MarkupGuard, CountsLevelsAndAttributesOfMarkupOnly)
{
    struct Case
    {
        const char* what;
        QByteArray text;
        bool refused;
        const char* cut;  // where a refusal begins: the text before it is handed on
    };
    const Case cases[] = {
        {"ten levels", QByteArray("<a>").repeated(10) + QByteArray("</a>").repeated(10), false, nullptr},
        {"eleven levels", QByteArray("<a>").repeated(10) + "<b>" + QByteArray("</a>").repeated(10), true,
         "<b>"},
        {"siblings, closed and empty", QByteArray("<a></a><a/><a x='1'/>").repeated(100), false, nullptr},
        {"ten attributes", "<a" + QByteArray(" x=\"1\"").repeated(10) + "/>", false, nullptr},
        {"eleven attributes", "<a" + QByteArray(" x=\"1\"").repeated(10) + " y='2'/>", true, "='2'"},
        {"blanks around the equals sign", "<a" + QByteArray(" x = '1' ").repeated(11) + "/>", true, "= '1' />"},
        {"values hold equals signs, quotes of the other kind, slashes and brackets",
         QByteArray("<a x=\"=='/>\" y='\"=<a>'>").repeated(9) + "<a/>", false, nullptr},
        {"a comment", "<a><!-- <b><b><b> x=1 y=2 -- -> --><c/></a>" + QByteArray("<!--<b>-->").repeated(20), false,
         nullptr},
        {"a CDATA section", "<a><![CDATA[" + QByteArray("<b x=1>").repeated(20) + "]]]></a>", false, nullptr},
        {"instructions", "<?xml version='1.0'?><?pi <b><b> x=1 ?>" + QByteArray("<a>").repeated(10), false, nullptr},
        {"a document type's internal subset",
         "<!DOCTYPE a [<!ENTITY e '<b><b><b>'>" + QByteArray("<!ATTLIST a x CDATA '='>").repeated(20) + "]><a/>",
         false, nullptr},
        {"a level closed by '/>' after a value", QByteArray("<a x='/'>").repeated(10) + "<b/>", true, "<b/>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const qint64 piece : {qint64(0), qint64(1), qint64(3)})
        {
            SCOPED_TRACE(piece);
            const Verdict verdict = scan(c.text, piece);
            EXPECT_EQ(verdict.refused, c.refused);
            if (c.cut)
            {
                const qsizetype at = c.text.lastIndexOf(c.cut) + (QByteArray(c.cut).startsWith('<') ? 1 : 0);
                EXPECT_EQ(verdict.handedOn, at);
            }
            else
                EXPECT_EQ(verdict.handedOn, c.text.size());
        }
    }
}

// Over a device: reading stops where the refusal begins, and reads as the end from then on.
TEST(MarkupGuard, ADeviceReadsNothingPastARefusal)
{
    const QByteArray text = QByteArray("<a>").repeated(5) + QByteArray(1 << 20, 'x') + QByteArray("<a>").repeated(5000);
    QBuffer in;
    in.setData(text);
    in.open(QIODevice::ReadOnly);
    MarkupGuard guard(in, 1000, 1000);
    QByteArray read;
    while (!guard.atEnd())
    {
        const QByteArray piece = guard.read(4096);
        if (piece.isEmpty())
            break;
        read += piece;
    }
    EXPECT_TRUE(guard.refused());
    EXPECT_EQ(read.size(), 5 * 3 + (1 << 20) + 995 * 3 + 1);
    EXPECT_TRUE(guard.read(10).isEmpty());

    QBuffer plain;
    plain.setData(QByteArray("<a>").repeated(1000));
    plain.open(QIODevice::ReadOnly);
    MarkupGuard allowed(plain, 1000, 1000);
    EXPECT_EQ(allowed.readAll().size(), 3000);
    EXPECT_FALSE(allowed.refused());
}

}  // namespace
