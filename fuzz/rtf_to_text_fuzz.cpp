// Fuzzes the RTF-to-text converter. The first byte picks the output encoding (bits 0-1)
// and the markup flags (bits 2-3); the rest is the RTF. Besides memory safety the output
// is checked: a well-formed encoding, only characters XML 1.0 allows, valid escapes and
// balanced tags of the kinds the markup flags allow.
#include "export/core/RtfToText.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// Aborting turns any failed check into a crash, which libFuzzer reports along with the input that
// caused it.
[[noreturn]] void fail()
{
    std::abort();
}

void check(bool ok)
{
    if (!ok)
        fail();
}

bool isXmlChar(uint32_t u)
{
    // These are the Char ranges of XML 1.0. They leave out the surrogates, U+FFFE and U+FFFF, and
    // every control character except tab, LF and CR.
    return u == 0x09 || u == 0x0A || u == 0x0D || (u >= 0x20 && u <= 0xD7FF)
           || (u >= 0xE000 && u <= 0xFFFD) || (u >= 0x10000 && u <= 0x10FFFF);
}

// Decodes the output into code points; windows-1251 bytes above 0x7F stand for themselves
// (only their being single bytes matters here).
std::vector<uint32_t> decode(const QByteArray& out, int mode)
{
    std::vector<uint32_t> chars;
    const auto* p = reinterpret_cast<const unsigned char*>(out.constData());
    const qsizetype n = out.size();
    // The output is little-endian UTF-16. For example, bytes 3D D8 00 DE give w = 0xD83D and lo =
    // 0xDE00, which combine to 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (mode == bw::rmUnicode) {
        check(n % 2 == 0);
        for (qsizetype i = 0; i < n; i += 2) {
            const uint32_t w = p[i] | (p[i + 1] << 8);
            if (w >= 0xD800 && w <= 0xDBFF) {
                // A high surrogate must be followed by a complete second unit, and that unit must
                // be a low surrogate.
                check(i + 3 < n);
                const uint32_t lo = p[i + 2] | (p[i + 3] << 8);
                check(lo >= 0xDC00 && lo <= 0xDFFF);
                chars.push_back(0x10000 + ((w - 0xD800) << 10) + (lo - 0xDC00));
                i += 2;
            } else {
                // A low surrogate standing alone is rejected.
                check(w < 0xDC00 || w > 0xDFFF);
                chars.push_back(w);
            }
        }
        return chars;
    }
    if (mode == bw::rmAnsi) {
        for (qsizetype i = 0; i < n; ++i)
            chars.push_back(p[i] < 0x80 ? p[i] : 0x400 + p[i]);
        return chars;
    }
    // Any other mode is decoded as UTF-8.
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = p[i];
        int extra = 0;
        uint32_t u = 0;
        uint32_t min = 0;
        if (b < 0x80) {
            u = b;
        } else if ((b & 0xE0) == 0xC0) {
            // The min value rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so
            // the check fails. Values above 0x10FFFF get past this step and are caught later by
            // isXmlChar.
            extra = 1, u = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, u = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, u = b & 0x07, min = 0x10000;
        } else {
            // A continuation byte, or any byte from F8 up, cannot start a character.
            fail();
        }
        // Every continuation byte must lie within the output.
        check(i + extra < n);
        for (int k = 1; k <= extra; ++k) {
            check((p[i + k] & 0xC0) == 0x80);
            u = (u << 6) | (p[i + k] & 0x3F);
        }
        check(u >= min && (u < 0xD800 || u > 0xDFFF));
        chars.push_back(u);
        i += 1 + extra;
    }
    return chars;
}

bool startsWith(const std::vector<uint32_t>& s, std::size_t at, std::string_view what)
{
    if (at + what.size() > s.size())
        return false;
    for (std::size_t k = 0; k < what.size(); ++k)
        if (s[at + k] != static_cast<unsigned char>(what[k]))
            return false;
    return true;
}

