// Pictures of RTF documents read into a QTextDocument: their size, their bounds, the sign
// left by one not shown.
#include "RtfTestDocs.h"

#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

using namespace bw::rtf;
using namespace rtftest;

TEST(RtfPictures, PngAndJpegPicturesComeInAtTheirSize)
{
    // The fixtures' pictures: 4 x 3 pixels, their goal 60 x 45 twips, scaled (LibreOffice
    // by 1890 and 1888 %, Word by 500 %); 15 twips to the pixel.
    const struct
    {
        const char* file;
        QSizeF shown;
    } files[] = {{"libreoffice_notes.rtf", {4 * 18.90, 3 * 18.88}}, {"word_notes.rtf", {20, 15}}};
    for (const auto& [file, shown] : files) {
        QTextDocument doc;
        readRtf(fixture(file), &doc);
        const auto pictures = picturesOf(doc);
        ASSERT_EQ(pictures.size(), 1u) << file;  // the fallback picture is not shown
        EXPECT_NEAR(pictures[0].shown.width(), shown.width(), 1e-9) << file;
        EXPECT_NEAR(pictures[0].shown.height(), shown.height(), 1e-9) << file;
        ASSERT_FALSE(pictures[0].image.isNull()) << file;
        EXPECT_EQ(pictures[0].image.size(), QSize(4, 3)) << file;
        EXPECT_EQ(pictures[0].image.pixelColor(1, 1), QColor(Qt::red)) << file;
    }

    QImage blue(40, 20, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const QByteArray jpeg = imageBytes(blue, "JPEG");
    struct Case
    {
        QByteArray rtf;
        QSizeF shown;
        QSize decoded;
    };
    const Case cases[] = {
        {pictureRtf(jpeg, "\\jpegblip"), {40, 20}, {40, 20}},  // no goal: its own size
        {pictureRtf(jpeg, "\\jpegblip\\picwgoal300\\pichgoal150\\picscalex50"), {10, 10}, {20, 20}},
        {"{\\rtf1 a{\\pict\\pngblip\\bin" + QByteArray::number(redPng(8, 8).size()) + " "
             + redPng(8, 8) + "}b}",
         {8, 8}, {8, 8}},
        // Beyond the largest side shown, a picture keeps its proportions.
        {pictureRtf(redPng(8, 8), "\\pngblip\\picwgoal999999999\\pichgoal-5"), {8000, 1}, {8, 2}},
        {pictureRtf(redPng(8, 8), "\\pngblip\\picwgoal300000\\pichgoal30000"), {8000, 800}, {8, 8}},
    };
    // A picture shape's picture stands before its paragraph, a note's picture in the note.
    {
        const QByteArray hex = redPng(2, 2).toHex();
        QTextDocument doc;
        readRtf("{\\rtf1 a{\\shp{\\*\\shpinst{\\sp{\\sn fillBlip}{\\sv {\\pict\\pngblip " + hex
                    + "}}}{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + hex
                    + "}}}}{\\shprslt{\\pict\\pngblip " + hex + "}}}b\\chftn{\\footnote\\chftn {\\pict\\pngblip "
                    + hex + "}}}",
                &doc);
        EXPECT_EQ(textOf(doc), "\uFFFC\nab1\n1\uFFFC") << textOf(doc).toStdString();
        const auto pictures = picturesOf(doc);
        ASSERT_EQ(pictures.size(), 2u);
        for (const Picture& p : pictures)
            EXPECT_EQ(p.image.size(), QSize(2, 2));
    }
    for (const Case& c : cases) {
        QTextDocument doc;
        readRtf(c.rtf, &doc);
        EXPECT_EQ(textOf(doc), "a\uFFFCb") << c.rtf.left(60).constData();
        const auto pictures = picturesOf(doc);
        ASSERT_EQ(pictures.size(), 1u) << c.rtf.left(60).constData();
        EXPECT_EQ(pictures[0].shown, c.shown) << c.rtf.left(60).constData();
        EXPECT_EQ(pictures[0].image.size(), c.decoded) << c.rtf.left(60).constData();
    }
}

// A picture is shown at the size the document places it at: its goal size, else the
// extent of the shape it fills (as LibreOffice writes a picture), else its own size but no
// wider than the page's text (A4 with RTF's default margins unless the document gives its
// page); it is decoded at no more than twice a placed size, and at no more than the shown
// size where the page's text decided it.
TEST(RtfPictures, PicturesComeAtThePlacedSizeOrNoWiderThanThePagesText)
{
    const QByteArray photo = redPng(1200, 900).toHex();
    const QByteArray small = redPng(300, 200).toHex();
    const auto inShape = [](const QByteArray& shape, const QByteArray& picture) {
        return "{\\rtf1 a{\\shp{\\*\\shpinst" + shape + "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv {\\pict"
               + picture + "}}}}{\\shprslt{\\pict\\wmetafile8 0100}}}b}";
    };
    const struct
    {
        const char* name;
        QByteArray rtf;
        QSizeF shown;
        QSize decoded;
    } cases[] = {
        {"LibreOffice: a 4 x 3 cm shape", inShape("\\shpleft1000\\shptop500\\shpright3268\\shpbottom2201", "\\picscalex100\\picscaley100\\picw1200\\pich900\\pngblip " + photo),
         {2268 / 15.0, 1701 / 15.0}, {302, 227}},
        {"the picture's goal before the shape's extent", inShape("\\shpleft0\\shptop0\\shpright2268\\shpbottom1701", "\\picwgoal1500\\pichgoal1125\\pngblip " + photo),
         {100, 75}, {200, 150}},
        {"a shape in a group: the group's coordinates are no size",
         "{\\rtf1 a{\\shpgrp{\\*\\shpinst\\shpleft0\\shptop0\\shpright600\\shpbottom450{\\shp{\\*\\shpinst\\shpleft0\\shptop0"
         "\\shpright20000\\shpbottom20000{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + photo + "}}}}}}}b}",
         {8306 / 15.0, 8306 / 15.0 * 0.75}, {554, 415}},
        {"no size: A4's text width", pictureRtf(redPng(1200, 900)), {8306 / 15.0, 8306 / 15.0 * 0.75}, {554, 415}},
        {"no size: the document's page", "{\\rtf1\\paperw12240\\margl1440\\margr1440 a{\\pict\\pngblip " + photo + "}b}",
         {624, 468}, {624, 468}},
        {"no size: a section's page", "{\\rtf1\\paperw12240\\margl1440\\margr1440\\sectd\\pgwsxn8000\\marglsxn1000\\margrsxn1000 a{\\pict\\pngblip " + photo + "}b}",
         {400, 300}, {400, 300}},
        {"no size: a page that leaves no inch is A4's", "{\\rtf1\\paperw2000 a{\\pict\\pngblip " + photo + "}b}",
         {8306 / 15.0, 8306 / 15.0 * 0.75}, {554, 415}},
        {"no size, narrower than the text: its own", "{\\rtf1 a{\\pict\\pngblip " + small + "}b}", {300, 200}, {300, 200}},
        {"no size, scaled", "{\\rtf1 a{\\pict\\picscalex50\\picscaley50\\pngblip " + small + "}b}", {150, 100}, {150, 100}},
    };
    // LibreOffice's own file: its picture in a shape 4 x 3 cm, with a goal size and scaled,
    // and as another version writes it, without the goal.
    QByteArray withoutGoal = fixture("libreoffice_shapes.rtf");
    withoutGoal.replace("\\picscalex378\\picscaley378", "").replace("\\picwgoal600\\pichgoal450", "");
    for (const QByteArray& rtf : {fixture("libreoffice_shapes.rtf"), withoutGoal}) {
        QTextDocument doc;
        ASSERT_TRUE(readRtf(rtf, &doc));
        const auto pictures = picturesOf(doc);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_NEAR(pictures[0].shown.width(), 2268 / 15.0, 0.01);
        EXPECT_NEAR(pictures[0].shown.height(), 1701 / 15.0, 0.01);
        EXPECT_EQ(pictures[0].image.size(), QSize(40, 30));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        ASSERT_TRUE(readRtf(c.rtf, &doc));
        // A shape's picture stands before its paragraph, as a text box does.
        EXPECT_EQ(textOf(doc), c.rtf.contains("\\shp") ? "\uFFFC\nab" : "a\uFFFCb");
        const auto pictures = picturesOf(doc);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_NEAR(pictures[0].shown.width(), c.shown.width(), 1e-6);
        EXPECT_NEAR(pictures[0].shown.height(), c.shown.height(), 1e-6);
        EXPECT_EQ(pictures[0].image.size(), c.decoded);
    }
}

