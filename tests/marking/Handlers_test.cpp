/*
 * Drives the marking handlers of FormInstrument the way an operator does. Text is put on the
 * clipboard, a button or popup item is passed to the handler as its sender, and the result is read
 * back from the current tree as captions, place indices, flags and values. Any dialog or message
 * box a handler opens is answered by a ModalScript, which is filled with scripted answers, message
 * texts and file paths before the handler runs. The helpers in the anonymous namespace find
 * buttons and catalogue items, walk node paths, and build operator answers wrapped in AsUser. The
 * fixture resets the project and the instrument's mode fields before each test, and hides the
 * dialogs and the URL browser afterwards, so one test's state does not reach the next.
 */
#include "marking/DialogDriver.h"
#include "marking/UnitCodeVelk.h"
#include "marking/UnitDateUni.h"
#include "marking/UnitEdit.h"
#include "marking/UnitInstrument.h"
#include "marking/UnitOperator.h"
#include "marking/UnitPages.h"
#include "marking/UnitPrompt.h"
#include "marking/core/FieldCatalogue.h"
#include "platform/Icons.h"
#include "platform/core/RtfReader.h"
#include "shell/UnitMain.h"
#include "shell/UnitPageSourceRTF.h"
#include "shell/UnitTree.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextDocument>
#include <functional>

using namespace bw;
using bw::test::AppFixture;
using bw::test::AsUser;
using bw::test::ModalScript;

namespace {

// Both an escaped HTML form and a plain-text form are set, so a handler reading either one gets
// the same text. QClipboard takes ownership of data.
void putOnClipboard(const QString& text)
{
    auto* data = new QMimeData;
    data->setHtml(text.toHtmlEscaped());
    data->setText(text);
    QApplication::clipboard()->setMimeData(data);
}

// Handlers take the sender as QObject*, and the same handler writes different fields for different
// buttons (see the sbVolumeMouseUp cases), so the real button object is passed.
QObject* button(const char* name)
{
    return FormInstrument->Button(QString::fromLatin1(name));
}

// The item of a popup menu with this catalogue caption.
QAction* item(const char* menu, const char* caption)
{
    // Catalogue items and menu actions are matched by position: the caption's index in the
    // catalogue popup indexes the actions list. Matching on the catalogue caption still finds the
    // item when the action text differs, for example with an added '&' or with trailing spaces.
    const catalogue::Popup* popup = catalogue::FindPopup(menu);
    const QList<QAction*> actions = FormInstrument->Popup(QString::fromLatin1(menu))->actions();
    for (size_t i = 0; i < popup->items.size(); ++i)
        if (QString::fromUtf8(popup->items[i].caption) == QString::fromUtf8(caption))
            return actions[qsizetype(i)];
    ADD_FAILURE() << "no item " << caption << " in " << menu;
    return nullptr;
}

// The node reached from the roots of the current tree by exact texts.
TTreeNode* nodeAt(const QStringList& path)
{
    // Starting from nullptr makes FindNode search the roots. Each text then descends one level,
    // and the first missing level gives nullptr.
    TTreeNode* node = nullptr;
    for (const QString& text : path)
        if (!(node = FormInstrument->FindNode(node, text, false)))
            return nullptr;
    return node;
}

QStringList rootTexts()
{
    // Only the current tree is read, so the tests switch pages before calling this.
    QStringList texts;
    TTreeView* tree = FormTree->CurrentTree();
    for (int i = 0; i < tree->RootCount(); ++i)
        texts << tree->Root(i)->Text();
    return texts;
}

// A null category gives an empty list, so a missing field compares equal to {} instead of
// crashing.
QStringList valuesOf(const TTreeNode* category)
{
    QStringList texts;
    for (int i = 0; category && i < category->Count(); ++i)
        texts << category->Item(i)->Text();
    return texts;
}

// Node labels can be shortened, so the full value is recovered by parsing the RTF in
// Data()->Content into a QTextDocument and taking its plain text.
QString storedText(const TTreeNode* value)
{
    QTextDocument doc;
    rtf::readRtf(value->Data()->Content, &doc);
    return doc.toPlainText();
}

// The handlers take the marking language from this label, which is where the "[RUS]" or "[ENG]"
// suffix on language categories comes from.
void setLanguage(const char* code)
{
    FormMain->ST_Language->setText(QString::fromLatin1(code));
}

void chooseAuthor(int index)
{
    FormInstrument->cbAuthor->setCurrentIndex(index);
}

// Marks an author detail for the chosen cbAuthor item.
void markDetail(const char* buttonName, const QString& text)
{
    // sbSurnameMouseUp serves every author-detail button, and the button passed decides which
    // detail is written.
    putOnClipboard(text);
    FormInstrument->sbSurnameMouseUp(button(buttonName));
}

// Dialog answers as the operator gives them.
std::function<int(ModalRequest&)> pagesOk(const QString& first, const QString& last)
{
    // An empty first page is what the emptying test uses to remove the pages field.
    return AsUser(FormPages, [first, last] {
        FormPages->Edit1->setText(first);
        FormPages->Edit2->setText(last);
        FormPages->bbOk->click();
    });
}

std::function<int(ModalRequest&)> operatorOk(const QString& organisation, const QString& name)
{
    return AsUser(FormOperator, [organisation, name] {
        FormOperator->Edit1->setText(organisation);
        FormOperator->Edit2->setText(name);
        FormOperator->bbOk->click();
    });
}

// The cancel button is passed explicitly, so this works for any form.
std::function<int(ModalRequest&)> cancel(TForm* form, QPushButton* cancelButton)
{
    return AsUser(form, [cancelButton] { cancelButton->click(); });
}

std::function<int(ModalRequest&)> dateOk(const QString& year)
{
    return AsUser(FormDateUni, [year] {
        FormDateUni->Edit1->setText(year);
        FormDateUni->BB_Ok->click();
    });
}

// Tab 0 is selected so that Edit1 and Edit2 are the fields read. The two halves are stored joined
// with no separator, as in "1234567X".
std::function<int(ModalRequest&)> issnOk(const QString& first, const QString& second)
{
    return AsUser(FormCodeVelk, [first, second] {
        FormCodeVelk->PageControl1->setCurrentIndex(0);
        FormCodeVelk->Edit1->setText(first);
        FormCodeVelk->Edit2->setText(second);
        FormCodeVelk->bbOk->click();
    });
}

}  // namespace

