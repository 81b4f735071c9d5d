#include "platform/DocConverter.h"

#include "platform/core/ChildProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <memory>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace {

// Just enough of an XML tree to move elements about and write the document back with every
// blank of its text kept (names are kept as written, prefixes and all).
struct XmlNode
{
    QXmlStreamReader::TokenType kind = QXmlStreamReader::StartElement;
    QString name;  // element name, or the target of a processing instruction
    QXmlStreamAttributes attributes;
    QString text;  // characters, comment or processing-instruction data
    XmlNode* parent = nullptr;
    std::vector<std::unique_ptr<XmlNode>> children;
};

std::unique_ptr<XmlNode> readXml(const QByteArray& bytes)
{
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    auto root = std::make_unique<XmlNode>();
    XmlNode* current = root.get();
    while (!reader.atEnd())
    {
        switch (reader.readNext())
        {
        case QXmlStreamReader::StartElement:
        {
            auto node = std::make_unique<XmlNode>();
            node->name = reader.qualifiedName().toString();
            node->attributes = reader.attributes();
            node->parent = current;
            current->children.push_back(std::move(node));
            current = current->children.back().get();
            break;
        }
        case QXmlStreamReader::EndElement: current = current->parent; break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        {
            auto node = std::make_unique<XmlNode>();
            node->kind = reader.tokenType();
            node->name = reader.processingInstructionTarget().toString();
            node->text = reader.tokenType() == QXmlStreamReader::ProcessingInstruction
                             ? reader.processingInstructionData().toString()
                             : reader.text().toString();
            node->parent = current;
            current->children.push_back(std::move(node));
            break;
        }
        default: break;
        }
    }
    if (reader.hasError())
        return nullptr;
    return root;
}

void writeNode(QXmlStreamWriter& writer, const XmlNode& node)
{
    switch (node.kind)
    {
    case QXmlStreamReader::StartElement:
        writer.writeStartElement(node.name);
        for (const QXmlStreamAttribute& attribute : node.attributes)
            writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
        for (const auto& child : node.children)
            writeNode(writer, *child);
        writer.writeEndElement();
        break;
    case QXmlStreamReader::Characters: writer.writeCharacters(node.text); break;
    case QXmlStreamReader::Comment: writer.writeComment(node.text); break;
    case QXmlStreamReader::ProcessingInstruction: writer.writeProcessingInstruction(node.name, node.text); break;
    default: break;
    }
}

void collect(XmlNode& node, std::vector<XmlNode*>& boxes)
{
    if (node.kind != QXmlStreamReader::StartElement)
        return;
    const bool shapeWithText =
        node.name == QLatin1String("draw:custom-shape") &&
        std::any_of(node.children.begin(), node.children.end(), [](const auto& child) {
            return child->name == QLatin1String("text:p") || child->name == QLatin1String("text:list");
        });
    if (node.name == QLatin1String("draw:text-box") || shapeWithText)
        boxes.push_back(&node);
    for (const auto& child : node.children)
        collect(*child, boxes);
}

bool isParagraph(const XmlNode& node)
{
    return node.name == QLatin1String("text:p") || node.name == QLatin1String("text:h");
}

// The text of one box goes just before the paragraph it is anchored in (or in place of the
// frame when it stands in the body, anchored to the page): a Word table that text flows
// around is anchored in the paragraph after it, so it comes back to its own place.
void lift(XmlNode* box)
{
    const bool frame = box->name == QLatin1String("draw:text-box");
    XmlNode* holder = frame ? box->parent : box;  // what stays or goes
    if (!holder || !holder->parent)
        return;
    XmlNode* anchor = holder;
    while (anchor->parent && !isParagraph(*anchor))
        anchor = anchor->parent;
    if (!anchor->parent || anchor->parent->kind != QXmlStreamReader::StartElement || anchor->parent->name.isEmpty())
        anchor = holder;
    XmlNode* host = anchor->parent;
    if (!host)
        return;

    // Collect what moves first, then move it.
    std::vector<std::unique_ptr<XmlNode>> moving;
    auto& inside = box->children;
    for (auto it = inside.begin(); it != inside.end();)
    {
        const XmlNode& child = **it;
        if (frame || isParagraph(child) || child.name == QLatin1String("text:list"))
        {
            moving.push_back(std::move(*it));
            it = inside.erase(it);
        }
        else
            ++it;
    }
    auto at = std::find_if(host->children.begin(), host->children.end(),
                           [anchor](const auto& child) { return child.get() == anchor; });
    if (at == host->children.end())
        return;
    for (auto& node : moving)
    {
        node->parent = host;
        at = host->children.insert(at, std::move(node));
        ++at;
    }
    if (frame)
    {
        XmlNode* gone = holder;
        auto& siblings = gone->parent->children;
        siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                                    [gone](const auto& child) { return child.get() == gone; }));
    }
}

