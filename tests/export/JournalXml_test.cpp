// The journal document: whole files against golden files in every mode, and the checks
// with their rows, element by element.
#include "export/XmlRunSupport.h"

#include <QRegularExpression>

using namespace bw;
using namespace bw::test;

// Builds issue trees on the title page and article pages, runs the journal writer in a given mode,
// and checks the work file, the error rows and the control rows that XmlRunFixture exposes.
class JournalXml : public XmlRunFixture
{
protected:
    // The issue of the golden files: two journal languages, an article with a section
    // heading, two authors in two languages (the first a correspondent), titles, an
    // abstract, a code, keywords in two languages, references and files; and an empty
    // article.
    static void BuildGoldenIssue()
    {
        // Title() is the title page's tree. FieldValue adds a field with one value under the given
        // parent, or at the top level when the parent is nullptr.
        TTreeView* t = Title();
        FieldValue(t, nullptr, QStringLiteral("ISSN/Код Velk"), 4, QStringLiteral("12345678"));
        TTreeNode* rus = Field(t, nullptr, QStringLiteral("Журнал [RUS]"), 37);
        FieldValue(t, rus, QStringLiteral("Название"), 4, QStringLiteral("Вестник науки"));
        FieldValue(t, rus, QStringLiteral("Сокращение"), 37, QStringLiteral("Вестн. науки"));
        FieldValue(t, rus, QStringLiteral("Издатель"), 70, QStringLiteral("Наука"));
        TTreeNode* eng = Field(t, nullptr, QStringLiteral("Журнал [ENG]"), 37);
        FieldValue(t, eng, QStringLiteral("Название"), 4, QStringLiteral("Science Herald"));
        FieldValue(t, eng, QStringLiteral("Издатель"), 70, QStringLiteral("Nauka"));
        FieldValue(t, nullptr, QStringLiteral("Номер тома"), 70, QStringLiteral("12"));
        FieldValue(t, nullptr, QStringLiteral("Номер выпуска"), 103, QStringLiteral("3"));
        // The date is kept as typed and comes back in the control rows as "Дата = 200903".
        FieldValue(t, nullptr, QStringLiteral("Дата издания"), 202, QStringLiteral("200903"));
        FieldValue(t, nullptr, QStringLiteral("Страницы"), 235, QStringLiteral("1-21"));
        FieldValue(t, nullptr, QStringLiteral("Исполнитель"), 301, QStringLiteral("НЭБ|Иванова"));

        // AddArticlePage makes the first article page (tab 1), and ArticleTree gives its tree.
        TTreeView* a = ArticleTree(AddArticlePage());
        FieldValue(a, nullptr, QStringLiteral("Раздел [RUS]"), 4, QStringLiteral("Физика"));
        FieldValue(a, nullptr, QStringLiteral("Страницы"), 37, QStringLiteral("1-20"));
        // The type code in the label's brackets is what the writer puts in arttype. The label has
        // two spaces before the bracket.
        Field(a, nullptr, QStringLiteral("Тип статьи  [RAR] - Научная статья"), 70);

        // The first author's English names made by a detail button (Top 70) after the
        // correspondent flag of "Все авторы" (1): the flag sorts between the languages.
        TTreeNode* first = Field(a, nullptr, QStringLiteral("Автор [1]"), 103);
        TTreeNode* firstRus = Field(a, first, QStringLiteral("Транслитерация [RUS]"), 1);
        FieldValue(a, firstRus, QStringLiteral("Фамилия"), 70, QStringLiteral("Петров"));
        FieldValue(a, firstRus, QStringLiteral("Имя Отчество"), 103, QStringLiteral("П.П."));
        FieldValue(a, firstRus, QStringLiteral("Email"), 169, QStringLiteral("petrov@example.ru"));
        Field(a, first, QStringLiteral("Корреспондент"), 1);
        TTreeNode* firstEng = Field(a, first, QStringLiteral("Транслитерация [ENG]"), 70);
        FieldValue(a, firstEng, QStringLiteral("Фамилия"), 70, QStringLiteral("Petrov"));
        FieldValue(a, firstEng, QStringLiteral("Имя Отчество"), 103, QStringLiteral("P.P."));

        TTreeNode* second = Field(a, nullptr, QStringLiteral("Автор [2]"), 103);
        TTreeNode* secondRus = Field(a, second, QStringLiteral("Транслитерация [RUS]"), 1);
        FieldValue(a, secondRus, QStringLiteral("Фамилия"), 70, QStringLiteral("Сидорова"));
        FieldValue(a, secondRus, QStringLiteral("Имя Отчество"), 103, QStringLiteral("А.Б."));
        FieldValue(a, secondRus, QStringLiteral("Место работы"), 136, QStringLiteral("МГУ"));
        FieldValue(a, secondRus, QStringLiteral("Адрес"), 202, QStringLiteral("Москва"));
        TTreeNode* secondEng = Field(a, second, QStringLiteral("Транслитерация [ENG]"), 1);
        FieldValue(a, secondEng, QStringLiteral("Фамилия"), 70, QStringLiteral("Sidorova"));
        FieldValue(a, secondEng, QStringLiteral("Имя Отчество"), 103, QStringLiteral("A.B."));

        // The Russian title carries italic markup, which the writer keeps in titles.
        FieldValue(a, nullptr, QStringLiteral("Заглавие [RUS]"), 169, QStringLiteral("Волны в <i>плазме</i>"));
        FieldValue(a, nullptr, QStringLiteral("Заглавие [ENG]"), 169, QStringLiteral("Waves in plasma"));
        // The Greek letter is outside windows-1251, so the ANSI golden file must hold it as a
        // character reference.
        FieldValue(a, nullptr, QStringLiteral("Аннотация [RUS]"), 202, QStringLiteral("Краткое описание α-волн."));
        FieldValue(a, nullptr, QStringLiteral("Код УДК"), 268, QStringLiteral("533.9"));
        TTreeNode* kwRus = FieldValue(a, nullptr, QStringLiteral("Ключевые слова [RUS]"), 301, QStringLiteral("плазма"));
        Value(a, kwRus, QStringLiteral("волны"));
        FieldValue(a, nullptr, QStringLiteral("Ключевые слова [ENG]"), 301, QStringLiteral("plasma"));
        // The references field takes several values: Value adds another value to an existing
        // field.
        TTreeNode* refs = FieldValue(a, nullptr, QStringLiteral("Ссылки"), 438,
                                     QStringLiteral("Иванов И.И. Физика плазмы. М., 2001."));
        // Stored already escaped, so the ampersand must come out escaped only once.
        Value(a, refs, QStringLiteral("Smith J. Plasma waves &amp; beams. 2005."));
        TTreeNode* files = Field(a, nullptr, QStringLiteral("Файлы"), 400);
        FieldValue(a, files, QStringLiteral("PDF"), 400, QStringLiteral("art1.pdf"));
        FieldValue(a, files, QStringLiteral("URL"), 400, QStringLiteral("http://example.org/a1"));

        // The empty second article produces the required-field errors and the warnings for "Статья
        // 2" in the expected rows.
        AddArticlePage();  // empty
    }