class Handlers : public AppFixture
{
protected:
    void SetUp() override
    {
        // Reset runs after the base SetUp and is called again for each table case, so every case
        // starts from an empty project.
        AppFixture::SetUp();
        Reset();
    }
    void TearDown() override
    {
        // A failed script can leave a dialog shown, so each dialog is hidden. The URL tab is
        // hidden and its text cleared because sbFilesClick offers the URL only while that tab is
        // visible.
        for (TForm* f : std::initializer_list<TForm*>{FormPages, FormDateUni, FormCodeVelk, FormOperator})
            f->hide();
        FormMain->PageControlSource->setCurrentIndex(0);
        FormMain->PageControlSource->setTabVisible(0, false);
        FormMain->cmbUrl->setEditText(QString());
        AppFixture::TearDown();
    }
    static void Reset()
    {
        // Every mode field the handlers read is restored, so one case's append, text-only, source
        // or trim setting cannot change the next. FillAuthorList refreshes cbAuthor for the
        // emptied project.
        bw::test::ResetProject();
        FormInstrument->AppendMode = 0;
        FormInstrument->TextOnly = 0;
        FormInstrument->SourceKind = -1;
        FormInstrument->LastFileName.clear();
        FormMain->AutoAuthorUnion = 0;
        FormEdit->TrimMode = 0;
        setLanguage("RUS");
        FormInstrument->FillAuthorList();
    }
    // An article page of a project of the kind, as the current tree.
    static void OpenArticle() { AddArticlePage(); }
};

