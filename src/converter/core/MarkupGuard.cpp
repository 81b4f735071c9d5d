/*
 * Counts element depth and attributes per start tag as bytes stream past, with a state machine
 * whose state lasts across calls, so a tag, comment or quote may be split over any pieces.
 * MarkupGuard feeds each chunk it reads from its input to the scanner and hands on only the bytes
 * before a refusal.
 */
#include "converter/core/MarkupGuard.h"

#include <cstring>

namespace bw::convert {

namespace {

// Matched after "<!" one character at a time in m_run; the terminating zero marks a full match.
constexpr char kComment[] = "--";
constexpr char kCData[] = "[CDATA[";

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

qint64 MarkupScanner::feed(const char* data, qint64 size)
{
    if (m_refused)
        return 0;
    for (qint64 i = 0; i < size; ++i)
    {
        const char c = data[i];
        switch (m_state)
        {
        case State::Text:
        {
            // Text is skipped whole up to the next markup.
            const void* next = std::memchr(data + i, '<', size_t(size - i));
            if (!next)
                return size;
            // i lands on the "<"; the loop's ++i moves on to the character Open judges.
            i = static_cast<const char*>(next) - data;
            m_state = State::Open;
            break;
        }
        case State::Open:
            if (c == '/')
                m_state = State::EndTag;
            else if (c == '!')
            {
                m_state = State::Bang;
                m_run = 0;
            }
            else if (c == '?')
            {
                m_state = State::Instruction;
                m_last = 0;
            }
            else
            {
                // Depth counts on entry: with a limit of 1000 the 1001st open element is refused,
                // and only the bytes before this character are handed on.
                if (++m_depth > m_depthLimit)
                {
                    m_refused = true;
                    return i;
                }
                m_state = State::StartTag;
                m_attributes = 0;
                m_quote = 0;
                // So ">" can tell "<br/>" (last '/') from "<br>".
                m_last = c;
            }
            break;
        case State::StartTag:
            if (m_quote)
            {
                if (c == m_quote)
                    m_quote = 0;
                break;
            }
            if (c == '"' || c == '\'')
                m_quote = c;
            else if (c == '=')
            {
                // Each attribute has its one "=" outside the values.
                if (++m_attributes > m_attributeLimit)
                {
                    m_refused = true;
                    return i;
                }
            }
            else if (c == '>')
            {
                // A self-closing tag never gets an end tag, so its level is given back here.
                if (m_last == '/')
                    --m_depth;
                m_state = State::Text;
                break;
            }
            if (!blank(c))
                m_last = c;
            break;
        case State::EndTag:
            if (c == '>')
            {
                --m_depth;
                m_state = State::Text;
            }
            break;
        case State::Bang:
            // "<!--", "<![CDATA[" or any other declaration.
            if (m_run == 0)
                m_prefix = c == '-' ? kComment : c == '[' ? kCData : nullptr;
            // m_run persists between calls, so "<![CDA" then "TA[" still matches.
            if (m_prefix && c == m_prefix[m_run])
            {
                if (m_prefix[++m_run] == 0)
                {
                    m_state = m_prefix == kComment ? State::Comment : State::CData;
                    m_run = 0;
                }
                break;
            }
            m_state = State::Declaration;
            m_quote = 0;
            m_brackets = 0;
            // Undone so the loop's ++i hands this same character to Declaration.
            --i;  // this character is the declaration's
            break;
        // For "--->" the run reaches 3 and ">" ends it; ">" after a single dash resets the run.
        case State::Comment:
        case State::CData:
            // Ends at "-->" or "]]>": two or more of its closing character, then ">".
            if (c == (m_state == State::Comment ? '-' : ']'))
                ++m_run;
            else if (c == '>' && m_run >= 2)
                m_state = State::Text;
            else
                m_run = 0;
            break;
        case State::Instruction:
            // m_last was reset on entry, so "<?>" does not end here.
            if (c == '>' && m_last == '?')
                m_state = State::Text;
            m_last = c;
            break;
        // A ">" inside quotes or an open "[...]" subset does not end the declaration.
        case State::Declaration:
            if (m_quote)
            {
                if (c == m_quote)
                    m_quote = 0;
            }
            else if (c == '"' || c == '\'')
                m_quote = c;
            else if (c == '[')
                ++m_brackets;
            else if (c == ']')
                --m_brackets;
            else if (c == '>' && m_brackets <= 0)
                m_state = State::Text;
            break;
        }
    }
    return size;
}

MarkupGuard::MarkupGuard(QIODevice& in, int depthLimit, int attributeLimit)
    : m_in(in), m_scanner(depthLimit, attributeLimit)
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 MarkupGuard::readData(char* data, qint64 maxSize)
{
    if (m_scanner.refused())
        return -1;
    const qint64 got = m_in.read(data, maxSize);
    if (got <= 0)
        return got;
    // A refusal inside this chunk cuts the count to the bytes before it; later reads return -1.
    return m_scanner.feed(data, got);
}

}  // namespace bw::convert