// All the pictures of a document take 256 MB at most, decoded: 67 pictures decoded at
// 1000 x 1000 pixels (4 MB each) fit, the next ones stand as signs, and a picture small
// enough for what is left is still shown; each picture counts 4 KB at least.
TEST(RtfPictures, ThePicturesOfADocumentAreBoundedTogether)
{
    const QByteArray big = "{\\pict\\picwgoal7500\\pichgoal7500\\pngblip " + redPng(1000, 1000).toHex() + "}";
    QByteArray rtf = "{\\rtf1 ";
    for (int i = 0; i < 70; ++i)
        rtf += big;
    rtf += "{\\pict\\pngblip " + redPng(300, 300).toHex() + "}}";
    QTextDocument doc;
    ASSERT_TRUE(readRtf(rtf, &doc));
    const auto pictures = picturesOf(doc);
    ASSERT_EQ(pictures.size(), 68u);
    EXPECT_EQ(pictures.back().image.size(), QSize(300, 300));
    EXPECT_EQ(textOf(doc), QString(67, QChar(0xFFFC)) + QString("[рисунок]").repeated(3) + QChar(0xFFFC));
    // Each reading has the whole bound.
    QTextDocument again;
    readRtf("{\\rtf1 " + big + "}", &again);
    EXPECT_EQ(picturesOf(again).size(), 1u);
    // A picture counts 4 KB at least, however few its pixels, so that many tiny ones are
    // bounded too: after the 67 big ones 435,456 bytes are left, room for 106 of them.
    QByteArray tiny = "{\\rtf1 ";
    for (int i = 0; i < 67; ++i)
        tiny += big;
    tiny += ("{\\pict\\pngblip " + redPng(1, 1).toHex() + "}").repeated(107) + "}";
    QTextDocument many;
    readRtf(tiny, &many);
    EXPECT_EQ(picturesOf(many).size(), 67u + 106u);
    EXPECT_TRUE(textOf(many).endsWith(QChar(0xFFFC) + QString("[рисунок]")));
}

