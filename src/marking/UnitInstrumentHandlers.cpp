// The field handlers: what each marking button does with the captured selection (or a
// dialog's answer) — which field key, under which group, at which sort position — and
// the author list of the author panel. Keys and positions come from the field catalogue.
#include "marking/UnitCodeVelk.h"
#include "marking/UnitDateUni.h"
#include "marking/UnitEdit.h"
#include "marking/UnitInstrument.h"
#include "marking/UnitLink.h"
#include "marking/UnitLinkList.h"
#include "marking/UnitOperator.h"
#include "marking/UnitPages.h"
#include "marking/UnitWork.h"
#include "platform/Icons.h"
#include "platform/Modal.h"
#include "platform/core/RtfReader.h"
#include "rubricator/UnitRubricator.h"
#include "shell/TreeNodes.h"
#include "shell/UnitMain.h"
#include "shell/UnitTree.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMimeData>
#include <QScrollArea>
#include <QTextDocument>
#include <utility>

namespace {

namespace cat = bw::catalogue;

// Fixed keys of the handlers.
const QString kAuthor = QStringLiteral("Автор");
// The key of the child node that marks an author as correspondent; sbSurnameClick adds it without
// a value, and only once per author.
const QString kCorrespondent = QStringLiteral("Корреспондент");
// The key of the top-level field that PutRubrics always replaces as a whole; FindNode matches it
// exactly.
const QString kRubrics = QStringLiteral("Рубрики");
// sbDateUniClick falls back to a field under this key when none exists under the button's caption,
// so the dialog edits that field instead of starting a second date field.
const QString kOlderDateKey = QStringLiteral("Дата выпуска");
// Put_1_Lang_Any compares this with the plain button caption, before the language suffix is added,
// to decide on the section tab image.
const QString kSection = QStringLiteral("Раздел");
const QString kNotice = QStringLiteral("Внимание");
// The title of the replace question that PutCodeValue and PutFile ask before they drop an old
// value.
const QString kAlreadyThere = QStringLiteral("Элемент уже существует !");
// An author made by a detail button sorts after the authors of a list (sbAuthor's Top).
constexpr int kNewAuthorPlace = 106;
// Message-box flag words.
constexpr int kNoticeFlags = 0x2030;    // OK, exclamation
// UnionAuthors asks with kConfirmFlags when the operator starts the union and with kOfferFlags
// when it follows an author list; either way only IDOK proceeds.
constexpr int kConfirmFlags = 0x2031;   // OK and Cancel, exclamation
constexpr int kOfferFlags = 0x2021;     // OK and Cancel, question
constexpr int kReplaceFlags = 0x2024;   // Yes and No, question
constexpr int kRefusalFlags = 0x2010;   // OK, stop

// Popup items carry their catalogue caption here: the menu's text may gain accelerators.
constexpr const char* kCaptionProperty = "CatalogueCaption";

// Looks up the catalogue entry by the sender's object name. A null sender, or a name the catalogue
// lacks, gives null, which captionOf turns into an empty key and topOf into place 0.
const cat::Button* buttonOf(const QObject* Sender)
{
    return Sender ? cat::FindButton(Sender->objectName().toLatin1().constData()) : nullptr;
}

// The field key a button makes (its catalogue caption) and its sort position.
QString captionOf(const QObject* Sender)
{
    const cat::Button* b = buttonOf(Sender);
    return b ? cat::CaptionOf(*b) : QString();
}

int topOf(const QObject* Sender)
{
    const cat::Button* b = buttonOf(Sender);
    return b ? b->top : 0;
}

// Prefers the catalogue caption that ConnectFieldHandlers stored on the action. An object without
// that property falls back to its shown caption with '&' removed, so "&Код" gives "Код".
QString itemCaption(const QObject* item)
{
    const QVariant caption = item->property(kCaptionProperty);
    return caption.isValid() ? caption.toString() : bw::Caption(item).remove(QLatin1Char('&'));
}

// Read from the status bar on every call, so every key built below follows the language shown at
// that moment.
QString language()
{
    return FormMain->ST_Language->text();
}

// For example, caption "Журнал" with language "en" gives "Журнал [en]". Each language therefore
// gets its own top-level field.
QString withLanguage(const QString& caption)
{
    return caption + QStringLiteral(" [") + language() + QLatin1Char(']');
}

// The key of an author's language group.
QString transliterationKey()
{
    return QStringLiteral("Транслитерация [") + language() + QLatin1Char(']');
}

// The text between the first "[" and the following "]" (empty when there is none).
QString bracketed(const QString& text)
{
    // "Автор [3]" gives "3". "x]y[z" gives empty, because the "]" is searched only after the "[".
    // "[abc" with no closing bracket also gives empty.
    const qsizetype open = text.indexOf(QLatin1Char('['));
    const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char(']'), open);
    return close < 0 ? QString() : text.mid(open + 1, close - open - 1);
}

// The whole plain text of a value (its label may be cut short).
QString valueText(const TTreeNode* value)
{
    // Parses the stored RTF Content into a temporary document. If the parse fails, the label is
    // returned instead.
    QTextDocument doc;
    if (!bw::rtf::readRtf(value->Data()->Content, &doc))
        return value->Text();
    return doc.toPlainText();
}

// Matches every top-level node whose text contains kAuthor, in tree order. UnionAuthors pairs
// authors by this order, and FillAuthorList lists them in it.
QList<TTreeNode*> authorNodes()
{
    QList<TTreeNode*> authors;
    TTreeView* tree = FormTree->CurrentTree();
    for (int i = 0; i < tree->RootCount(); ++i)
        if (tree->Root(i)->Text().contains(kAuthor))
            authors << tree->Root(i);
    return authors;
}

