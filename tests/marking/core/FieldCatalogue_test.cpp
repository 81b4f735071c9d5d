/*
 * Checks the button and popup catalogue through its lookup functions. The first test walks a table
 * of expected rows and compares each button found by name with its panel, caption, sort position,
 * style, tag and visibility. The second walks the full Buttons() list for unique names and popups
 * that resolve, and pins the popup of nine menu buttons. The third compares each listed popup's
 * trimmed item captions, in order, with a fixed vocabulary and pins the names of the book-file
 * items. The tests only read the catalogue and share no state with each other.
 */
#include "marking/core/FieldCatalogue.h"

#include <gtest/gtest.h>

using namespace bw::catalogue;

namespace {

// Rows with this top skip the position check, but all their other fields are still compared.
constexpr int kAny = -1;  // a position the field's key does not depend on

// One row of the expected catalogue. Caption and top can each be switched off, and every other
// field is compared as is with the found button.
struct Expected
{
    Panel panel;
    // Lookup key passed to FindButton. It is also the SCOPED_TRACE label and, in the second test,
    // a name that must appear in Buttons().
    const char* name;
    const char* caption;  // nullptr: the key is a fixed text of its handler, not the caption
    int top;
    unsigned style;
    // Only rows of the author panel carry non-zero tags (1 or 2); every other row expects 0.
    int tag;
    // False for buttons that exist in the catalogue but are not shown, such as sbCodeCountry and
    // sbLinkAvto.
    bool visible;
};

// The stored keys: captions, sort positions, styles and trim-mode tags of the buttons.
constexpr Expected kExpected[] = {
    {Panel::Journal, "sbISSN", "ISSN/Код Velk", 4, Bold, 0, true},
    {Panel::Journal, "sbJournal", "Журнал", 37, Bold, 0, true},
    {Panel::Journal, "sbVolume", "Номер тома", 70, Underline, 0, true},
    {Panel::Journal, "sbIssue", "Номер выпуска", 103, Underline, 0, true},
    {Panel::Journal, "sbPart", "Номер части", 136, Plain, 0, true},
    {Panel::Journal, "sbIssueTitle", "Назв. выпуска", 169, Plain, 0, true},
    {Panel::Journal, "sbDateUni", "Дата издания", 202, Bold, 0, true},
    {Panel::Journal, "sbJournalPages", "Страницы", 235, Bold, 0, true},
    {Panel::Journal, "sbOperator", "Исполнитель", 301, Bold, 0, true},
    {Panel::Journal, "sbCodeCountry", nullptr, 388, Bold, 0, false},

    {Panel::JournalTitle, "sbJournalTitle", "Название", 4, Bold, 0, true},
    {Panel::JournalTitle, "sbJournalAbbrev", "Сокращение", 37, Plain, 0, true},
    {Panel::JournalTitle, "sbJournalPubl", "Издатель", 70, Plain, 0, true},
    {Panel::JournalTitle, "sbJournalPlacePubl", "Место издания", 103, Plain, 0, true},
    {Panel::JournalTitle, "sbJournalAddress", "Адрес издателя", 136, Plain, 0, true},
    {Panel::JournalTitle, "sbJournalUp", "Вверх", 202, Plain, 0, true},

    {Panel::Article, "sbSubject", "Раздел", 4, Plain, 0, true},
    {Panel::Article, "sbArticlePages", "Страницы", 37, Bold, 0, true},
    {Panel::Article, "sbArtType", "Тип статьи", 70, Bold, 0, true},
    {Panel::Article, "sbAuthor", "Автор", 103, Plain, 0, true},
    {Panel::Article, "sbArtTitle", "Заглавие", 169, Bold, 0, true},
    {Panel::Article, "sbAbstract", "Аннотация", 202, Plain, 0, true},
    {Panel::Article, "sbArtText", "Текст", 235, Plain, 0, true},
    {Panel::Article, "sbArtCode", nullptr, 268, Plain, 0, true},
    {Panel::Article, "sbKeyWords", nullptr, 301, Plain, 0, true},
    {Panel::Article, "sbFiles", "Файлы", 400, Plain, 0, true},
    {Panel::Article, "sbBookArticleFiles", nullptr, 400, Plain, 0, false},
    {Panel::Article, "sbLinkList", "Ссылки списком", kAny, Plain, 0, true},
    {Panel::Article, "sbLinkAvto", "Ссылка / разбор", 438, Plain, 0, false},

    {Panel::Author, "sbSurname", "Фамилия", 70, Bold, 0, true},
    {Panel::Author, "sbInitials", "Имя Отчество", 103, Plain, 2, true},
    {Panel::Author, "sbPlaceWork", "Место работы", 136, Underline, 1, true},
    {Panel::Author, "sbEmail", "Email", 169, Plain, 1, true},
    {Panel::Author, "sbAddress", "Адрес", 202, Plain, 1, true},
    {Panel::Author, "sbOtherInfo", "Другие сведения", 235, Plain, 1, true},
    {Panel::Author, "sbCorrespondent", "Корреспондент", kAny, Plain, 0, true},
    {Panel::Author, "spAuthorUp", "Вверх", 360, Plain, 0, true},
    {Panel::Author, "sbAuthorUnion", "Объединение авт.", 426, Plain, 0, false},

    {Panel::Book, "sbBookType", "Тип книги", 4, Bold, 0, true},
    {Panel::Book, "sbRubricator", "Рубрикатор", 37, Plain, 0, true},
    {Panel::Book, "sbBookAuthor", nullptr, 70, Plain, 0, true},
    {Panel::Book, "sbBookListAuthor", nullptr, 103, Plain, 0, true},
    {Panel::Book, "sbBook", "Книга", 136, Bold, 0, true},
    {Panel::Book, "sbBookPubl", "Издатель", 169, Bold, 0, true},
    {Panel::Book, "sbBookPlacePubl", "Место издания", 202, Bold, 0, true},
    {Panel::Book, "sbBookYear", "Год издания", 235, Bold, 0, true},
    {Panel::Book, "sbBookAbstract", "Аннотация", 268, Plain, 0, true},
    {Panel::Book, "sbISBN", "ISBN", 301, Plain, 0, true},
    {Panel::Book, "sbBookCode", nullptr, 334, Plain, 0, true},
    {Panel::Book, "sbBookKeyWords", nullptr, 367, Plain, 0, true},
    {Panel::Book, "sbBookPages", "Страницы", 433, Bold, 0, true},
    {Panel::Book, "sbBookFiles", "Файлы", 466, Plain, 0, true},
    {Panel::Book, "sbBookOperator", "Исполнитель", 532, Bold, 0, true},

    // "Номер тома" and "Номер серии" sort after the "Книга" group, not at their own Top.
    {Panel::BookTitle, "sbBookTitle", "Название", 4, Bold, 0, true},
    {Panel::BookTitle, "sbBookTitleAdd", "Доп. к названию", 37, Plain, 0, true},
    {Panel::BookTitle, "sbRepublish", "Переиздание", 70, Plain, 0, true},
    {Panel::BookTitle, "sbBookNote", "Примечание", 103, Plain, 0, true},
    {Panel::BookTitle, "sbBookResponsibility", "Ответственность", 136, Plain, 0, true},
    {Panel::BookTitle, "sbBookVolume", "Номер тома", kAny, Plain, 0, true},
    {Panel::BookTitle, "sbBookVolumeName", "Название тома", 202, Plain, 0, true},
    {Panel::BookTitle, "sbBookSeries", "Номер серии", kAny, Plain, 0, true},
    {Panel::BookTitle, "sbBookSeriesName", "Название серии", 268, Plain, 0, true},
    {Panel::BookTitle, "sbBookUp", "Вверх", 334, Plain, 0, true},
};

// Decodes each item's UTF-8 caption in menu order, separators included, so a comparison checks
// positions as well as texts.
QStringList captions(const Popup& popup)
{
    QStringList list;
    for (const PopupItem& item : popup.items)
        list << QString::fromUtf8(item.caption);
    return list;
}

}  // namespace