// A frame or shape anchored at a character is anchored at its paragraph (see liftTextBoxes).
void anchorAtParagraph(XmlNode& node)
{
    if (node.kind != QXmlStreamReader::StartElement)
        return;
    for (QXmlStreamAttribute& attribute : node.attributes)
    {
        if (attribute.qualifiedName() == QLatin1String("text:anchor-type") && attribute.value() == QLatin1String("char"))
            attribute = QXmlStreamAttribute(attribute.qualifiedName().toString(), QStringLiteral("paragraph"));
    }
    for (const auto& child : node.children)
        anchorAtParagraph(*child);
}

}  // namespace

namespace bw {

DocConverter::DocConverter(QObject* parent)
    : QObject(parent), m_pipeGuard(findPipeGuard())
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DocConverter::timedOut);
    // What the runs were shown of the document's folder is held open no longer than the
    // conversion (a removable disk would stay busy).
    connect(this, &DocConverter::finished, this, [this] { m_view.close(); });
}

DocConverter::~DocConverter()
{
    cancel();
}

QString DocConverter::findOffice()
{
    for (const char* name : {"soffice", "libreoffice"})
    {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QString DocConverter::findSandbox()
{
    return ConverterSandbox::findProgram();
}

QString DocConverter::findPipeGuard()
{
    return ConverterSandbox::findPipeGuard();
}

void DocConverter::start(const QString& sourcePath, const QString& outDir, const QString& profileDir)
{
    cancel();
    ++m_run;
    m_source = sourcePath;
    m_outDir = outDir;
    m_profileDir = profileDir;

    // Both programs are looked for again at each conversion (unless set): one installed
    // while the program runs is used from then on.
    const QString office = program();
    const QString found = QFileInfo(office).isAbsolute() ? office : QStandardPaths::findExecutable(office);
    if (office.isEmpty() || !QFileInfo(found).isExecutable())
    {
        fail(tr("LibreOffice не найден: для показа документов Word и RTF нужна программа soffice."));
        return;
    }
    m_programPath = QFileInfo(found).canonicalFilePath();
    const QString sandboxName = sandboxProgram();
    const QFileInfo sandbox(sandboxName);
    if (sandboxName.isEmpty() || !sandbox.isAbsolute() || !sandbox.isExecutable() || sandbox.isDir())
    {
        fail(ConverterSandbox::missing());
        return;
    }
    m_sandboxPath = sandbox.absoluteFilePath();
    // One time limit for the check and both runs.
    m_timer.start(m_timeoutMs);
    if (ConverterSandbox::knownWorking(m_sandboxPath))
    {
        convert();
        return;
    }
    // The sandbox is tried in the background as well: the window never waits for it.
    m_stage = Stage::Probe;
    runProcess(m_sandboxPath, ConverterSandbox::probeArguments());
}

void DocConverter::convert()
{
    m_stage = Stage::ToFlat;
    if (!QDir().mkpath(m_outDir) || !QDir().mkpath(m_profileDir))
    {
        fail(tr("Не удалось создать временную папку для преобразования."));
        return;
    }
    // Every path by its target: a link named in the document's folder (the document itself
    // among them) takes the sandbox nowhere else.
    const QString source = QFileInfo(m_source).canonicalFilePath();
    m_outDir = QFileInfo(m_outDir).canonicalFilePath();
    m_profileDir = QFileInfo(m_profileDir).canonicalFilePath();
    if (source.isEmpty())
    {
        fail(tr("Файл не найден."));
        return;
    }
    // The document's folder, where the pictures it links to may stay (a Word web page's
    // "_files" folder).
    QString error;
    m_readOnly = m_view.openDocumentView(source, m_outDir, m_profileDir, &error);
    if (!error.isEmpty())
    {
        m_timer.stop();
        fail(error);
        return;
    }
    m_document = source;
    // The program is run by its target, and a LibreOffice installed outside the system
    // folders is seen as well (the folder above its "program" folder, or whatever folder
    // holds the program).
    const QString installed = QFileInfo(m_programPath).path();
    const bool system = installed.startsWith(QLatin1String("/usr/")) || installed == QLatin1String("/usr");
    if (!system)
        m_readOnly << (QFileInfo(installed).fileName() == QLatin1String("program") ? QFileInfo(installed).path()
                                                                                  : installed);
    // LibreOffice's own settings add to the sandbox: a fresh profile starts with links never
    // updated and links from untrusted documents blocked (LibreOffice keeps them after).
    const QString settings = m_profileDir + QStringLiteral("/user/registrymodifications.xcu");
    if (!QFileInfo::exists(settings) && QDir().mkpath(QFileInfo(settings).path()))
        replaceFile(settings,
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                    "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                    "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\">"
                    "<prop oor:name=\"BlockUntrustedRefererLinks\" oor:op=\"fuse\"><value>true</value></prop></item>\n"
                    "<item oor:path=\"/org.openoffice.Office.Writer/Content/Update\">"
                    "<prop oor:name=\"Link\" oor:op=\"fuse\"><value>2</value></prop></item>\n"
                    "</oor:items>\n");
    // Whatever an earlier conversion left in the output folder goes: LibreOffice names its
    // output after its input, and what it wrote is looked for by the extension.
    for (const QString& name : QDir(m_outDir).entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(QDir(m_outDir).filePath(name));
    m_flat.clear();
    // The filter named: a Word document saved as a web page under a .doc name opens as a
    // web document, for which LibreOffice finds no flat XML export by the extension alone.
    runOffice(QStringLiteral("fodt:OpenDocument Text Flat XML"), source);
}

QString DocConverter::written(const char* extension) const
{
    // LibreOffice drops the input's last extension and adds its own; a name that is all
    // extension (".doc") it keeps whole (".doc.fodt").
    const QStringList found = QDir(m_outDir).entryList({QStringLiteral("*.") + QLatin1String(extension)},
                                                       QDir::Files | QDir::Hidden, QDir::Name);
    return found.isEmpty() ? QString() : QDir(m_outDir).filePath(found.first());
}

void DocConverter::runOffice(const QString& format, const QString& input)
{
    QStringList args = m_view.confinement(m_readOnly, {m_outDir, m_profileDir}, m_profileDir, m_pipeGuard);
    args << m_programPath << QStringLiteral("--headless") << QStringLiteral("--norestore")
         << QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(m_profileDir).toString(QUrl::FullyEncoded)
         << QStringLiteral("--convert-to") << format << QStringLiteral("--outdir") << m_outDir << input;
    runProcess(m_sandboxPath, args, m_view.descriptors(m_readOnly));
}

void DocConverter::runProcess(const QString& program, const QStringList& arguments, const QList<int>& passed)
{
    m_process = new QProcess(this);
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setProcessEnvironment(ConverterSandbox::environment());
    // Standard streams only, and what bwrap is to bind by its descriptor; soffice starts
    // further processes, and a group of their own lets a timeout kill them all (bwrap's
    // own: what runs in the sandbox goes with it, see --die-with-parent).
    bw::proc::PassStandardStreamsOnly(*m_process, [] { ::setpgid(0, 0); }, passed);
    // What a run says is read as it comes and only its end kept: a LibreOffice taken over
    // by a document may write without end, and QProcess would hold all of it.
    m_output.clear();
    connect(m_process, &QProcess::readyRead, this, &DocConverter::keepOutputTail);
    connect(m_process, &QProcess::finished, this, &DocConverter::processFinished);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        const QString why = m_process->errorString();
        const bool probing = m_stage == Stage::Probe;
        cancel();
        fail(probing ? ConverterSandbox::probeVerdict(m_sandboxPath, false, why)
                     : tr("Не удалось запустить LibreOffice: %1").arg(why));
    });
    m_process->start();
}

void DocConverter::cancel()
{
    ++m_run;
    m_timer.stop();
    m_view.close();
    if (!m_process)
        return;
    m_process->disconnect(this);
    killProcess();
    m_process->deleteLater();
    m_process = nullptr;
}

void DocConverter::keepOutputTail()
{
    m_output += m_process->readAll();
    if (m_output.size() > kOutputKept)
        m_output.remove(0, m_output.size() - kOutputKept);
}

void DocConverter::processFinished()
{
    keepOutputTail();
    const QString output = QString::fromLocal8Bit(m_output).trimmed();
    m_output.clear();
    const bool normalExit = m_process->exitStatus() == QProcess::NormalExit;
    const int exitCode = m_process->exitCode();
    m_process->disconnect(this);
    m_process->deleteLater();
    m_process = nullptr;

    if (m_stage == Stage::Probe)
    {
        const QString verdict = ConverterSandbox::probeVerdict(m_sandboxPath, normalExit && exitCode == 0, output);
        if (!verdict.isEmpty())
        {
            m_timer.stop();
            fail(verdict);
            return;
        }
        ConverterSandbox::rememberWorking(m_sandboxPath);
        convert();
        return;
    }
    // soffice exits with 0 also when it could not read the source: only the file counts.
    const QString expected = written(m_stage == Stage::ToFlat ? "fodt" : "html");
    const QFileInfo file(expected);
    if (!normalExit || expected.isEmpty() || file.size() == 0)
    {
        m_timer.stop();
        QString error = tr("LibreOffice не смог преобразовать документ.");
        const QString lastLine = output.section(QLatin1Char('\n'), -1).trimmed();
        if (!lastLine.isEmpty())
            error += QLatin1Char(' ') + lastLine;
        fail(error);
        return;
    }
    if (m_stage == Stage::ToFlat)
    {
        // The document as LibreOffice holds it, with its text boxes in the text; then HTML.
        // Written as LibreOffice wrote it when it cannot be read back.
        m_flat = expected;
        QFile flat(m_flat);
        if (flat.open(QIODevice::ReadOnly))
        {
            const QByteArray lifted = liftTextBoxes(flat.readAll());
            flat.close();
            if (!lifted.isEmpty())
                replaceFile(m_flat, lifted);
        }
        m_stage = Stage::ToHtml;
        // The second run reads the flat XML: a document bound alone from a shared folder
        // is not bound again, so swapping it for a link meanwhile shows that run nothing.
        m_readOnly.removeAll(m_document);
        runOffice(QStringLiteral("html"), m_flat);
        return;
    }
    m_timer.stop();
    // Shown as LibreOffice wrote it when the style sheet cannot be added.
    QFile html(expected);
    if (html.open(QIODevice::ReadOnly))
    {
        const QByteArray whole = showWhole(html.readAll());
        html.close();
        replaceFile(expected, whole);
    }
    QFile::remove(m_flat);
    Q_EMIT finished(true, expected, QString());
}

void DocConverter::replaceFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size())
        out.commit();
}