// The language codes of an author's groups.
QStringList languagesOf(const TTreeNode* author)
{
    // A child "Транслитерация [en]" adds "en". Codes keep child order, and duplicates are kept.
    QStringList codes;
    for (int i = 0; i < author->Count(); ++i)
        if (author->Item(i)->Text().contains(QStringLiteral("Транслитерация [")))
            codes << bracketed(author->Item(i)->Text());
    return codes;
}

bool clipboardHasText()
{
    // mimeData may be null when the clipboard holds nothing, hence the check before hasText.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasText();
}

void showValue(TTreeNode* value)
{
    if (value)
        FormTree->CurrentTree()->scrollToItem(value);
}

// Opens the folder of the last chosen file. Before any file has been chosen it opens "C:".
QString initialFolder(const QString& lastFileName)
{
    return lastFileName.isEmpty() ? QStringLiteral("C:") : QFileInfo(lastFileName).absolutePath();
}

// item is the object name of a pmBookFiles action. number offsets the type node's place from the
// files field's place. filter is the open-dialog filter, given as caption|patterns.
struct BookFileKind
{
    const char* item;
    int number;
    const char* filter;
};

constexpr const char* kPictures = "Все (*.jpg, *.gif, *.png)|*.jpg;*.gif;*.png";
constexpr const char* kDocuments = "Все (*.pdf, *.htm, *.html)|*.pdf;*.htm;*.html";
// Put_BookFile picks the entry whose item equals the action's object name; an action missing here
// makes Put_BookFile return at once.
constexpr BookFileKind kBookFiles[] = {
    {"N_BookFileCover", 1, kPictures},
    {"N_BookFileContent", 2, kDocuments},
    {"N_BookFileEBook", 3, kDocuments},
    {"N_BookFileText", 4, "Текстовый файл *.txt|*.txt"},
    {"N_BookFileFragment", 5, kDocuments},
};

}  // namespace

// --- Wiring ------------------------------------------------------------------------------

void TFormInstrument::ConnectFieldHandlers()
{
    // One row per handler family: the buttons that share a handler, and whether their press first
    // captures the source selection.
    struct Wiring
    {
        std::initializer_list<const char*> buttons;
        bool capture;  // the mouse-down takes the selection of the active source
        Handler handler;
    };
    // Buttons with capture true also get a pressed connection that copies the selection before
    // their click handler runs. The other buttons react to the click alone.
    const Wiring wiring[] = {
        {{"sbVolume", "sbIssue", "sbPart", "sbIssueTitle", "sbBookPubl", "sbBookPlacePubl", "sbISBN", "sbBookVolume",
          "sbBookSeries"},
         true, &TFormInstrument::sbVolumeMouseUp},
        {{"sbJournalTitle", "sbJournalAbbrev", "sbJournalPubl", "sbJournalPlacePubl", "sbJournalAddress"}, true,
         &TFormInstrument::sbJournalTitleMouseUp},
        {{"sbBookTitle", "sbBookTitleAdd", "sbRepublish", "sbBookNote", "sbBookResponsibility", "sbBookVolumeName",
          "sbBookSeriesName"},
         true, &TFormInstrument::sbBookTitleMouseUp},
        {{"sbSubject", "sbArtTitle", "sbAbstract", "sbArtText", "sbBookAbstract"}, true,
         &TFormInstrument::sbSubjectMouseUp},
        {{"sbSurname", "sbInitials", "sbPlaceWork", "sbEmail", "sbAddress", "sbOtherInfo", "sbCorrespondent"}, true,
         &TFormInstrument::sbSurnameMouseUp},
        {{"sbListAuthor", "sbBookListAuthor"}, true, &TFormInstrument::sbListAuthorMouseUp},
        {{"sbArtCode", "sbBookCode", "sbBookFiles"}, true, &TFormInstrument::sbArtCodeClick},
        {{"sbBookArticleFiles"}, false, &TFormInstrument::sbArtCodeClick},
        {{"sbKeyWords", "sbBookKeyWords"}, true, &TFormInstrument::sbKeyWordsClick},
        {{"sbArtType", "sbBookType", "sbCodeCountry"}, false, &TFormInstrument::sbArtTypeClick},
        {{"sbJournalPages", "sbArticlePages", "sbBookPages"}, false, &TFormInstrument::sbJournalPagesClick},
        {{"sbDateUni", "sbBookYear"}, false, &TFormInstrument::sbDateUniClick},
        {{"sbISSN"}, false, &TFormInstrument::sbISSNClick},
        {{"sbOperator", "sbBookOperator"}, false, &TFormInstrument::sbOperatorClick},
        {{"sbRubricator"}, false, &TFormInstrument::sbRubricatorClick},
        {{"sbFiles"}, true, &TFormInstrument::sbFilesClick},
        {{"sbLink", "sbBookLink"}, true, &TFormInstrument::sbLinkMouseUp},
        {{"sbLinkList"}, true, &TFormInstrument::sbLinkListMouseUp},
        {{"sbLinkAvto"}, true, &TFormInstrument::sbLinkAvtoMouseUp},
        {{"sbJournal"}, false, &TFormInstrument::sbJournalClick},
        {{"sbJournalUp"}, false, &TFormInstrument::sbJournalUpClick},
        {{"sbBook"}, false, &TFormInstrument::sbBookClick},
        {{"sbBookUp"}, false, &TFormInstrument::sbBookUpClick},
        {{"sbAuthor", "sbBookAuthor"}, false, &TFormInstrument::sbAuthorClick},
        {{"spAuthorUp"}, false, &TFormInstrument::spAuthorUpClick},
        {{"sbAuthorUnion"}, false, &TFormInstrument::sbAuthorUnionClick},
    };
    for (const Wiring& w : wiring) {
        for (const char* name : w.buttons) {
            // Every name here must name an existing speed button; the assert checks this in debug
            // builds.
            bw::TSpeedButton* sb = Button(QString::fromLatin1(name));
            Q_ASSERT(sb);
            if (w.capture) {
                // The capture runs on press, so the copy starts before the release arrives. The
                // click handler then finds the selection on the clipboard.
                connect(sb, &QToolButton::pressed, this, [this, sb] {
                    // A press while a capture still waits for its copy starts nothing: a
                    // capture inside the first would put one selection twice.
                    if (m_capturing) {
                        m_ignoredPress = sb;
                        return;
                    }
                    // The flags are set around the capture because the wait for the clipboard can
                    // deliver this button's release, or another press, before sbVolumeMouseDown
                    // returns. RunAfterCapture reads these flags.
                    m_capturing = true;
                    m_captureButton = sb;
                    sbVolumeMouseDown(sb);
                    m_capturing = false;
                    m_captureButton = nullptr;
                    // A release of the capture button that arrived during the wait was parked as
                    // pending; it runs here exactly once. std::exchange clears both fields, so it
                    // cannot run a second time.
                    if (Handler family = std::exchange(m_pendingFamily, nullptr))
                        (this->*family)(std::exchange(m_pendingSender, nullptr));
                });
            }
            // Copied into a local so that the lambda captures the member pointer by value and not
            // the table row.
            const Handler handler = w.handler;
            // Every click goes through RunAfterCapture, capturing button or not, so a click during
            // a capture is held back or dropped.
            connect(sb, &QToolButton::clicked, this, [this, sb, handler] { RunAfterCapture(handler, sb); });
        }
    }

    // Popup name and handler; every non-separator action of that popup calls the handler with
    // itself as sender.
    const std::pair<const char*, Handler> items[] = {
        {"pmIndCode", &TFormInstrument::Put_CodeCountry}, {"pmArtType", &TFormInstrument::Put_ArtType},
        {"pmBookType", &TFormInstrument::Put_BookType},   {"pmArtCode", &TFormInstrument::Put_ArtCode},
        {"pmBookCode", &TFormInstrument::Put_BookCode},   {"pmKWSeparator", &TFormInstrument::Put_KeyWord},
        {"pmBookFiles", &TFormInstrument::Put_BookFile},
    };
    for (const auto& [name, handler] : items) {
        const cat::Popup* popup = cat::FindPopup(name);
        const QList<QAction*> actions = Popup(QString::fromLatin1(name))->actions();
        // Catalogue items and menu actions must line up index by index, separators included,
        // because caption i goes to action i.
        Q_ASSERT(popup && actions.size() == qsizetype(popup->items.size()));
        for (qsizetype i = 0; i < actions.size(); ++i) {
            QAction* a = actions[i];
            if (a->isSeparator())
                continue;
            // itemCaption later reads this property. Handlers therefore parse the catalogue text
            // even if the menu's text gains accelerators.
            a->setProperty(kCaptionProperty, QString::fromUtf8(popup->items[size_t(i)].caption));
            const Handler h = handler;
            // The action itself is passed as Sender, so the handler can read its stored caption
            // and its object name.
            connect(a, &QAction::triggered, this, [this, a, h] { (this->*h)(a); });
        }
    }

    // activated comes only from the user's choice, not from setCurrentIndex. The list's own fills
    // therefore do not re-run the enable logic of cbAuthorClick.
    connect(cbAuthor, &QComboBox::activated, this, [this] {
        cbAuthorChange(cbAuthor);
        cbAuthorClick(cbAuthor);
    });
}

