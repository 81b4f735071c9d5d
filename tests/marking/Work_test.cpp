/*
 * Tests how the work bench turns a list typed in the rich edit into one line per item, and how
 * items are then taken off it. fill() builds the text with raised and lowered runs, SplitList
 * splits it at a separator and returns the item count, and then TakeSurname/TakeInitials or
 * TakeFirstLine are called item by item in that order. Each take returns a piece of the first line
 * and also puts it on the clipboard. Once every item has been taken the bench must be empty.
 */
#include "marking/UnitWork.h"
#include "support/AppFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using bw::test::AppFixture;

namespace {

// The rich edit is cleared before each test so that text left by an earlier test cannot add items.
class WorkBench : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        FormWork->RichEditWork->clear();
    }

    // An empty QTextDocument still has one block, so without this check an empty bench would read
    // as one empty line and not match QStringList().
    static QStringList lines()
    {
        QStringList out;
        const QTextDocument* doc = FormWork->RichEditWork->document();
        if (doc->isEmpty())
            return out;
        for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next())
            out << b.text();
        return out;
    }
};

// Fills the work bench with text; runs between "^" marks are raised (footnote marks)
// and between "_" marks lowered.
void fill(const QString& text)
{
    // Each '^' or '_' toggles its alignment on or off, so "^1,a^" raises "1,a". A '_' met inside a
    // raised run switches it to lowered and does not restore normal text. A '\n' starts a new
    // block instead of being inserted as a character.
    bw::TRichEdit* e = FormWork->RichEditWork;
    e->clear();
    QTextCursor c(e->document());
    QTextCharFormat plain;
    QTextCharFormat format = plain;
    for (QChar ch : text) {
        if (ch == u'^' || ch == u'_') {
            const auto align = ch == u'^' ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignSubScript;
            format.setVerticalAlignment(format.verticalAlignment() == align ? QTextCharFormat::AlignNormal : align);
            continue;
        }
        if (ch == u'\n')
            c.insertBlock();
        else
            c.insertText(QString(ch), format);
    }
}

}  // namespace