// Each case starts from a fresh project of its kind, on the title page or on a new article page.
// For every node on the path, it checks the place index given for that level and a FlagInfo of 0.
// The last node must hold exactly one value with flag 1, or no children when value is empty.
// Modified must be set.
TEST_F(Handlers, EachFamilyPutsItsKeyAtItsPlaceInTheRightBranch)
{
    enum Page { Title, Article };
    struct Case
    {
        const char* what;
        const char* kind;  // project kind
        Page page;
        QString clipboard;
        std::function<void(ModalScript&)> act;
        QStringList path;
        QList<int> places;
        QString value;  // first value of the last node; empty: the node has none
    };
    // Member-function pointers let one table name different handlers. These lambdas ignore the
    // script because the handlers they call open no dialog.
    auto mouseUp = [](void (TFormInstrument::*h)(QObject*), const char* name) {
        return [h, name](ModalScript&) { (FormInstrument->*h)(button(name)); };
    };
    auto popup = [](void (TFormInstrument::*h)(QObject*), const char* menu, const char* caption) {
        return [h, menu, caption](ModalScript&) { (FormInstrument->*h)(item(menu, caption)); };
    };
    using F = TFormInstrument;
    // Worked examples from the table: the list case turns the clipboard text into a surname value
    // with no initials. The trimmed book-code caption in the catalogue has trailing spaces, but
    // the stored key has none. Keywords land at place 301 for a journal and 367 for a book.
    const Case cases[] = {
        {"plain", "журнал", Title, "12", mouseUp(&F::sbVolumeMouseUp, "sbVolume"), {"Номер тома"}, {70}, "12"},
        {"plain, book volume", "книга", Title, "2", mouseUp(&F::sbVolumeMouseUp, "sbBookVolume"), {"Номер тома"}, {137}, "2"},
        {"plain, book series", "книга", Title, "7", mouseUp(&F::sbVolumeMouseUp, "sbBookSeries"), {"Номер серии"}, {138}, "7"},
        {"plain, ISBN", "книга", Title, "978-5", mouseUp(&F::sbVolumeMouseUp, "sbISBN"), {"ISBN"}, {301}, "978-5"},
        {"journal group", "журнал", Title, "Вестн.", mouseUp(&F::sbJournalTitleMouseUp, "sbJournalAbbrev"),
         {"Журнал [RUS]", "Сокращение"}, {37, 37}, "Вестн."},
        {"book group", "книга", Title, "Прим.", mouseUp(&F::sbBookTitleMouseUp, "sbBookNote"),
         {"Книга [RUS]", "Примечание"}, {136, 103}, "Прим."},
        {"per language", "журнал", Article, "Заглавие", mouseUp(&F::sbSubjectMouseUp, "sbArtTitle"),
         {"Заглавие [RUS]"}, {169}, "Заглавие"},
        {"per language, book", "книга", Title, "Текст", mouseUp(&F::sbSubjectMouseUp, "sbBookAbstract"),
         {"Аннотация [RUS]"}, {268}, "Текст"},
        {"author detail, new author", "журнал", Article, "МГУ", mouseUp(&F::sbSurnameMouseUp, "sbPlaceWork"),
         {"Автор [1]", "Транслитерация [RUS]", "Место работы"}, {106, 136, 136}, "МГУ"},
        {"correspondent, new author", "журнал", Article, "", mouseUp(&F::sbSurnameMouseUp, "sbCorrespondent"),
         {"Автор [1]", "Корреспондент"}, {106, 1}, ""},
        {"author list", "книга", Title, "Иванов И.И.", mouseUp(&F::sbListAuthorMouseUp, "sbBookListAuthor"),
         {"Автор [1]", "Транслитерация [RUS]", "Фамилия"}, {103, 1, 70}, "Иванов"},
        {"code value", "журнал", Article, "512.5", popup(&F::Put_ArtCode, "pmArtCode", "Код УДК"), {"Код УДК"}, {268}, "512.5"},
        {"code value, book, trimmed", "книга", Title, "X1", popup(&F::Put_BookCode, "pmBookCode", "Другие коды           "),
         {"Другие коды"}, {334}, "X1"},
        {"keyword", "журнал", Article, "слово", popup(&F::Put_KeyWord, "pmKWSeparator", "Одно ключевое слово"),
         {"Ключевые слова [RUS]"}, {301}, "слово"},
        {"keyword, book", "книга", Title, "слово", popup(&F::Put_KeyWord, "pmKWSeparator", "Одно ключевое слово"),
         {"Ключевые слова [RUS]"}, {367}, "слово"},
        {"country code", "журнал", Title, "", popup(&F::Put_CodeCountry, "pmIndCode", "ru - Russia (Federation)"),
         {"Код страны  [ru]"}, {388}, ""},
        {"article type", "журнал", Article, "", popup(&F::Put_ArtType, "pmArtType", "RAR - Научная статья"),
         {"Тип статьи  [RAR] - Научная статья"}, {70}, ""},
        {"book type", "книга", Title, "", popup(&F::Put_BookType, "pmBookType", "MNG - Монография"),
         {"Тип книги  [MNG] - Монография"}, {4}, ""},
        {"pages", "журнал", Article, "",
         [](ModalScript& s) {
             // Answers are queued before the handler is called, because the handler opens the
             // dialog modally.
             s.form("FormPages", pagesOk("5", "9"));
             FormInstrument->sbJournalPagesClick(button("sbArticlePages"));
         },
         {"Страницы"}, {37}, "5-9"},
        {"date", "книга", Title, "",
         [](ModalScript& s) {
             s.form("FormDateUni", dateOk("2001"));
             FormInstrument->sbDateUniClick(button("sbBookYear"));
         },
         {"Год издания"}, {235}, "2001"},
        {"ISSN", "журнал", Title, "",
         [](ModalScript& s) {
             s.form("FormCodeVelk", issnOk("1234", "567X"));
             FormInstrument->sbISSNClick(button("sbISSN"));
         },
         {"ISSN/Код Velk"}, {4}, "1234567X"},
        {"operator", "книга", Title, "",
         [](ModalScript& s) {
             s.form("FormOperator", operatorOk("НИИ", "Петрова"));
             FormInstrument->sbOperatorClick(button("sbBookOperator"));
         },
         {"Исполнитель"}, {532}, "НИИ|Петрова"},
        {"rubrics", "книга", Title, "", [](ModalScript&) { FormInstrument->PutRubrics({"0221 Логика"}); },
         {"Рубрики"}, {37}, "0221 Логика"},
        {"article file", "журнал", Article, "",
         [](ModalScript& s) {
             // openFile queues the path a file dialog will return. The file type PDF comes from
             // the extension, and only the file name is stored as the value.
             s.openFile("/data/статья.pdf");
             FormInstrument->sbFilesClick(button("sbFiles"));
         },
         {"Файлы", "PDF"}, {400, 400}, "статья.pdf"},
        {"book file", "книга", Article, "",
         [](ModalScript& s) {
             // For a book, the file category comes from the popup item, not from the extension,
             // and is placed at 468 under a Files root at 466.
             s.openFile("/data/toc.htm");
             FormInstrument->Put_BookFile(item("pmBookFiles", "Оглавление"));
         },
         {"Файлы", "Оглавление"}, {466, 468}, "toc.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        FormMain->TypeProject = QString::fromUtf8(c.kind);
        if (c.page == Article)
            OpenArticle();
        // The clipboard is set for every case, even with empty text, so no earlier case's text is
        // picked up.
        putOnClipboard(c.clipboard);
        {
            // Scoped so that the queued answers apply only to this case's action.
            ModalScript script;
            c.act(script);
        }
        TTreeNode* node = nullptr;
        for (qsizetype level = 0; level < c.path.size(); ++level) {
            node = FormInstrument->FindNode(node, c.path[level], false);
            ASSERT_NE(node, nullptr) << c.path[level].toStdString() << " in " << rootTexts().join(", ").toStdString();
            EXPECT_EQ(node->Data()->PlaceIndex, c.places[level]) << c.path[level].toStdString();
            EXPECT_EQ(node->Data()->FlagInfo, 0);
        }
        // An empty expected value means the key itself carries the data, as with codes in
        // captions, flags and types.
        if (c.value.isEmpty()) {
            EXPECT_EQ(node->Count(), 0);
        } else {
            ASSERT_EQ(node->Count(), 1);
            EXPECT_EQ(node->Item(0)->Text(), c.value);
            EXPECT_EQ(node->Item(0)->Data()->FlagInfo, 1);
        }
        EXPECT_EQ(FormMain->Modified, 1);
    }
}

// The language in brackets makes a separate root per language. Roots are appended in marking
// order: RUS then ENG here, and ENG then RUS for the journal group below.
TEST_F(Handlers, TwoLanguagesGiveTwoCategoriesInMarkingOrder)
{
    OpenArticle();
    for (const char* lang : {"RUS", "ENG"}) {
        setLanguage(lang);
        putOnClipboard(QStringLiteral("Заглавие ") + QString::fromLatin1(lang));
        FormInstrument->sbSubjectMouseUp(button("sbArtTitle"));
    }
    EXPECT_EQ(rootTexts(), QStringList({"Заглавие [RUS]", "Заглавие [ENG]"}));
    EXPECT_EQ(nodeAt({"Заглавие [ENG]"})->Data()->PlaceIndex, 169);
    EXPECT_EQ(valuesOf(nodeAt({"Заглавие [ENG]"})), QStringList{"Заглавие ENG"});

    // The journal group: one group per language, each with its own elements.
    FormTree->SetActivePage(0);
    for (const char* lang : {"ENG", "RUS"}) {
        setLanguage(lang);
        putOnClipboard(QString::fromLatin1(lang));
        FormInstrument->sbJournalTitleMouseUp(button("sbJournalTitle"));
    }
    EXPECT_EQ(rootTexts(), QStringList({"Журнал [ENG]", "Журнал [RUS]"}));
    EXPECT_EQ(valuesOf(nodeAt({"Журнал [RUS]", "Название"})), QStringList{"RUS"});
}

TEST_F(Handlers, SectionHeadShowsTheSectionImageOnItsArticleTab)
{
    const int page = AddArticlePage();
    putOnClipboard("Физика");
    FormInstrument->sbSubjectMouseUp(button("sbSubject"));
    EXPECT_EQ(nodeAt({"Раздел [RUS]"})->Data()->PlaceIndex, 4);
    // Marking a section head also sets that article's tab icon to imgSectionTab, and cacheKey
    // compares the images by identity.
    EXPECT_EQ(FormTree->PageControl1->tabIcon(page).cacheKey(), ImageList2(imgSectionTab).cacheKey());
}

// With two authors, cbAuthor has four entries. By the checks below, index 1 marks every author
// that has the current language group, and index 2 marks the first author only.
TEST_F(Handlers, AllAuthorsMarksOnlyAuthorsWithTheLanguage)
{
    OpenArticle();
    {
        // Without any author.
        ModalScript script;
        // With no author, the handler shows a message instead of creating one; the caption and
        // flags are checked exactly.
        script.messageBox("Не найдено ни одного автора", IDOK);
        chooseAuthor(1);
        markDetail("sbPlaceWork", "МГУ");
        EXPECT_EQ(script.Last().caption, "Внимание");
        EXPECT_EQ(script.Last().flags, 0x2030);
    }
    putOnClipboard("Иванов И.И., Петров П.П.");
    FormInstrument->sbListAuthorMouseUp(button("sbListAuthor"));
    FormInstrument->FillAuthorList();
    // After a list of two authors, four entries are expected in cbAuthor.
    ASSERT_EQ(FormInstrument->cbAuthor->count(), 4);
    // Only the first author gets an English group.
    setLanguage("ENG");
    chooseAuthor(2);
    markDetail("sbSurname", "Ivanov");

    chooseAuthor(1);
    markDetail("sbPlaceWork", "MSU");
    EXPECT_EQ(valuesOf(nodeAt({"Автор [1]", "Транслитерация [ENG]", "Место работы"})), QStringList{"MSU"});
    EXPECT_EQ(nodeAt({"Автор [2]", "Транслитерация [ENG]"}), nullptr);
    // The second author's RUS group keeps only its two list details, so the workplace marked in
    // ENG did not go there.
    EXPECT_EQ(nodeAt({"Автор [2]", "Транслитерация [RUS]"})->Count(), 2);

    // Nobody has a French group: the message names the language.
    setLanguage("FRE");
    // When no author has the current language group, the message names that group and nothing is
    // created.
    ModalScript script;
    script.messageBox("Транслитерация [FRE] Не найдено ни одного автора! ", IDOK);
    markDetail("sbPlaceWork", "Université");
    EXPECT_EQ(nodeAt({"Автор [1]", "Транслитерация [FRE]"}), nullptr);
}

TEST_F(Handlers, NewAuthorNumbersFollowTheAuthorsInUse)
{
    OpenArticle();
    putOnClipboard("Иванов И.И. и Петров П.П.");
    FormInstrument->sbListAuthorMouseUp(button("sbListAuthor"));
    FormInstrument->FillAuthorList();
    // Index 0 creates a new author numbered after the ones in use, [3] here, and makes it the
    // current entry. List authors get place 103, and an author made from a detail button gets 106.
    chooseAuthor(0);
    markDetail("sbSurname", "Сидоров");
    EXPECT_EQ(rootTexts(), QStringList({"Автор [1]", "Автор [2]", "Автор [3]"}));
    EXPECT_EQ(nodeAt({"Автор [1]"})->Data()->PlaceIndex, 103);
    EXPECT_EQ(nodeAt({"Автор [3]"})->Data()->PlaceIndex, 106);
    EXPECT_EQ(FormInstrument->cbAuthor->currentText(), "Автор [3]");
    EXPECT_EQ(FormInstrument->stFIOAuthor->text(), "Сидоров");
    EXPECT_EQ(valuesOf(nodeAt({"Автор [2]", "Транслитерация [RUS]", "Имя Отчество"})), QStringList{"П.П."});

    // A gap left by a deletion: neither a new author nor a list repeats a number.
    delete nodeAt({"Автор [2]"});
    // After [2] is deleted, the new author and the next list author take [4] and [5], not the
    // freed [2].
    FormInstrument->FillAuthorList();
    chooseAuthor(0);
    markDetail("sbSurname", "Кузнецов");
    putOnClipboard("Смирнов С.С.");
    FormInstrument->sbListAuthorMouseUp(button("sbListAuthor"));
    QStringList roots = rootTexts();
    EXPECT_EQ(roots.size(), QSet<QString>(roots.begin(), roots.end()).size()) << roots.join(", ").toStdString();
    roots.sort();
    EXPECT_EQ(roots, QStringList({"Автор [1]", "Автор [3]", "Автор [4]", "Автор [5]"}));
}

TEST_F(Handlers, AuthorDetailsUseTheButtonsTrimModeAndShowTheName)
{
    OpenArticle();
    chooseAuthor(0);
    markDetail("sbSurname", "Иванов,");
    markDetail("sbInitials", "И.И.,");   // Tag 2: the dot stays
    markDetail("sbPlaceWork", "МГУ им. Ломоносова.;");  // Tag 1: the dot goes too
    // Each detail button trims the clipboard in its own way while FormEdit->TrimMode stays 0. The
    // surname keeps its comma, the initials lose only the comma, and the workplace loses the
    // trailing dot and semicolon.
    EXPECT_EQ(FormEdit->TrimMode, 0);
    const QStringList group = {"Автор [1]", "Транслитерация [RUS]"};
    EXPECT_EQ(valuesOf(nodeAt(group + QStringList{"Фамилия"})), QStringList{"Иванов,"});
    EXPECT_EQ(valuesOf(nodeAt(group + QStringList{"Имя Отчество"})), QStringList{"И.И."});
    EXPECT_EQ(valuesOf(nodeAt(group + QStringList{"Место работы"})), QStringList{"МГУ им. Ломоносова"});
    EXPECT_EQ(nodeAt(group)->Data()->PlaceIndex, 70);  // made by the surname button
    // stFIOAuthor shows the surname and initials joined by one space.
    EXPECT_EQ(FormInstrument->stFIOAuthor->text(), "Иванов, И.И.");

    // The prompt of a detail names the author and the language group.
    ModalScript script;
    // Marking a detail that already exists opens FormPrompt. Only its label is checked, and the
    // answer cancels.
    script.form("FormPrompt", [](ModalRequest&) { return mrCancel; });
    markDetail("sbSurname", "Петров");
    EXPECT_EQ(FormPrompt->Label1->text(), "Автор [1]   Транслитерация [RUS]");

    // The correspondent flag of a chosen author sorts first and is made once.
    markDetail("sbCorrespondent", "");
    markDetail("sbCorrespondent", "");
    // Two presses leave one correspondent flag, at place 0, ahead of the language group.
    TTreeNode* author = nodeAt({"Автор [1]"});
    ASSERT_EQ(author->Count(), 2);
    EXPECT_EQ(author->Item(0)->Text(), "Корреспондент");
    EXPECT_EQ(author->Item(0)->Data()->PlaceIndex, 0);

    // A language switch on the author panel shows the name in the new language.
    FormInstrument->sbAuthorClick(button("sbAuthor"));
    // N_RUSClick is given an action named N_ENG and switches to English. The name field empties
    // because author 1 has no English group until the surname below creates one.
    QAction english;
    english.setObjectName("N_ENG");
    FormMain->N_RUSClick(&english);
    EXPECT_EQ(FormInstrument->stFIOAuthor->text(), "");
    markDetail("sbSurname", "Ivanov");
    EXPECT_EQ(FormInstrument->stFIOAuthor->text(), "Ivanov");
}

// The item chooses the separator. Per the expected values, list items are trimmed and lose the
// final dot, while a single keyword keeps the text whole, dot included.
TEST_F(Handlers, KeywordListsSplitAtTheItemsSeparator)
{
    OpenArticle();
    struct Case { const char* item; QStringList values; } cases[] = {
        {"Список слов, разделенных точкой с запятой [ ; ]", {"физика", "оптика, лазеры", "спектр"}},
        {"Список слов, разделенных запятой [ , ]", {"физика; оптика", "лазеры; спектр"}},
        {"Одно ключевое слово", {"физика; оптика, лазеры; спектр."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // On the first pass the node does not exist yet, and deleting nullptr does nothing.
        delete nodeAt({"Ключевые слова [RUS]"});
        putOnClipboard("физика; оптика, лазеры; спектр.");
        FormInstrument->Put_KeyWord(item("pmKWSeparator", c.item));
        EXPECT_EQ(valuesOf(nodeAt({"Ключевые слова [RUS]"})), c.values);
    }
    // One more keyword joins the existing ones, without a question.
    putOnClipboard("квант");
    // Adding a single keyword to an existing field appends a second value and asks nothing.
    FormInstrument->Put_KeyWord(item("pmKWSeparator", "Одно ключевое слово"));
    EXPECT_EQ(nodeAt({"Ключевые слова [RUS]"})->Count(), 2);
    // An empty list makes no field.
    delete nodeAt({"Ключевые слова [RUS]"});
    // Whitespace alone gives no items, so no field is made.
    putOnClipboard("  ");
    FormInstrument->Put_KeyWord(item("pmKWSeparator", "Список слов, разделенных запятой [ , ]"));
    EXPECT_EQ(nodeAt({"Ключевые слова [RUS]"}), nullptr);
}

// A type with a different code replaces the root in place. Marking the same code again keeps the
// very same node and leaves Modified at 0.
TEST_F(Handlers, CodeInCaptionReplacesAnotherCodeAndKeepsTheSame)
{
    OpenArticle();
    FormInstrument->Put_ArtType(item("pmArtType", "RAR - Научная статья"));
    FormInstrument->Put_ArtType(item("pmArtType", "PER - Персоналии (юбилей, некролог, и т.п.)"));
    EXPECT_EQ(rootTexts(), QStringList{"Тип статьи  [PER] - Персоналии (юбилей, некролог, и т.п.)"});
    TTreeNode* node = nodeAt({rootTexts().first()});
    FormMain->Modified = 0;
    FormInstrument->Put_ArtType(item("pmArtType", "PER - Персоналии (юбилей, некролог, и т.п.)"));
    EXPECT_EQ(FormTree->CurrentTree()->Root(0), node);
    EXPECT_EQ(FormMain->Modified, 0);
}

TEST_F(Handlers, CodeValueAsksBeforeReplacing)
{
    OpenArticle();
    putOnClipboard("111");
    FormInstrument->Put_ArtCode(item("pmArtCode", "Код ББК"));
    struct Case { int answer; QString text; QString expected; } cases[] = {
        {IDNO, "222", "111"},
        {IDYES, "333", "333"},
    };
    // IDNO keeps 111. The second case's message therefore still shows the old value 111, and IDYES
    // then replaces it with 333.
    for (const Case& c : cases) {
        ModalScript script;
        script.messageBox("Старое значение <Код ББК>= ", c.answer);
        putOnClipboard(c.text);
        FormInstrument->Put_ArtCode(item("pmArtCode", "Код ББК"));
        EXPECT_EQ(script.Last().caption, "Элемент уже существует !");
        EXPECT_EQ(script.Last().flags, 0x2024);
        EXPECT_TRUE(script.Last().text.endsWith(">= 111\n\nЗаменить данные?"));
        EXPECT_EQ(valuesOf(nodeAt({"Код ББК"})), QStringList{c.expected});
    }
    // An empty value is filled without a question.
    delete nodeAt({"Код ББК"})->Item(0);
    // The field now holds one empty value, which the next mark fills without a prompt.
    FormInstrument->AddValueNode(nodeAt({"Код ББК"}), QString(), false);
    putOnClipboard("444");
    FormInstrument->Put_ArtCode(item("pmArtCode", "Код ББК"));
    EXPECT_EQ(valuesOf(nodeAt({"Код ББК"})), QStringList{"444"});
}

TEST_F(Handlers, EmptiedPagesOrOperatorRemoveTheFieldAnEmptyDateKeepsIt)
{
    {
        ModalScript script;
        script.form("FormPages", pagesOk("5", "9"))
            .form("FormOperator", operatorOk("НИИ", "Петрова"))
            .form("FormDateUni", dateOk("2001"));
        FormInstrument->sbJournalPagesClick(button("sbJournalPages"));
        FormInstrument->sbOperatorClick(button("sbOperator"));
        FormInstrument->sbDateUniClick(button("sbDateUni"));
    }
    // The date root comes first, although it was marked last.
    ASSERT_EQ(rootTexts(), QStringList({"Дата издания", "Страницы", "Исполнитель"}));
    {
        ModalScript script;
        // An empty first page or an empty organisation in the dialog removes its field. A
        // cancelled date dialog keeps the stored date even though its Value was cleared.
        script.form("FormPages", pagesOk("", "9"))
            .form("FormOperator", operatorOk("", "Петрова"))
            .form("FormDateUni", [](ModalRequest&) {
                EXPECT_EQ(FormDateUni->Value, "2001");  // opened with the stored date
                FormDateUni->Value.clear();
                return mrCancel;
            });
        FormInstrument->sbJournalPagesClick(button("sbJournalPages"));
        FormInstrument->sbOperatorClick(button("sbOperator"));
        FormInstrument->sbDateUniClick(button("sbDateUni"));
    }
    EXPECT_EQ(rootTexts(), QStringList{"Дата издания"});
    EXPECT_EQ(valuesOf(nodeAt({"Дата издания"})), QStringList{"2001"});

    // Cancel on an empty ("нет данных") pages value: the dialog got nothing and gives nothing.
    TTreeNode* pages = FormInstrument->AddNode(nullptr, "Страницы", 235);
    FormInstrument->AddValueNode(pages, QString(), false);
    ModalScript script;
    script.form("FormPages", cancel(FormPages, FormPages->bbCancel));
    FormInstrument->sbJournalPagesClick(button("sbJournalPages"));
    EXPECT_EQ(nodeAt({"Страницы"}), nullptr);
}

// An existing date field with an older caption is found, edited in place and kept, and no second
// date root is created.
TEST_F(Handlers, OlderDateKeyIsOpenedAndKept)
{
    TTreeNode* date = FormInstrument->AddNode(nullptr, "Дата выпуска", 202);
    FormInstrument->AddValueNode(date, "1999", false);
    ModalScript script;
    script.form("FormDateUni", AsUser(FormDateUni, [] {
                    EXPECT_EQ(FormDateUni->Edit1->text(), "1999");
                    FormDateUni->Edit1->setText("2000");
                    FormDateUni->BB_Ok->click();
                }));
    FormInstrument->sbDateUniClick(button("sbDateUni"));
    EXPECT_EQ(rootTexts(), QStringList{"Дата выпуска"});
    EXPECT_EQ(valuesOf(date), QStringList{"2000"});
}

TEST_F(Handlers, LongOperatorComesBackWholeAfterOkAndCancel)
{
    const QString organisation = "Институт научной информации по общественным наукам";
    const QString whole = organisation + "|Петрова Анна Сергеевна";
    {
        ModalScript script;
        script.form("FormOperator", operatorOk(organisation, "Петрова Анна Сергеевна"));
        FormInstrument->sbOperatorClick(button("sbOperator"));
    }
    TTreeNode* category = nodeAt({"Исполнитель"});
    ASSERT_EQ(category->Count(), 1);
    // The label is cut to 36 characters, while the full text is kept in the RTF content.
    EXPECT_EQ(category->Item(0)->Text().size(), 36);  // the label is cut short
    EXPECT_EQ(storedText(category->Item(0)), whole);

    struct Case { const char* what; std::function<int(ModalRequest&)> answer; } cases[] = {
        {"cancel", cancel(FormOperator, FormOperator->bbCancel)},
        {"ok", AsUser(FormOperator, [] { FormOperator->bbOk->click(); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModalScript script;
        script.form("FormOperator", c.answer);
        FormInstrument->sbOperatorClick(button("sbOperator"));
        // Both cancel and ok with untouched edits keep the single value whole. Edit1 showing the
        // full organisation proves the dialog is filled from the stored content, not from the
        // label.
        ASSERT_EQ(category->Count(), 1);
        EXPECT_EQ(storedText(category->Item(0)), whole);
        EXPECT_EQ(FormOperator->Edit1->text(), organisation);
    }
}

TEST_F(Handlers, CategoryWithoutValueTakesTheNewValue)
{
    // Fields read from a project file may hold no value at all.
    OpenArticle();
    // Empty fields at place 1, as if read from a file. Each one must take the new value instead of
    // getting a second field.
    for (const char* key : {"Страницы", "Исполнитель", "Код УДК"})
        FormInstrument->AddNode(nullptr, key, 1);
    TTreeNode* files = FormInstrument->AddNode(nullptr, "Файлы", 400);
    FormInstrument->AddNode(files, "PDF", 400);
    ModalScript script;
    script.form("FormPages", pagesOk("7", ""))
        .form("FormOperator", cancel(FormOperator, FormOperator->bbCancel))
        .openFile("/data/b.pdf");
    FormInstrument->sbJournalPagesClick(button("sbArticlePages"));
    FormInstrument->sbOperatorClick(button("sbOperator"));
    putOnClipboard("512");
    FormInstrument->Put_ArtCode(item("pmArtCode", "Код УДК"));
    FormInstrument->sbFilesClick(button("sbFiles"));
    EXPECT_EQ(valuesOf(nodeAt({"Страницы"})), QStringList{"7"});
    // Cancelling the operator dialog on an empty field removes that field.
    EXPECT_EQ(nodeAt({"Исполнитель"}), nullptr);
    EXPECT_EQ(valuesOf(nodeAt({"Код УДК"})), QStringList{"512"});
    EXPECT_EQ(valuesOf(nodeAt({"Файлы", "PDF"})), QStringList{"b.pdf"});
}

TEST_F(Handlers, ArticleFilesTakeTheirTypeFromTheExtensionOrTheUrl)
{
    OpenArticle();
    // The URL is offered only while the URL browser is shown.
    FormMain->PageControlSource->setTabVisible(0, true);
    // Three clicks: the first refuses the URL and picks page.mht, which becomes HTML. The second
    // accepts the URL. The third refuses the URL, picks other.HTM, and agrees to replace page.mht.
    // The upper-case extension maps to HTML as well.
    FormMain->cmbUrl->setEditText("http://example.org/a.html");
    ModalScript script;
    script.messageBox("Подставить текущий URL?", IDNO)
        .openFile("/data/issue/page.mht")
        .messageBox("Подставить текущий URL?", IDYES)
        .messageBox("Подставить текущий URL?", IDNO)
        .openFile("/data/issue/other.HTM")
        .messageBox("Старое значение <HTML>= page.mht\n\nЗаменить данные?", IDYES);
    for (int i = 0; i < 3; ++i)
        FormInstrument->sbFilesClick(button("sbFiles"));
    EXPECT_EQ(valuesOf(nodeAt({"Файлы", "HTML"})), QStringList{"other.HTM"});
    EXPECT_EQ(valuesOf(nodeAt({"Файлы", "URL"})), QStringList{"http://example.org/a.html"});
    // LastFileName keeps the full path of the last file chosen.
    EXPECT_EQ(FormInstrument->LastFileName, "/data/issue/other.HTM");
}

TEST_F(Handlers, RubricsReplaceTheFieldAndAnEmptyChoiceRemovesIt)
{
    FormMain->TypeProject = "книга";
    FormInstrument->PutRubrics({"0221 Логика", "0011 Современное состояние общественных наук"});
    // Each call replaces the whole field, and the trailing space of a rubric is trimmed.
    FormInstrument->PutRubrics({"0315 История Азербайджана ", "0200 Философия"});
    EXPECT_EQ(rootTexts(), QStringList{"Рубрики"});
    EXPECT_EQ(valuesOf(nodeAt({"Рубрики"})), QStringList({"0315 История Азербайджана", "0200 Философия"}));
    // An empty choice removes the field.
    FormInstrument->PutRubrics({});
    EXPECT_TRUE(rootTexts().isEmpty());
}

TEST_F(Handlers, AuthorUnionMergesTheSecondHalfIntoTheFirst)
{
    OpenArticle();
    {
        ModalScript script;
        // With no authors, a message is shown and nothing changes.
        script.messageBox("Авторы отсутствуют!", IDOK);
        FormInstrument->sbAuthorUnionClick(button("sbAuthorUnion"));
    }
    putOnClipboard("Иванов И.И., Петров П.П.");
    FormInstrument->sbListAuthorMouseUp(button("sbListAuthor"));
    {
        ModalScript script;
        // Two authors in the same language are refused, and the message names the pair.
        script.messageBox("Совпадение языков транслитерации!  Автор [1]  и  Автор [2]", IDOK);
        FormInstrument->sbAuthorUnionClick(button("sbAuthorUnion"));
        EXPECT_EQ(script.Last().flags, 0x2010);
    }
    setLanguage("ENG");
    putOnClipboard("Ivanov I.I., Petrov P.P.");
    FormInstrument->sbListAuthorMouseUp(button("sbListAuthor"));
    ModalScript script;
    // The second half of the authors is paired with the first half by position ([1] with [3], [2]
    // with [4]). Each ENG group moves into its partner, and [3] and [4] are removed.
    script.messageBox("Подтвердите объеденение :  \nАвтор [1] RUS и Автор [3] ENG\nАвтор [2] RUS и Автор [4] ENG", IDOK);
    FormInstrument->sbAuthorUnionClick(button("sbAuthorUnion"));
    EXPECT_EQ(rootTexts(), QStringList({"Автор [1]", "Автор [2]"}));
    EXPECT_EQ(valuesOf(nodeAt({"Автор [2]", "Транслитерация [ENG]", "Фамилия"})), QStringList{"Petrov"});
    // cbAuthor is back to the four entries it shows for two authors.
    EXPECT_EQ(FormInstrument->cbAuthor->count(), 4);
}

TEST_F(Handlers, UnionOfferedAfterAListOnlyWhenItCanBeDone)
{
    OpenArticle();
    // With AutoAuthorUnion on, a list asks about a union only when a pairing exists.
    FormMain->AutoAuthorUnion = 1;
    {
        ModalScript silent;  // one author: nothing to pair, nothing asked
        putOnClipboard("Иванов И.И.");
        FormInstrument->sbListAuthorMouseUp(button("sbListAuthor"));
    }
    setLanguage("ENG");
    ModalScript script;
    // The ENG list makes a second author that pairs with the first. Answering IDOK merges it,
    // leaving only [1].
    script.messageBox("Объеденить авторов ?", IDOK);
    putOnClipboard("Ivanov I.I.");
    FormInstrument->sbListAuthorMouseUp(button("sbListAuthor"));
    EXPECT_EQ(script.Last().flags, 0x2021);
    EXPECT_EQ(rootTexts(), QStringList{"Автор [1]"});
    EXPECT_EQ(valuesOf(nodeAt({"Автор [1]", "Транслитерация [ENG]", "Фамилия"})), QStringList{"Ivanov"});
}

TEST_F(Handlers, ButtonsAndItemsAreWiredToTheirHandlers)
{
    // A press takes the selection of the source page; the release puts it.
    auto* page = new TPageSourceRTF(FormMain);
    // A source tab with a selection of length 2 from position 4 selects "12" in "Том 12, выпуск
    // 3". A real mouse click then goes through the press and release handlers.
    const int index = FormMain->PageControlSource->addTab(page, "src.rtf");
    FormMain->PageControlSource->setCurrentIndex(index);
    page->RichEdit->setPlainText("Том 12, выпуск 3");
    page->RichEdit->SetSelection(4, 2);
    QTest::mouseClick(FormInstrument->Button("sbVolume"), Qt::LeftButton);
    EXPECT_EQ(valuesOf(nodeAt({"Номер тома"})), QStringList{"12"});

    // A code button opens its menu at the button.
    FormTree->SetActivePage(AddArticlePage());
    // A code button shows its popup menu instead of marking anything.
    QMenu* menu = FormInstrument->Popup("pmArtCode");
    QTest::mouseClick(FormInstrument->Button("sbArtCode"), Qt::LeftButton);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    FormTree->SetActivePage(0);

    // Popup items take their key from the catalogue, whatever their text shows.
    QAction* rar = item("pmArtType", "RAR - Научная статья");
    const QString text = rar->text();
    rar->setText("&" + text);
    rar->trigger();
    rar->setText(text);
    EXPECT_EQ(rootTexts().last(), "Тип статьи  [RAR] - Научная статья");

    // Navigation hosts the panels in the main window.
    struct Case { const char* button; const char* kind; int page; QWidget* panel; } cases[] = {
        {"sbJournal", "журнал", 0, FormInstrument->pInstrumentJournalTitle},
        {"sbJournalUp", "журнал", 0, FormInstrument->pInstrumentJournal},
        {"sbBook", "книга", 0, FormInstrument->pInstrumentBookTitle},
        {"sbBookUp", "книга", 0, FormInstrument->pInstrumentBook},
        {"sbBookAuthor", "книга", 0, FormInstrument->pInstrumentAuthor},
        {"spAuthorUp", "книга", 0, FormInstrument->pInstrumentBook},
        {"spAuthorUp", "книга", 1, FormInstrument->pInstrumentArticle},
        {"spAuthorUp", "журнал", 0, FormInstrument->pInstrumentArticle},
    };
    // spAuthorUp depends on the project kind and the page: a book on the title page goes to the
    // book panel, while a book article or any journal goes to the article panel.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        FormMain->TypeProject = QString::fromUtf8(c.kind);
        FormTree->SetActivePage(c.page);
        QTest::mouseClick(FormInstrument->Button(c.button), Qt::LeftButton);
        EXPECT_EQ(FormMain->psInstrument->widget(), c.panel);
        EXPECT_TRUE(c.panel->isVisible());
    }
    delete page;
}

TEST_F(Handlers, AuthorListFromAWebPageGivesOneAuthorPerName)
{
    OpenArticle();
    // As a browser copies it: superscript affiliation marks, a no-break space after them.
    auto* data = new QMimeData;
    // Per the expected values, the <sup> marks are dropped, &nbsp; separates like a space, and the
    // conjunction before the last name separates authors like a comma.
    data->setHtml(QStringLiteral("Кожевников А.В.<sup>1</sup>, Сёмина Е.Ю.<sup>1</sup>, "
                                 "Гаврилюк О.И.<sup>2</sup>&nbsp;и Шишкин&nbsp;Г.П.<sup>2</sup>"));
    QApplication::clipboard()->setMimeData(data);
    FormInstrument->SourceKind = 0;
    FormInstrument->sbListAuthorMouseUp(button("sbListAuthor"));
    const char* expected[][2] = {
        {"Кожевников", "А.В."}, {"Сёмина", "Е.Ю."}, {"Гаврилюк", "О.И."}, {"Шишкин", "Г.П."}};
    // Fails early with the roots listed if the split produced more or fewer than four authors.
    ASSERT_EQ(rootTexts().count(QStringLiteral("Автор [4]")), 1) << rootTexts().join('|').toStdString();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QString author = QStringLiteral("Автор [%1]").arg(i + 1);
        const TTreeNode* surname = nodeAt({author, "Транслитерация [RUS]", "Фамилия"});
        const TTreeNode* initials = nodeAt({author, "Транслитерация [RUS]", "Имя Отчество"});
        ASSERT_TRUE(surname && initials) << rootTexts().join('|').toStdString();
        EXPECT_EQ(valuesOf(surname), QStringList{QString::fromUtf8(expected[i][0])});
        EXPECT_EQ(valuesOf(initials), QStringList{QString::fromUtf8(expected[i][1])});
    }
}

// Affiliation marks copied as characters (plain text from a PDF or a text file) leave the
// names as the same marks in <sup> formatting do.
TEST_F(Handlers, AuthorListDropsMarksTypedAsSuperscriptCharacters)
{
    OpenArticle();
    // Superscript digit characters after each name are dropped, including the two marks on the
    // last name.
    putOnClipboard("Кожевников А.В.¹, Сёмина Е.Ю.¹, Гаврилюк О.И.² и Шишкин Г.П.²³");
    FormInstrument->sbListAuthorMouseUp(button("sbListAuthor"));
    const QString surnames[] = {"Кожевников", "Сёмина", "Гаврилюк", "Шишкин"};
    const QString initials[] = {"А.В.", "Е.Ю.", "О.И.", "Г.П."};
    for (int i = 0; i < 4; ++i) {
        const QString author = QStringLiteral("Автор [%1]").arg(i + 1);
        EXPECT_EQ(valuesOf(nodeAt({author, "Транслитерация [RUS]", "Фамилия"})), QStringList{surnames[i]});
        EXPECT_EQ(valuesOf(nodeAt({author, "Транслитерация [RUS]", "Имя Отчество"})), QStringList{initials[i]});
    }
}