// Example: press A starts a capture; press B during the wait is parked in m_ignoredPress; B's
// release is dropped here; A's release during the wait becomes pending. Once the capture ends, A's
// handler runs.
void TFormInstrument::RunAfterCapture(Handler family, QObject* Sender)
{
    // The copy of a browser page is asynchronous: the release may come while it waits.
    // Any other button released meanwhile is ignored, and so is the release of a press
    // that came during a capture.
    if (Sender == m_ignoredPress) {
        // Cleared so that only the release of that one swallowed press is dropped; later clicks of
        // the same button run normally.
        m_ignoredPress = nullptr;
        return;
    }
    if (m_capturing) {
        // Only the button that started the capture may defer its handler; a release of any other
        // button during the wait is lost.
        if (Sender == m_captureButton) {
            m_pendingFamily = family;
            m_pendingSender = Sender;
        }
        return;
    }
    (this->*family)(Sender);
}

// --- Mouse-up wrappers -----------------------------------------------------------------------

void TFormInstrument::sbVolumeMouseUp(QObject* Sender)
{
    Put_1_Any(Sender);
    // SourceWnd is what CopySelection returned at mouse-down: the document window of a PDF or
    // converted-document source, or null. With null, only the tree's horizontal scroll is reset.
    RestoreFocus(SourceWnd);
}

void TFormInstrument::sbJournalTitleMouseUp(QObject* Sender)
{
    Put_JournalElement(Sender);
    RestoreFocus(SourceWnd);
}

void TFormInstrument::sbBookTitleMouseUp(QObject* Sender)
{
    Put_BookElement(Sender);
    RestoreFocus(SourceWnd);
}

void TFormInstrument::sbSubjectMouseUp(QObject* Sender)
{
    Put_1_Lang_Any(Sender);
    RestoreFocus(SourceWnd);
}

void TFormInstrument::sbSurnameMouseUp(QObject* Sender)
{
    // Sets FormEdit->TrimMode to the button's tag for the whole of sbSurnameClick. The destructor
    // puts it back to 0 on every exit, the early returns included.
    struct TrimModeScope
    {
        explicit TrimModeScope(int mode) { FormEdit->TrimMode = mode; }
        ~TrimModeScope() { FormEdit->TrimMode = 0; }
    } trim(bw::Tag(Sender));
    sbSurnameClick(Sender);
    RestoreFocus(SourceWnd);
}

