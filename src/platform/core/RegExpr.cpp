/*
 * Compiles the program's pattern dialect with PCRE2 over windows-1251 bytes and returns matches as
 * byte spans. Rewriter translates the pattern first: \s and \S become explicit classes, and the
 * Cyrillic letter ranges in classes get their Ё and ё bytes added. Each output byte records its
 * input offset, so compile errors point into the caller's text. RegExpr holds the compiled code
 * with pcre2_code_free as its deleter. match fills a RegMatch with the subject and one start/end
 * pair per group, -1 when unset. The QString overloads convert to and from windows-1251 around the
 * byte versions.
 */
#include "platform/core/RegExpr.h"

#include "platform/core/CodePages.h"

// Must be defined before pcre2.h is included, to select the 8-bit API that the single-byte
// subjects need.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cctype>

namespace bw {

namespace {

constexpr unsigned char kCapA = 0xC0;    // А
constexpr unsigned char kCapYa = 0xDF;   // Я
constexpr unsigned char kCapYo = 0xA8;   // Ё
constexpr unsigned char kSmallA = 0xE0;  // а
constexpr unsigned char kSmallYa = 0xFF; // я
constexpr unsigned char kSmallYo = 0xB8; // ё

// \s of the program: blank, tab, LF, CR and form feed (PCRE2's own \s adds VT).
constexpr char kSpaceSet[] = "\\t\\n\\f\\r ";

// Turns the program's pattern dialect into a PCRE2 pattern, remembering for every output
// byte the input offset it came from (to report compile errors against the caller's text).
class Rewriter
{
public:
    explicit Rewriter(const QByteArray& in) : in_(in) {}

    // A "(?#" comment is copied whole, so a '[' or backslash inside it is never taken for a class
    // or an escape. An unclosed comment is copied to the end.
    QByteArray run()
    {
        qsizetype i = 0;
        while (i < in_.size()) {
            const char c = in_[i];
            if (c == '\\')
                i = escapeOutside(i);
            else if (c == '[')
                i = charClass(i);
            else if (c == '(' && in_.mid(i, 3) == "(?#")
                i = copyThrough(i, in_.indexOf(')', i + 3));
            else
                i = copy(i, i + 1);
        }
        return out_;
    }

    // errorAt may equal the output length (an error at the end of the pattern); that maps to the
    // input's length.
    qsizetype originOf(qsizetype outOffset) const
    {
        if (outOffset < 0)
            return 0;
        if (outOffset >= qsizetype(origin_.size()))
            return in_.size();
        return origin_[outOffset];
    }

private:
    qsizetype copy(qsizetype from, qsizetype to)
    {
        to = qMin(to, in_.size());
        for (qsizetype k = from; k < to; ++k)
            put(in_[k], k);
        return to;
    }

    // Copies up to and including the byte at last; to the end when last is -1.
    qsizetype copyThrough(qsizetype from, qsizetype last)
    {
        return copy(from, last < 0 ? in_.size() : last + 1);
    }

    void put(char c, qsizetype origin)
    {
        // out_ and origin_ grow together, so origin_[k] is always the input offset of out_[k].
        out_.append(c);
        origin_.push_back(origin);
    }

    void put(const char* s, qsizetype origin)
    {
        for (; *s; ++s)
            put(*s, origin);
    }

    qsizetype quoted(qsizetype i)
    {
        // \Q...\E is copied verbatim, so nothing inside it is rewritten. Without \E, the rest of
        // the pattern is copied.
        const qsizetype e = in_.indexOf("\\E", i + 2);
        return copy(i, e < 0 ? in_.size() : e + 2);
    }

    qsizetype escapeOutside(qsizetype i)
    {
        const char d = i + 1 < in_.size() ? in_[i + 1] : '\0';
        // \s at input offset 4 becomes "[\t\n\f\r ]", and each of those output bytes gets origin
        // 4.
        if (d == 's') {
            put("[", i);
            put(kSpaceSet, i);
            put("]", i);
            return i + 2;
        }
        if (d == 'S') {
            put("[^", i);
            put(kSpaceSet, i);
            put("]", i);
            return i + 2;
        }
        if (d == 'Q')
            return quoted(i);
        return copy(i, i + escapeLength(i));
    }

