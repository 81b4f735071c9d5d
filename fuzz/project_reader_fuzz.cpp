// Fuzzes the project-file reader with arbitrary bytes, then the repairs the writer applies to
// every content read, and checks that each accepted node record is written and read back
// unchanged apart from the control bytes the writer blanks.
#include "shell/core/ProjectFormat.h"

#include <cstdint>
#include <cstdlib>

using namespace bw::project;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkNodeRoundTrip(const NodeRecord& node)
{
    check(node.level >= 0 && node.level <= kMaxLevel);
    check(node.image >= 0 && node.placeIndex >= 0 && node.flagInfo >= 0);

    QByteArray bytes;
    writeNodeRecord(bytes, node);
    qsizetype scan = 0;
    const std::optional<RawRecord> raw = nextRecord(bytes, scan);
    check(raw.has_value() && scan == bytes.size());
    const RecordParse back = parseRecord(*raw);
    check(back.status == RecordParse::Status::Ok);
    check(back.record.kind == RecordKind::Node);
    const NodeRecord& again = back.record.node;
    check(again.level == node.level && again.image == node.image);
    check(again.placeIndex == node.placeIndex && again.flagInfo == node.flagInfo);
    check(again.text == cleanNodeText(node.text));
    check(again.content == cleanNodeText(node.content));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    const ParsedProject project = parseProject(file);
    check(project.readable == (file.size() >= kMagicSize));
    check(project.stoppedAt < file.size());
    for (const Diagnostic& d : project.diagnostics)
        check(d.offset >= 0 && d.offset < file.size() && d.recordIndex <= project.records.size());
    for (const ParsedRecord& r : project.records) {
        check(r.offset >= 0 && r.offset < file.size());
        if (r.kind != RecordKind::Node)
            continue;
        checkNodeRoundTrip(r.node);
        QByteArray content = r.node.content;
        prepareContent(content, true, true);
        for (char c : content)
            check(c != 0 && (c < kRecordStart || c > kFieldEnd));
    }
    check(project.skippedBytes >= 0 && project.skippedBytes <= file.size());

    // Whatever was accepted, written again as the writer writes a project, reads back as a
    // sound file with the same records.
    QByteArray again = magicFor(QStringLiteral("журнал"));
    writeTitleSection(again, QString(), project.articleSections + 1);
    qsizetype written = 1;
    for (const ParsedRecord& r : project.records) {
        written += r.kind != RecordKind::TitleSection;
        if (r.kind == RecordKind::ArticleSection)
            writeArticleSection(again, r.language);
        else if (r.kind == RecordKind::Node)
            writeNodeRecord(again, r.node);
    }
    for (const ParsedRecord& r : project.records)
        if (r.kind == RecordKind::SourceDocument)
            writeSourceRecord(again, r.path);
    const ParsedProject reread = parseProject(again);
    check(damageSummary(reread).isEmpty());
    check(reread.records.size() == written);
    return 0;
}