void TFormInstrument::sbListAuthorMouseUp(QObject* Sender)
{
    Put_Authors(Sender);
    RestoreFocus(SourceWnd);
    // An automatic union passes offered=true: it stays silent when it refuses and asks a short
    // question instead of listing the pairs.
    if (FormMain->AutoAuthorUnion)
        UnionAuthors(true);
}

// A reference stored at once as one block of formatted text, without parsing.
void TFormInstrument::sbLinkMouseUp(QObject* Sender)
{
    FormLink->EditNode = nullptr;
    bw::TRichEdit* link = FormLink->RE_Link;
    link->Clear();
    // TextOnly is 1 only when a plain browser page was copied with sbOnlyText checked; PastePlain
    // then drops the formatting.
    if (TextOnly == 1)
        link->PastePlain();
    else
        link->PasteFromClipboard();
    // SourceKind 0 is the plain browser page set in CopySelection; only that source's paste gets
    // RemoveStyleGarbage.
    if (SourceKind == 0)
        TFormEdit::RemoveStyleGarbage(link);
    FormLink->bbSaveLinkBlokClick(Sender);
    RestoreFocus(SourceWnd);
}

// A reference parsed in the reference dialog, for the user to check before it is stored.
void TFormInstrument::sbLinkAvtoMouseUp(QObject*)
{
    // The dialogs open only when the capture left text on the clipboard. Otherwise the handler
    // just hands focus back.
    if (clipboardHasText()) {
        FormLink->EditNode = nullptr;
        FormLink->ShowModal();
    }
    RestoreFocus(SourceWnd);
}

void TFormInstrument::sbLinkListMouseUp(QObject*)
{
    if (clipboardHasText()) {
        FormLinkList->ParseLinkList();
        FormLinkList->ShowModal();
    }
    RestoreFocus(SourceWnd);
}

// --- Text fields ---------------------------------------------------------------------------------

void TFormInstrument::Put_1_Any(QObject* Sender)
{
    SaveFocusSource();
    // The button's catalogue place. Two book buttons override it, as the next lines show.
    int place = topOf(Sender);
    // The volume and series numbers are pressed in the book group but sort right after it.
    if (Sender->objectName() == QLatin1String("sbBookVolume"))
        place = cat::TopOf("sbBook") + 1;
    else if (Sender->objectName() == QLatin1String("sbBookSeries"))
        place = cat::TopOf("sbBook") + 2;
    // A null parent makes a top-level field. An empty head makes AskOperation show only the "<key>
    // = old" line.
    PutValue(nullptr, captionOf(Sender), place, QString());
}

void TFormInstrument::Put_JournalElement(QObject* Sender)
{
    SaveFocusSource();
    // The journal group of the current language, for example "<sbJournal caption> [ru]". When
    // missing, it is made at sbJournal's place before the element goes under it.
    const QString groupKey = withLanguage(cat::CaptionOf("sbJournal"));
    TTreeNode* group = FindNode(nullptr, groupKey, false);
    if (!group)
        group = AddNode(nullptr, groupKey, cat::TopOf("sbJournal"));
    // The head, which is the group key and a line break, is shown above "<key> = old" when the
    // field already holds a value.
    PutValue(group, captionOf(Sender), topOf(Sender), groupKey + QLatin1Char('\n'));
}

void TFormInstrument::Put_BookElement(QObject* Sender)
{
    SaveFocusSource();
    // As in Put_JournalElement, but under the book group of the current language and at sbBook's
    // place.
    const QString groupKey = withLanguage(cat::CaptionOf("sbBook"));
    TTreeNode* group = FindNode(nullptr, groupKey, false);
    if (!group)
        group = AddNode(nullptr, groupKey, cat::TopOf("sbBook"));
    PutValue(group, captionOf(Sender), topOf(Sender), groupKey + QLatin1Char('\n'));
}

void TFormInstrument::Put_1_Lang_Any(QObject* Sender)
{
    SaveFocusSource();
    const QString caption = captionOf(Sender);
    const QString key = withLanguage(caption);
    // Checked before PutValue, because PutValue creates the field when it is missing.
    const bool created = !FindNode(nullptr, key, false);
    PutValue(nullptr, key, topOf(Sender), QString());
    // A section head: its article tab shows the section image.
    const int page = FormTree->PageControl1->currentIndex();
    if (created && caption == kSection && page > 0)
        FormTree->PageControl1->setTabIcon(page, bw::ImageList2(imgSectionTab));
}

// --- Authors --------------------------------------------------------------------------------------

TTreeNode* TFormInstrument::AuthorOfItem(int index) const
{
    // Items 0 and 1 are the fixed entries FillAuthorList adds first; only index 2 and above carry
    // an author pointer.
    if (index < 2 || index >= cbAuthor->count())
        return nullptr;
    auto* node = static_cast<TTreeNode*>(cbAuthor->itemData(index).value<void*>());
    // The list may be older than the tree: take only an author that is still there.
    TTreeView* tree = FormTree->CurrentTree();
    // The stored pointer is only compared with the current top-level nodes, never dereferenced,
    // until it is found among them.
    for (int i = 0; i < tree->RootCount(); ++i)
        if (tree->Root(i) == node)
            return node;
    return nullptr;
}

int TFormInstrument::NextAuthorNumber() const
{
    // One past the largest bracketed number among the authors; texts without a number are skipped.
    // With "Автор [1]" and "Автор [4]" the result is 5; with no authors it is 1.
    int next = 1;
    for (const TTreeNode* author : authorNodes()) {
        bool ok = false;
        const int number = bracketed(author->Text()).trimmed().toInt(&ok);
        if (ok)
            next = std::max(next, number + 1);
    }
    return next;
}