// Checks every row of kExpected against the catalogue, then checks the two name-based helpers for
// a known and an unknown button.
TEST(FieldCatalogue, ButtonsCarryTheStoredKeysPositionsAndTags)
{
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.name);
        const Button* b = FindButton(e.name);
        // ASSERT ends the whole test at the first missing button, so later rows go unchecked; the
        // dereferences below rely on this.
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->panel, e.panel);
        // Only rows with a caption check it. CaptionOf returns a QString, so the expected UTF-8
        // text is decoded before comparing.
        if (e.caption)
            EXPECT_EQ(CaptionOf(*b), QString::fromUtf8(e.caption));
        if (e.top != kAny)
            EXPECT_EQ(b->top, e.top);
        EXPECT_EQ(b->style, e.style);
        EXPECT_EQ(b->tag, e.tag);
        EXPECT_EQ(b->visible, e.visible);
    }
    // TopOf and CaptionOf take a name string, and the values must agree with the sbAuthor and
    // sbSubject rows above.
    EXPECT_EQ(TopOf("sbAuthor"), 103);
    EXPECT_EQ(CaptionOf("sbSubject"), QStringLiteral("Раздел"));
    // An unknown name is not an error: it yields top 0 and an empty caption.
    EXPECT_EQ(TopOf("sbNoSuchButton"), 0);
    EXPECT_TRUE(CaptionOf("sbNoSuchButton").isEmpty());
}

