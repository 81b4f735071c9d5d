// The one seam through which every message box, modal form and file dialog passes.
// In the program each request shows the real Qt dialog; a test installs a handler that
// answers the requests from a script, so no test ever blocks in a modal loop.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QDialog;
class QMessageBox;
class QWidget;

namespace bw {

// Windows result codes of message boxes.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };
// Button sets, icons and default buttons of the message-box flag words (low nibble: buttons;
// bits 8 and 9: the button Enter answers, counted from the first; the first when the box has
// no such button).
enum : int {
    MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
    MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON1 = 0x0, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200,
    MB_TASKMODAL = 0x2000,
};
// Modal results of forms, as the program counts them.
enum : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

enum class ModalKind { MessageBox, Message, Form, OpenFile, SaveFile, Folder };

struct ModalRequest
{
    ModalKind kind = ModalKind::Message;
    QString text;        // message text, or a dialog's title
    QString caption;     // message-box caption
    int flags = 0;       // message-box flag word
    QDialog* form = nullptr;  // the form shown modally
    // File dialogs.
    QString filter;      // Qt filter string ("Проект (*.kiv);;Все файлы (*)")
    QString initialDir;
    QString fileName;    // proposed file name (in) / chosen one (answered by the handler)
    QString defaultExt;
};

// A handler answers one request: the message-box code, the form's modal result, or for
// a file dialog 1 (fileName set) / 0 (cancelled).
using ModalHandler = std::function<int(ModalRequest&)>;

// Installs a handler (tests); an empty one restores the real dialogs.
void setModalHandler(ModalHandler handler);
bool hasModalHandler();

int runModal(ModalRequest& request);

// The real box the program shows for a message-box request, built but not shown: its
// buttons follow the flag word's set, the default button its default-button bits, and each
// button carries the code it answers (messageBoxAnswer).
std::unique_ptr<QMessageBox> makeMessageBox(const ModalRequest& request, QWidget* parent = nullptr);
// The code a box made by makeMessageBox answers once it has closed: its clicked button's, or
// for a box closed by the title bar Cancel where there is one, else No or the single OK.
int messageBoxAnswer(const QMessageBox& box, int flags);

// The application's message box: returns IDOK, IDCANCEL, IDYES or IDNO.
int MessageBox(const QString& text, const QString& caption, int flags);
// A plain message with an OK button.
void ShowMessage(const QString& text);
// Shows a form modally and returns its modal result (mrOk, mrCancel ...).
int ShowModal(QDialog* form);

// Open and save dialogs. Return true when the user chose a file (in fileName).
struct FileDialogOptions
{
    QString title;
    QString filter;       // Windows style "Name|*.ext;*.ext2|..." or Qt style; both accepted
    QString initialDir;   // "C:" or empty means the user's home folder
    QString fileName;
    QString defaultExt;
    bool overwritePrompt = false;
};
bool ExecuteOpenDialog(FileDialogOptions& options);
bool ExecuteSaveDialog(FileDialogOptions& options);
bool SelectDirectory(const QString& title, QString& directory);

// The text of a real message box: every run without blanks longer than `longest`
// characters (a long path, a long file name) gets zero-width break opportunities (U+200B)
// after each '/' or backslash and at least every `longest` characters, so that the box wraps it
// within the screen instead of cutting it off. Other text is left as it is.
QString breakLongRuns(const QString& text, int longest = 40);

// A Windows filter "Все файлы|*.*|Проект|*.kiv" as a Qt filter list.
QString qtFilter(const QString& windowsFilter);

}  // namespace bw