    // Length of the escape sequence at i, as PCRE2 reads it (enough to find where the next
    // class item starts).
    qsizetype escapeLength(qsizetype i) const
    {
        // Examples: "\x41" gives 4, "\x{...}" runs through its '}', "\101" takes up to three octal
        // digits (4), "\cA" gives 3, any other escape gives 2. "\x{" without a '}' gives 2.
        if (i + 1 >= in_.size())
            return 1;
        const char d = in_[i + 1];
        auto runOf = [&](qsizetype from, int maxLen, auto pred) {
            qsizetype k = from;
            while (k < in_.size() && k - from < maxLen && pred(in_[k]))
                ++k;
            // The length is counted from the backslash at i, not from `from`.
            return k - i;
        };
        auto isHex = [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)) != 0; };
        auto isOct = [](char ch) { return ch >= '0' && ch <= '7'; };
        if (d == 'c')
            return qMin<qsizetype>(3, in_.size() - i);
        if ((d == 'x' || d == 'o') && i + 2 < in_.size() && in_[i + 2] == '{') {
            const qsizetype close = in_.indexOf('}', i + 3);
            return close < 0 ? 2 : close + 1 - i;
        }
        if (d == 'x')
            return runOf(i + 2, 2, isHex);
        if (isOct(d))
            return runOf(i + 1, 3, isOct);
        return 2;
    }

    // A character class from its "[" to its "]" (or to the end when it is not closed: the
    // compiler then reports it).
    qsizetype charClass(qsizetype i)
    {
        put('[', i);
        qsizetype j = i + 1;
        // A ']' right after "[" or "[^" is a member, not the end; first is true only at that
        // position.
        if (j < in_.size() && in_[j] == '^')
            put('^', j++);
        bool first = true;
        while (j < in_.size()) {
            if (in_[j] == ']' && !first)
                return copy(j, j + 1);
            first = false;
            const Item a = item(j);
            const qsizetype dash = a.end;
            // A range is seen only when its start is a plain byte and the '-' is not followed by
            // ']', so "[a-]" keeps a literal dash.
            if (a.byte >= 0 && dash + 1 < in_.size() && in_[dash] == '-' && in_[dash + 1] != ']') {
                const Item b = item(dash + 1);
                // kCapYo lies outside the kCapA to kCapYa span, so a plain range would miss it; it
                // is added after the range.
                if (a.byte == kCapA && b.byte == kCapYa) {
                    cyrillicRange(j, kCapA, kCapYa, kCapYo);
                } else if (a.byte == kSmallA && b.byte == kSmallYa) {
                    cyrillicRange(j, kSmallA, kSmallYa, kSmallYo);
                } else if (a.byte == kCapA && b.byte == kSmallYa) {
                    // Every Cyrillic letter, in both cases: Ё and ё stand outside the range.
                    cyrillicRange(j, kCapA, kSmallYa, kCapYo);
                    put(char(kSmallYo), j);
                } else {
                    // Any other range, including one that ends in an escape, is copied unchanged
                    // up to b.end.
                    copy(j, b.end);
                }
                j = b.end;
            } else if (a.spaceClass) {
                put(kSpaceSet, j);
                j = a.end;
            } else {
                j = copy(j, a.end);
            }
        }
        // Reaching the end with no closing ']' returns in_.size() and leaves the class open for
        // the compiler to report.
        return j;
    }

    void cyrillicRange(qsizetype at, unsigned char lo, unsigned char hi, unsigned char yo)
    {
        put(char(lo), at);
        put('-', at);
        put(char(hi), at);
        put(char(yo), at);
    }

    struct Item
    {
        qsizetype end;
        int byte;         // the literal byte, -1 for anything else
        bool spaceClass;  // \s
    };

