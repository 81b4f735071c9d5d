#include "export/core/RtfToText.h"

#include "platform/core/CodePages.h"
#include "platform/core/SymbolFonts.h"

#include <array>
#include <climits>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

namespace bw {

namespace {

// A control word keeps at most this many letters, its parameter at most this many digits'
// worth of value: longer words are read to their end and cut, larger numbers saturate.
constexpr int kKeywordLetters = 51;
constexpr int kFontCount = 100;
// Rich-edit values nest a handful of groups; a deeper stack is refused like a failed
// allocation of a group record.
constexpr std::size_t kMaxGroupDepth = 10000;

// Code-page numbers with a meaning of their own.
constexpr int kSystemAnsi = kCharsetSystemAnsi;
constexpr int kSystemOem = kCharsetSystemOem;
constexpr int kSystemMac = kCharsetSystemMac;
constexpr int kSymbol = kCharsetSymbol;
// The other symbol fonts (Wingdings...): this plus their symbols::SymbolFont.
constexpr int kOtherSymbolFont = 0x10000;
constexpr int kShiftJisMarker = kCharsetShiftJis;
constexpr int kHangulMarker = kCharsetHangul;
constexpr int kGb2312Marker = kCharsetGb2312;
// What the system code pages are on the operators' (Russian) systems.
constexpr int kAnsiCodePage = 1251;
constexpr int kOemCodePage = 866;
constexpr int kMacCodePage = 10007;

constexpr char32_t kNoChar = 0xFFFFFFFF;

struct RtfKeyword
{
    std::string_view Keyword;
    int Kind;
    int Value;
};

// Kinds: 0 header code page, 1 font, 2 body start, 3 character, 4 italic, 5 super/sub,
// 6 up/down, 7 hex byte or Unicode character, 8 hidden text.
constexpr RtfKeyword kKeywords[] = {
    {"ansicpg", 0, 0},  {"deflang", 0, 1},  {"f", 1, 0},        {"fnil", 1, 1},
    {"fcharset", 1, 1}, {"viewkind", 2, 1}, {"pard", 2, 1},     {"i", 4, 1},
    {"plain", 4, 0},    {"super", 5, 1},    {"sub", 5, 2},      {"nosupersub", 5, 0},
    {"up", 6, 1},       {"dn", 6, 2},       {"down", 6, 2},     {"v", 8, 1},
    {"'", 7, 0},        {"u", 7, 1},        {"\n", 3, 10},      {"\r", 3, 13},
    {"tab", 3, 9},      {"{", 3, 123},      {"}", 3, 125},      {"\\", 3, 92},
    {"emdash", 3, 45},  {"endash", 3, 45},  {"emspace", 3, 32}, {"enspace", 3, 32},
    {"~", 3, 32},
};
static_assert(std::size(kKeywords) == 29);

enum class Tag : unsigned char { Italic, Sup, Sub };

std::string_view openText(Tag t)
{
    switch (t) {
    case Tag::Italic: return "<i>";
    case Tag::Sup: return "<sup>";
    case Tag::Sub: return "<sub>";
    }
    return {};
}

std::string_view closeText(Tag t)
{
    switch (t) {
    case Tag::Italic: return "</i>";
    case Tag::Sup: return "</sup>";
    case Tag::Sub: return "</sub>";
    }
    return {};
}

// One open group. The enclosing group is the record below it on the stack.
struct RtfGroupState
{
    int CodePage = 0;
    int ItalicOpen = 0;
    int SupSub = 0;  // 0 none, 1 <sup> open, 2 <sub> open
};

struct RtfState
{
    QByteArray* OutStream = nullptr;
    int MarkupFlags = 0;
    int OutEncoding = rmPreview;
    int DefaultCodePage = 0;
    std::vector<RtfGroupState> Groups;  // GroupDepth is its size, TopGroup its last record
    bool SkipOutput = true;
    bool HexState = false;
    std::array<int, kFontCount> FontCodePage{};
    int CurrentFont = 0;
    // The names of the fonts, as far as the symbol fonts need them: the text of a font's
    // own group (not of the groups in it) up to its ';', the first time the font is
    // described. NamingFont is the font whose name is being read, NamingDepth its group's.
    std::array<QByteArray, kFontCount> FontName;
    std::array<bool, kFontCount> FontNamed{};
    int NamingFont = -1;
    std::size_t NamingDepth = 0;
    bool InBody = false;
    int LeadByte128 = 0;
    int LeadByte134 = 0;
    int LeadByte129 = 0;