void TFormInstrument::sbSurnameClick(QObject* Sender)
{
    SaveFocusSource();
    // The list is filled lazily, on the first detail put while it is still empty.
    if (cbAuthor->count() == 0)
        FillAuthorList();
    const QString groupKey = transliterationKey();
    const QString caption = captionOf(Sender);
    const int top = topOf(Sender);
    const bool correspondent = Sender->objectName() == QLatin1String("sbCorrespondent");
    // Makes the author's language group at the button's place when it is missing. The head passed
    // to PutValue names both the author and the group.
    auto putDetail = [&](TTreeNode* author, TTreeNode* group) {
        if (!group)
            group = AddNode(author, groupKey, top);
        PutValue(group, caption, top, author->Text() + QStringLiteral("   ") + groupKey);
    };

    // Index 2 and above is a listed author, 1 is every author, and 0 (or -1 on an empty list)
    // makes a new author.
    const int item = cbAuthor->currentIndex();
    if (item >= 2) {
        TTreeNode* author = AuthorOfItem(item);
        if (!author) {
            // The chosen author was deleted meanwhile: show the authors there are.
            FillAuthorList();
            return;
        }
        if (!correspondent)
            putDetail(author, FindNode(author, groupKey, false));
        else if (!FindNode(author, kCorrespondent, false))
            AddNode(author, kCorrespondent, 0);
    } else if (item == 1) {
        // Fewer than three items means the list holds only its two fixed entries.
        if (cbAuthor->count() < 3) {
            bw::MessageBox(QStringLiteral("Не найдено ни одного автора"), kNotice, kNoticeFlags);
            return;
        }
        int touched = 0;
        // Only authors that already have a group in the current language receive the detail. Each
        // PutValue may ask AskOperation once per author.
        for (int i = 2; i < cbAuthor->count(); ++i) {
            TTreeNode* author = AuthorOfItem(i);
            if (!author)
                continue;
            if (correspondent) {
                if (!FindNode(author, kCorrespondent, false))
                    AddNode(author, kCorrespondent, 1);
                ++touched;
            } else if (TTreeNode* group = FindNode(author, groupKey, false)) {
                putDetail(author, group);
                ++touched;
            }
        }
        if (touched == 0)
            bw::MessageBox(groupKey + QStringLiteral(" Не найдено ни одного автора! "), kNotice, kNoticeFlags);
    } else {
        // The new author is appended to the list and selected, so the next detail button puts its
        // value under the same author.
        const QString text = QStringLiteral("Автор [%1]").arg(NextAuthorNumber());
        TTreeNode* author = AddNode(nullptr, text, kNewAuthorPlace);
        cbAuthor->addItem(text, QVariant::fromValue<void*>(author));
        cbAuthor->setCurrentIndex(cbAuthor->count() - 1);
        if (correspondent)
            AddNode(author, kCorrespondent, 1);
        else
            putDetail(author, nullptr);
    }
    // The name label is refreshed after every branch that puts a value or makes an author.
    ShowAuthorName();
}

void TFormInstrument::Put_Authors(QObject*)
{
    SaveFocusSource();
    const QString groupKey = transliterationKey();
    bw::TRichEdit* work = FormWork->RichEditWork;
    work->Clear();
    if (TextOnly == 1)
        work->PastePlain();
    else
        work->PasteFromClipboard();
    // The pasted list is split at commas; the count is the number of names to take.
    const int names = FormWork->SplitList(work, QLatin1Char(','), true);
    // New authors continue the numbering after the existing ones.
    int number = NextAuthorNumber();
    for (int i = 0; i < names; ++i, ++number) {
        TTreeNode* author = AddNode(nullptr, QStringLiteral("Автор [%1]").arg(number), cat::TopOf("sbAuthor"));
        TTreeNode* group = AddNode(author, groupKey, 1);
        TTreeNode* surname = AddNode(group, cat::CaptionOf("sbSurname"), cat::TopOf("sbSurname"));
        // AddValueNode pastes from the clipboard, so each Take call must come right before the
        // value it fills.
        FormWork->TakeSurname();
        AddValueNode(surname, QString(), true);
        TTreeNode* initials = AddNode(group, cat::CaptionOf("sbInitials"), cat::TopOf("sbInitials"));
        FormWork->TakeInitials();
        AddValueNode(initials, QString(), true);
    }
}

void TFormInstrument::cbAuthorChange(QObject*)
{
    ShowAuthorName();
}

void TFormInstrument::cbAuthorClick(QObject*)
{
    // Choosing every author disables the surname and initials buttons; any other choice enables
    // them again.
    const bool all = cbAuthor->currentIndex() == 1;
    Button(QStringLiteral("sbSurname"))->setEnabled(!all);
    Button(QStringLiteral("sbInitials"))->setEnabled(!all);
}

void TFormInstrument::FillAuthorList()
{
    cbAuthor->clear();
    // The two fixed entries must come first: AuthorOfItem and sbSurnameClick rely on indexes 0 and
    // 1.
    cbAuthor->addItem(QStringLiteral("Новый автор"));
    cbAuthor->addItem(QStringLiteral("Все авторы"));
    for (TTreeNode* author : authorNodes())
        cbAuthor->addItem(author->Text(), QVariant::fromValue<void*>(author));
    // The first real author is selected when one exists; otherwise the new-author entry is.
    cbAuthor->setCurrentIndex(cbAuthor->count() > 2 ? 2 : 0);
    // Re-enables buttons that cbAuthorClick may have disabled.
    for (const char* name : {"sbSurname", "sbInitials", "sbEmail", "sbOtherInfo"})
        Button(QString::fromLatin1(name))->setEnabled(true);
    ShowAuthorName();
}