    // Runs the writer and returns the work file as text.
    QString Document(int mode)
    {
        // Run writes the work file for the mode, and WorkText reads that file back as text.
        Run(mode);
        return WorkText(mode);
    }
};

TEST_F(JournalXml, GoldenIssueInEveryMode)
{
    BuildGoldenIssue();
    const struct { int mode; const char* golden; } cases[] = {
        {rmTest, "journal_test.xml"},
        {rmUnicode, "journal_unicode.xml"},
        {rmAnsi, "journal_ansi.xml"},
    };
    // Rows appear in the order the writer reaches them. Article 1 has no Текст field, so a text is
    // compiled for it with a warning. The empty article 2 has no pages, title or type, so each is
    // an error, and its missing files are a warning.
    const QStringList expectedRows = {
        Warning(QStringLiteral("Статья 1 -> Текст [RUS]"), QStringLiteral("Автокомпиляция данных")),
        Error(QStringLiteral("Статья 2 -> Страницы"), QStringLiteral("Обязательное поле")),
        Error(QStringLiteral("Статья 2 -> Заглавие"), QStringLiteral("Обязательное поле")),
        Error(QStringLiteral("Статья 2 -> Тип статьи"), QStringLiteral("Обязательное поле")),
        Warning(QStringLiteral("Статья 2 -> Файлы"), QStringLiteral("Нет данных")),
        Warning(QStringLiteral("Статья 2 -> Страницы"),
                QStringLiteral("Несоответствие страниц выпуска и последней статьи")),
    };
    for (const auto& c : cases) {
        {
            // The script is scoped so that its expected dialogs are checked before the file is
            // compared. In the two encoded modes the errors bring up the "cannot save" box, which
            // is answered with OK; the work file is still compared with the golden file.
            ModalScript script;
            if (c.mode != rmTest)
                script.messageBox(QStringLiteral("Найдены ошибки разметки! Сохранение XML-файла невозможно!"), IDOK);
            Run(c.mode);
        }
        const QByteArray golden = Golden(c.golden);
        ASSERT_FALSE(golden.isEmpty()) << c.golden;
        EXPECT_EQ(WorkFile(c.mode), golden) << c.golden;
        // An empty result from the lint means the work file parsed as well-formed XML.
        EXPECT_EQ(XmlLintErrors(WorkFilePath(c.mode)), QString()) << c.golden;
        EXPECT_EQ(Rows(), expectedRows) << c.golden;
        // Control rows list the journal names in both languages, the volume, the issue and the
        // date, in that order.
        EXPECT_EQ(ControlRows(), (QStringList{QStringLiteral("Журнал = Вестник науки"),
                                              QStringLiteral("Журнал = Science Herald"), QStringLiteral("Том = 12"),
                                              QStringLiteral("Номер = 3"), QStringLiteral("Дата = 200903")}))
            << c.golden;
        // The control form keeps the issue's pages and those of the last article that has pages,
        // here article 1 with "1-20".
        EXPECT_EQ(FormControl->IssuePages, QStringLiteral("1-21"));
        EXPECT_EQ(FormControl->LastArticlePages, QStringLiteral("1-20"));
    }
}

