// The rich edit of the program, over QTextEdit: RTF in and out through the program's own
// reader and writer, selection by start and length, plain text with CR LF line breaks,
// formatted copy and paste through the clipboard, and a maximum length.
#pragma once

#include <QTextCursor>
#include <QTextEdit>

namespace bw {

class TRichEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit TRichEdit(QWidget* parent = nullptr);

    // Maximum number of characters the control accepts (0: no limit).
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int length) { m_maxLength = length; }

    // Loads a file: RTF through our reader, any other file as plain text (UTF-8 when it
    // is valid UTF-8, else windows-1251). What is not a regular readable file is not
    // opened at all. On failure the control is left empty and error tells why.
    bool LoadFromFile(const QString& path, QString* error = nullptr);
    // The whole content as RTF, and loading RTF (false, content unchanged, when not RTF).
    QByteArray RtfText() const;
    bool SetRtfText(const QByteArray& rtf);
    void Clear();

    // Plain text; every line break counts as CR LF.
    QString Text() const;
    // Plain text with one '\n' per line break: positions match the selection's.
    QString RawText() const;
    int TextLength() const { return static_cast<int>(Text().size()); }
    // Lines (paragraphs; a soft line break starts a new line as well).
    QStringList Lines() const;

    // Selection by 0-based position and length (a paragraph break counts one position).
    int SelStart() const;
    int SelLength() const;
    void SetSelection(int start, int length);
    // The selection's plain text and RTF leave out the markers of lists (see ListMarkers.h).
    QString SelText() const;
    // The selection as RTF (empty selection: empty array).
    QByteArray SelRtf() const;
    // Colour (Windows BGR 0x00BBGGRR; -1 clears to automatic) and size of the selection.
    void SetSelColor(int bgr);
    void SetSelSize(int points);

    // Clipboard: copy and cut put plain text, HTML and RTF; paste takes RTF, else HTML
    // (unless that is just the plain text again, as a PDF viewer puts it), else plain
    // text; PastePlain takes only the plain text. Pastes respect MaxLength.
    void CopyToClipboard() const;
    void CutToClipboard();
    void PasteFromClipboard();
    void PastePlain();
    // What joins the cells of a pasted table row, which becomes one line (a blank unless
    // set otherwise).
    void SetCellSeparator(QChar separator) { m_cellSeparator = separator; }

protected:
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Undo and Redo put the caret where the change was and drop the selection, but the base
    // control says so only when the caret's position changed: a selection they end with the
    // caret where it stood is announced here (selectionChanged), as any other.
    void AnnounceSelectionChange(const QTextCursor& before);
    // Room left under MaxLength for inserted text (replacing the selection).
    int RoomLeft() const;
    int m_maxLength = 0;
    QChar m_cellSeparator = QLatin1Char(' ');
};

// The clipboard's RTF format.
inline constexpr const char* kRtfMime = "text/rtf";

}  // namespace bw