// Each case gives the lines SplitList must leave and then, item by item, the surname and initials
// the takes return. Among the cases: "и", "&" and "and" also part names; marks are dropped whether
// they are raised runs, superscript, subscript or circled characters, or plain digits; a 0 or 3
// standing for an initial is read as "О" or "З"; and an item made only of dropped characters
// disappears.
TEST_F(WorkBench, AuthorListsSplitIntoSurnamesAndInitials)
{
    struct Case {
        const char* name;
        QString text;
        QStringList items;
        QList<QPair<QString, QString>> names;  // surname, initials of each item
    } cases[] = {
        {"three lines joined by и", QStringLiteral("Иванов И.И.,\nПетров П.П.\nи Сидоров С.С."),
         {"Иванов И.И.", " Петров П.П.", "Сидоров С.С."},
         {{"Иванов", " И.И."}, {" Петров", " П.П."}, {"Сидоров", " С.С."}}},
        {"& and and", QStringLiteral("Smith J. & Brown K. and Green L."),
         {"Smith J.", "Brown K.", "Green L."},
         {{"Smith", " J."}, {"Brown", " K."}, {"Green", " L."}}},
        {"footnote marks", QStringLiteral("Иванов И.И.^1,a^, Петров П.П._*_^2^"),
         {"Иванов И.И.", " Петров П.П."},
         {{"Иванов", " И.И."}, {" Петров", " П.П."}}},
        {"zero and three before a dot", QStringLiteral("Иванов 0.3., Петров 3.0.3, Сидоров С.С.0"),
         {"Иванов О.З.", " Петров З.О.", " Сидоров С.С."},
         {{"Иванов", " О.З."}, {" Петров", " З.О."}, {" Сидоров", " С.С."}}},
        {"initials first", QStringLiteral("И.И.Иванов, П.П. Петров"),
         {"И.И.Иванов", " П.П. Петров"},
         {{"Иванов", "И.И."}, {" Петров", " П.П."}}},
        {"name without a dot", QStringLiteral("Иванов, Петров П.П."),
         {"Иванов", " Петров П.П."},
         {{"Иванов", ""}, {" Петров", " П.П."}}},
        {"list starting with the separator", QStringLiteral(", Иванов И.И.,, Петров П.П.,"),
         {" Иванов И.И.", " Петров П.П."},
         {{" Иванов", " И.И."}, {" Петров", " П.П."}}},
        // An empty surname leaves the clipboard empty, never with what it held before.
        {"a lone dot", QStringLiteral("Иванов И.И.,."),
         {"Иванов И.И.", "."},
         {{"Иванов", " И.И."}, {"", ""}}},
        {"item of dropped characters only", QStringLiteral("Иванов И.И., 12, «Петров» П.П."),
         {"Иванов И.И.", " Петров П.П."},
         {{"Иванов", " И.И."}, {" Петров", " П.П."}}},
        {"no-break space", QStringLiteral("Иванов\u00A0И.И., Петров\u00A0П.\u00A0П."),
         {"Иванов И.И.", " Петров П. П."},
         {{"Иванов", " И.И."}, {" Петров", " П. П."}}},
        {"soft line break", QStringLiteral("Иванов И.И.,\u2028Петров П.П."),
         {"Иванов И.И.", " Петров П.П."},
         {{"Иванов", " И.И."}, {" Петров", " П.П."}}},
        // The blank a line break leaves is no part of a mark before it, and goes not with it.
        {"line breaks after marks", QStringLiteral("Иванов И.И.^1^\nи Петров П.П.^2\u2028^Сидоров С.С."),
         {"Иванов И.И.", "Петров П.П. Сидоров С.С."},
         {{"Иванов", " И.И."}, {"Петров", " П.П. Сидоров С.С."}}},
        // Cells of a table: the tab between them parts the names, the row's last one goes.
        {"table cells", QStringLiteral("Иванов И.И.\tПетров П.П.\t\nСидоров С.С.\t"),
         {"Иванов И.И.", "Петров П.П.", " Сидоров С.С."},
         {{"Иванов", " И.И."}, {"Петров", " П.П."}, {" Сидоров", " С.С."}}},
        // Affiliation marks typed as characters go as the same marks in plain digits do.
        {"superscript digit characters",
         QStringLiteral("Кожевников А.В.¹, Сёмина Е.Ю.¹, Гаврилюк О.И.² и Шишкин Г.П.²³"),
         {"Кожевников А.В.", " Сёмина Е.Ю.", " Гаврилюк О.И.", "Шишкин Г.П."},
         {{"Кожевников", " А.В."}, {" Сёмина", " Е.Ю."}, {" Гаврилюк", " О.И."}, {"Шишкин", " Г.П."}}},
        {"plain digits", QStringLiteral("Кожевников А.В.1, Сёмина Е.Ю.1, Гаврилюк О.И.2 и Шишкин Г.П.23"),
         {"Кожевников А.В.", " Сёмина Е.Ю.", " Гаврилюк О.И.", "Шишкин Г.П."},
         {{"Кожевников", " А.В."}, {" Сёмина", " Е.Ю."}, {" Гаврилюк", " О.И."}, {"Шишкин", " Г.П."}}},
        {"subscript, circled and mixed marks", QStringLiteral("Кожевников А.В.₁,⁴ Сёмина Е.Ю.①* и Шишкин Г.П.²,³"),
         {"Кожевников А.В.", " Сёмина Е.Ю.", "Шишкин Г.П."},
         {{"Кожевников", " А.В."}, {" Сёмина", " Е.Ю."}, {"Шишкин", " Г.П."}}},
        {"Latin letters with diacritics and marks", QStringLiteral("Müller J.¹, Gödel K.²³, Łukasz B.⁴"),
         {"Müller J.", " Gödel K.", " Łukasz B."},
         {{"Müller", " J."}, {" Gödel", " K."}, {" Łukasz", " B."}}},
        {"letters outside windows-1251", QStringLiteral("Nguyễn V., Đặng T."),
         {"Nguyễn V.", " Đặng T."},
         {{"Nguyễn", " V."}, {" Đặng", " T."}}},
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill(c.text);
        // The author mode (true) is what drops the marks and the words joining names, and the
        // returned count must match the number of lines left behind.
        EXPECT_EQ(FormWork->SplitList(FormWork->RichEditWork, QLatin1Char(','), true), c.items.size());
        EXPECT_EQ(lines(), c.items);
        for (const auto& [surname, initials] : c.names) {
            // The clipboard is first given other text, so an empty surname or initials must clear
            // it and not leave the earlier text in place.
            clipboard->setText(QStringLiteral("прежнее содержимое"));
            EXPECT_EQ(FormWork->TakeSurname(), surname);
            EXPECT_EQ(clipboard->text(), surname);
            clipboard->setText(QStringLiteral("прежнее содержимое"));
            EXPECT_EQ(FormWork->TakeInitials(), initials);
            EXPECT_EQ(clipboard->text(), initials);
        }
        // After each surname and initials pair is taken, that item's line is removed.
        EXPECT_EQ(lines(), QStringList());
    }
}