void TFormInstrument::ShowAuthorName()
{
    stFIOAuthor->clear();
    TTreeNode* author = AuthorOfItem(cbAuthor->currentIndex());
    // Partial matches here, unlike sbSurnameClick's exact lookup of the group.
    TTreeNode* group = author ? FindNode(author, transliterationKey(), true) : nullptr;
    if (!group)
        return;
    const TTreeNode* surname = FindNode(group, cat::CaptionOf("sbSurname"), true);
    const TTreeNode* initials = FindNode(group, cat::CaptionOf("sbInitials"), true);
    QString name;
    // Surname "Иванов" with initials "И.И." shows "Иванов И.И."; a missing part is left out.
    if (surname && surname->Count() > 0)
        name = surname->Item(0)->Text();
    if (initials && initials->Count() > 0)
        name += QLatin1Char(' ') + initials->Item(0)->Text();
    stFIOAuthor->setText(name);
}

void TFormInstrument::sbAuthorUnionClick(QObject*)
{
    UnionAuthors(false);
}

void TFormInstrument::UnionAuthors(bool offered)
{
    const QList<TTreeNode*> authors = authorNodes();
    const qsizetype count = authors.size();
    // No authors, or an odd count, cannot be split into halves. An offered union returns silently;
    // an explicit one explains why.
    if (count == 0 || count % 2 != 0) {
        if (!offered)
            bw::MessageBox(count == 0 ? QStringLiteral("Авторы отсутствуют!") : QStringLiteral("Нечетное количество авторов!"),
                           QStringLiteral("Ошибка"), kRefusalFlags);
        return;
    }
    // The first half is paired with the second half in tree order: authors 1, 2, 3, 4 give the
    // pairs (1,3) and (2,4).
    const qsizetype half = count / 2;
    QStringList pairs;
    for (qsizetype i = 0; i < half; ++i) {
        const TTreeNode* first = authors[i];
        const TTreeNode* second = authors[i + half];
        const QStringList firstCodes = languagesOf(first);
        const QStringList secondCodes = languagesOf(second);
        // One shared language code in any pair refuses the whole union before anything is changed.
        for (const QString& code : firstCodes) {
            if (secondCodes.contains(code)) {
                if (!offered)
                    bw::MessageBox(QStringLiteral("Совпадение языков транслитерации!  ") + first->Text()
                                       + QStringLiteral("  и  ") + second->Text(),
                                   QStringLiteral("Ошибка"), kRefusalFlags);
                return;
            }
        }
        pairs << first->Text() + QLatin1Char(' ') + firstCodes.join(QLatin1Char(' ')) + QStringLiteral(" и ")
                     + second->Text() + QLatin1Char(' ') + secondCodes.join(QLatin1Char(' '));
    }
    const int answer = offered
        ? bw::MessageBox(QStringLiteral("Объеденить авторов ?            "), QStringLiteral("Вопрос"), kOfferFlags)
        : bw::MessageBox(QStringLiteral("Подтвердите объеденение :  \n") + pairs.join(QLatin1Char('\n')),
                         QStringLiteral("Подтверждение"), kConfirmFlags);
    if (answer != bw::IDOK)
        return;
    for (qsizetype i = 0; i < half; ++i) {
        TTreeNode* first = authors[i];
        TTreeNode* second = authors[i + half];
        // Every child of the second author moves under the first, and then the empty second node
        // is deleted. The first keeps its text and number.
        while (second->Count() > 0)
            first->addChild(second->takeChild(0));
        delete second;
        first->setExpanded(true);
    }
    FormMain->Modified = 1;
    // Rebuilt because the list still points at the deleted nodes.
    FillAuthorList();
    RestoreFocus(SourceWnd);
}

// --- Popup buttons and their items ------------------------------------------------------------------

void TFormInstrument::sbArtTypeClick(QObject* Sender)
{
    PopupForButton(Sender);
}

void TFormInstrument::sbArtCodeClick(QObject* Sender)
{
    PopupForButton(Sender);
}

void TFormInstrument::sbKeyWordsClick(QObject* Sender)
{
    PopupForButton(Sender);
}

void TFormInstrument::PutCodeInCaption(QObject* Sender, const QString& partialKey, const char* button, bool withName)
{
    const QString caption = itemCaption(Sender);
    // The code is the text before the first '-'. "12 - Обзор" gives code "12", and with withName
    // the key "Тип статьи  [12] - Обзор", the dash kept. Without withName the result is "Код
    // страны  [12]".
    const qsizetype dash = caption.indexOf(QLatin1Char('-'));
    const QString code = (dash < 0 ? caption : caption.left(dash)).trimmed();
    QString key = partialKey + QStringLiteral("  [") + code + QLatin1Char(']');
    if (withName)
        key += QLatin1Char(' ') + (dash < 0 ? QString() : caption.mid(dash).trimmed());
    // Found by partial key, so a field with another code is found too. The same key leaves the
    // tree untouched; any other is deleted and replaced, and deleting null does nothing.
    TTreeNode* existing = FindNode(nullptr, partialKey, true);
    if (existing && existing->Text() == key)
        return;
    delete existing;
    AddNode(nullptr, key, cat::TopOf(button));
}

void TFormInstrument::Put_CodeCountry(QObject* Sender)
{
    PutCodeInCaption(Sender, QStringLiteral("Код страны"), "sbCodeCountry", false);
}

void TFormInstrument::Put_ArtType(QObject* Sender)
{
    PutCodeInCaption(Sender, QStringLiteral("Тип статьи"), "sbArtType", true);
}

void TFormInstrument::Put_BookType(QObject* Sender)
{
    PutCodeInCaption(Sender, QStringLiteral("Тип книги"), "sbBookType", true);
}

