// Small value forms of the marking dialogs: a pair of texts joined by one separator
// (a page range "125-131", an operator "organisation|name"), and the key filter the
// dialogs' edits apply to typed characters.
#pragma once

#include <QString>

class QKeyEvent;

namespace bw {

// The text without its leading and trailing characters of codes 0 to 32.
QString TrimBlanks(const QString& text);

// A value split at its first separator: the text before it and everything after it.
struct SplitPair
{
    QString first;
    QString second;
    bool separated = false;  // false: no separator, first is the whole value
};
SplitPair SplitAtFirst(const QString& value, QChar separator);

// first trimmed; when that is not empty and second is not empty, first + separator +
// second trimmed. An empty first gives an empty value, whatever second holds.
QString JoinPair(const QString& first, const QString& second, QChar separator);

// The character that a key press types, as an edit's key filter sees it: Backspace is
// code 8, Ctrl with a letter its control code (Ctrl+V is 22). Keys that type nothing
// (arrows, Delete, Home...) and the dialog keys (Enter, Esc, Tab) give false: they are
// never filtered.
bool TypedChar(const QKeyEvent& event, QChar& typed);

// Key filters: digits, Latin letters and Backspace (page numbers, ISSN halves), or
// digits and Backspace only (years, days, codes).
bool IsDigitOrLatin(QChar c);
bool IsDigitKey(QChar c);

}  // namespace bw
