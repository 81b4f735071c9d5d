// A look at XML as it streams past, before any parser gets it: no word processor writes an
// element nested a thousand levels deep, nor one with a thousand attributes, and such
// shapes are exactly what costs a parser most (Qt's reader checks every attribute of a start
// tag against every other one, inside one step; each open level costs it, and the rewrite,
// memory). The guard counts both from the bytes alone and hands on nothing past the point
// where either passes its limit, so such a file is refused within a second of reading, not
// after minutes or gigabytes.
//
// It reads markup only as far as it needs to: tags (quoted values skipped), comments,
// processing instructions, CDATA sections and declarations (a document type's internal
// subset skipped). It does not check that the XML is well-formed; the parser after it does.
#pragma once

#include <QIODevice>

namespace bw::convert {

// More levels of elements than this, or more attributes on one element, are refused.
inline constexpr int kDepthLimit = 1000;
inline constexpr int kAttributeLimit = 1000;

// The counting itself, over bytes in any pieces.
class MarkupScanner
{
public:
    MarkupScanner(int depthLimit = kDepthLimit, int attributeLimit = kAttributeLimit)
        : m_depthLimit(depthLimit), m_attributeLimit(attributeLimit)
    {
    }
    // Reads the next size bytes; returns how many of them may be handed on: size, or where
    // the refusal begins (from then on every call returns 0).
    qint64 feed(const char* data, qint64 size);
    bool refused() const { return m_refused; }
    int depth() const { return m_depth; }

private:
    enum class State
    {
        Text,
        Open,         // after "<"
        Bang,         // after "<!": a comment, a CDATA section or a declaration
        Comment,
        CData,
        Declaration,
        Instruction,  // after "<?"
        StartTag,
        EndTag,
    };
    int m_depthLimit;
    int m_attributeLimit;
    State m_state = State::Text;
    int m_depth = 0;
    int m_attributes = 0;
    char m_quote = 0;   // the quote a value in a tag or declaration is open in
    char m_last = 0;    // the last character of a start tag outside a value and blanks
    int m_run = 0;      // dashes, closing brackets or the prefix after "<!", as the state needs
    int m_brackets = 0; // a declaration's open internal subset
    const char* m_prefix = nullptr;  // what "<!" may begin: "--" or "[CDATA["
    bool m_refused = false;
};

// The scanner over a device: reads in through it, sequentially. Once refused it reads as at
// its end; refused() tells that from a real end.
class MarkupGuard : public QIODevice
{
public:
    explicit MarkupGuard(QIODevice& in, int depthLimit = kDepthLimit, int attributeLimit = kAttributeLimit);
    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_scanner.refused() || m_in.atEnd(); }
    bool refused() const { return m_scanner.refused(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& m_in;
    MarkupScanner m_scanner;
};

}  // namespace bw::convert