QByteArray DocConverter::showWhole(const QByteArray& html)
{
    static const QByteArray sheet =
        "<style type=\"text/css\">\n"
        "\t[style*=\"position: absolute\"], [style*=\"position:absolute\"], [style*=\"position: fixed\"],\n"
        "\t[style*=\"position:fixed\"] { position: static !important; display: block !important;\n"
        "\t\theight: auto !important; }\n"
        "\tdiv, span, p, table, tbody, tr, td, th { max-height: none !important; overflow: visible !important; }\n"
        "\tdiv, span, p { height: auto !important; }\n"
        "</style>\n";
    // After LibreOffice's own style sheet, so ours wins where both speak.
    qsizetype at = html.indexOf("</head>");
    if (at < 0)
        at = html.indexOf("</HEAD>");
    if (at < 0)
        return sheet + html;
    QByteArray whole = html;
    whole.insert(at, sheet);
    return whole;
}

QByteArray DocConverter::liftTextBoxes(const QByteArray& flatXml)
{
    const std::unique_ptr<XmlNode> root = readXml(flatXml);
    if (!root)
        return {};
    std::vector<XmlNode*> boxes;
    for (const auto& child : root->children)
        collect(*child, boxes);
    // In document order: a box inside a box has moved out with its paragraph before its
    // own turn comes.
    for (XmlNode* box : boxes)
        lift(box);
    for (const auto& child : root->children)
        anchorAtParagraph(*child);

    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument();
    for (const auto& child : root->children)
        writeNode(writer, *child);
    writer.writeEndDocument();
    return out;
}

void DocConverter::timedOut()
{
    const bool probing = m_stage == Stage::Probe;
    cancel();
    // LibreOffice never ran when the sandbox's check itself did not end.
    if (probing)
        fail(ConverterSandbox::probeTimedOut(m_sandboxPath, m_timeoutMs));
    else
        fail(tr("LibreOffice не закончил преобразование за %1 с; оно прервано.").arg(m_timeoutMs / 1000.0));
}

void DocConverter::fail(const QString& error)
{
    // Never re-enter the caller from start(): the result always arrives from the event loop.
    // A result of a run that was cancelled or replaced meanwhile is dropped.
    const quint64 run = m_run;
    QMetaObject::invokeMethod(
        this,
        [this, run, error] {
            if (run == m_run)
                Q_EMIT finished(false, QString(), error);
        },
        Qt::QueuedConnection);
}

void DocConverter::killProcess()
{
    const qint64 pid = m_process->processId();
    if (pid > 0)
        ::kill(static_cast<pid_t>(-pid), SIGKILL);
    m_process->kill();
    m_process->waitForFinished(3000);
}

}  // namespace bw