TEST(FieldCatalogue, EveryButtonHasOneEntryAndItsPopupExists)
{
    QStringList names;
    for (const Button& b : Buttons()) {
        SCOPED_TRACE(b.name);
        // A name already collected means a second entry for the same button. The list grows as the
        // loop goes, so each entry is compared only with earlier ones.
        EXPECT_FALSE(names.contains(QString::fromLatin1(b.name)));
        names << QString::fromLatin1(b.name);
        // A null popup means the button opens no menu; any name that is set must resolve through
        // FindPopup.
        if (b.popup)
            EXPECT_NE(FindPopup(b.popup), nullptr);
    }
    // Buttons() must hold at least every button the first test looks up, and may hold more.
    for (const Expected& e : kExpected)
        EXPECT_TRUE(names.contains(QString::fromLatin1(e.name))) << e.name;
    // Fixed button-to-popup pairs. pmKWSeparator and pmBookFiles each serve two buttons.
    const std::pair<const char*, const char*> popups[] = {
        {"sbCodeCountry", "pmIndCode"},    {"sbArtType", "pmArtType"},       {"sbArtCode", "pmArtCode"},
        {"sbKeyWords", "pmKWSeparator"},   {"sbBookKeyWords", "pmKWSeparator"}, {"sbBookCode", "pmBookCode"},
        {"sbBookType", "pmBookType"},      {"sbBookFiles", "pmBookFiles"},   {"sbBookArticleFiles", "pmBookFiles"},
    };
    // EXPECT_STREQ compares the popup names by text, not by pointer.
    for (const auto& [button, popup] : popups)
        EXPECT_STREQ(FindButton(button)->popup, popup) << button;
}

TEST(FieldCatalogue, PopupVocabularies)
{
    // Separator items read as this caption once trimmed, so they sit in the expected lists at
    // their menu positions.
    const QString sep = QStringLiteral("-");
    struct Case { const char* popup; QStringList items; } cases[] = {
        {"pmIndCode",
         {"ru - Russia (Federation)", sep, "ai - Armenia", "aj - Azerbaijan", "at - Australia", "au - Austria",
          "bw - Belarus", "enk - England", "er - Estonia", "fr - France", "gs - Georgia (Republic)", "gw - Germany",
          "it - Italy", "kg - Kyrgyzstan", "kz - Kazakhstan", "li - Lithuania", "lv - Latvia", "mv - Moldova",
          "sp - Spain", "ta - Tajikistan", "tk - Turkmenistan", "un - Ukraine", "uz - Uzbekistan",
          "xxk - United Kingdom", "xxu - United States", "vp - Various places", "xx - No plase, unknow"}},
        {"pmArtType",
         {"RAR - Научная статья", "EDI - Редакторская заметка", "BRV - Рецензия", "CNF - Материалы конференций",
          "SCO - Краткое сообщение", "REV - Обзорная статья", sep, "ABS - Aннотация", "REP - Научный отчет",
          "COR - Переписка", "PER - Персоналии (юбилей, некролог, и т.п.)", sep, "MIS - Разное",
          "UNK - Не определен"}},
        {"pmBookType", {"MNG - Монография", "EDU - Учебник", "CON - Материалы конференции", "COL - Сборник статей"}},
        {"pmArtCode", {"Код УДК", "Код ББК", "ГСНТИ", sep, "Другие коды"}},
        {"pmBookCode", {"Код УДК", "Код ББК", sep, "Другие коды"}},
        {"pmKWSeparator",
         {"Список слов, разделенных точкой с запятой [ ; ]", sep, "Список слов, разделенных запятой [ , ]", sep,
          "Одно ключевое слово"}},
        {"pmBookFiles",
         {"Обложка", "Оглавление", "Электронная версия", "Неформатированный текст", "Открытый фрагмент"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.popup);
        // A missing popup ends the test here, before captions() would dereference it.
        const Popup* p = FindPopup(c.popup);
        ASSERT_NE(p, nullptr);
        QStringList items = captions(*p);
        // The key of a code item is its trimmed caption; the menu may pad it.
        for (QString& item : items)
            item = item.trimmed();
        // QStringList equality checks order and count, so an extra, missing or moved item fails.
        EXPECT_EQ(items, c.items);
    }
    // Item names of pmBookFiles, expected in the same order as its captions above.
    const char* fileItems[] = {"N_BookFileCover", "N_BookFileContent", "N_BookFileEBook", "N_BookFileText",
                               "N_BookFileFragment"};
    const Popup* files = FindPopup("pmBookFiles");
    for (size_t i = 0; i < std::size(fileItems); ++i)
        EXPECT_STREQ(files->items[i].name, fileItems[i]);
}
