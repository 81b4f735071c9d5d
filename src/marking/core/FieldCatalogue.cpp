/*
 * Holds the fixed catalogue of marking buttons and popup menus as constant tables, with lookups by
 * component name. Buttons() and Popups() hand out the tables in declaration order, and FindButton
 * and FindPopup scan them linearly and return the matching entry or null. A button's popup field
 * names an entry of kPopups, so a caller resolves it with FindPopup. TopOf and CaptionOf build on
 * FindButton and give 0 or an empty string for an unknown name.
 */
#include "marking/core/FieldCatalogue.h"

#include <cstring>

namespace bw::catalogue {

namespace {

// Entries are grouped by panel with non-decreasing top within a group. Trailing fields left out
// take the struct's defaults, so {panel, name, caption, top} alone gives a plain, visible button
// at left 4, width 0, tag 0 and no popup. sbListAuthor and sbAuthor share top 103 side by side
// (left 4 width 60, left 66 width 0). sbFiles and the hidden sbBookArticleFiles share top 400.
// Hidden buttons stay in the table, so the lookups still give their captions and tops.
constexpr Button kButtons[] = {
    // Title page of a journal.
    {Panel::Journal, "sbISSN", "ISSN/Код Velk", 4, Bold},
    {Panel::Journal, "sbJournal", "Журнал", 37, Bold},
    {Panel::Journal, "sbVolume", "Номер тома", 70, Underline},
    {Panel::Journal, "sbIssue", "Номер выпуска", 103, Underline},
    {Panel::Journal, "sbPart", "Номер части", 136},
    {Panel::Journal, "sbIssueTitle", "Назв. выпуска", 169},
    {Panel::Journal, "sbDateUni", "Дата издания", 202, Bold},
    {Panel::Journal, "sbJournalPages", "Страницы", 235, Bold},
    {Panel::Journal, "sbOperator", "Исполнитель", 301, Bold},
    {Panel::Journal, "sbCodeCountry", "Код страны", 388, Bold, 0, false, 4, 0, "pmIndCode"},
    // The "Журнал" group.
    {Panel::JournalTitle, "sbJournalTitle", "Название", 4, Bold},
    {Panel::JournalTitle, "sbJournalAbbrev", "Сокращение", 37},
    {Panel::JournalTitle, "sbJournalPubl", "Издатель", 70},
    {Panel::JournalTitle, "sbJournalPlacePubl", "Место издания", 103},
    {Panel::JournalTitle, "sbJournalAddress", "Адрес издателя", 136},
    {Panel::JournalTitle, "sbJournalUp", "Вверх", 202},
    // Article page.
    {Panel::Article, "sbSubject", "Раздел", 4},
    {Panel::Article, "sbArticlePages", "Страницы", 37, Bold},
    {Panel::Article, "sbArtType", "Тип статьи", 70, Bold, 0, true, 4, 0, "pmArtType"},
    {Panel::Article, "sbListAuthor", "Авторы", 103, Plain, 0, true, 4, 60},
    {Panel::Article, "sbAuthor", "Автор", 103, Plain, 0, true, 66, 0},
    {Panel::Article, "sbArtTitle", "Заглавие", 169, Bold},
    {Panel::Article, "sbAbstract", "Аннотация", 202},
    {Panel::Article, "sbArtText", "Текст", 235},
    {Panel::Article, "sbArtCode", "Коды", 268, Plain, 0, true, 4, 0, "pmArtCode"},
    {Panel::Article, "sbKeyWords", "Ключевые слова", 301, Plain, 0, true, 4, 0, "pmKWSeparator"},
    {Panel::Article, "sbLink", "Ссылки", 334},
    {Panel::Article, "sbLinkList", "Ссылки списком", 367},
    {Panel::Article, "sbFiles", "Файлы", 400},
    {Panel::Article, "sbBookArticleFiles", "Файлы", 400, Plain, 0, false, 4, 0, "pmBookFiles"},
    {Panel::Article, "sbLinkAvto", "Ссылка / разбор", 438, Plain, 0, false},
    // Author details.
    {Panel::Author, "sbSurname", "Фамилия", 70, Bold, 0},
    {Panel::Author, "sbInitials", "Имя Отчество", 103, Plain, 2},
    {Panel::Author, "sbPlaceWork", "Место работы", 136, Underline, 1},
    {Panel::Author, "sbEmail", "Email", 169, Plain, 1},
    {Panel::Author, "sbAddress", "Адрес", 202, Plain, 1},
    {Panel::Author, "sbOtherInfo", "Другие сведения", 235, Plain, 1},
    {Panel::Author, "sbCorrespondent", "Корреспондент", 268, Plain, 0},
    {Panel::Author, "spAuthorUp", "Вверх", 360},
    {Panel::Author, "sbAuthorUnion", "Объединение авт.", 426, Plain, 0, false},
    // Title page of a book.
    {Panel::Book, "sbBookType", "Тип книги", 4, Bold, 0, true, 4, 0, "pmBookType"},
    {Panel::Book, "sbRubricator", "Рубрикатор", 37},
    {Panel::Book, "sbBookAuthor", "Автор", 70},
    {Panel::Book, "sbBookListAuthor", "Авторы", 103},
    {Panel::Book, "sbBook", "Книга", 136, Bold},
    {Panel::Book, "sbBookPubl", "Издатель", 169, Bold},
    {Panel::Book, "sbBookPlacePubl", "Место издания", 202, Bold},
    {Panel::Book, "sbBookYear", "Год издания", 235, Bold},
    {Panel::Book, "sbBookAbstract", "Аннотация", 268},
    {Panel::Book, "sbISBN", "ISBN", 301},
    {Panel::Book, "sbBookCode", "Коды", 334, Plain, 0, true, 4, 0, "pmBookCode"},
    {Panel::Book, "sbBookKeyWords", "Ключевые слова", 367, Plain, 0, true, 4, 0, "pmKWSeparator"},
    {Panel::Book, "sbBookLink", "Ссылки", 400},
    {Panel::Book, "sbBookPages", "Страницы", 433, Bold},
    {Panel::Book, "sbBookFiles", "Файлы", 466, Plain, 0, true, 4, 0, "pmBookFiles"},
    {Panel::Book, "sbBookOperator", "Исполнитель", 532, Bold},
    // The "Книга" group.
    {Panel::BookTitle, "sbBookTitle", "Название", 4, Bold},
    {Panel::BookTitle, "sbBookTitleAdd", "Доп. к названию", 37},
    {Panel::BookTitle, "sbRepublish", "Переиздание", 70},
    {Panel::BookTitle, "sbBookNote", "Примечание", 103},
    {Panel::BookTitle, "sbBookResponsibility", "Ответственность", 136},
    {Panel::BookTitle, "sbBookVolume", "Номер тома", 169},
    {Panel::BookTitle, "sbBookVolumeName", "Название тома", 202},
    {Panel::BookTitle, "sbBookSeries", "Номер серии", 235},
    {Panel::BookTitle, "sbBookSeriesName", "Название серии", 268},
    {Panel::BookTitle, "sbBookUp", "Вверх", 334},
};

// Items with an empty name, which the header marks as generated components; "-" entries are
// separators, and captions are kept exactly as written, trailing blanks included.
constexpr PopupItem kIndCode[] = {
    {"", "ru - Russia (Federation)"}, {"", "-"}, {"", "ai - Armenia"}, {"", "aj - Azerbaijan"},
    {"", "at - Australia"}, {"", "au - Austria"}, {"", "bw - Belarus"}, {"", "enk - England"},
    {"", "er - Estonia"}, {"", "fr - France"}, {"", "gs - Georgia (Republic)"}, {"", "gw - Germany"},
    {"", "it - Italy"}, {"", "kg - Kyrgyzstan"}, {"", "kz - Kazakhstan"}, {"", "li - Lithuania"},
    {"", "lv - Latvia"}, {"", "mv - Moldova"}, {"", "sp - Spain"}, {"", "ta - Tajikistan"},
    {"", "tk - Turkmenistan"}, {"", "un - Ukraine"}, {"", "uz - Uzbekistan"}, {"", "xxk - United Kingdom"},
    {"", "xxu - United States"}, {"", "vp - Various places"}, {"", "xx - No plase, unknow"},
};
constexpr PopupItem kArtType[] = {
    {"", "RAR - Научная статья"}, {"", "EDI - Редакторская заметка"}, {"", "BRV - Рецензия"},
    {"", "CNF - Материалы конференций"}, {"", "SCO - Краткое сообщение"}, {"", "REV - Обзорная статья"},
    {"", "-"}, {"", "ABS - Aннотация"}, {"", "REP - Научный отчет"}, {"", "COR - Переписка"},
    {"", "PER - Персоналии (юбилей, некролог, и т.п.)"}, {"", "-"}, {"", "MIS - Разное"},
    {"", "UNK - Не определен"},
};
constexpr PopupItem kBookType[] = {
    {"", "MNG - Монография"}, {"", "EDU - Учебник"}, {"", "CON - Материалы конференции"},
    {"", "COL - Сборник статей"},
};
constexpr PopupItem kArtCode[] = {
    {"", "Код УДК"}, {"", "Код ББК"}, {"", "ГСНТИ"}, {"", "-"}, {"", "Другие коды           "},
};
constexpr PopupItem kBookCode[] = {
    {"", "Код УДК"}, {"", "Код ББК"}, {"", "-"}, {"", "Другие коды           "},
};
constexpr PopupItem kKWSeparator[] = {
    {"", "Список слов, разделенных точкой с запятой [ ; ]"}, {"", "-"},
    {"", "Список слов, разделенных запятой [ , ]"}, {"", "-"}, {"", "Одно ключевое слово"},
};
// The only popup whose items carry component names of their own.
constexpr PopupItem kBookFiles[] = {
    {"N_BookFileCover", "Обложка"}, {"N_BookFileContent", "Оглавление"},
    {"N_BookFileEBook", "Электронная версия"}, {"N_BookFileText", "Неформатированный текст"},
    {"N_BookFileFragment", "Открытый фрагмент"},
};

// Every popup name that a button in kButtons refers to has an entry here; pmKWSeparator and
// pmBookFiles are each opened by two buttons.
constexpr Popup kPopups[] = {
    {"pmIndCode", kIndCode}, {"pmArtType", kArtType}, {"pmBookType", kBookType},
    {"pmArtCode", kArtCode}, {"pmBookCode", kBookCode}, {"pmKWSeparator", kKWSeparator},
    {"pmBookFiles", kBookFiles},
};

}  // namespace

std::span<const Button> Buttons()
{
    // The span covers the whole static array, so it stays valid for as long as the program runs.
    return kButtons;
}

const Button* FindButton(const char* name)
{
    // Linear scan with strcmp, so name must be a non-null, NUL-terminated string; the names in the
    // table are all distinct, so at most one entry matches.
    for (const Button& b : kButtons)
        if (std::strcmp(b.name, name) == 0)
            return &b;
    return nullptr;
}

std::span<const Popup> Popups()
{
    return kPopups;
}

const Popup* FindPopup(const char* name)
{
    // Same scan as FindButton over kPopups; a button's popup field may be null, and it has to be
    // checked before it is passed here.
    for (const Popup& p : kPopups)
        if (std::strcmp(p.name, name) == 0)
            return &p;
    return nullptr;
}

int TopOf(const char* name)
{
    const Button* b = FindButton(name);
    // No button has top 0 (the smallest is 4), so 0 can only mean an unknown name.
    return b ? b->top : 0;
}

QString CaptionOf(const char* name)
{
    const Button* b = FindButton(name);
    // Captions are UTF-8 literals with Cyrillic text, hence fromUtf8; an unknown name gives a null
    // QString.
    return b ? QString::fromUtf8(b->caption) : QString();
}

const char* PanelName(Panel panel)
{
    // The switch covers every Panel value; the empty string after it is reached only for a value
    // outside the enumeration.
    switch (panel) {
    case Panel::Journal: return "pInstrumentJournal";
    case Panel::JournalTitle: return "pInstrumentJournalTitle";
    case Panel::Book: return "pInstrumentBook";
    case Panel::BookTitle: return "pInstrumentBookTitle";
    case Panel::Article: return "pInstrumentArticle";
    case Panel::Author: return "pInstrumentAuthor";
    }
    return "";
}

}  // namespace bw::catalogue