    // Says where the class member at j ends. POSIX items [:name:], [.x.] and [=x=] are skipped as
    // one unit, so their ']' does not close the class. When their closer is missing, the '[' is a
    // plain byte.
    Item item(qsizetype j) const
    {
        const char c = in_[j];
        if (c == '\\') {
            const char d = j + 1 < in_.size() ? in_[j + 1] : '\0';
            if (d == 'Q') {
                const qsizetype e = in_.indexOf("\\E", j + 2);
                return {e < 0 ? in_.size() : e + 2, -1, false};
            }
            return {j + escapeLength(j), -1, d == 's'};
        }
        if (c == '[' && j + 1 < in_.size() && (in_[j + 1] == ':' || in_[j + 1] == '.' || in_[j + 1] == '=')) {
            const char kind[3] = {in_[j + 1], ']', '\0'};
            const qsizetype e = in_.indexOf(kind, j + 2);
            if (e >= 0)
                return {e + 2, -1, false};
        }
        return {j + 1, static_cast<unsigned char>(c), false};
    }

    const QByteArray& in_;
    QByteArray out_;
    std::vector<qsizetype> origin_;
};

QString pcreMessage(int code)
{
    PCRE2_UCHAR buffer[256];
    // Falls back to the bare code when PCRE2 has no message for it.
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0)
        return QStringLiteral("error %1").arg(code);
    return QString::fromLatin1(reinterpret_cast<const char*>(buffer));
}

}  // namespace

// --- RegMatch ------------------------------------------------------------------------

int RegMatch::groupCount() const
{
    // spans_ has two entries for the whole match plus two per group, so 8 entries mean 3 groups.
    return spans_.empty() ? 0 : int(spans_.size() / 2) - 1;
}

qsizetype RegMatch::offset(int group) const
{
    // Group 0 is the whole match. Out-of-range groups give -1, as in a failed match.
    if (group < 0 || group > groupCount() || spans_.empty())
        return -1;
    return spans_[2 * group];
}

qsizetype RegMatch::length(int group) const
{
    const qsizetype start = offset(group);
    // An unset group has offset -1 and so length 0.
    return start < 0 ? 0 : spans_[2 * group + 1] - start;
}

qsizetype RegMatch::end() const
{
    return spans_.empty() ? -1 : spans_[1];
}

QByteArray RegMatch::captured(int group) const
{
    const qsizetype start = offset(group);
    return start < 0 ? QByteArray() : subject_.mid(start, length(group));
}

QString RegMatch::capturedText(int group) const
{
    return cp::fromCp1251(captured(group));
}

// Expands "$$" to a dollar, "$&" and "$0" to the whole match, "$1" to "$9" to one group each, and
// "${12}" to any group number. Any other "$" is copied as is; "$12" is group 1 followed by "2".
QByteArray RegMatch::substitute(const QByteArray& templ) const
{
    QByteArray out;
    qsizetype i = 0;
    while (i < templ.size()) {
        const char c = templ[i];
        const char d = i + 1 < templ.size() ? templ[i + 1] : '\0';
        if (c != '$') {
            out.append(c);
            ++i;
        } else if (d == '$') {
            out.append('$');
            i += 2;
        } else if (d == '&') {
            out.append(captured(0));
            i += 2;
        } else if (d >= '0' && d <= '9') {
            out.append(captured(d - '0'));
            i += 2;
        } else if (d == '{') {
            const qsizetype close = templ.indexOf('}', i + 2);
            bool ok = false;
            const int group = close < 0 ? -1 : templ.mid(i + 2, close - i - 2).toInt(&ok);
            // "${" with no closing brace or no number keeps the "$" literally, and the scan goes
            // on at the "{".
            if (!ok) {
                out.append(c);
                ++i;
                continue;
            }
            out.append(captured(group));
            i = close + 1;
        } else {
            out.append(c);
            ++i;
        }
    }
    return out;
}

QString RegMatch::substitute(const QString& templ) const
{
    return cp::fromCp1251(substitute(cp::toCp1251Bytes(templ)));
}

// --- RegExpr -------------------------------------------------------------------------

RegExpr::RegExpr()
    : error_(QStringLiteral("no pattern"))
{
}

RegExpr::RegExpr(const QByteArray& pattern)
    : pattern_(pattern)
{
    compile();
}

