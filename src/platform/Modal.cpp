/*
 * Routes every modal interaction through runModal. The public helpers fill a ModalRequest and hand
 * it over. runModal passes it to the installed handler if there is one; otherwise showReal builds
 * and runs the matching Qt dialog. The handler sits in a function-local static, so setModalHandler
 * affects every later call until it is replaced. Answers come back as an int, and file and folder
 * dialogs also write the chosen path into the request's fileName, which callers copy out only on a
 * result of 1.
 */
#include "platform/Modal.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace bw {

namespace {

// Being function-local, the handler is built on first use, whatever order statics in other files
// start in; an empty std::function means no handler is installed.
ModalHandler& handler()
{
    static ModalHandler h;
    return h;
}

// Dynamic property under which makeMessageBox stores each button's result code and
// messageBoxAnswer reads it back; both sides must use this same name.
const char* const kAnswerProperty = "ResultCode";

int showMessageBox(const ModalRequest& r)
{
    const std::unique_ptr<QMessageBox> box = makeMessageBox(r, QApplication::activeWindow());
    box->exec();
    return messageBoxAnswer(*box, r.flags);
}

int showReal(ModalRequest& r)
{
    switch (r.kind) {
    case ModalKind::MessageBox:
        return showMessageBox(r);
    case ModalKind::Message: {
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(QApplication::applicationDisplayName());
        box.setTextFormat(Qt::PlainText);
        box.setText(breakLongRuns(r.text));
        box.exec();
        return IDOK;
    }
    case ModalKind::Form: {
        const int rc = r.form->exec();
        return rc;  // the form's own result (the forms set mrOk/mrCancel through done())
    }
    case ModalKind::OpenFile: {
        const QString f = QFileDialog::getOpenFileName(QApplication::activeWindow(), r.text,
                                                       QDir(r.initialDir).filePath(r.fileName), r.filter);
        // The static dialog returns an empty name when cancelled.
        if (f.isEmpty())
            return 0;
        r.fileName = f;
        return 1;
    }
    case ModalKind::SaveFile: {
        QFileDialog dlg(QApplication::activeWindow(), r.text, r.initialDir, r.filter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        if (!r.defaultExt.isEmpty())
            dlg.setDefaultSuffix(r.defaultExt);
        // Bit 0 of flags carries overwritePrompt from executeFileDialog; without it the dialog
        // replaces an existing file without asking.
        if (!(r.flags & 1))
            dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (!r.fileName.isEmpty())
            dlg.selectFile(r.fileName);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return 0;
        r.fileName = dlg.selectedFiles().constFirst();
        return 1;
    }
    case ModalKind::Folder: {
        const QString d = QFileDialog::getExistingDirectory(QApplication::activeWindow(), r.text, r.initialDir);
        if (d.isEmpty())
            return 0;
        r.fileName = d;
        return 1;
    }
    }
    // Reached only for a kind value outside the enumerators.
    return 0;
}

// A Windows drive path: a letter and a colon, alone or followed by a separator ("C:", "C:\x", "C:/x").
bool isDrivePath(const QString& dir)
{
    // The check below 0x80 restricts the drive letter to ASCII, so a Cyrillic letter before a
    // colon is not taken as a drive.
    return dir.size() >= 2 && dir[0].isLetter() && dir[0].unicode() < 0x80 && dir[1] == QLatin1Char(':')
        && (dir.size() == 2 || dir[2] == QLatin1Char('\\') || dir[2] == QLatin1Char('/'));
}

QString resolveInitialDir(const QString& dir)
{
    // Windows habits: a drive ("C:", "C:\") as a starting folder means "somewhere sensible".
    // A Linux folder may hold a colon anywhere ("/data/issue:2024") and stays as it is.
    if (dir.isEmpty() || isDrivePath(dir))
        return QDir::homePath();
    return dir;
}

bool executeFileDialog(FileDialogOptions& o, ModalKind kind)
{
    ModalRequest r;
    r.kind = kind;
    r.text = o.title;
    r.filter = qtFilter(o.filter);
    r.initialDir = resolveInitialDir(o.initialDir);
    r.fileName = o.fileName;
    r.defaultExt = o.defaultExt;
    r.flags = o.overwritePrompt ? 1 : 0;
    // r.fileName starts as the proposed name, so a handler that answers 1 without touching it
    // accepts that name. Only an answer other than 1 or an empty name counts as cancelled, and
    // then options stays as passed.
    if (runModal(r) != 1 || r.fileName.isEmpty())
        return false;
    o.fileName = r.fileName;
    return true;
}

}  // namespace

std::unique_ptr<QMessageBox> makeMessageBox(const ModalRequest& r, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(r.caption);
    box->setTextFormat(Qt::PlainText);
    box->setText(breakLongRuns(r.text));
    // Bits 4 to 7 choose the icon; any other value there leaves the box without one.
    switch (r.flags & 0xF0) {
    case MB_ICONSTOP: box->setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box->setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box->setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box->setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct B { int code; const char* text; QMessageBox::ButtonRole role; };
    std::vector<B> buttons;
    // The low nibble picks the button set. MB_OK and any unknown set give a lone OK.
    switch (r.flags & 0x0F) {
    case MB_OKCANCEL:
        buttons = {{IDOK, "OK", QMessageBox::AcceptRole}, {IDCANCEL, "Отмена", QMessageBox::RejectRole}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{IDYES, "Да", QMessageBox::YesRole}, {IDNO, "Нет", QMessageBox::NoRole},
                   {IDCANCEL, "Отмена", QMessageBox::RejectRole}};
        break;
    case MB_YESNO:
        buttons = {{IDYES, "Да", QMessageBox::YesRole}, {IDNO, "Нет", QMessageBox::NoRole}};
        break;
    default:
        buttons = {{IDOK, "OK", QMessageBox::AcceptRole}};
        break;
    }
    std::vector<QPushButton*> added;
    for (const B& b : buttons) {
        QPushButton* button = box->addButton(QString::fromUtf8(b.text), b.role);
        button->setProperty(kAnswerProperty, b.code);
        added.push_back(button);
    }
    // Enter answers the default button; the focus starts on it as well.
    const std::size_t chosen = std::size_t((r.flags & 0x300) >> 8);
    box->setDefaultButton(added[chosen < added.size() ? chosen : 0]);
    return box;
}

int messageBoxAnswer(const QMessageBox& box, int flags)
{
    // clickedButton is null when the box closed without a button being pressed.
    if (const QAbstractButton* clicked = box.clickedButton()) {
        bool ok = false;
        const int code = clicked->property(kAnswerProperty).toInt(&ok);
        if (ok)
            return code;
    }
    // Closed by the title bar: Cancel where there is one, else the single button.
    const int set = flags & 0x0F;
    if (set == MB_YESNO)
        return IDNO;
    // MB_OKCANCEL and MB_YESNOCANCEL give IDCANCEL; MB_OK gives IDOK.
    return set == MB_OK ? IDOK : IDCANCEL;
}

void setModalHandler(ModalHandler h)
{
    // Assigning an empty function brings back the real dialogs, because runModal tests whether the
    // handler is empty.
    handler() = std::move(h);
}

bool hasModalHandler()
{
    return static_cast<bool>(handler());
}

int runModal(ModalRequest& request)
{
    if (handler())
        return handler()(request);
    return showReal(request);
}

int MessageBox(const QString& text, const QString& caption, int flags)
{
    ModalRequest r;
    r.kind = ModalKind::MessageBox;
    r.text = text;
    r.caption = caption;
    r.flags = flags;
    return runModal(r);
}

void ShowMessage(const QString& text)
{
    ModalRequest r;
    r.kind = ModalKind::Message;
    r.text = text;
    runModal(r);
}

int ShowModal(QDialog* form)
{
    ModalRequest r;
    r.kind = ModalKind::Form;
    r.form = form;
    // The form's objectName travels in text so a handler can tell which form is asking.
    r.text = form->objectName();
    return runModal(r);
}

bool ExecuteOpenDialog(FileDialogOptions& options)
{
    return executeFileDialog(options, ModalKind::OpenFile);
}

bool ExecuteSaveDialog(FileDialogOptions& options)
{
    return executeFileDialog(options, ModalKind::SaveFile);
}

bool SelectDirectory(const QString& title, QString& directory)
{
    ModalRequest r;
    r.kind = ModalKind::Folder;
    r.text = title;
    // Unlike the file dialogs, fileName starts empty here, so a true result needs the dialog or
    // handler to supply the folder.
    r.initialDir = resolveInitialDir(directory);
    if (runModal(r) != 1 || r.fileName.isEmpty())
        return false;
    directory = r.fileName;
    return true;
}

QString breakLongRuns(const QString& text, int longest)
{
    constexpr QChar kBreak(0x200B);
    QString out;
    // Reserves about one extra character per `longest` characters, plus a margin. For example, 100
    // characters with longest 40 reserve 100 + 2 + 8.
    out.reserve(text.size() + text.size() / std::max(longest, 1) + 8);
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i].isSpace()) {
            out += text[i++];
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        // A run of at most `longest` characters is copied whole; with longest 40, a 40-character
        // name gets no break.
        if (end - i <= longest) {
            out += QStringView(text).sliced(i, end - i);
            i = end;
            continue;
        }
        int since = 0;
        for (qsizetype k = i; k < end; ++k) {
            const QChar c = text[k];
            out += c;
            ++since;
            // Never between the two halves of a character outside the basic plane.
            const bool separator = c == QLatin1Char('/') || c == QLatin1Char('\\');
            // k + 1 < end keeps a break off the end of the run. A 90-character run without slashes
            // and longest 40 gets breaks after its 40th and 80th characters. When a high surrogate
            // comes up, `since` is not reset, so the break moves to just after the low surrogate.
            if ((separator || since >= longest) && k + 1 < end && !c.isHighSurrogate()) {
                out += kBreak;
                since = 0;
            }
        }
        i = end;
    }
    return out;
}

QString qtFilter(const QString& windowsFilter)
{
    // A string without '|' is taken to be a Qt filter already and returned unchanged.
    if (!windowsFilter.contains(QLatin1Char('|')))
        return windowsFilter;
    const QStringList parts = windowsFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts pair up as label and patterns, and an odd trailing label is dropped. For example, "Все
    // файлы|*.*|Проект|*.kiv" becomes "Все файлы (*);;Проект (*.kiv)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        // The label often repeats the patterns already; show them once.
        QString label = parts[i];
        const qsizetype paren = label.indexOf(QLatin1Char('('));
        // paren > 0 keeps a label that starts with '(' whole, while "Text (*.txt)" becomes "Text".
        if (paren > 0)
            label = label.left(paren).trimmed();
        filters << QStringLiteral("%1 (%2)").arg(label, patterns);
    }
    return filters.join(QStringLiteral(";;"));
}

}  // namespace bw