TEST_F(JournalXml, EveryLanguageOfAnAuthorIsWrittenWhateverStandsBetween)
{
    CompleteTitle();
    TTreeView* a = ArticleTree(CompleteArticle(QStringLiteral("1-21")));
    // The author node's sort position comes before the correspondent flag and the English names
    // that follow it.
    TTreeNode* author = Field(a, nullptr, QStringLiteral("Автор [1]"), 106);
    TTreeNode* rus = Field(a, author, QStringLiteral("Транслитерация [RUS]"), 1);
    FieldValue(a, rus, QStringLiteral("Фамилия"), 70, QStringLiteral("Петров"));
    FieldValue(a, rus, QStringLiteral("Имя Отчество"), 103, QStringLiteral("П.П."));
    Field(a, author, QStringLiteral("Корреспондент"), 1);
    TTreeNode* eng = Field(a, author, QStringLiteral("Транслитерация [ENG]"), 70);
    FieldValue(a, eng, QStringLiteral("Фамилия"), 70, QStringLiteral("Petrov"));
    FieldValue(a, eng, QStringLiteral("Имя Отчество"), 103, QStringLiteral("P.P."));
    ASSERT_EQ(author->Item(1)->Text(), QStringLiteral("Корреспондент"));  // the tree of the fault

    ModalScript script;
    // The closing message of a run without errors, given by part of its text.
    script.message(QStringLiteral("Критических ошибок"));
    const QString doc = Document(rmTest);
    // The correspondent element comes first and reads 1. Then each language's individInfo block
    // follows in tree order, even though the flag node lies between them.
    EXPECT_EQ(Lines(doc, QStringLiteral("<author num="), QStringLiteral("</author>")),
              (QStringList{
                  QStringLiteral("            <author num=\"1\">"),
                  QStringLiteral("              <correspondent>1</correspondent>"),
                  QStringLiteral("              <individInfo lang=\"RUS\">"),
                  QStringLiteral("                <surname>Петров</surname>"),
                  QStringLiteral("                <fname>П.П.</fname>"),
                  QStringLiteral("              </individInfo>"),
                  QStringLiteral("              <individInfo lang=\"ENG\">"),
                  QStringLiteral("                <surname>Petrov</surname>"),
                  QStringLiteral("                <fname>P.P.</fname>"),
                  QStringLiteral("              </individInfo>"),
                  QStringLiteral("            </author>"),
              }));
}

TEST_F(JournalXml, DateIsFoundUnderItsOlderKey)
{
    CompleteTitle();
    // Removing the current key leaves only the older "Дата выпуска" field for the writer to find.
    delete TFormError::FindNode(Title(), nullptr, QStringLiteral("Дата издания"));
    FieldValue(Title(), nullptr, QStringLiteral("Дата выпуска"), 202, QStringLiteral("2008"));
    CompleteArticle(QStringLiteral("1-21"));
    ModalScript script;
    script.message(QStringLiteral("Критических ошибок не обнаружено!"));
    const QString doc = Document(rmTest);
    // The writer ends lines with CRLF and indents jdateUni by eight spaces.
    EXPECT_TRUE(doc.contains(QStringLiteral("\r\n        <jdateUni>2008</jdateUni>\r\n")));
    EXPECT_TRUE(ControlRows().contains(QStringLiteral("Дата = 2008")));
    EXPECT_EQ(Rows(), QStringList());

    // Without either key the date is a required field.
    delete TFormError::FindNode(Title(), nullptr, QStringLiteral("Дата выпуска"));
    Run(rmTest);
    EXPECT_EQ(Rows(), QStringList{Error(QStringLiteral("Титульный лист -> Дата издания"), QStringLiteral("Обязательное поле"))});
    EXPECT_FALSE(WorkText(rmTest).contains(QStringLiteral("jdateUni")));
}

TEST_F(JournalXml, IssnOrJournalCode)
{
    // "12345678" shows an eight-digit value split into an ISSN (1234-5678) while the same value
    // also goes to jrncode. The other two cases write an empty issn, and the value appears only in
    // jrncode.
    const struct { const char* value; const char* issn; const char* code; } cases[] = {
        {"12345678", "<issn>1234-5678</issn>", "<jrncode>12345678</jrncode>"},
        {"99990042", "<issn></issn>", "<jrncode>99990042</jrncode>"},
        {"9999", "<issn></issn>", "<jrncode>9999</jrncode>"},
    };
    for (const auto& c : cases) {
        ResetProject();
        CompleteTitle();
        TTreeNode* field = TFormError::FindNode(Title(), nullptr, QStringLiteral("ISSN/Код Velk"));
        // Item(0) is the field's existing value. It is removed so that the case's value is the
        // only one.
        delete field->Item(0);
        Value(Title(), field, QString::fromUtf8(c.value));
        CompleteArticle(QStringLiteral("1-21"));
        ModalScript script;
        script.message(QStringLiteral("Критических ошибок"));
        const QString doc = Document(rmTest);
        // The issn line must be followed directly by the jrncode line at the same indent.
        EXPECT_TRUE(doc.contains(QStringLiteral("\r\n        ") + QString::fromUtf8(c.issn) + QStringLiteral("\r\n        ")
                                 + QString::fromUtf8(c.code) + QStringLiteral("\r\n")))
            << c.value;
    }

    // Without a value: an error and neither line.
    ResetProject();
    CompleteTitle();
    // With the field gone, neither element is written and the field is reported as required.
    delete TFormError::FindNode(Title(), nullptr, QStringLiteral("ISSN/Код Velk"));
    CompleteArticle(QStringLiteral("1-21"));
    Run(rmTest);
    EXPECT_FALSE(WorkText(rmTest).contains(QStringLiteral("<issn>")));
    EXPECT_FALSE(WorkText(rmTest).contains(QStringLiteral("<jrncode>")));
    EXPECT_EQ(Rows(), QStringList{Error(QStringLiteral("Титульный лист -> ISSN/Код Velk"), QStringLiteral("Обязательное поле"))});
}