RegExpr::RegExpr(const QString& pattern)
    : pattern_(cp::toCp1251Bytes(pattern))
{
    // The pattern is not compiled; errorOffset_ becomes the index of the first character without a
    // windows-1251 byte, and code_ stays empty.
    if (!cp::fitsCp1251(pattern)) {
        error_ = QStringLiteral("the pattern has characters outside windows-1251");
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            if (cp::toCp1251(pattern[i].unicode()) < 0) {
                errorOffset_ = i;
                break;
            }
        }
        return;
    }
    compile();
}

void RegExpr::compile()
{
    Rewriter rewriter(pattern_);
    const QByteArray translated = rewriter.run();
    int errorCode = 0;
    PCRE2_SIZE errorAt = 0;
    // '.' matches newlines, '$' does not match before a final newline, and UTF and Unicode
    // properties are refused. The engine therefore compares single bytes, which the Cyrillic
    // ranges rely on.
    const uint32_t options = PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.constData()),
                                     size_t(translated.size()), options, &errorCode, &errorAt, nullptr);
    if (!code) {
        // errorAt is an offset into the translated pattern; originOf maps it back, so an error
        // after an expanded \s points at the caller's \s.
        errorOffset_ = rewriter.originOf(qsizetype(errorAt));
        error_ = QStringLiteral("%1 at offset %2").arg(pcreMessage(errorCode)).arg(errorOffset_);
        return;
    }
    code_.reset(code, pcre2_code_free);
}

RegMatch RegExpr::match(const QByteArray& subject, qsizetype from) const
{
    RegMatch result;
    // from may equal the subject's size, so an empty match at the very end can still be found.
    if (!code_ || from < 0 || from > subject.size())
        return result;
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code_.get(), nullptr), pcre2_match_data_free);
    if (!data)
        return result;
    const int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(subject.constData()),
                               size_t(subject.size()), size_t(from), 0, data.get(), nullptr);
    if (rc <= 0)  // no match, or a matching limit was hit: both count as no match
        return result;
    uint32_t groups = 0;
    pcre2_pattern_info(code_.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const uint32_t pairs = pcre2_get_ovector_count(data.get());
    result.subject_ = subject;
    result.spans_.assign(2 * (size_t(groups) + 1), -1);
    // Only groups below rc were set by this match; higher ones stay -1, as do groups that PCRE2
    // reports unset.
    for (uint32_t g = 0; g <= groups && g < pairs && g < uint32_t(rc); ++g) {
        if (ovector[2 * g] == PCRE2_UNSET)
            continue;
        result.spans_[2 * g] = qsizetype(ovector[2 * g]);
        result.spans_[2 * g + 1] = qsizetype(ovector[2 * g + 1]);
    }
    return result;
}

RegMatch RegExpr::match(const QString& subject, qsizetype from) const
{
    return match(cp::toCp1251Bytes(subject), from);
}

RegMatch RegExpr::matchNext(const RegMatch& previous) const
{
    if (!previous.hasMatch())
        return RegMatch();
    // After an empty match the search moves on one byte, or it would find the same empty match
    // forever. For example, "x*" on "ab" matches empty at 0, so the next search starts at 1.
    const qsizetype from = previous.end() + (previous.length() == 0 ? 1 : 0);
    return match(previous.subject(), from);
}

qsizetype RegExpr::position(const QByteArray& subject) const
{
    return match(subject).position();
}

qsizetype RegExpr::position(const QString& subject) const
{
    return match(subject).position();
}

QByteArray RegExpr::replace(const QByteArray& subject, const QByteArray& templ) const
{
    QByteArray out;
    qsizetype copied = 0;
    for (RegMatch m = match(subject); m.hasMatch(); m = matchNext(m)) {
        // The text between matches is copied unchanged; the last match's end marks where the tail
        // begins.
        out.append(subject.mid(copied, m.offset() - copied));
        out.append(m.substitute(templ));
        copied = m.end();
    }
    out.append(subject.mid(copied));
    return out;
}

QString RegExpr::replace(const QString& subject, const QString& templ) const
{
    return cp::fromCp1251(replace(cp::toCp1251Bytes(subject), cp::toCp1251Bytes(templ)));
}

}  // namespace bw
