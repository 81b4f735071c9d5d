/*
 * Tests TFormError's writing helpers on title trees built in FormTree->TV_Title: sibling lookups
 * by caption, value walking, and language codes. They also cover writing elements, blocks and text
 * in each run mode's encoding, collecting control rows, cleaning strings, and building journal and
 * book file stems. Each test starts from a reset run in preview mode, with LastValueLength at -1,
 * so a test can tell whether a write touched it. The helpers build values the way the rich edit
 * stores them and compare bytes exactly.
 */
#include "export/UnitError.h"
#include "shell/UnitTree.h"
#include "support/AppFixture.h"

using bw::test::AppFixture;

namespace {

template <std::size_t N>
QByteArray raw(const char (&s)[N])
{
    return QByteArray(s, N - 1);
}

// Produces UTF-16 little-endian bytes with no byte order mark. For example, 'Ж' (U+0416) becomes
// 0x16 0x04.
QByteArray u16(const QString& text)
{
    QByteArray out;
    for (QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

// A value as the rich edit stores it: one paragraph, CR LF after \par.
QByteArray rich(const QByteArray& body)
{
    // The header declares code page 1251, so \'xx escapes decode as cp1251. Each value ends in
    // \par followed by CR LF, which is why converted values carry their own line break.
    return R"({\rtf1\ansi\ansicpg1251\deff0\deflang1049{\fonttbl{\f0\fnil\fcharset204 Times New Roman;}})"
           "\r\n\\viewkind4\\uc1\\pard\\f0\\fs22 " + body + "\\par\r\n}\r\n";
}

}  // namespace

class WriterHelpers : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // ResetRun comes first, then the mode and the -1 marker, so no state carries over from a
        // previous test.
        FormError->ResetRun();
        FormError->Mode = bw::rmPreview;
        FormError->LastValueLength = -1;
    }

    // A field node with one value whose content is rtf.
    TTreeNode* Value(const QByteArray& rtf, const QString& label = QStringLiteral("v"))
    {
        TTreeNode* field = AddNode(FormTree->TV_Title, nullptr, QStringLiteral("Поле"), 500, 0);
        TTreeNode* value = AddNode(FormTree->TV_Title, field, label, 1, 1);
        value->Data()->Content = rtf;
        return value;
    }

    // A title field with one value label.
    void TitleField(const QString& caption, const QString& value, int place)
    {
        // place is passed straight to AddNode. The stem tests give two date fields the same 202.
        TTreeNode* field = AddNode(FormTree->TV_Title, nullptr, caption, place, 0);
        AddNode(FormTree->TV_Title, field, value, 1, 1);
    }
};

TEST_F(WriterHelpers, FindersMatchSubstringsAmongSiblings)
{
    TTreeView* t = FormTree->TV_Title;
    TTreeNode* a1 = AddNode(t, nullptr, QStringLiteral("Автор [1]"), 10, 0);
    TTreeNode* a2 = AddNode(t, nullptr, QStringLiteral("Автор [2]"), 10, 0);
    TTreeNode* pages = AddNode(t, nullptr, QStringLiteral("Страницы"), 20, 0);
    TTreeNode* a3 = AddNode(t, nullptr, QStringLiteral("Автор [3]"), 30, 0);
    TTreeNode* corr = AddNode(t, a1, QStringLiteral("Корреспондент"), 5, 0);

    // FindNode matches a substring of the caption and returns the first matching sibling under the
    // given parent. A null parent means the top level.
    EXPECT_EQ(TFormError::FindNode(t, nullptr, QStringLiteral("Автор")), a1);
    EXPECT_EQ(TFormError::FindNode(t, nullptr, QStringLiteral("Автор [3]")), a3);
    EXPECT_EQ(TFormError::FindNode(t, a1, QStringLiteral("Корреспондент")), corr);
    // Only children of the given parent are searched, so a2 finds nothing, while a1 finds its own
    // correspondent.
    EXPECT_EQ(TFormError::FindNode(t, a2, QStringLiteral("Корреспондент")), nullptr);
    EXPECT_EQ(TFormError::FindNode(t, nullptr, QStringLiteral("автор")), nullptr);  // case counts
    // A missing field is found inside a later sibling's caption.
    EXPECT_EQ(TFormError::FindNode(t, nullptr, QStringLiteral("раницы")), pages);

    // Walking a run of adjacent authors stops at the first other sibling.
    EXPECT_EQ(TFormError::FindNextSameNode(t, a1, QStringLiteral("Автор")), a2);
    // a2 is followed by Страницы, which does not match, so the walk ends without reaching a3.
    EXPECT_EQ(TFormError::FindNextSameNode(t, a2, QStringLiteral("Автор")), nullptr);
    EXPECT_EQ(TFormError::FindNextSameNode(t, a3, QStringLiteral("Автор")), nullptr);
    // From null, only the first sibling is tested. Страницы is third, so the search finds nothing.
    EXPECT_EQ(TFormError::FindNextSameNode(t, nullptr, QStringLiteral("Автор")), a1);
    EXPECT_EQ(TFormError::FindNextSameNode(t, nullptr, QStringLiteral("Страницы")), nullptr);
}

