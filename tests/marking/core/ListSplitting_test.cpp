#include "marking/core/ListSplitting.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <gtest/gtest.h>

using bw::refs::ReferenceStart;
using bw::refs::SplitReferenceList;

namespace {

const QColor kMarkBack(255, 255, 0);

QTextCharFormat mark()
{
    QTextCharFormat f;
    f.setForeground(QColor(255, 0, 0));
    f.setBackground(kMarkBack);
    return f;
}

QStringList lines(const QTextDocument& doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

// The marked runs of the document, in order; a run ends at a line end.
QStringList markedRuns(const QTextDocument& doc)
{
    QStringList runs;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString run;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().background().color() == kMarkBack) {
                run += f.text();
            } else if (!run.isEmpty()) {
                runs << run;
                run.clear();
            }
        }
        if (!run.isEmpty())
            runs << run;
    }
    return runs;
}

QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

}  // namespace

TEST(ListSplitting, ReferenceStartTellsStartsNumberingsAndContinuations)
{
    struct Case { const char* line; int result; } cases[] = {
        // Empty after trimming blanks and control characters.
        {"", 0}, {" \t ", 0}, {"\x01\x1F", 0},
        // A surname with its initial at the start, or after a numbering.
        {"Иванов И.И. Физика твёрдого тела", 1},
        {"Smith J. Quantum effects", 1},
        {"Ivanov Yu. Theory", 1},
        {"1. Иванов И.И. Книга", 4},
        {"12. Smith J. Paper", 5},
        {"[3] Smith J. Paper", 5},
        {"[12] Smith J. Paper", 6},
        {"[ 7 ] Smith J.", 1},  // a blank before "]": no numbering, but a start all the same
        {"\t9\tSmith J.", 4},
        {"9 Smith J.", 3},
        // A numbering starts with 1 to 9: a zero is no numbering, and the line is kept whole.
        {"0. Smith J. Paper", 1},
        {"[05] Петров П.П. Статья", 1},
        // A short word before the surname is no numbering either.
        {"См. Петров П.П. Статья", 1},
        {"et al Smith J.", 1},
        // Three digits are no numbering.
        {"123 Smith J.", 1},
        // "A-z" takes the six signs between "Z" and "a"; every Cyrillic class takes Ё and ё.
        {"1. Mc_Donald J. Paper", 4},
        {"1. Пётров П. Статья", 4},
        {"Сёмина Е.Ю. Статья", 1},
        {"Ёлкин Д.С. Статья", 1},
        {"2. Д.С. Ёлкин. Статья", 4},
        // Latin names with diacritics read as their letters: "Müller J.", "Łukasz B."
        {"2.\tMüller J., Gödel K. Déjà vu", 4},
        {"Şahin A. Theory", 1},
        {"[3] Łukasz B. Title", 5},
        {"Ørsted H.C. Notes", 1},
        {"1. É. Lévy. Calcul", 4},
        {"3. Señor A. Title", 4},
        // ... but a sign outside the Latin letters is none: a continuation.
        {"1. ©mith J. Paper", 0},
        // A surname with a comma or a particle before the initial starts no reference.
        {"2. Smith, J. Paper", 0},
        {"van der Waals J. D. Theory", 0},
        // Initials before the surname.
        {"И.И. Иванов. Книга", 1},
        {"J.Smith, Paper", 1},
        {"2 J. Smith, Paper", 3},
        {"[4] Yu. Ivanov, Theory", 5},
        // An author at position 8 or later, and no patent: a continuation.
        {"под ред. Петров П.П.", 0},
        {"continuation of the title, 2001. P. 12-15.", 0},
        {"название книги. – М.: Наука,", 0},
        // Patents: at the start, after any prefix of up to six characters, or later.
        {"Пат. 2123456 РФ", 1},
        {"Patent 1234567", 1},
        {"3. Patent 1234567 US", 4},
        {"7) Пат. 2123456", 4},
        {"A.s. 1234567", 0},  // "A." with no surname after it, and no patent word
        {"См. также Патент № 12/3456/7", 1},
        {"Pat. 123456", 0},  // six digits only
        {"Pat. 12/34/567", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReferenceStart(s(c.line)), c.result) << c.line;
}

TEST(ListSplitting, SplitMakesOneReferencePerLine)
{
    const QString softHyphen = QStringLiteral("\u00AD");
    struct Case {
        const char* name;
        QString text;
        QStringList lines;
        QStringList marked;  // the five characters from each join
    } cases[] = {
        {"numbered lines lose their numbers, the first line's included",
         s("1. Иванов И.И. Книга.\n2. Петров П.П. Статья.\n10. Smith J. Paper."),
         {s("Иванов И.И. Книга."), s("Петров П.П. Статья."), s("Smith J. Paper.")}, {}},
        {"a zero is no numbering", s("[1] Иванов И.И. Книга\n[05] Петров П.П. Статья"),
         {s("Иванов И.И. Книга"), s("[05] Петров П.П. Статья")}, {}},
        {"three continuation lines end up on one line",
         s("Иванов И.И. Очень длинное\nназвание книги. –\nМ.: Наука,\n2001. – 300 с.\nПетров П.П. Статья"),
         {s("Иванов И.И. Очень длинное название книги. – М.: Наука, 2001. – 300 с."), s("Петров П.П. Статья")},
         {s(" назв"), s(" М.: "), s(" 2001")}},
        {"a hyphenated word is put together again",
         s("Иванов И.И. Мето-") + softHyphen + s("\nдика расчёта."),
         {s("Иванов И.И. Методика расчёта.")}, {s("дика ")}},
        {"a plain hyphen keeps a blank", s("Иванов И.И. Физико-\nхимия"),
         {s("Иванов И.И. Физико- химия")}, {s(" хими")}},
        {"a short line gets a blank and a mark too", s("Ab\ncd ef"), {s("Ab cd ef")}, {s(" cd e")}},
        {"a short line keeps its hyphens", s("Я-") + softHyphen + s("\nxyz"), {s("Я-") + softHyphen + s(" xyz")},
         {s(" xyz")}},
        {"a short word before the surname keeps its text",
         s("Иванов И.И. Книга\nСм. Петров П.П. Статья"),
         {s("Иванов И.И. Книга"), s("См. Петров П.П. Статья")}, {}},
        {"an author from position 8 on is joined", s("Иванов И.И. Книга\nпод ред. Петров П.П."),
         {s("Иванов И.И. Книга под ред. Петров П.П.")}, {s(" под ")}},
        {"patents", s("1. Иванов И.И. Книга\n2. Пат. 2123456 РФ\nПатент 7654321\nопубл. 2001"),
         {s("Иванов И.И. Книга"), s("Пат. 2123456 РФ"), s("Патент 7654321 опубл. 2001")}, {s(" опуб")}},
        {"a first line that continues nothing is kept", s("continued text\nИванов И.И. Книга"),
         {s("continued text"), s("Иванов И.И. Книга")}, {}},
        {"an empty line is joined to the line above", s("Иванов И.И. Книга\n\nПетров П.П. Статья"),
         {s("Иванов И.И. Книга "), s("Петров П.П. Статья")}, {s(" "), s("Пет")}},
        {"a trailing line break", s("Smith J. Paper\n"), {s("Smith J. Paper ")}, {s(" ")}},
        {"a join after an empty line is not marked", s("\ncontinued"), {s("continued")}, {}},
        {"soft line breaks count as lines", s("Иванов И.И. Книга\u2028Петров П.П.\u2028Статья"),
         {s("Иванов И.И. Книга"), s("Петров П.П. Статья")}, {s(" Стат")}},
        {"an empty list", QString(), {QString()}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        doc.setPlainText(c.text);
        SplitReferenceList(&doc, mark());
        EXPECT_EQ(lines(doc), c.lines);
        EXPECT_EQ(markedRuns(doc), c.marked);
    }
}

TEST(ListSplitting, SplitKeepsTheFormattingOfTheText)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat italic;
    italic.setFontItalic(true);
    c.insertText(s("1. Иванов И.И. "));
    c.insertText(s("Курс физики"), italic);
    c.insertBlock();
    c.insertText(s("М., 2001."), QTextCharFormat());
    SplitReferenceList(&doc, mark());
    ASSERT_EQ(lines(doc), QStringList{s("Иванов И.И. Курс физики М., 2001.")});
    QTextCursor at(&doc);
    at.setPosition(s("Иванов И.И. К").size());
    EXPECT_TRUE(at.charFormat().fontItalic());
    at.setPosition(s("Иванов И.И. Курс физики М").size());
    EXPECT_FALSE(at.charFormat().fontItalic());
    EXPECT_EQ(at.charFormat().foreground().color(), QColor(255, 0, 0));
}

TEST(ListSplitting, TableCellsBecomeLines)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextTable* table = c.insertTable(3, 1);
    const char* cells[] = {"1. Иванов И.И. Книга", "М.: Наука, 2001.", "2. Петров П.П. Статья"};
    for (int row = 0; row < 3; ++row) {
        QTextCursor cell = table->cellAt(row, 0).firstCursorPosition();
        cell.insertText(s(cells[row]));
    }
    SplitReferenceList(&doc, mark());
    QStringList result;
    for (const QString& line : lines(doc))
        if (!line.trimmed().isEmpty())
            result << line.trimmed();
    EXPECT_EQ(result, QStringList({s("Иванов И.И. Книга М.: Наука, 2001."), s("Петров П.П. Статья")}));
}