TEST_F(JournalXml, VolumeAndIssueArePlainNumbers)
{
    // e3 marks values that give the "Некорректное значение" error. Digits, a hyphen between digits
    // and blanks at the ends pass. Parentheses, №, a slash, an underscore, a plus, an ampersand
    // and a hash each fail. The value is written in every case.
    const struct { const char* volume; bool e3; } cases[] = {
        {"12 (3)", true}, {"12", false}, {" 12 ", false}, {"№5", true}, {"1/2", true},
        {"1_2", true}, {"1+2", true}, {"1&2", true}, {"#1", true}, {"12-13", false},
    };
    for (const auto& c : cases) {
        ResetProject();
        CompleteTitle();
        TTreeNode* field = TFormError::FindNode(Title(), nullptr, QStringLiteral("Номер тома"));
        delete field->Item(0);
        const QString label = QString::fromUtf8(c.volume);
        // The stored value is the HTML-escaped form, and the label is the plain text.
        Value(Title(), field, label.toHtmlEscaped(), label);
        CompleteArticle(QStringLiteral("1-21"));
        ModalScript script;
        if (!c.e3)
            script.message(QStringLiteral("Критических ошибок"));
        const QString doc = Document(rmTest);
        QTextDocument written;  // the value as stored: blanks at the ends do not survive
        // Reads the escaped value back as plain text, as the writer does. The result is escaped
        // again for XML, so "1&2" is expected as "1&amp;2".
        written.setHtml(label.toHtmlEscaped());
        EXPECT_TRUE(doc.contains(QStringLiteral("<jvolUni>") + written.toPlainText().toHtmlEscaped()
                                 + QStringLiteral("</jvolUni>")))
            << c.volume;
        const QStringList expected = c.e3 ? QStringList{Error(QStringLiteral("Титульный лист -> Номер тома"),
                                                              QStringLiteral("Некорректное значение"))}
                                          : QStringList();
        EXPECT_EQ(Rows(), expected) << c.volume;
    }

    // Neither a volume nor an issue number; an issue number reading "нет данных".
    ResetProject();
    CompleteTitle();
    delete TFormError::FindNode(Title(), nullptr, QStringLiteral("Номер тома"));
    TTreeNode* issue = TFormError::FindNode(Title(), nullptr, QStringLiteral("Номер выпуска"));
    // A value reading "нет данных" counts as no issue number: it gives its own warning, and with
    // no volume the pair becomes one required-field error.
    issue->Item(0)->SetText(QStringLiteral("нет данных"));
    CompleteArticle(QStringLiteral("1-21"));
    Run(rmTest);
    EXPECT_EQ(Rows(), (QStringList{
                          Warning(QStringLiteral("Титульный лист -> Номер выпуска"), QStringLiteral("Нет данных")),
                          Error(QStringLiteral("Титульный лист -> (Том и/или Выпуск)"), QStringLiteral("Обязательное поле")),
                      }));
    // With no volume or issue, the control rows hold only the journal and the date that
    // CompleteTitle fills in.
    EXPECT_EQ(ControlRows(), (QStringList{QStringLiteral("Журнал = Вестник"), QStringLiteral("Дата = 2009")}));
}

TEST_F(JournalXml, PartMissingGivesNoRowEmptyGivesAWarning)
{
    CompleteTitle();
    CompleteArticle(QStringLiteral("1-21"));
    {
        ModalScript script;
        script.message(QStringLiteral("Критических ошибок"));
        Run(rmTest);
    }
    // When the part field is absent, no row is added.
    EXPECT_EQ(Rows(), QStringList());
    // A part field that is present but empty gives a "Нет данных" warning, and no jpartUni is
    // written.
    EmptyField(Title(), nullptr, QStringLiteral("Номер части"), 136);
    {
        ModalScript script;
        script.message(QStringLiteral("Критических ошибок"));
        Run(rmTest);
    }
    EXPECT_EQ(Rows(), QStringList{Warning(QStringLiteral("Титульный лист -> Номер части"), QStringLiteral("Нет данных"))});
    EXPECT_FALSE(WorkText(rmTest).contains(QStringLiteral("jpartUni")));
    // The empty field is replaced by one with a value, and an issue title is added.
    delete TFormError::FindNode(Title(), nullptr, QStringLiteral("Номер части"));
    FieldValue(Title(), nullptr, QStringLiteral("Номер части"), 136, QStringLiteral("2"));
    FieldValue(Title(), nullptr, QStringLiteral("Назв. выпуска"), 169, QStringLiteral("Спецвыпуск"));
    {
        ModalScript script;
        script.message(QStringLiteral("Критических ошибок"));
        Run(rmTest);
    }
    // The part number goes between the issue number and the issue title.
    EXPECT_EQ(Lines(WorkText(rmTest), QStringLiteral("<jnumUni>"), QStringLiteral("<istitle>")),
              (QStringList{QStringLiteral("        <jnumUni>3</jnumUni>"), QStringLiteral("        <jpartUni>2</jpartUni>"),
                           QStringLiteral("        <istitle>Спецвыпуск</istitle>")}));
}

TEST_F(JournalXml, ArticlePagesFirstLastAndRepeats)
{
    // Issue pages 1-30, with articles 5-10, 5-10, 5-11 and 7.
    CompleteTitle(QStringLiteral("1-30"));
    CompleteArticle(QStringLiteral("5-10"));
    CompleteArticle(QStringLiteral("5-10"));
    CompleteArticle(QStringLiteral("5-11"));
    CompleteArticle(QStringLiteral("7"));
    Run(rmTest);
    const QString doc = WorkText(rmTest);
    // The repeated range is written for both articles. Only the second article gets the
    // "Совпадение страниц" error: 5-11 shares its first page, but no error row is given for it.
    EXPECT_EQ(doc.count(QStringLiteral("          <fpageart>5</fpageart>\r\n          <lpageart>10</lpageart>\r\n")), 2);
    EXPECT_TRUE(doc.contains(QStringLiteral("          <fpageart>5</fpageart>\r\n          <lpageart>11</lpageart>\r\n")));
    // A single page goes in fpageart, and lpageart is left empty.
    EXPECT_TRUE(doc.contains(QStringLiteral("          <fpageart>7</fpageart>\r\n          <lpageart></lpageart>\r\n")));
    // The last article ends on page 7, not on the issue's 30, so it gets the mismatch warning.
    EXPECT_EQ(Rows(), (QStringList{
                          Error(QStringLiteral("Статья 2 -> Страницы"), QStringLiteral("Совпадение страниц")),
                          Warning(QStringLiteral("Статья 4 -> Страницы"),
                                  QStringLiteral("Несоответствие страниц выпуска и последней статьи")),
                      }));
    EXPECT_EQ(FormControl->IssuePages, QStringLiteral("1-30"));
    EXPECT_EQ(FormControl->LastArticlePages, QStringLiteral("7"));
}

