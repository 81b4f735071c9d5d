/*
 * Helpers for the marking dialogs' small values: trimming, splitting and joining a two-part text
 * at one separator, and turning a key press into the character that a digit or letter filter
 * checks.
 */
#include "marking/core/DialogValues.h"

#include <QKeyEvent>

namespace bw {

QString TrimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Codes 0 to 32 cover tabs, line breaks and control codes as well as the space, so an
    // all-blank text gives an empty one.
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

SplitPair SplitAtFirst(const QString& value, QChar separator)
{
    const qsizetype at = value.indexOf(separator);
    if (at < 0)
        return {value, QString(), false};
    // Only the first separator splits: "125-131-2" with '-' gives "125" and "131-2".
    return {value.left(at), value.mid(at + 1), true};
}

QString JoinPair(const QString& first, const QString& second, QChar separator)
{
    QString value = TrimBlanks(first);
    if (!value.isEmpty() && !second.isEmpty())
        value += separator + TrimBlanks(second);
    return value;
}

bool TypedChar(const QKeyEvent& event, QChar& typed)
{
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return false;
    case Qt::Key_Backspace:
        typed = QChar(8);
        return true;
    default:
        break;
    }
    if ((event.modifiers() & Qt::ControlModifier) && event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z) {
        // Ctrl+V gives Key_V - Key_A + 1 = 22, the letter's control code.
        typed = QChar(event.key() - Qt::Key_A + 1);
        return true;
    }
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    typed = text.at(0);
    return true;
}

bool IsDigitOrLatin(QChar c)
{
    const char16_t u = c.unicode();
    return IsDigitKey(c) || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

bool IsDigitKey(QChar c)
{
    const char16_t u = c.unicode();
    // Backspace (8) passes, so an edit with this filter can still delete.
    return (u >= u'0' && u <= u'9') || u == 8;
}

}  // namespace bw
