// Formatted HTML, as a browser or a word processor puts it on the clipboard, through the
// rich edit's formatting routines on random selections and through the whole road of a
// captured value: the put rule (new value, then an appended one), the value editor's
// commands, the author-list bench and the reference-list splitter.
//
// The input drives a small generator: most bytes pick a bit of markup (coloured and
// highlighted spans, links, nested inline elements, tables, lists, sub- and superscripts,
// line breaks, no-break spaces) or a word, the others become characters; a few leading
// bytes choose the selections and the options (or, with the first byte's high bit, the
// rest is taken as HTML as it stands) and what text flavour goes with the HTML.
#include "marking/UnitEdit.h"
#include "marking/UnitInstrument.h"
#include "marking/UnitLinkList.h"
#include "marking/UnitWork.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "platform/TRichEdit.h"
#include "shell/AppForms.h"
#include "shell/UnitMain.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextDocument>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const char* const kMarkup[] = {
    "<span style='color:#0000ff'>", "</span>", "<span style='background-color:#ffff00'>",
    "<font color=red>", "</font>", "<b>", "</b>", "<i>", "</i>", "<u>", "</u>",
    "<a href='http://x/'>", "</a>", "<sub>", "</sub>", "<sup>", "</sup>", "<br>", "<p>", "</p>",
    "<table><tr><td>", "</td><td>", "</td></tr><tr><td>", "</td></tr></table>", "<td colspan=2>",
    "<ul><li>", "</li><li>", "</li></ul>", "<ol><li>", "</li></ol>", "&nbsp;", "&#8239;", "&#8199;",
    "\xC2\xA0", "Иванов", "И.И.", " и ", ", ", "Сёмина", "Ёлкин", "Обычный", "1. ", "[2] ",
    "// Журнал. 2001.", "-\xC2\xAD", "CO<sub>2</sub>", "\n", " ", "Пат. 1234567",
};
constexpr int kMarkupCount = int(sizeof kMarkup / sizeof kMarkup[0]);
constexpr size_t kMaxInput = 400;

struct Input
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
};

// With the option's high bit the rest is the HTML itself (the seeds are written so).
QString makeHtml(Input& in, bool raw)
{
    if (raw) {
        const QByteArray rest(reinterpret_cast<const char*>(in.data + in.at), qsizetype(in.size - in.at));
        in.at = in.size;
        return QString::fromUtf8(rest);
    }
    QByteArray html;
    while (in.at < in.size) {
        const uint8_t b = in.next();
        if (b < kMarkupCount * 4)
            html += kMarkup[b % kMarkupCount];
        else
            html += char(b - kMarkupCount * 4 + 0x20);
    }
    return QString::fromUtf8(html);
}

// The HTML alone, or with a text flavour as the sources put it: the same string again (a
// PDF viewer's copy), or the HTML's own plain text (a browser's copy).
void putOnClipboard(const QString& html, uint8_t shape)
{
    auto* data = new QMimeData;
    data->setHtml(html);
    if (shape % 3 == 1) {
        data->setText(html);
    } else if (shape % 3 == 2) {
        QTextDocument doc;
        doc.setHtml(html);
        data->setText(doc.toPlainText());
    }
    QApplication::clipboard()->setMimeData(data);
}

void select(bw::TRichEdit* edit, uint8_t a, uint8_t b)
{
    const int length = edit->document()->characterCount();
    edit->SetSelection(a * length / 256, b * length / 256);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Every run leaves font and layout caches behind, so libFuzzer's leak check after each
    // run would scan the whole heap each time (a few runs a second). Leaks are still found
    // at exit, when LeakSanitizer looks at what nobody holds any more. A -detect_leaks
    // given on the command line wins.
    static std::vector<char*> args(*argv, *argv + *argc);
    static char noLeakCheck[] = "-detect_leaks=0";
    if (std::none_of(args.begin(), args.end(), [](const char* a) { return std::strncmp(a, "-detect_leaks=", 14) == 0; })) {
        args.insert(args.begin() + 1, noLeakCheck);
        args.push_back(nullptr);
        *argc = int(args.size()) - 1;
        *argv = args.data();
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the application object outlives the forms, and its end at exit
    // would tear down the graphics context of the web engine's library under them.
    static QApplication* app = new QApplication(*argc, *argv);
    Q_UNUSED(app);
    bw::sys::SetScreenSizeForTests(QSize(1024, 768));
    bw::CreateForms();
    // Any question (replace or append, save the editor) is answered with Cancel.
    bw::setModalHandler([](bw::ModalRequest&) { return bw::IDCANCEL; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Faults of structure show on short texts; long ones only slow the search down (some
    // of the road's steps walk the text once per character).
    Input in{data, std::min<size_t>(size, kMaxInput)};
    const uint8_t options = in.next();
    uint8_t picks[8];
    for (uint8_t& p : picks)
        p = in.next();
    const uint8_t shape = picks[7] >> 4;
    const QString html = makeHtml(in, options & 0x80);

    // The rich edit's own routines, each on a selection of its own.
    bw::TRichEdit* edit = FormEdit->RichEditInfo;
    edit->Clear();
    putOnClipboard(html, shape);
    edit->PasteFromClipboard();
    select(edit, picks[0], picks[1]);
    edit->SetSelColor(options & 1 ? -1 : 0x0000FF);
    select(edit, picks[2], picks[3]);
    edit->SetSelColor(-1);
    edit->SetSelSize(8 + picks[4] % 20);
    select(edit, picks[4], picks[5]);
    edit->SelText();
    edit->SelRtf();
    edit->CutToClipboard();
    select(edit, picks[6], 0);
    edit->PasteFromClipboard();
    edit->PastePlain();
    edit->SetRtfText(edit->RtfText());
    edit->Lines();

    // The put rule on the current tree: a new value, then the same text appended to it.
    FormInstrument->SourceKind = options & 2 ? 0 : -1;
    FormInstrument->TextOnly = 0;
    FormEdit->TrimMode = (options >> 2) % 3;
    putOnClipboard(html, shape);
    FormInstrument->AppendMode = 0;
    FormInstrument->PutValue(nullptr, QStringLiteral("Заглавие [RUS]"), 70, QString());
    putOnClipboard(html, shape);
    FormInstrument->AppendMode = 1;
    FormInstrument->PutValue(nullptr, QStringLiteral("Заглавие [RUS]"), 70, QString());
    FormEdit->TrimMode = 0;

    // The editor's commands on a selection.
    select(edit, picks[6], picks[7]);
    FormEdit->BitBtnCaseClick();
    FormEdit->ComboBox1Change();
    FormEdit->RichEditInfoSelectionChange();
    FormEdit->BitBtn1Click();
    FormEdit->GetCleanText();

    // Author lists and reference lists from the same clipboard.
    putOnClipboard(html, shape);
    bw::TRichEdit* work = FormWork->RichEditWork;
    work->Clear();
    work->PasteFromClipboard();
    for (int names = FormWork->SplitList(work, QLatin1Char(','), options & 8); names > 0; --names) {
        FormWork->TakeSurname();
        FormWork->TakeInitials();
    }
    putOnClipboard(html, shape);
    FormLinkList->ParseLinkList();
    FormLinkList->bbSaveLinkParserClick();

    FormMain->ClearProject();

    // The program runs its event loop between the operator's actions; this target has
    // none, so it delivers here what the run posted and runs the timers that are due.
    // Without this the queued signals of the editors' scroll bars (one for every change of
    // a document's size, about a hundred a run) piled up run after run, about 11 KB a run,
    // and the timers with which Qt trims its caches never fired.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return 0;
}