TEST_F(JournalXml, OnePageLastArticleEndsOnItsPage)
{
    CompleteTitle(QStringLiteral("1-21"));
    CompleteArticle(QStringLiteral("1-20"));
    // The last article's single page 21 is the issue's last page, so no mismatch warning is given.
    CompleteArticle(QStringLiteral("21"));
    ModalScript script;
    // The control form opens with an empty Label1 and is cancelled. After bbCancelClick its two
    // page fields read empty, as the checks below show.
    script.form(QStringLiteral("FormControl"), [](ModalRequest&) {
        EXPECT_EQ(FormControl->Label1->text(), QString());
        FormControl->bbCancelClick();
        return mrCancel;
    });
    Run(rmUnicode);
    EXPECT_EQ(Rows(), QStringList());
    EXPECT_TRUE(WorkText(rmUnicode).contains(QStringLiteral("<fpageart>21</fpageart>\r\n          <lpageart></lpageart>")));
    EXPECT_EQ(FormControl->IssuePages, QString());
    EXPECT_EQ(FormControl->LastArticlePages, QString());
}

TEST_F(JournalXml, AuthorDetailsAndTheInitialsWarning)
{
    CompleteTitle();
    TTreeView* a = ArticleTree(CompleteArticle(QStringLiteral("1-21")));
    // 1: initials reading "нет данных"; 2: no initials field; 3: no surname at all.
    TTreeNode* first = Field(a, nullptr, QStringLiteral("Автор [1]"), 103);
    TTreeNode* one = Field(a, first, QStringLiteral("Транслитерация [RUS]"), 1);
    FieldValue(a, one, QStringLiteral("Фамилия"), 70, QStringLiteral("Петров"));
    EmptyField(a, one, QStringLiteral("Имя Отчество"), 103);
    EmptyField(a, one, QStringLiteral("Email"), 169);
    TTreeNode* second = Field(a, nullptr, QStringLiteral("Автор [2]"), 103);
    TTreeNode* two = Field(a, second, QStringLiteral("Транслитерация [ENG]"), 1);
    FieldValue(a, two, QStringLiteral("Фамилия"), 70, QStringLiteral("Smith"));
    TTreeNode* third = Field(a, nullptr, QStringLiteral("Автор [5]"), 106);
    Field(a, third, QStringLiteral("Транслитерация [RUS]"), 1);
    Field(a, nullptr, QStringLiteral("Автор [6]"), 106);  // no language at all

    ModalScript script;
    script.message(QStringLiteral("Критических ошибок"));
    Run(rmTest);
    const QString p1 = QStringLiteral("Статья 1 -> Автор [1] -> Транслитерация [RUS]");
    // Empty initials give both a "Нет данных" row on the field and the missing-initials row on the
    // language. Author 2 gets only the latter. Author 5 is reported on a "Фамилия" path that is
    // not in its tree. Author 6 gives no row.
    EXPECT_EQ(Rows(), (QStringList{
                          Warning(p1 + QStringLiteral(" -> Имя Отчество"), QStringLiteral("Нет данных")),
                          Warning(p1, QStringLiteral("Отсутствуют инициалы автора")),
                          Warning(p1 + QStringLiteral(" -> Email"), QStringLiteral("Нет данных")),
                          Warning(QStringLiteral("Статья 1 -> Автор [2] -> Транслитерация [ENG]"),
                                  QStringLiteral("Отсутствуют инициалы автора")),
                          Warning(QStringLiteral("Статья 1 -> Автор [5] -> Транслитерация [RUS] -> Фамилия"),
                                  QStringLiteral("Нет данных")),
                      }));
    // The num attribute comes from the number in the label, and correspondent reads 0 without the
    // flag. Author 5 gets an empty individInfo block, and author 6 gets none.
    EXPECT_EQ(Lines(WorkText(rmTest), QStringLiteral("<author num=\"5\">"), QStringLiteral("</authors>")),
              (QStringList{
                  QStringLiteral("            <author num=\"5\">"),
                  QStringLiteral("              <correspondent>0</correspondent>"),
                  QStringLiteral("              <individInfo lang=\"RUS\">"),
                  QStringLiteral("              </individInfo>"),
                  QStringLiteral("            </author>"),
                  QStringLiteral("            <author num=\"6\">"),
                  QStringLiteral("              <correspondent>0</correspondent>"),
                  QStringLiteral("            </author>"),
                  QStringLiteral("          </authors>"),
              }));
}