void TFormInstrument::PutCodeValue(QObject* Sender, const char* button)
{
    // The item's caption itself is the field key; the lookup matches it partially.
    const QString key = itemCaption(Sender).trimmed();
    TTreeNode* category = FindNode(nullptr, key, true);
    if (!category) {
        category = AddNode(nullptr, key, cat::TopOf(button));
    } else if (category->Count() > 0) {
        TTreeNode* old = category->Item(0);
        // A kNoData placeholder is replaced without asking; any other old value is replaced only
        // after Yes.
        if (old->Text() != kNoData
            && bw::MessageBox(QStringLiteral("Старое значение <") + key + QStringLiteral(">= ") + old->Text()
                                  + QStringLiteral("\n\nЗаменить данные?"),
                              kAlreadyThere, kReplaceFlags)
                != bw::IDYES)
            return;
        delete old;
    }
    showValue(AddValueNode(category, QString(), true));
}

void TFormInstrument::Put_ArtCode(QObject* Sender)
{
    PutCodeValue(Sender, "sbArtCode");
}

void TFormInstrument::Put_BookCode(QObject* Sender)
{
    PutCodeValue(Sender, "sbBookCode");
}

void TFormInstrument::Put_KeyWord(QObject* Sender)
{
    SaveFocusSource();
    const QString key = QStringLiteral("Ключевые слова [") + language() + QLatin1Char(']');
    // The field is made with the first keyword that arrives.
    auto category = [this, &key] {
        if (TTreeNode* found = FindNode(nullptr, key, true))
            return found;
        // The project type picks whose catalogue place a new field takes.
        const bool journal = FormMain->TypeProject == QStringLiteral("журнал");
        return AddNode(nullptr, key, cat::TopOf(journal ? "sbKeyWords" : "sbBookKeyWords"));
    };
    // The separator stands two places after the "[" of the item: "[ ; ]" or "[ , ]".
    const QString caption = itemCaption(Sender);
    // For "Точка с запятой [ ; ]" the separator is ';'. Without a bracket, or when the caption
    // ends too soon, the whole clipboard becomes one value.
    const qsizetype bracket = caption.indexOf(QLatin1Char('['));
    if (bracket < 0 || bracket + 2 >= caption.size()) {
        showValue(AddValueNode(category(), QString(), true));
        return;
    }
    bw::TRichEdit* work = FormWork->RichEditWork;
    work->Clear();
    if (TextOnly == 1)
        work->PastePlain();
    else
        work->PasteFromClipboard();
    const int words = FormWork->SplitList(work, caption.at(bracket + 2), false);
    TTreeNode* last = nullptr;
    for (int i = 0; i < words; ++i) {
        // TakeFirstLine runs before AddValueNode pastes, so each value gets the next word.
        FormWork->TakeFirstLine();
        last = AddValueNode(category(), QString(), true);
    }
    showValue(last);
}

// --- Dialog fields --------------------------------------------------------------------------------------

void TFormInstrument::PutDialogValue(TTreeNode* category, QObject* Sender, bw::TForm* dialog, QString& value,
                                     bool emptyRemoves)
{
    // The dialog edits the whole text of the value, not its (possibly shortened) label.
    value.clear();
    // The value is a reference to the dialog's own field. It is prefilled with the old whole text
    // unless the field holds only the placeholder, and the dialog writes its answer back into it.
    if (category && category->Count() > 0 && category->Item(0)->Text() != kNoData)
        value = valueText(category->Item(0));
    dialog->ShowModal();
    // A non-empty answer replaces the first value, making the field at the button's place when
    // missing. An empty answer deletes the whole field only when emptyRemoves is set, as for pages
    // and operator.
    if (!value.isEmpty()) {
        if (!category)
            category = AddNode(nullptr, captionOf(Sender), topOf(Sender));
        else if (category->Count() > 0)
            delete category->Item(0);
        // fromClipboard false: the answer is set as plain text, not pasted.
        showValue(AddValueNode(category, value, false));
    } else if (emptyRemoves && category) {
        delete category;
        FormMain->Modified = 1;
    }
}

void TFormInstrument::sbJournalPagesClick(QObject* Sender)
{
    SaveFocusSource();
    PutDialogValue(FindNode(nullptr, captionOf(Sender), false), Sender, FormPages, FormPages->Value, true);
}

void TFormInstrument::sbDateUniClick(QObject* Sender)
{
    SaveFocusSource();
    TTreeNode* category = FindNode(nullptr, captionOf(Sender), false);
    if (!category)
        category = FindNode(nullptr, kOlderDateKey, false);
    PutDialogValue(category, Sender, FormDateUni, FormDateUni->Value, false);
}

void TFormInstrument::sbISSNClick(QObject* Sender)
{
    SaveFocusSource();
    PutDialogValue(FindNode(nullptr, captionOf(Sender), false), Sender, FormCodeVelk, FormCodeVelk->Value, false);
}

void TFormInstrument::sbOperatorClick(QObject* Sender)
{
    PutDialogValue(FindNode(nullptr, captionOf(Sender), false), Sender, FormOperator, FormOperator->OperatorText,
                   true);
}

// The rubricator preselects the values of "Рубрики"; on OK its list replaces them.
void TFormInstrument::sbRubricatorClick(QObject* Sender)
{
    SaveFocusSource();
    FormRubricator->RubricNode = FindNode(nullptr, kRubrics, false);
    const int result = FormRubricator->ShowModal();
    // PutRubrics deletes the old field node: the dialog must not keep pointing at it.
    FormRubricator->RubricNode = nullptr;
    if (result == bw::mrOk)
        PutRubrics(FormRubricator->SelectedRubrics());
}

// The old field always goes. An empty choice leaves no field; otherwise each line becomes one
// value, in order.
void TFormInstrument::PutRubrics(const QStringList& chosen)
{
    if (TTreeNode* old = FindNode(nullptr, kRubrics, false)) {
        delete old;
        FormMain->Modified = 1;
    }
    if (chosen.isEmpty())
        return;
    TTreeNode* category = AddNode(nullptr, kRubrics, cat::TopOf("sbRubricator"));
    TTreeNode* last = nullptr;
    for (const QString& line : chosen)
        last = AddValueNode(category, line, false);
    showValue(last);
}