// A final dot is dropped, so "т. е." gives "т. е", and items holding only blanks are not counted,
// so " \n \t" gives none. Leading blanks of a real item are kept, as in " химия".
TEST_F(WorkBench, KeywordListsKeepTheirCharactersAndLoseTheFinalDot)
{
    struct Case { QChar separator; QString text; QStringList items; } cases[] = {
        {u';', QStringLiteral("физика; химия;\nбиология."), {"физика", " химия", " биология"}},
        {u',', QStringLiteral("3D-печать, 5G, «умный дом»"), {"3D-печать", " 5G", " «умный дом»"}},
        {u';', QStringLiteral("  ;a;; ;b; \n"), {"a", "b"}},
        {u';', QStringLiteral("т. е."), {"т. е"}},
        {u',', QStringLiteral(" \n \t"), {}},
        {u',', QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        fill(c.text);
        EXPECT_EQ(FormWork->SplitList(FormWork->RichEditWork, c.separator, false), c.items.size());
        QStringList taken;
        for (qsizetype i = 0; i < c.items.size(); ++i) {
            taken << FormWork->TakeFirstLine();
            EXPECT_EQ(QGuiApplication::clipboard()->text(), taken.last());
        }
        EXPECT_EQ(taken, c.items);
        EXPECT_EQ(lines(), QStringList());
    }
}

// Position 9 is just after "обычное; ", so only "жирное" is made bold and the space before it
// stays plain. In the pasted " жирное", position 3 reads the format of the character before it,
// 'и', which must still be bold.
TEST_F(WorkBench, TakenItemsKeepTheirFormattingOnTheClipboard)
{
    fill(QStringLiteral("обычное; жирное"));
    QTextCursor c(FormWork->RichEditWork->document());
    c.setPosition(9);
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.mergeCharFormat(bold);
    ASSERT_EQ(FormWork->SplitList(FormWork->RichEditWork, QLatin1Char(';'), false), 2);
    FormWork->TakeFirstLine();
    EXPECT_EQ(FormWork->TakeFirstLine(), QStringLiteral(" жирное"));
    bw::TRichEdit target;
    target.paste();
    EXPECT_EQ(target.toPlainText(), QStringLiteral(" жирное"));
    QTextCursor pasted(target.document());
    pasted.setPosition(3);
    EXPECT_EQ(pasted.charFormat().fontWeight(), QFont::Bold);
}

// Matching is case-sensitive ("И" is left alone), and replacing goes on until no occurrence is
// left: "aaaa" with "aa" becomes "aa" and then "a", not "aa".
TEST_F(WorkBench, ReplaceWithCharReplacesEveryOccurrence)
{
    struct Case { QString text; QString what; QChar with; QString result; } cases[] = {
        {QStringLiteral("a и b и c"), QStringLiteral(" и "), u',', QStringLiteral("a,b,c")},
        {QStringLiteral("a И b"), QStringLiteral(" и "), u',', QStringLiteral("a И b")},
        {QStringLiteral("aaaa"), QStringLiteral("aa"), u'a', QStringLiteral("a")},
        {QStringLiteral("a\u00A0b"), QStringLiteral("\u00A0"), u' ', QStringLiteral("a b")},
        // Nothing to replace, or the text is the character itself: nothing changes.
        {QStringLiteral("abc"), QString(), u'x', QStringLiteral("abc")},
        {QStringLiteral("a,b"), QStringLiteral(","), u',', QStringLiteral("a,b")},
    };
    for (const Case& c : cases) {
        fill(c.text);
        FormWork->ReplaceWithChar(FormWork->RichEditWork, c.what, c.with);
        EXPECT_EQ(FormWork->RichEditWork->document()->firstBlock().text(), c.result) << c.text.toStdString();
    }
}