TEST_F(JournalXml, SizeLimitsCountTheValueWithItsLineBreak)
{
    struct Case { int mode; const char* field; int length; const char* row; int code; };
    // A value counts one more than its length. So 99 characters of Email reach the limit of 100
    // and give an error, while 98 do not. The sign of code picks error or warning: the
    // 600-character reference gives a warning at 500, and 99 characters of keywords give a warning
    // at 100.
    const Case cases[] = {
        {rmAnsi, "Email", 99, "Статья 1 -> Автор [1] -> Транслитерация [RUS] -> Email", 100},
        {rmAnsi, "Email", 98, nullptr, 0},
        {rmTest, "Email", 99, "Статья 1 -> Автор [1] -> Транслитерация [RUS] -> Email", 100},
        {rmAnsi, "Адрес", 899, "Статья 1 -> Автор [1] -> Транслитерация [RUS] -> Адрес", 900},
        {rmAnsi, "Место работы", 898, nullptr, 0},
        {rmUnicode, "Ссылки", 600, "Статья 1 -> Ссылка", -500},
        {rmUnicode, "Ссылки", 498, nullptr, 0},
        {rmTest, "Ключевые слова [RUS]", 99, "Статья 1 -> Ключевое слово", -100},
        {rmAnsi, "Раздел [RUS]", 199, "Статья 1 -> Раздел", 200},
    };
    for (const Case& c : cases) {
        ResetProject();
        CompleteTitle();
        TTreeView* a = ArticleTree(CompleteArticle(QStringLiteral("1-21")));
        const QString value = QString(c.length, QLatin1Char('x'));
        const QString field = QString::fromUtf8(c.field);
        // Email, address and workplace are author fields, so they go under a Russian-language
        // author. Other fields go at the article's top level.
        if (!field.startsWith(QStringLiteral("Email")) && !field.startsWith(QStringLiteral("Адрес"))
            && !field.startsWith(QStringLiteral("Место"))) {
            FieldValue(a, nullptr, field, 300, value);
        } else {
            TTreeNode* author = Field(a, nullptr, QStringLiteral("Автор [1]"), 103);
            TTreeNode* rus = Field(a, author, QStringLiteral("Транслитерация [RUS]"), 1);
            FieldValue(a, rus, QStringLiteral("Фамилия"), 70, QStringLiteral("Петров"));
            FieldValue(a, rus, QStringLiteral("Имя Отчество"), 103, QStringLiteral("П.П."));
            FieldValue(a, rus, field, 169, value);
        }
        // The mode is set and WriteJournalXml is called directly rather than through Run. The
        // handler cancels any form and answers OK to every message.
        FormError->Mode = c.mode;
        setModalHandler([](ModalRequest& r) { return r.kind == ModalKind::Form ? int(mrCancel) : int(IDOK); });
        FormError->WriteJournalXml();
        setModalHandler({});
        QStringList expected;
        if (c.row) {
            // The absolute code is the size in the message, and its sign chooses Error or Warning.
            const QString message = QStringLiteral("Максимальный размер %1 символов").arg(std::abs(c.code));
            expected << (c.code > 0 ? Error(QString::fromUtf8(c.row), message) : Warning(QString::fromUtf8(c.row), message));
        }
        EXPECT_EQ(Rows(), expected) << c.field << " " << c.length << " in mode " << c.mode;
        // Written in full whatever its size.
        EXPECT_TRUE(WorkText(c.mode).contains(value)) << c.field;
    }
}

TEST_F(JournalXml, TextsAndTheCompiledText)
{
    struct Case
    {
        const char* name;
        std::function<void(TTreeView*)> build;
        QStringList lines;  // from "<arttype>" to "<nokeywords>"
        QStringList rows;
    };
    const QString rusTitle = QStringLiteral("Заглавие [RUS]");
    // Every case starts from an article whose Текст field has been removed, so only what build
    // adds decides the text elements.
    const Case cases[] = {
        {"RussianTitleAndAbstract",
         [&](TTreeView* a) {
             FieldValue(a, nullptr, QStringLiteral("Заглавие [ENG]"), 169, QStringLiteral("Title"));
             FieldValue(a, nullptr, QStringLiteral("Аннотация [ENG]"), 202, QStringLiteral("Abstract"));
             FieldValue(a, nullptr, QStringLiteral("Аннотация [RUS]"), 202, QStringLiteral("Аннотация"));
         },
         {QStringLiteral("          <arttype>RAR</arttype>"),
          QStringLiteral("          <text lang=\"RUS\" arttype=\"RAR\">Статья 1-21"), QString(),
          QStringLiteral("           Аннотация"), QString(), QStringLiteral("          </text>"),
          QStringLiteral("          <nokeywords></nokeywords>")},
         {Warning(QStringLiteral("Статья 1 -> Текст [RUS]"), QStringLiteral("Автокомпиляция данных"))}},
        {"OnlyAnEnglishTitle",
         [&](TTreeView* a) {
             delete TFormError::FindNode(a, nullptr, rusTitle);
             FieldValue(a, nullptr, QStringLiteral("Заглавие [ENG]"), 169, QStringLiteral("Title"));
             // With no Russian title, the text is compiled in English from the English title and
             // the only abstract, whose language is German.
             FieldValue(a, nullptr, QStringLiteral("Аннотация [GER]"), 202, QStringLiteral("Zusammenfassung"));
         },
         {QStringLiteral("          <arttype>RAR</arttype>"),
          QStringLiteral("          <text lang=\"ENG\" arttype=\"RAR\">Title"), QString(),
          QStringLiteral("           Zusammenfassung"), QString(), QStringLiteral("          </text>"),
          QStringLiteral("          <nokeywords></nokeywords>")},
         {Warning(QStringLiteral("Статья 1 -> Текст [ENG]"), QStringLiteral("Автокомпиляция данных"))}},
        {"TextReadingNoData",
         [&](TTreeView* a) { EmptyField(a, nullptr, QStringLiteral("Текст [ENG]"), 235); },
         {QStringLiteral("          <arttype>RAR</arttype>"),
          QStringLiteral("          <text lang=\"RUS\" arttype=\"RAR\"></text>"),
          QStringLiteral("          <text lang=\"RUS\" arttype=\"RAR\">Статья 1-21"), QString(),
          QStringLiteral("          </text>"), QStringLiteral("          <nokeywords></nokeywords>")},
         {Warning(QStringLiteral("Статья 1 -> Текст [ENG]"), QStringLiteral("Нет данных")),
          Warning(QStringLiteral("Статья 1 -> Текст [RUS]"), QStringLiteral("Автокомпиляция данных"))}},
        {"TextWithData",
         [&](TTreeView* a) {
             // Here Текст [ENG] has a value and is written as it is, with no compiling.
             Field(a, nullptr, QStringLiteral("Текст [RUS]"), 235);  // no value: a warning only
             FieldValue(a, nullptr, QStringLiteral("Текст [ENG]"), 235, QStringLiteral("Full text"));
         },
         {QStringLiteral("          <arttype>RAR</arttype>"),
          QStringLiteral("          <text lang=\"ENG\" arttype=\"RAR\">Full text</text>"),
          QStringLiteral("          <nokeywords></nokeywords>")},
         {Warning(QStringLiteral("Статья 1 -> Текст [RUS]"), QStringLiteral("Нет данных"))}},
        {"NoTitleNoText",
         [&](TTreeView* a) { delete TFormError::FindNode(a, nullptr, rusTitle); },
         {QStringLiteral("          <arttype>RAR</arttype>"), QStringLiteral("          <nokeywords></nokeywords>")},
         {Error(QStringLiteral("Статья 1 -> Заглавие"), QStringLiteral("Обязательное поле"))}},
    };
    for (const Case& c : cases) {
        ResetProject();
        CompleteTitle();
        TTreeView* a = ArticleTree(CompleteArticle(QStringLiteral("1-21")));
        delete TFormError::FindNode(a, nullptr, QStringLiteral("Текст"));
        c.build(a);
        // Answers OK to any dialog, so the run never stops at a message.
        setModalHandler([](ModalRequest&) { return IDOK; });
        Run(rmTest);
        setModalHandler({});
        EXPECT_EQ(Lines(WorkText(rmTest), QStringLiteral("<arttype>"), QStringLiteral("<nokeywords>")), c.lines) << c.name;
        EXPECT_EQ(Rows(), c.rows) << c.name;
    }
}