TEST_F(WriterHelpers, ValuesAreWalkedInOrder)
{
    TTreeView* t = FormTree->TV_Title;
    TTreeNode* field = AddNode(t, nullptr, QStringLiteral("Ключевые слова [RUS]"), 10, 0);
    // Values come back in insertion order, not sorted by label: "b" before "a". Passing the last
    // value ends the walk.
    EXPECT_EQ(TFormError::GetValueNode(field, nullptr), nullptr);
    TTreeNode* v1 = AddNode(t, field, QStringLiteral("b"), 1, 1);
    TTreeNode* v2 = AddNode(t, field, QStringLiteral("a"), 1, 1);
    EXPECT_EQ(TFormError::GetValueNode(field, nullptr), v1);
    EXPECT_EQ(TFormError::GetValueNode(field, v1), v2);
    EXPECT_EQ(TFormError::GetValueNode(field, v2), nullptr);
}

TEST_F(WriterHelpers, LanguageCodeIsTheTextInTheFirstBrackets)
{
    // The code is the text between the first '[' and the next ']'. No brackets or an unclosed
    // bracket gives an empty string.
    struct Case { const char* text; const char* code; } cases[] = {
        {"Журнал [RUS]", "RUS"},
        {"Тип статьи  [RAR] - Научная статья", "RAR"},
        {"Автор [12]", "12"},
        {"Страницы", ""},
        {"Автор [12", ""},
    };
    for (const Case& c : cases) {
        TTreeNode* node = AddNode(FormTree->TV_Title, nullptr, QString::fromUtf8(c.text), 1, 0);
        EXPECT_EQ(TFormError::GetLangCode(node), QString::fromUtf8(c.code)) << c.text;
    }
    // A null node gives an empty QString rather than crashing.
    EXPECT_EQ(TFormError::GetLangCode(nullptr), QString());
}

TEST_F(WriterHelpers, ElementIsOneLineInTheRunsEncoding)
{
    TTreeNode* value = Value(rich(R"(\'c6\'f3\'f0\'ed\'e0\'eb A&B)"));  // "Журнал A&B"

    FormError->Mode = bw::rmAnsi;
    FormError->ValueFlag = bw::mfItalicBold;
    // Indent is two spaces per level, so level 4 gives eight spaces. ANSI mode writes cp1251 bytes
    // and escapes & as &amp;.
    FormError->WriteElement(4, QStringLiteral("<jrntitle>"), QStringLiteral("</jrntitle>"), value);
    EXPECT_EQ(FormError->Output, QByteArray("        <jrntitle>\xC6\xF3\xF0\xED\xE0\xEB A&amp;B</jrntitle>\r\n"));
    EXPECT_EQ(FormError->ValueFlag, 0);
    // The length is 16: "Журнал" 6, the space 1, "A&amp;B" 7, plus CR LF 2. It counts the escaped
    // text together with the value's line break. Writing also clears ValueFlag.
    EXPECT_EQ(FormError->LastValueLength, 6 + 1 + 7 + 2);

    FormError->Output.clear();
    FormError->Mode = bw::rmUnicode;
    FormError->WriteElement(4, QStringLiteral("<jrntitle>"), QStringLiteral("</jrntitle>"), value);
    EXPECT_EQ(FormError->Output, u16(QStringLiteral("        <jrntitle>Журнал A&amp;B</jrntitle>\r\n")));

    // An open text alone is an indented literal line; an empty open text writes no indent.
    for (int mode : {bw::rmAnsi, bw::rmUnicode}) {
        FormError->Output.clear();
        FormError->Mode = mode;
        // With no close text and no node, the open text goes out as an indented line. An empty
        // open text writes just CR LF. ANSI compares Latin-1 bytes here because the text is plain
        // ASCII.
        FormError->WriteElement(5, QStringLiteral("<article>"), QString(), nullptr);
        FormError->WriteElement(5, QString(), QString(), nullptr);
        const QString expected = QStringLiteral("          <article>\r\n\r\n");
        EXPECT_EQ(FormError->Output, mode == bw::rmUnicode ? u16(expected) : expected.toLatin1()) << mode;
    }

    // Without a close text the value keeps its own line break: an empty line follows.
    FormError->Output.clear();
    FormError->Mode = bw::rmTest;
    // Test mode writes UTF-8. The value's CR LF is followed by the line's own CR LF.
    FormError->WriteElement(1, QStringLiteral("<ref>"), QString(), value);
    EXPECT_EQ(FormError->Output, QStringLiteral("  <ref>Журнал A&amp;B\r\n\r\n").toUtf8());
}