void checkMarkup(const std::vector<uint32_t>& s, int mode, int markup)
{
    // Each tag kind is allowed only when its markup flag is set; the Symbol font tag is allowed
    // only in ansi mode.
    struct TagText { std::string_view open, close; bool allowed; };
    const TagText tags[] = {
        {"<i>", "</i>", (markup & bw::mfItalicBold) != 0},
        {"<sup>", "</sup>", (markup & bw::mfSupSub) != 0},
        {"<sub>", "</sub>", (markup & bw::mfSupSub) != 0},
        {"<font face=\"Symbol\">", "</font>", mode == bw::rmAnsi},
    };
    std::vector<int> open;
    for (std::size_t i = 0; i < s.size();) {
        const uint32_t u = s[i];
        check(isXmlChar(u));
        // A '>' is allowed only as the end of a recognised tag, which is skipped whole; a bare one
        // fails.
        check(u != '>');
        if (u == '&') {
            if (startsWith(s, i, "&amp;") || startsWith(s, i, "&lt;") || startsWith(s, i, "&gt;")) {
                // Only &amp; has 'a' as its second character, so it skips 5 code points, and &lt;
                // or &gt; skips 4.
                i += s[i + 1] == 'a' ? 5 : 4;
                continue;
            }
            // Any other '&' must start a numeric reference, and those are allowed only in ansi
            // mode.
            check(mode == bw::rmAnsi && startsWith(s, i, "&#"));
            uint64_t value = 0;
            std::size_t k = i + 2;
            // This reads at most 10 digits, so the value cannot overflow: for example, "&#8470;"
            // gives 8470 and leaves k on the ';'.
            for (; k < s.size() && s[k] >= '0' && s[k] <= '9' && k < i + 12; ++k)
                value = value * 10 + (s[k] - '0');
            // The reference needs at least one digit and a closing ';', and the character it names
            // must be an XML character.
            check(k > i + 2 && k < s.size() && s[k] == ';' && isXmlChar(static_cast<uint32_t>(value)));
            i = k + 1;
            continue;
        }
        if (u == '<') {
            bool matched = false;
            // An open tag is pushed onto the stack. A close tag must match the top of the stack,
            // so "<i><sup></i>" fails.
            for (int t = 0; t < 4 && !matched; ++t) {
                if (startsWith(s, i, tags[t].open)) {
                    check(tags[t].allowed);
                    open.push_back(t);
                    i += tags[t].open.size();
                    matched = true;
                } else if (startsWith(s, i, tags[t].close)) {
                    check(!open.empty() && open.back() == t);
                    open.pop_back();
                    i += tags[t].close.size();
                    matched = true;
                }
            }
            // A '<' that starts none of the known tags fails.
            check(matched);
            continue;
        }
        ++i;
    }
    // Every tag opened must be closed by the end of the output.
    check(open.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // For example, a first byte of 0x0E gives mode 2 and markup 3.
    const int mode = data[0] & 3;
    const int markup = (data[0] >> 2) & 3;
    const QByteArrayView rtf(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    // The prefix shows that the converter appends to out instead of replacing it, and that
    // r.appended counts only the added bytes.
    QByteArray out("prefix");
    const bw::RtfValueResult r = bw::RtfConvertValue({rtf, mode, markup}, out);
    check(r.code >= bw::rtfDone && r.code <= bw::rtfBadHexDigit);
    check(out.startsWith("prefix") && r.appended == out.size() - 6);
    // Only the appended bytes are decoded and checked.
    checkMarkup(decode(out.sliced(6), mode), mode, markup);

    // The byte reader walks the whole input and never moves before its start.
    bw::RtfStream s{rtf};
    qsizetype count = 0;
    // The reader returns a negative value at the end of the input, so the count must equal the
    // input size.
    while (bw::RtfReadByte(s) >= 0)
        ++count;
    check(count == rtf.size() && s.pos == rtf.size());
    return 0;
}