    // Output side. Tags that stand open in the output, outermost first.
    std::vector<Tag> OpenTags;
    // Line breaks at the end of the output are held back (with any tags that follow them)
    // until more text follows, so that tags closed at the end go before the value's final
    // CR LF. Breaks holds the held line breaks alone, OpenAtBreak the tags open before them.
    bool Holding = false;
    QByteArray Tail;
    QByteArray Breaks;
    std::vector<Tag> OpenAtBreak;
    // A high surrogate from \u waiting for its low half.
    char16_t PendingHigh = 0;
    // The last code page looked up and its table.
    int TableCodePage = -1;
    const std::array<char16_t, 256>* Table = nullptr;
};

RtfState State;

RtfGroupState* topGroup()
{
    return State.Groups.empty() ? nullptr : &State.Groups.back();
}

// --- Output ------------------------------------------------------------------------------

bool isXmlChar(char32_t u)
{
    return u == 0x09 || u == 0x0A || u == 0x0D || (u >= 0x20 && u <= 0xD7FF)
           || (u >= 0xE000 && u <= 0xFFFD) || (u >= 0x10000 && u <= 0x10FFFF);
}

void appendDecimalReference(char32_t u, QByteArray& dst)
{
    dst.append("&#");
    dst.append(QByteArray::number(static_cast<uint>(u)));
    dst.append(';');
}

// One character in the output encoding.
void encode(char32_t u, QByteArray& dst)
{
    switch (State.OutEncoding) {
    case rmUnicode: {
        auto unit = [&dst](char16_t w) {
            dst.append(static_cast<char>(w & 0xFF));
            dst.append(static_cast<char>(w >> 8));
        };
        if (u > 0xFFFF) {
            unit(static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10)));
            unit(static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF)));
        } else {
            unit(static_cast<char16_t>(u));
        }
        return;
    }
    case rmAnsi:
        if (u < 0x80) {
            dst.append(static_cast<char>(u));
        } else if (u >= 0x0401 && u <= 0x0451) {
            const int b = cp::toCp1251(static_cast<char16_t>(u));
            dst.append(static_cast<char>(b < 0 ? '?' : b));
        } else {
            appendDecimalReference(u, dst);
        }
        return;
    default:
        if (u < 0x80) {
            dst.append(static_cast<char>(u));
        } else if (u < 0x800) {
            dst.append(static_cast<char>(0xC0 | (u >> 6)));
            dst.append(static_cast<char>(0x80 | (u & 0x3F)));
        } else if (u < 0x10000) {
            dst.append(static_cast<char>(0xE0 | (u >> 12)));
            dst.append(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            dst.append(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            dst.append(static_cast<char>(0xF0 | (u >> 18)));
            dst.append(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
            dst.append(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            dst.append(static_cast<char>(0x80 | (u & 0x3F)));
        }
        return;
    }
}

void RtfWriteString(std::string_view s, QByteArray& dst)
{
    for (char c : s)
        encode(static_cast<unsigned char>(c), dst);
}

// Text follows: what was held back goes out as it was.
void releaseTail()
{
    if (!State.Holding)
        return;
    State.OutStream->append(State.Tail);
    State.Holding = false;
}

void holdBreak(char32_t u)
{
    if (!State.Holding) {
        State.Holding = true;
        State.Tail.clear();
        State.Breaks.clear();
        State.OpenAtBreak = State.OpenTags;
    }
    encode(u, State.Tail);
    encode(u, State.Breaks);
}

// One character of text, escaped; characters XML cannot carry are dropped.
void RtfWriteChar(char32_t u)
{
    State.PendingHigh = 0;
    if (!isXmlChar(u))
        return;
    if (u == '\r' || u == '\n') {
        holdBreak(u);
        return;
    }
    releaseTail();
    switch (u) {
    case '&': RtfWriteString("&amp;", *State.OutStream); break;
    case '<': RtfWriteString("&lt;", *State.OutStream); break;
    case '>': RtfWriteString("&gt;", *State.OutStream); break;
    default: encode(u, *State.OutStream); break;
    }
}

void RtfWriteTag(Tag t, bool open)
{
    State.PendingHigh = 0;
    if (open)
        State.OpenTags.push_back(t);
    else
        State.OpenTags.pop_back();
    RtfWriteString(open ? openText(t) : closeText(t), State.Holding ? State.Tail : *State.OutStream);
}

Tag supSubTag(int supSub)
{
    return supSub == 1 ? Tag::Sup : Tag::Sub;
}

// Tags of a group that ends (or of every group when the conversion stops) are closed,
// innermost first, hidden text or not.
void closeGroupTags(RtfGroupState& g)
{
    if (g.ItalicOpen)
        RtfWriteTag(Tag::Italic, false);
    if (g.SupSub)
        RtfWriteTag(supSubTag(g.SupSub), false);
    g.ItalicOpen = 0;
    g.SupSub = 0;
}

void finishOutput()
{
    for (auto g = State.Groups.rbegin(); g != State.Groups.rend(); ++g)
        closeGroupTags(*g);
    if (State.Holding) {
        // Only tags stood after the held breaks: the tags open before them are closed
        // right after the last text, and the breaks end the value.
        for (auto t = State.OpenAtBreak.rbegin(); t != State.OpenAtBreak.rend(); ++t)
            RtfWriteString(closeText(*t), *State.OutStream);
        State.OutStream->append(State.Breaks);
        State.Holding = false;
    }
    State.OpenTags.clear();
    State.PendingHigh = 0;
}

// --- Characters --------------------------------------------------------------------------

bool asciiOnlyCodePage(int codePage)
{
    // Multi-byte code pages: a byte converted by itself gives a character only when it is
    // ASCII; lead and trail bytes give nothing.
    switch (codePage) {
    case 932: case 936: case 949: case 950: case 1361: case 65001: return true;
    default: return false;
    }
}

char32_t byteToUnicode(int codePage, unsigned char c)
{
    if (codePage == kSystemAnsi)
        codePage = kAnsiCodePage;
    else if (codePage == kSystemOem)
        codePage = kOemCodePage;
    else if (codePage == kSystemMac)
        codePage = kMacCodePage;
    if (codePage == 1251)
        return cp::fromCp1251(c);
    if (asciiOnlyCodePage(codePage))
        return c < 0x80 ? c : kNoChar;
    if (codePage != State.TableCodePage) {
        State.TableCodePage = codePage;
        State.Table = cp::singleByteTable(codePage);
    }
    if (!State.Table)
        return kNoChar;
    const char16_t u = (*State.Table)[c];
    return u == cp::kNoChar ? kNoChar : u;
}

// The symbol font a code page stands for, if it stands for one.
std::optional<symbols::SymbolFont> symbolFontOfCodePage(int codePage)
{
    if (codePage == kSymbol)
        return symbols::SymbolFont::Symbol;
    if (codePage > kOtherSymbolFont && codePage <= kOtherSymbolFont + int(symbols::SymbolFont::Unknown))
        return symbols::SymbolFont(codePage - kOtherSymbolFont);
    return std::nullopt;
}

// The name of the font being described is complete: a symbol font is read by its own table.
void finishFontName()
{
    const int n = State.NamingFont;
    State.NamingFont = -1;
    State.FontNamed[n] = true;
    const QString name = QString::fromLatin1(State.FontName[n]).trimmed();
    if (const auto font = symbols::symbolFontOf(name, State.FontCodePage[n] == kSymbol))
        State.FontCodePage[n] = *font == symbols::SymbolFont::Symbol ? kSymbol : kOtherSymbolFont + int(*font);
}

void nameByte(int c)
{
    if (State.Groups.size() != State.NamingDepth)
        return;  // a group in the font's: its panose, alternative name...
    if (c == ';')
        finishFontName();
    else if (c >= 0x20 && State.FontName[State.NamingFont].size() < 64)
        State.FontName[State.NamingFont] += static_cast<char>(c);
}

void RtfPutChar(int c)
{
    if (!State.InBody && State.NamingFont >= 0)
        nameByte(c);
    RtfGroupState* g = topGroup();
    if (State.SkipOutput || !g)
        return;
    if (c == '&' || c == '<' || c == '>') {
        RtfWriteChar(static_cast<char32_t>(c));
        return;
    }
    const int codePage = g->CodePage;
    if (const auto font = symbolFontOfCodePage(codePage)) {
        // Line breaks and tabs are layout, not symbols: they go out as they are. Symbol's
        // glyphs go out as themselves in a Symbol font tag in the ANSI encoding; every other
        // symbol font's as the characters they are.
        if (c < 0x20) {
            RtfWriteChar(static_cast<char32_t>(c));
        } else if (State.OutEncoding == rmAnsi && *font == symbols::SymbolFont::Symbol) {
            releaseTail();
            State.PendingHigh = 0;
            RtfWriteString("<font face=\"Symbol\">", *State.OutStream);
            encode(static_cast<char32_t>(c), *State.OutStream);
            RtfWriteString("</font>", *State.OutStream);
        } else if (const char32_t u = symbols::glyphToUnicode(*font, static_cast<unsigned char>(c))) {
            RtfWriteChar(u);
        }
        return;
    }
    if (codePage == kShiftJisMarker || codePage == kGb2312Marker || codePage == kHangulMarker) {
        int& lead = codePage == kShiftJisMarker ? State.LeadByte128
                    : codePage == kGb2312Marker ? State.LeadByte134
                                                : State.LeadByte129;
        if (lead == 0) {
            if (c <= 126)
                RtfWriteChar(static_cast<char32_t>(c));
            else
                lead = c;
            return;
        }
        const auto l = static_cast<unsigned char>(lead);
        const auto s = static_cast<unsigned char>(c);
        lead = 0;
        RtfWriteChar(codePage == kShiftJisMarker ? ShiftJisCyrillic(l, s)
                 : codePage == kGb2312Marker ? Gb2312Cyrillic(l, s)
                                             : HangulCyrillic(l, s));
        return;
    }
    const char32_t u = byteToUnicode(codePage, static_cast<unsigned char>(c));
    if (u != kNoChar)
        RtfWriteChar(u);
}

void RtfUnicodeChar(int n)
{
    if (State.SkipOutput)
        return;
    // A 16-bit number; negative values stand for n + 65536.
    const auto u = static_cast<char16_t>(static_cast<unsigned>(n) & 0xFFFF);
    if (u == 57389) {
        RtfWriteChar('-');
    } else if (u == 65533) {
        State.PendingHigh = 0;
    } else if (u >= 0xD800 && u <= 0xDBFF) {
        State.PendingHigh = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
        if (State.PendingHigh)
            RtfWriteChar(0x10000 + ((static_cast<char32_t>(State.PendingHigh) - 0xD800) << 10)
                     + (u - 0xDC00));
        State.PendingHigh = 0;
    } else {
        RtfWriteChar(u);
    }
}

// --- Markup ------------------------------------------------------------------------------

void RtfItalicBold(int value, bool hasParameter)
{
    RtfGroupState* g = topGroup();
    if (!(State.MarkupFlags & mfItalicBold) || !g)
        return;
    if (value == 1 && !hasParameter) {
        // Formatting does not start inside hidden text, and an open <i> is not opened twice.
        if (State.SkipOutput || g->ItalicOpen)
            return;
        RtfWriteTag(Tag::Italic, true);
        g->ItalicOpen = 1;
    } else if (g->ItalicOpen) {
        RtfWriteTag(Tag::Italic, false);
        g->ItalicOpen = 0;
    }
}

// Common step of \super, \sub, \nosupersub, \up, \dn and \down: newState 0 ends
// superscript/subscript, 1 starts superscript, 2 subscript.
void changeSupSub(int newState)
{
    RtfGroupState* g = topGroup();
    if (!(State.MarkupFlags & mfSupSub) || !g)
        return;
    if (newState != 0 && State.SkipOutput)
        return;
    if (g->ItalicOpen)
        RtfWriteTag(Tag::Italic, false);
    if (g->SupSub) {
        RtfWriteTag(supSubTag(g->SupSub), false);
        g->SupSub = 0;
    }
    if (newState != 0) {
        RtfWriteTag(supSubTag(newState), true);
        g->SupSub = newState;
    }
    if (g->ItalicOpen)
        RtfWriteTag(Tag::Italic, true);
}

void RtfSupSub(int value)
{
    changeSupSub(value);
}

void RtfUpDown(int value, int n)
{
    changeSupSub(n != 0 ? value : 0);
}

void RtfSetHidden(int n, bool hasParameter)
{
    State.SkipOutput = !(hasParameter && n == 0);
}

// --- Reader ------------------------------------------------------------------------------

void RtfReset()
{
    State.MarkupFlags = 0;
    State.OutEncoding = rmPreview;
    State.DefaultCodePage = 0;
    State.Groups.clear();
    State.SkipOutput = true;
    State.HexState = false;
    State.FontCodePage.fill(0);
    State.CurrentFont = 0;
    for (QByteArray& name : State.FontName)
        name.clear();
    State.FontNamed.fill(false);
    State.NamingFont = -1;
    State.InBody = false;
    State.LeadByte128 = 0;
    State.LeadByte134 = 0;
    State.LeadByte129 = 0;
    State.OpenTags.clear();
    State.Holding = false;
    State.Tail.clear();
    State.Breaks.clear();
    State.OpenAtBreak.clear();
    State.PendingHigh = 0;
}

int RtfPushGroup()
{
    if (State.Groups.size() >= kMaxGroupDepth)
        return rtfNoGroupRecord;
    try {
        State.Groups.emplace_back();
    } catch (const std::bad_alloc&) {
        return rtfNoGroupRecord;
    }
    return rtfDone;
}

int RtfPopGroup()
{
    RtfGroupState* g = topGroup();
    if (!g)
        return rtfUnmatchedClose;
    closeGroupTags(*g);
    State.Groups.pop_back();
    if (State.NamingFont >= 0 && State.Groups.size() < State.NamingDepth)
        finishFontName();  // a font's group that ended without its ';'
    return rtfDone;
}

void RtfApplyKeyword(std::string_view keyword, int n, bool hasParameter)
{
    const RtfKeyword* entry = nullptr;
    for (const RtfKeyword& k : kKeywords) {
        if (k.Keyword.size() == keyword.size() && k.Keyword[0] == keyword[0]
            && k.Keyword == keyword) {
            entry = &k;
            break;
        }
    }
    if (!entry)
        return;
    switch (entry->Kind) {
    case 0:
        if (!State.InBody && entry->Value == 0)
            State.DefaultCodePage = n;
        break;
    case 1:
        if (!State.InBody) {
            if (entry->Value == 0) {
                State.CurrentFont = n;
                if (n >= 0 && n < kFontCount && !State.FontNamed[n]) {
                    State.NamingFont = n;
                    State.NamingDepth = State.Groups.size();
                    State.FontName[n].clear();
                }
            }
            else if (State.CurrentFont >= 0 && State.CurrentFont < kFontCount)
                State.FontCodePage[State.CurrentFont] =
                    hasParameter ? CharsetToCodePage(n, State.DefaultCodePage)
                                 : State.DefaultCodePage;
        } else if (RtfGroupState* g = topGroup()) {
            g->CodePage = n >= 0 && n <= State.CurrentFont && n < kFontCount
                              ? State.FontCodePage[n]
                              : State.DefaultCodePage;
        }
        break;
    case 2:
        State.SkipOutput = false;
        State.InBody = true;
        break;
    case 3:
        RtfPutChar(entry->Value);
        break;
    case 4:
        RtfItalicBold(entry->Value, hasParameter);
        break;
    case 5:
        RtfSupSub(entry->Value);
        break;
    case 6:
        RtfUpDown(entry->Value, n);
        break;
    case 7:
        if (entry->Value == 0)
            State.HexState = true;
        else
            RtfUnicodeChar(n);
        break;
    case 8:
        RtfSetHidden(n, hasParameter);
        break;
    }
}

bool isAsciiLetter(int b)
{
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

bool isDigit(int b)
{
    return b >= '0' && b <= '9';
}

// Reads one control word or control symbol after a backslash and applies it.
void RtfParseKeyword(RtfStream& in)
{
    int b = RtfReadByte(in);
    if (b < 0)
        return;
    if (!isAsciiLetter(b)) {
        const char symbol = static_cast<char>(b);
        RtfApplyKeyword(std::string_view(&symbol, 1), 0, false);
        return;
    }
    char word[kKeywordLetters];
    int length = 0;
    while (isAsciiLetter(b)) {
        if (length < kKeywordLetters)
            word[length++] = static_cast<char>(b);
        b = RtfReadByte(in);
    }
    bool negative = false;
    if (b == '-') {
        negative = true;
        b = RtfReadByte(in);
        if (b < 0)
            return;
    }
    bool hasParameter = false;
    long long n = 0;
    while (isDigit(b)) {
        hasParameter = true;
        if (n <= INT_MAX)
            n = n * 10 + (b - '0');
        b = RtfReadByte(in);
    }
    if (negative)
        n = -n;
    const int parameter = static_cast<int>(n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : n);
    const std::string_view keyword(word, static_cast<std::size_t>(length));
    if (b == '?' && keyword.front() == 'u') {
        // the one-character substitute after \uN
    } else if (b >= 0 && b != ' ') {
        RtfUnreadByte(in);
    }
    RtfApplyKeyword(keyword, parameter, hasParameter);
}

int hexDigit(int b)
{
    if (b >= '0' && b <= '9')
        return b - '0';
    if (b >= 'a' && b <= 'f')
        return b - 'a' + 10;
    if (b >= 'A' && b <= 'F')
        return b - 'A' + 10;
    return -1;
}

int convert(QByteArrayView rtf, QByteArray& out, int markup, int encoding)
{
    RtfReset();
    State.OutStream = &out;
    State.MarkupFlags = markup;
    State.OutEncoding = encoding;
    RtfStream in{rtf, 0};
    int hex = 0;
    int wanted = 2;
    int result = rtfDone;
    for (int b = RtfReadByte(in); b >= 0; b = RtfReadByte(in)) {
        if (b == '\\') {
            RtfParseKeyword(in);
        } else if (b == '\n' || b == '\r') {
            RtfPutChar(b);
        } else if (b == '{') {
            result = RtfPushGroup();
        } else if (b == '}') {
            result = RtfPopGroup();
        } else if (!State.HexState) {
            RtfPutChar(b);
        } else if (const int digit = hexDigit(b); digit < 0) {
            result = rtfBadHexDigit;
        } else {
            hex = hex * 16 + digit;
            if (--wanted == 0) {
                RtfPutChar(hex);
                State.HexState = false;
                hex = 0;
                wanted = 2;
            }
        }
        if (result != rtfDone)
            break;
    }
    if (result == rtfDone && !State.Groups.empty())
        result = rtfGroupsOpen;
    finishOutput();
    State.OutStream = nullptr;
    return result;
}

// Cyrillic letter number i (0..32) in national-standard order, Ё/ё in seventh place.
char16_t cyrillicUpper(int i)
{
    return i < 6 ? static_cast<char16_t>(0x0410 + i)
                 : i == 6 ? char16_t(0x0401) : static_cast<char16_t>(0x0410 + i - 1);
}

char16_t cyrillicLower(int i)
{
    return i < 6 ? static_cast<char16_t>(0x0430 + i)
                 : i == 6 ? char16_t(0x0451) : static_cast<char16_t>(0x0430 + i - 1);
}

// The GB2312 and Korean layouts: capitals from 0xA1, small letters from 0xD1.
char16_t eucCyrillic(unsigned char second)
{
    if (second >= 0xA1 && second <= 0xC1)
        return cyrillicUpper(second - 0xA1);
    if (second >= 0xD1 && second <= 0xF1)
        return cyrillicLower(second - 0xD1);
    return u' ';
}

}  // namespace

int RtfReadByte(RtfStream& stream)
{
    if (stream.pos < 0 || stream.pos >= stream.bytes.size())
        return -1;
    return static_cast<unsigned char>(stream.bytes[stream.pos++]);
}

void RtfUnreadByte(RtfStream& stream)
{
    if (stream.pos > 0)
        --stream.pos;
}

int RtfToText(QByteArrayView rtf, QByteArray& out, int markup, int encoding)
{
    return convert(rtf, out, markup, encoding);
}

RtfValueResult RtfConvertValue(const RtfValueRequest& request, QByteArray& out)
{
    const qsizetype before = out.size();
    RtfValueResult result;
    result.code = RtfToText(request.rtf, out, request.valueFlag, request.mode);
    result.appended = out.size() - before;
    return result;
}

int CharsetToCodePage(int charset, int defaultCodePage)
{
    switch (charset) {
    case 0: return 1252;
    case 1: return kSystemAnsi;
    case 2: return kSymbol;
    case 77: return kSystemMac;
    case 128: return kShiftJisMarker;
    case 129: return kHangulMarker;
    case 134: return kGb2312Marker;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return kSystemOem;
    default: return defaultCodePage;
    }
}

char16_t SymbolToUnicode(unsigned char c)
{
    return static_cast<char16_t>(symbols::glyphToUnicode(symbols::SymbolFont::Symbol, c));
}

char16_t ShiftJisCyrillic(unsigned char lead, unsigned char second)
{
    switch (lead) {
    case 0x87:
        return second == 0x82 ? char16_t(0x2116) : u' ';
    case 0xF0:
        return second == 0x6D ? u'-' : u' ';
    case 0x84:
        if (second >= 0x40 && second <= 0x60)
            return cyrillicUpper(second - 0x40);
        if (second >= 0x70 && second <= 0x7E)
            return cyrillicLower(second - 0x70);
        if (second >= 0x80 && second <= 0x91)
            return cyrillicLower(second - 0x80 + 15);
        return u' ';
    default:
        return lead;
    }
}

char16_t Gb2312Cyrillic(unsigned char lead, unsigned char second)
{
    switch (lead) {
    case 0xA1:
        return second == 0xED ? char16_t(0x2116) : u' ';
    case 0xA7:
        return eucCyrillic(second);
    default:
        return lead;
    }
}

char16_t HangulCyrillic(unsigned char lead, unsigned char second)
{
    return lead == 0xAC ? eucCyrillic(second) : char16_t(lead);
}

}  // namespace bw