TEST_F(WriterHelpers, ValueWithoutFinalLineBreakKeepsItsText)
{
    // The converter stops at a bad hex digit; a value may end without a paragraph mark.
    const QByteArray stopped = R"({\rtf1\ansi{\fonttbl{\f0\fnil\fcharset204 X;}}\pard\f0 ab\'zz cd\par)" "\r\n}";
    // Both values end without \par, so no line break reaches the output. The empty value writes
    // only the tags.
    const QByteArray unended = R"({\rtf1\ansi{\fonttbl{\f0\fnil\fcharset204 X;}}\pard\f0 ab})";
    for (const QByteArray& rtf : {stopped, unended, QByteArray()}) {
        TTreeNode* value = Value(rtf);
        const QString text = rtf.isEmpty() ? QString() : QStringLiteral("ab");
        for (int mode : {bw::rmTest, bw::rmUnicode, bw::rmAnsi}) {
            FormError->Output.clear();
            FormError->Mode = mode;
            FormError->WriteElement(1, QStringLiteral("<a>"), QStringLiteral("</a>"), value);
            const QString expected = QStringLiteral("  <a>") + text + QStringLiteral("</a>\r\n");
            // toUtf8 also stands for ANSI here because the expected text is ASCII.
            EXPECT_EQ(FormError->Output, mode == bw::rmUnicode ? u16(expected) : expected.toUtf8())
                << rtf.constData() << " mode " << mode;
        }
    }
}

TEST_F(WriterHelpers, ValueLengthCountsCharactersAlikeInCheckAndDeliveryRuns)
{
    struct Case { const char* name; QByteArray body; } cases[] = {
        {"Cyrillic", QByteArray(R"(\'e0)").repeated(150)},
        {"Latin", QByteArray("a").repeated(150)},
    };
    for (const Case& c : cases) {
        TTreeNode* value = Value(rich(c.body));
        for (int mode : {bw::rmTest, bw::rmUnicode, bw::rmAnsi}) {
            FormError->Mode = mode;
            FormError->LastValueLength = 0;
            FormError->WriteElement(3, QStringLiteral("<x>"), QStringLiteral("</x>"), value);
            // All three modes give 150 + 2. The length counts characters, not encoded bytes: the
            // Cyrillic value is 150 bytes in ANSI but 300 in UTF-16 and UTF-8.
            EXPECT_EQ(FormError->LastValueLength, 152) << c.name << " mode " << mode;
        }
    }
    // Only a converted node changes it.
    FormError->WriteElement(3, QStringLiteral("<x/>"), QString(), nullptr);
    EXPECT_EQ(FormError->LastValueLength, 152);
}

TEST_F(WriterHelpers, BlockWritesTextValueAndTextWithoutIndent)
{
    TTreeNode* value = Value(rich(R"(\i x\i0  < y)"));
    FormError->ValueFlag = bw::mfItalicBold;
    // Here \i becomes <i>, and < is escaped to &lt;. The space after \i0 ends the control word,
    // leaving one space. Nothing is indented.
    FormError->WriteBlock(QStringLiteral("<td>"), value, QStringLiteral("</td>"));
    EXPECT_EQ(FormError->Output, QByteArray("<td><i>x</i> &lt; y\r\n</td>\r\n"));
    EXPECT_EQ(FormError->ValueFlag, 0);
    // The block clears ValueFlag but leaves LastValueLength at -1.
    EXPECT_EQ(FormError->LastValueLength, -1);
}

TEST_F(WriterHelpers, TextIsEncodedOnceInTheRunsEncoding)
{
    const QString label = QStringLiteral("Стр. №5 ✓");
    struct Case { int mode; QByteArray bytes; } cases[] = {
        {bw::rmPreview, label.toUtf8()},
        {bw::rmTest, label.toUtf8()},
        {bw::rmUnicode, u16(label)},
        {bw::rmAnsi, QByteArray("\xD1\xF2\xF0. \xB9" "5 &#10003;")},
    };
    for (const Case& c : cases) {
        QByteArray out("x");
        FormError->Mode = c.mode;
        // WriteText appends to out: the leading "x" stays. In ANSI, № maps to byte 0xB9, and ✓,
        // which has no cp1251 byte, is written as &#10003;.
        FormError->WriteText(out, label);
        EXPECT_EQ(out, "x" + c.bytes) << c.mode;
    }
}