TEST_F(JournalXml, DuplicateFileNamesAcrossArticlesAndTypes)
{
    // Names are compared without regard to letter case and across file types. Each case adds one
    // duplicate of the first article's "a.pdf" or none.
    const struct { const char* name; const char* second; const char* secondType; int duplicates; } cases[] = {
        {"SamePdfInTwoArticles", "a.pdf", "PDF", 1},
        {"LetterCaseDoesNotCount", "A.PDF", "PDF", 1},
        {"DifferentNames", "b.pdf", "PDF", 0},
        {"OtherTypeCountsToo", "a.pdf", "DOC", 1},
    };
    for (const auto& c : cases) {
        ResetProject();
        CompleteTitle();
        CompleteArticle(QStringLiteral("1-10"), QStringLiteral("a.pdf"));
        TTreeView* second = ArticleTree(CompleteArticle(QStringLiteral("11-21"), QStringLiteral("z.pdf")));
        TTreeNode* files = TFormError::FindNode(second, nullptr, QStringLiteral("Файлы"));
        FieldValue(second, files, QString::fromUtf8(c.secondType), 400, QString::fromUtf8(c.second));
        ModalScript script;
        // The duplicate warning comes before the closing message and only when a duplicate exists.
        if (c.duplicates)
            script.message(QStringLiteral("Внимание! Присутствует дублирование имен файлов полных текстов"));
        script.message(QStringLiteral("Критических ошибок"));
        Run(rmTest);
        EXPECT_EQ(FormError->DuplicateCount, c.duplicates) << c.name;
    }
    // One article naming the same file as PDF and URL.
    ResetProject();
    CompleteTitle();
    TTreeView* a = ArticleTree(CompleteArticle(QStringLiteral("1-21"), QStringLiteral("x.pdf")));
    TTreeNode* files = TFormError::FindNode(a, nullptr, QStringLiteral("Файлы"));
    // Within one article the same name as PDF and as URL counts as one duplicate, and both
    // elements are still written.
    FieldValue(a, files, QStringLiteral("URL"), 400, QStringLiteral("x.pdf"));
    FieldValue(a, files, QStringLiteral("HTML"), 400, QStringLiteral("x.htm"));
    ModalScript script;
    script.message(QStringLiteral("дублирование имен файлов")).message(QStringLiteral("Критических ошибок"));
    Run(rmTest);
    EXPECT_EQ(FormError->DuplicateCount, 1);
    EXPECT_EQ(Lines(WorkText(rmTest), QStringLiteral("<fpdf>"), QStringLiteral("</article>")),
              (QStringList{QStringLiteral("            <fpdf>x.pdf</fpdf>"), QStringLiteral("            <furl>x.pdf</furl>"),
                           QStringLiteral("            <fhtml>x.htm</fhtml>"), QStringLiteral("        </article>")}));
}