// --- Files --------------------------------------------------------------------------------------------------

void TFormInstrument::PutFile(const QString& rootKey, const QString& type, const QString& value, int rootTop,
                              int typeTop)
{
    // Files are kept on two levels: the root field, then one child per type holding a single
    // value.
    TTreeNode* files = FindNode(nullptr, rootKey, false);
    if (!files)
        files = AddNode(nullptr, rootKey, rootTop);
    TTreeNode* kind = FindNode(files, type, false);
    if (!kind) {
        kind = AddNode(files, type, typeTop);
    } else if (kind->Count() > 0) {
        // Any old value asks first here; unlike PutCodeValue, no placeholder is exempt.
        TTreeNode* old = kind->Item(0);
        if (bw::MessageBox(QStringLiteral("Старое значение <") + type + QStringLiteral(">= ") + old->Text()
                               + QStringLiteral("\n\nЗаменить данные?"),
                           kAlreadyThere, kReplaceFlags)
            != bw::IDYES)
            return;
        delete old;
    }
    // A type left without its value (deleted in the tree) takes the new one.
    showValue(AddValueNode(kind, value, false));
}

void TFormInstrument::sbFilesClick(QObject* Sender)
{
    SaveFocusSource();
    QString type;
    QString value;
    // The URL browser's address is offered only while its tab is shown and active.
    const QTabWidget* sources = FormMain->PageControlSource;
    // indexOf gives the tab's position; the offer needs it to be both current and visible.
    const int browser = sources->indexOf(FormMain->tsBrowser);
    if (sources->currentIndex() == browser && sources->isTabVisible(browser)
        && bw::MessageBox(QStringLiteral("Подставить текущий URL?"), QStringLiteral("Элемент <Файл>"), kReplaceFlags)
            == bw::IDYES) {
        type = QStringLiteral("URL");
        value = FormMain->cmbUrl->currentText();
    } else {
        bw::FileDialogOptions options;
        options.title = QStringLiteral("Поиск файла");
        options.filter = QStringLiteral(
            "Все (*.pdf, *.htm, *.html, *.mht)|*.pdf;*.htm;*.html;*.mht;|Документ Adobe Acrobat (*.pdf)|*.pdf|"
            "Web-страница (*.htm, *.html, *.mht)|*.htm;*.html;*.mht;");
        options.initialDir = initialFolder(LastFileName);
        if (!bw::ExecuteOpenDialog(options))
            return;
        LastFileName = options.fileName;
        const QFileInfo file(options.fileName);
        // "a.pdf" gives type "PDF". "MHT" and "HTM" both become "HTML", while "HTML" stays. Only
        // the file name, without its folder, is stored.
        type = file.suffix().toUpper();
        if (type == QLatin1String("MHT") || type == QLatin1String("HTM"))
            type = QStringLiteral("HTML");
        value = file.fileName();
    }
    // The root field and the type node both sort at the button's place.
    PutFile(captionOf(Sender), type, value, topOf(Sender), topOf(Sender));
}

void TFormInstrument::Put_BookFile(QObject* Sender)
{
    SaveFocusSource();
    const BookFileKind* kind = nullptr;
    // The entries' item names are distinct, so at most one entry matches.
    for (const BookFileKind& k : kBookFiles)
        if (Sender->objectName() == QLatin1String(k.item))
            kind = &k;
    if (!kind)
        return;
    const QString type = itemCaption(Sender);
    bw::FileDialogOptions options;
    options.title = QStringLiteral("Поиск файла - ") + type;
    options.filter = QString::fromUtf8(kind->filter);
    options.initialDir = initialFolder(LastFileName);
    if (!bw::ExecuteOpenDialog(options))
        return;
    LastFileName = options.fileName;
    const int top = cat::TopOf("sbBookFiles");
    // The type node sorts after the files field by the kind's number: the cover at top+1, a
    // fragment at top+5.
    PutFile(cat::CaptionOf("sbBookFiles"), type, QFileInfo(options.fileName).fileName(), top, top + kind->number);
}

// --- Panel navigation --------------------------------------------------------------------------------------

void TFormInstrument::HostPanel(QWidget* panel)
{
    QScrollArea* scroller = FormMain->psInstrument;
    if (scroller->widget() != panel) {
        // setWidget would delete the panel hosted before: hand it back to the scroller's parent.
        if (QWidget* old = scroller->takeWidget()) {
            old->setParent(scroller->parentWidget());
            old->hide();
        }
        scroller->setWidget(panel);
    }
    // Shown every time, because a panel handed back earlier was hidden.
    panel->show();
}

void TFormInstrument::sbJournalClick(QObject*)
{
    HostPanel(pInstrumentJournalTitle);
}

void TFormInstrument::sbJournalUpClick(QObject*)
{
    HostPanel(pInstrumentJournal);
}

void TFormInstrument::sbBookClick(QObject*)
{
    HostPanel(pInstrumentBookTitle);
}

void TFormInstrument::sbBookUpClick(QObject*)
{
    HostPanel(pInstrumentBook);
}

void TFormInstrument::sbAuthorClick(QObject*)
{
    // Rebuilt on each visit, so the list matches the tree's current authors.
    FillAuthorList();
    HostPanel(pInstrumentAuthor);
}

void TFormInstrument::spAuthorUpClick(QObject*)
{
    // In a book project, a tree tab index below 1 returns to the book panel; anything else returns
    // to the article panel.
    const bool bookTitle = FormMain->TypeProject == QStringLiteral("книга") && FormTree->PageControl1->currentIndex() < 1;
    HostPanel(bookTitle ? pInstrumentBook : pInstrumentArticle);
}