// A picture that is not shown leaves a sign where it stood: damaged, of another kind
// (WMF, EMF), beyond the reader's bounds. A fallback copy of a picture shown otherwise is
// not read at all, and a paste takes no sign.
TEST(RtfPictures, PicturesNotShownLeaveASign)
{
    const QByteArray png = redPng(2, 2);
    QByteArray huge = png;
    huge.append(17 * 1024 * 1024, '\0');  // the PNG itself is whole
    QByteArray large = png;
    large.append(1024 * 1024, '\0');
    const struct
    {
        QByteArray rtf;
        const char16_t* text;
    } cases[] = {
        {pictureRtf(png.left(png.size() / 2)), u"a[рисунок]b"},
        {pictureRtf(png, "\\jpegblip"), u"a[рисунок]b"},
        {pictureRtf(png, "\\emfblip"), u"a[рисунок]b"},
        {pictureRtf(png, "\\wmetafile8"), u"a[рисунок]b"},
        {pictureRtf(png, ""), u"a[рисунок]b"},
        {"{\\rtf1 a{\\pict\\pngblip 89504e470d0a1a0a zz-- 0}b}", u"a[рисунок]b"},
        {pictureRtf(pngClaiming(100000, 100000)), u"a[рисунок]b"},
        {pictureRtf(pngClaiming(0, 5)), u"a[рисунок]b"},
        {"{\\rtf1 a{\\pict\\pngblip\\bin" + QByteArray::number(huge.size()) + " " + huge + "}b}", u"a[рисунок]b"},
        {"{\\rtf1 a{\\pict\\pngblip\\bin2147483647 " + png.left(20) + "}b}", u"a[рисунок]"},  // \bin eats "}b}"
        {"{\\rtf1 a{\\*\\shppict{\\pict\\emfblip 0100}}{\\nonshppict{\\pict\\wmetafile8 0100}}b}", u"a[рисунок]b"},
        {"{\\rtf1 a{\\nonshppict{\\pict\\pngblip " + png.toHex() + "}}b}", u"ab"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        QTextDocument doc;
        ASSERT_TRUE(readRtf(cases[i].rtf, &doc));
        EXPECT_EQ(textOf(doc), QString::fromUtf16(cases[i].text)) << "case " << i;
        EXPECT_TRUE(picturesOf(doc).empty()) << "case " << i;
        QTextDocument pasted;
        ASSERT_TRUE(readRtf(cases[i].rtf, &pasted, Content::BodyText));
        EXPECT_FALSE(textOf(pasted).contains(u"рисунок")) << "case " << i;
    }
    // Below the limit the same data shows.
    QTextDocument doc;
    readRtf("{\\rtf1 a{\\pict\\pngblip\\bin" + QByteArray::number(large.size()) + " " + large + "}b}", &doc);
    EXPECT_EQ(picturesOf(doc).size(), 1u);
    EXPECT_EQ(textOf(doc), "a\uFFFCb");
}

// A hidden picture shows nothing, as hidden text does: neither the picture nor a sign. A
// picture of a group that shows its text again is shown.
TEST(RtfPictures, HiddenPicturesShowNothing)
{
    const QByteArray png = redPng(2, 2).toHex();
    const struct
    {
        QByteArray rtf;
        const char16_t* text;
        size_t pictures;
    } cases[] = {
        {"{\\rtf1 a{\\v hidden{\\pict\\pngblip " + png + "}}b}", u"ab", 0},
        {"{\\rtf1 Studied {\\v{\\pict\\wmetafile8\\picw10\\pich10 0100}}equation}", u"Studied equation", 0},
        {"{\\rtf1 a\\v {\\*\\shppict{\\pict\\pngblip " + png + "}}{\\nonshppict{\\pict\\wmetafile8 01}}\\v0 b}", u"ab", 0},
        {"{\\rtf1 a{\\v{\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + png + "}}}}}}b}", u"ab", 0},
        {"{\\rtf1 a{\\v x{\\v0 {\\pict\\pngblip " + png + "}}}b}", u"a\uFFFCb", 1},
        {"{\\rtf1 a{\\v x{\\v0 {\\pict\\emfblip 0100}}}b}", u"a[рисунок]b", 0},
    };
    for (const auto& c : cases) {
        QTextDocument doc;
        ASSERT_TRUE(readRtf(c.rtf, &doc));
        EXPECT_EQ(textOf(doc), QString::fromUtf16(c.text)) << c.rtf.constData();
        EXPECT_EQ(picturesOf(doc).size(), c.pictures) << c.rtf.constData();
    }
}