TEST_F(WriterHelpers, ControlRowHoldsThePlainTextOfTheValue)
{
    // Rows keep plain text with no escaping. Bold is dropped, \'c6 decodes to Ж, and the trailing
    // CR LF is removed.
    FormError->AddControlRow(QStringLiteral("Журнал"), Value(rich(R"(\b A<B\b0  & \'c6)")));
    FormError->AddControlRow(QStringLiteral("Том"), Value(rich("5")));
    ASSERT_EQ(FormError->ControlRows.size(), 2);
    EXPECT_EQ(FormError->ControlRows[0].Caption, QStringLiteral("Журнал"));
    EXPECT_EQ(FormError->ControlRows[0].Value, QStringLiteral("A<B & Ж"));
    EXPECT_EQ(FormError->ControlRows[1].Value, QStringLiteral("5"));
}

TEST_F(WriterHelpers, AnsiToUtf8AndStripSpaces)
{
    // The bytes are decoded as cp1251, then leading and trailing whitespace and CR LF are trimmed.
    // The QString overload at 405 trims the same way.
    const QString numero = TFormError::AnsiToUtf8(QByteArray(" \xB9" "12\r\n"));
    EXPECT_EQ(numero, QStringLiteral("№12"));
    FormError->Mode = bw::rmPreview;
    QByteArray out;
    FormError->WriteText(out, numero);
    EXPECT_EQ(out, QByteArray("\xE2\x84\x96" "12"));
    EXPECT_EQ(TFormError::AnsiToUtf8(QStringLiteral("\t Том 5 ")), QStringLiteral("Том 5"));
    // StripSpaces removes inner whitespace too, so " 1 - 5" becomes "1-5".
    EXPECT_EQ(TFormError::StripSpaces(QStringLiteral(" 1 - 5\r\n")), QStringLiteral("1-5"));
}

TEST_F(WriterHelpers, JournalStemFromTheTitleTree)
{
    // On an empty tree, 1 gives only "_", while 0 gives "-" for each of the four parts.
    EXPECT_EQ(FormError->MakeJournalFileStem(1), QStringLiteral("_"));
    EXPECT_EQ(FormError->MakeJournalFileStem(0), QStringLiteral("-_-_-_-_"));

    TitleField(QStringLiteral("Дата выпуска"), QStringLiteral("2008"), 202);
    TitleField(QStringLiteral("Номер выпуска"), QStringLiteral("1/2"), 103);
    // The slash in "1/2" becomes a hyphen, and parts that are absent stay "-".
    EXPECT_EQ(FormError->MakeJournalFileStem(0), QStringLiteral("-_2008_-_1-2_"));
    EXPECT_EQ(FormError->MakeJournalFileStem(1), QStringLiteral("_"));  // no ISSN

    TitleField(QStringLiteral("ISSN/Код Velk"), QStringLiteral("1234567890"), 4);
    TitleField(QStringLiteral("Номер тома"), QStringLiteral("нет данных"), 70);
    // The ISSN is cut to its first eight characters. The volume value "нет данных" is written as
    // "-".
    EXPECT_EQ(FormError->MakeJournalFileStem(1), QStringLiteral("12345678_2008_-_1-2_"));

    // The current date field wins over the older one.
    TitleField(QStringLiteral("Дата издания"), QStringLiteral("200903"), 202);
    // Only the first four characters of the date are kept: "200903" becomes 2009.
    EXPECT_EQ(FormError->MakeJournalFileStem(1), QStringLiteral("12345678_2009_-_1-2_"));
}

TEST_F(WriterHelpers, BookStemFromTheTitleTree)
{
    EXPECT_EQ(FormError->MakeBookFileStem(), QStringLiteral("_"));
    // An ISBN of "нет данных" counts as absent and leaves only "_". ClearNodes removes it before
    // the real ISBN is added, and that value is kept whole, hyphens included.
    TitleField(QStringLiteral("ISBN"), QStringLiteral("нет данных"), 301);
    EXPECT_EQ(FormError->MakeBookFileStem(), QStringLiteral("_"));
    FormTree->TV_Title->ClearNodes();
    TitleField(QStringLiteral("ISBN"), QStringLiteral("978-5-02-033456-1"), 301);
    EXPECT_EQ(FormError->MakeBookFileStem(), QStringLiteral("978-5-02-033456-1_"));
}