TEST_F(JournalXml, MarkupOnlyAboveThe9xFamily)
{
    CompleteTitle();
    TTreeView* a = ArticleTree(CompleteArticle(QStringLiteral("1-21")));
    FieldValue(a, nullptr, QStringLiteral("Раздел [RUS]"), 4, QStringLiteral("<i>Раздел</i> H<sub>2</sub>"));
    FieldValue(a, nullptr, QStringLiteral("Заглавие [ENG]"), 169, QStringLiteral("<i>Title</i> x<sup>2</sup>"));
    FieldValue(a, nullptr, QStringLiteral("Аннотация [ENG]"), 202, QStringLiteral("<i>Abstract</i>"));
    FieldValue(a, nullptr, QStringLiteral("Ключевые слова [ENG]"), 301, QStringLiteral("<i>word</i>"));
    FieldValue(a, nullptr, QStringLiteral("Код УДК"), 268, QStringLiteral("<i>53</i>"));

    setModalHandler([](ModalRequest&) { return IDOK; });
    Run(rmTest);
    const QString marked = WorkText(rmTest);
    // With PlatformId set to 1, the same run writes no markup tags.
    FormMain->PlatformId = 1;
    Run(rmTest);
    const QString plain = WorkText(rmTest);
    setModalHandler({});

    // Sections take superscripts and subscripts only; titles, abstracts and keywords all
    // markup; other values none.
    EXPECT_TRUE(marked.contains(QStringLiteral("<segtitle lang=\"RUS\">Раздел H<sub>2</sub></segtitle>")));
    EXPECT_TRUE(marked.contains(QStringLiteral("<arttitle lang=\"ENG\"><i>Title</i> x<sup>2</sup></arttitle>")));
    EXPECT_TRUE(marked.contains(QStringLiteral("<abstract lang=\"ENG\"><i>Abstract</i></abstract>")));
    EXPECT_TRUE(marked.contains(QStringLiteral("<keyword><i>word</i></keyword>")));
    EXPECT_TRUE(marked.contains(QStringLiteral("<udk>53</udk>")));
    for (const char* tag : {"<i>", "<sup>", "<sub>"})
        EXPECT_FALSE(plain.contains(QLatin1String(tag))) << tag;
    // Without markup, the tags are removed and their text is kept, so "x<sup>2</sup>" becomes
    // "x2".
    EXPECT_TRUE(plain.contains(QStringLiteral("<arttitle lang=\"ENG\">Title x2</arttitle>")));
}

TEST_F(JournalXml, AnyContentGivesWellFormedXml)
{
    // Values and labels full of what XML must escape, characters beyond windows-1251
    // and beyond the BMP, italic running to the end, a value without its line break.
    const QString awkward = QStringLiteral("A<b & \"c\" 'd' » № αβγ 😀 <i>курсив");
    TTreeView* t = Title();
    // The ISSN's escaped form shows the hyphen going after the fourth character: "12<4&67»"
    // becomes "12&lt;4-&amp;67»".
    FieldValue(t, nullptr, QStringLiteral("ISSN/Код Velk"), 4, QStringLiteral("12<4&67»"), QStringLiteral("12<4&67»"));
    TTreeNode* journal = Field(t, nullptr, QStringLiteral("Журнал [R\"&<S]"), 37);
    FieldValue(t, journal, QStringLiteral("Название"), 4, awkward.toHtmlEscaped());
    FieldValue(t, nullptr, QStringLiteral("Номер тома"), 70, QStringLiteral("№ <1>"));
    FieldValue(t, nullptr, QStringLiteral("Дата издания"), 202, QStringLiteral("2009"));
    FieldValue(t, nullptr, QStringLiteral("Страницы"), 235, QStringLiteral("1-<9>"), QStringLiteral("1-<9>"));
    FieldValue(t, nullptr, QStringLiteral("Исполнитель"), 301, QStringLiteral("<i>open italic"));

    TTreeView* a = ArticleTree(AddArticlePage());
    FieldValue(a, nullptr, QStringLiteral("Страницы"), 37, QStringLiteral("&1-2\x01"), QStringLiteral("&1-2\x01"));
    Field(a, nullptr, QStringLiteral("Тип статьи  [R&\"] - x"), 70);
    TTreeNode* author = Field(a, nullptr, QStringLiteral("Автор [<1>]"), 103);
    TTreeNode* lang = Field(a, author, QStringLiteral("Транслитерация [\"'&]"), 1);
    FieldValue(a, lang, QStringLiteral("Фамилия"), 70, awkward.toHtmlEscaped());
    FieldValue(a, nullptr, QStringLiteral("Заглавие [RUS]"), 169,
               QStringLiteral("<i>Всё курсивом &lt;до конца&gt; 𝔸") + QStringLiteral("</i>"));
    FieldValue(a, nullptr, QStringLiteral("Аннотация [RUS]"), 202, QStringLiteral("x<sup>2 & y<sub>3"));
    TTreeNode* refs = FieldValue(a, nullptr, QStringLiteral("Ссылки"), 438, awkward.toHtmlEscaped());
    // A value as another program may have stored it: no paragraph end, italic left open.
    Value(a, refs, QStringLiteral("raw"))->Data()->Content =
        QByteArray("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0 \\i \\'e0&\\u-10179?\\u-8704?<}");
    FieldValue(a, nullptr, QStringLiteral("Ключевые слова [E<N]"), 301, QStringLiteral("&amp;&lt;"));

    // The file must be well-formed in all three encodings. The escaped ISSN and the escaped
    // language attribute must appear in each one.
    for (int mode : {int(rmTest), int(rmUnicode), int(rmAnsi)}) {
        setModalHandler([](ModalRequest& r) { return r.kind == ModalKind::Form ? int(mrCancel) : int(IDOK); });
        Run(mode);
        setModalHandler({});
        EXPECT_EQ(XmlLintErrors(WorkFilePath(mode)), QString()) << "mode " << mode;
        const QString doc = WorkText(mode);
        EXPECT_TRUE(doc.contains(QStringLiteral("<issn>12&lt;4-&amp;67»</issn>"))) << "mode " << mode;
        EXPECT_TRUE(doc.contains(QStringLiteral("<journalInfo lang=\"R&quot;&amp;&lt;S\">"))) << "mode " << mode;
    }
    // The characters themselves survive where the encoding has them.
    const QString unicode = WorkText(rmUnicode);
    // The Unicode file keeps the Greek letters and the emoji as characters, with only the markup
    // characters escaped.
    EXPECT_TRUE(unicode.contains(QStringLiteral("A&lt;b &amp; \"c\" 'd' » № αβγ 😀 &lt;i&gt;курсив")));
    const QByteArray ansi = WorkFile(rmAnsi);
    // windows-1251 has no Greek letters or emoji, so the ANSI file writes them as decimal
    // character references of their code points.
    EXPECT_TRUE(ansi.contains("&#945;&#946;&#947; &#128512;"));
}