// Pictures within the reader's bounds are shown however large, whatever allocation limit
// Qt's image reader was given; the limit is as it was afterwards. Each is decoded at twice
// the size it is shown, from all of its pixels (the black band at its top stays there).
TEST(RtfPictures, LargePicturesAreShownWhateverTheImageReadersLimit)
{
    const auto banded = [](QSize size, QImage::Format format) {
        QImage image(size, format);
        image.fill(Qt::white);
        QPainter(&image).fillRect(0, 0, size.width(), size.height() / 10, Qt::black);
        return imageBytes(image, "PNG");
    };
    const QByteArray deep = banded({4500, 4500}, QImage::Format_RGBX64);
    const struct
    {
        const char* name;
        QByteArray png;
        QByteArray goal;  // twips
        QSize decoded;
    } cases[] = {
        {"A4 at 600 dpi, grey", banded({4960, 7016}, QImage::Format_Grayscale8), "\\picwgoal11906\\pichgoal16838",
         {1587, 2245}},
        {"A4 at 300 dpi, colour", banded({2480, 3508}, QImage::Format_RGB888), "\\picwgoal11906\\pichgoal16838",
         {1587, 2245}},
        {"16-bit, shown smaller", deep, "\\picwgoal15000\\pichgoal15000", {2000, 2000}},
        {"16-bit, no size: as wide as the page's text", deep, "", {554, 554}},
    };
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(16);  // as a program could set it at its start
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        ASSERT_TRUE(readRtf(pictureRtf(c.png, "\\pngblip" + c.goal), &doc));
        EXPECT_EQ(textOf(doc), "a\uFFFCb");
        const auto pictures = picturesOf(doc);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].image.size(), c.decoded);
        if (pictures[0].image.isNull())
            continue;
        const QImage& shown = pictures[0].image;
        EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 50).lightness(), 0);
        EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2).lightness(), 255);
        EXPECT_EQ(QImageReader::allocationLimit(), 16);
    }
    QImageReader::setAllocationLimit(limit);
}

TEST(RtfPictures, AStoredSelectionAcrossAPictureHoldsItsTextAlone)
{
    QTextDocument doc;
    readRtf(fixture("libreoffice_notes.rtf"), &doc);
    const int start = doc.find("рисунок").selectionStart();
    const int end = doc.find("здесь").selectionEnd();
    const QByteArray rtf = writeRtf(&doc, start, end - start);
    EXPECT_FALSE(rtf.contains("\\u-4")) << rtf.constData();  // U+FFFC
    QTextDocument stored;
    readRtf(rtf, &stored);
    EXPECT_EQ(textOf(stored), "рисунок  здесь");
    QByteArray value;
    EXPECT_EQ(bw::RtfToText(rtf, value, bw::mfItalicBold | bw::mfSupSub, bw::rmPreview), bw::rtfDone);
    EXPECT_EQ(value.toStdString(), "рисунок  здесь\r\n");
}
