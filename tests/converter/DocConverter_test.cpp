// What LibreOffice may reach while it converts: the document's own folder and nothing else,
// no network, and no run at all where the sandbox cannot be made; and what the program
// takes back from it: regular files of the output folder only, rewritten by the rewriting
// step in a sandbox of its own (the rewriting itself: core/ConverterOutput_test.cpp), the
// whole under one time limit, and stopped at once.
#include "converter/DocConverter.h"
#include "support/Descriptors.h"
#include "support/FifoGuard.h"
#include "support/Conversion.h"
#include "support/StandIns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using bw::DocConverter;

namespace {

// --- The sandbox. A stand-in for LibreOffice writes, as the document it converts, a report
// of what it can reach from where it runs.

QString writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

using Result = bw::test::Conversion;

Result convert(DocConverter& converter, const QString& source, const QString& work)
{
    return bw::test::Convert(converter, source, work);
}

class DocConverterSandbox : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
        root = QFileInfo(dir.path()).canonicalFilePath();
        writeFile(root + QStringLiteral("/doc/own.png"), "own");
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/doc/sub/deeper")));
        source = writeFile(root + QStringLiteral("/doc/article.rtf"), "{\\rtf1 x}");
        secret = writeFile(root + QStringLiteral("/other/secret.png"), "secret");
        ASSERT_EQ(::symlink("../other/secret.png", QFile::encodeName(root + QStringLiteral("/doc/link.png")).constData()), 0);
        ASSERT_EQ(::symlink("/", QFile::encodeName(root + QStringLiteral("/doc/root")).constData()), 0);
        // The document reached through a link in another folder.
        shortcut = root + QStringLiteral("/other/shortcut.rtf");
        ASSERT_EQ(::symlink("../doc/article.rtf", QFile::encodeName(shortcut).constData()), 0);
        // The user's home; one in /tmp (the sandbox has a /tmp of its own) stands for none.
        const QString home = QDir::homePath() == QLatin1String("/") || QDir::homePath().startsWith(QLatin1String("/tmp"))
                                 ? root + QStringLiteral("/other")
                                 : QDir::homePath();
        const QString script =
            bw::test::StandInOfficeHead() +
            QStringLiteral(
                "seen() { if [ -e \"$1\" ]; then echo \"sees $2\"; fi; }\n"
                "{\n"
                "  [ \"$ext\" = html ] && cat \"$1\"\n"
                "  echo \"input $1\"\n"
                "  seen \"$1\" input\n"
                "  seen '%1/doc/own.png' own-picture\n"
                "  seen '%1/other/secret.png' other-folder\n"
                "  seen '%1/doc/link.png' link-out\n"
                "  seen '%1/doc/root%1/other/secret.png' root-link\n"
                "  seen '%2' project\n"
                "  seen '%3' home\n"
                "  seen /etc/fonts/fonts.conf font-settings\n"
                "  seen /etc/shells other-system-settings\n"
                "  touch '%1/doc/new' 2>/dev/null && echo 'writes the document folder'\n"
                "  bash -c 'exec 3<>/dev/tcp/127.0.0.1/%4' 2>/dev/null && echo 'reaches the network'\n"
                "  grep -q BlockUntrustedRefererLinks \"$HOME/user/registrymodifications.xcu\" && echo 'links blocked'\n"
                "  echo \"home $HOME\"\n"
                "  ls -l /proc/self/fd/\n"
                "  cat \"$(dirname \"$1\")/sub/deeper/pipe.png\" >/dev/null 2>&1 && echo 'read a pipe'\n"
                "  touch /tmp/scratch 2>/dev/null && echo 'writes its own tmp'\n"
                "  ls -A \"$(dirname \"$1\")\" | sed 's/^/entry /'\n"
                "  ls -d /tmp/bw-shared-*.rtf 2>/dev/null | sed 's/^/shared /'\n"
                "} > \"$out/$name.$ext\"\n")
                .arg(root, QStringLiteral(BW_FIXTURES), home)
                .arg(listener.serverPort());
        // Named by a link in the other folder: it is run by its target, and the link's folder
        // stays out of view.
        writeFile(root + QStringLiteral("/bin/soffice"), script.toUtf8(), true);
        ASSERT_EQ(::symlink("../bin/soffice", QFile::encodeName(root + QStringLiteral("/other/soffice")).constData()), 0);
        converter.setProgram(root + QStringLiteral("/other/soffice"));
    }

    bw::test::InheritableDescriptors held;  // what the program holds and no child may get
    QTemporaryDir dir;
    QTcpServer listener;
    QString root;  // dir, links followed
    QString source;
    QString secret;
    QString shortcut;
    DocConverter converter;
};

TEST_F(DocConverterSandbox, LibreOfficeSeesTheDocumentsFolderAndNothingElse)
{
    // A pipe a document names anywhere in its folder fails to open at once, however deep.
    bw::test::FifoGuard pipe(root + QStringLiteral("/doc/sub/deeper/pipe.png"));
    ASSERT_TRUE(pipe.Made());
    // The guard works from a folder whose name holds a blank and a colon, which the loader
    // would take for separators.
    ASSERT_FALSE(DocConverter::findPipeGuard().isEmpty()) << "the pipe guard is not built beside the tests";
    const QString guard = root + QStringLiteral("/lib with blank:colon/pipeguard.so");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(guard).path()));
    ASSERT_TRUE(QFile::copy(DocConverter::findPipeGuard(), guard));
    converter.setPipeGuard(guard);
    ASSERT_FALSE(DocConverter::findSandbox().isEmpty()) << "bubblewrap is not installed";
    for (const QString& path : {source, shortcut})
    {
        SCOPED_TRACE(path.toStdString());
        const Result result = convert(converter, path, root + QStringLiteral("/work"));
        ASSERT_TRUE(result.ok) << result.html.toStdString();
        const std::string report = result.html.toStdString();
        // Both runs: the document opened by its own path, in its own folder, then the flat
        // XML in the output folder.
        EXPECT_TRUE(result.html.contains(QStringLiteral("input ") + source)) << report;
        EXPECT_TRUE(result.html.contains(QStringLiteral("input ") + root + QStringLiteral("/work/out/article.fodt")))
            << report;
        EXPECT_EQ(result.html.count(QStringLiteral("sees input")), 2) << report;
        EXPECT_EQ(result.html.count(QStringLiteral("sees own-picture")), 2) << report;
        // Of /etc, what LibreOffice reads (its fonts' settings) and nothing else.
        EXPECT_EQ(result.html.count(QStringLiteral("sees font-settings")), 2) << report;
        for (const char* unseen : {"other-folder", "link-out", "root-link", "project", "home", "other-system-settings"})
            EXPECT_FALSE(result.html.contains(QStringLiteral("sees ") + QLatin1String(unseen))) << unseen << "\n" << report;
        EXPECT_FALSE(result.html.contains(QStringLiteral("writes the document folder"))) << report;
        EXPECT_FALSE(result.html.contains(QStringLiteral("reaches the network"))) << report;
        EXPECT_TRUE(result.html.contains(QStringLiteral("home ") + root + QStringLiteral("/work/profile"))) << report;
        // LibreOffice's own settings in its profile, as an extra layer.
        EXPECT_EQ(result.html.count(QStringLiteral("links blocked")), 2) << report;
        // Nothing of this program but the standard streams: no socket, no shared memory.
        const bw::test::DescriptorListing descriptors = bw::test::ReadDescriptorListing(result.html);
        EXPECT_TRUE(descriptors.listed) << report;
        EXPECT_TRUE(descriptors.foreign.isEmpty()) << report;
        EXPECT_FALSE(result.html.contains(QStringLiteral("read a pipe"))) << report;
        EXPECT_EQ(result.html.count(QStringLiteral("writes its own tmp")), 2) << report;
        EXPECT_TRUE(result.html.contains(QStringLiteral("entry own.png"))) << report;
    }
    EXPECT_FALSE(listener.hasPendingConnections());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/doc/new")));
}

// The rewriting step runs in a sandbox of its own that shows it the output folder alone
// (where it starts), writable, and nothing of the document's folder, the profile, the
// home folder or the program; no network, and no descriptor of the program's. A stand-in
// in its place adds what it sees to the file it was given, which the page then shows.
TEST_F(DocConverterSandbox, TheRewritingStepSeesTheOutputFolderAlone)
{
    const QString home = QDir::homePath();
    const QString standIn = writeFile(
        root + QStringLiteral("/bin/rewrite"),
        QStringLiteral("#!/bin/sh\n"
                       "seen() { if [ -e \"$1\" ]; then echo \"step sees $2\"; fi; }\n"
                       "{\n"
                       "  echo \"step $1 in $(pwd)\"\n"
                       "  seen \"$2\" its-file\n"
                       "  seen '%1/doc/article.rtf' document\n"
                       "  seen '%1/work/profile' profile\n"
                       "  seen '%1/other/secret.png' other-folder\n"
                       "  seen '%2' home\n"
                       "  seen /etc/fonts font-settings\n"
                       "  seen /etc/passwd users\n"
                       "  ls -A .. | sed 's/^/step beside /'\n"
                       "  touch /run/x 2>/dev/null && echo 'step writes the root'\n"
                       "  bash -c 'exec 3<>/dev/tcp/127.0.0.1/%3' 2>/dev/null && echo 'step reaches the network'\n"
                       "  ls -l /proc/self/fd/ | sed 's/^/step /'\n"
                       "} >> \"$2\"\n")
            .arg(root, home)
            .arg(listener.serverPort())
            .toUtf8(),
        true);
    converter.setRewriter(standIn);
    const Result result = convert(converter, source, root + QStringLiteral("/work"));
    ASSERT_TRUE(result.ok) << result.html.toStdString();
    const std::string report = result.html.toStdString();
    // Both steps: the flat XML (its report carried into the page by the second run) and the page.
    const QString out = root + QStringLiteral("/work/out");
    EXPECT_TRUE(result.html.contains(QStringLiteral("step lift in ") + out)) << report;
    EXPECT_TRUE(result.html.contains(QStringLiteral("step page in ") + out)) << report;
    EXPECT_EQ(result.html.count(QStringLiteral("step sees its-file")), 2) << report;
    // Of the run's folder, the output folder alone.
    EXPECT_EQ(result.html.count(QStringLiteral("step beside ")), 2) << report;
    EXPECT_EQ(result.html.count(QStringLiteral("step beside out\n")), 2) << report;
    for (const char* unseen : {"document", "profile", "other-folder", "home", "font-settings", "users"})
        EXPECT_FALSE(result.html.contains(QStringLiteral("step sees ") + QLatin1String(unseen))) << unseen << "\n" << report;
    EXPECT_FALSE(result.html.contains(QStringLiteral("step writes the root"))) << report;
    EXPECT_FALSE(result.html.contains(QStringLiteral("step reaches the network"))) << report;
    // Of the program's descriptors, none: the listing of each step, lines marked.
    for (const char* step : {"lift", "page"})
    {
        const qsizetype from = result.html.indexOf(QStringLiteral("step ") + QLatin1String(step) + QStringLiteral(" in"));
        ASSERT_GE(from, 0) << report;
        QString listing;
        for (const QString& line : result.html.mid(from).split(QLatin1Char('\n')).mid(1))
        {
            if (!line.startsWith(QStringLiteral("step ")) || line.startsWith(QStringLiteral("step lift")) ||
                line.startsWith(QStringLiteral("step page")))
                break;
            listing += line.mid(5) + QLatin1Char('\n');
        }
        const bw::test::DescriptorListing descriptors = bw::test::ReadDescriptorListing(listing);
        EXPECT_TRUE(descriptors.listed) << step << "\n" << report;
        EXPECT_TRUE(descriptors.foreign.isEmpty()) << step << "\n" << report;
    }
    EXPECT_FALSE(listener.hasPendingConnections());
}

// A document lying directly in a folder every program shares (here /tmp itself): the
// sandbox sees the document and the picture folder saved beside it, not the folder's other
// files, and keeps a temporary folder of its own to write in.
TEST_F(DocConverterSandbox, DocumentInASharedFolderComesAloneWithItsPictures)
{
    QTemporaryDir unique(QStringLiteral("/tmp/bw-shared-XXXXXX"));
    ASSERT_TRUE(unique.isValid());
    const QString name = QFileInfo(unique.path()).fileName();
    const QString document = QStringLiteral("/tmp/") + name + QStringLiteral(".rtf");
    const QString pictures = QStringLiteral("/tmp/") + name + QStringLiteral("_files");
    const auto removeAfter = qScopeGuard([&] {
        QFile::remove(document);
        QDir(pictures).removeRecursively();
    });
    writeFile(document, "{\\rtf1 x}");
    writeFile(pictures + QStringLiteral("/image001.png"), "picture");
    const Result result = convert(converter, document, root + QStringLiteral("/work"));
    ASSERT_TRUE(result.ok) << result.html.toStdString();
    const std::string report = result.html.toStdString();
    EXPECT_TRUE(result.html.contains(QStringLiteral("input ") + document)) << report;
    EXPECT_TRUE(result.html.contains(QStringLiteral("entry ") + name + QStringLiteral(".rtf"))) << report;
    EXPECT_TRUE(result.html.contains(QStringLiteral("entry ") + name + QStringLiteral("_files"))) << report;
    // The folder's other entries (the unique folder beside the document) stay out of view.
    EXPECT_FALSE(result.html.contains(QStringLiteral("entry ") + name + QLatin1Char('\n'))) << report;
    EXPECT_EQ(result.html.count(QStringLiteral("writes its own tmp")), 2) << report;
    // The second run reads the flat XML and is not shown the document again.
    EXPECT_EQ(result.html.count(QStringLiteral("shared ") + document), 1) << report;

    // The session's run-time folder: the document, not the sockets beside it (a bus, a
    // display), which a read-only mount leaves open to connect to.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    const auto restoreRuntime = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", runtimeBefore); });
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const int bus = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(bus, 0);
    const auto closeBus = qScopeGuard([&] { ::close(bus); });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray busPath = QFile::encodeName(runtime.filePath(QStringLiteral("bus")));
    ASSERT_LT(busPath.size(), qsizetype(sizeof address.sun_path));
    std::memcpy(address.sun_path, busPath.constData(), busPath.size());
    ASSERT_EQ(::bind(bus, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const QString inRuntime = writeFile(runtime.filePath(QStringLiteral("saved.rtf")), "{\\rtf1 x}");
    const Result runtimeResult = convert(converter, inRuntime, root + QStringLiteral("/work"));
    ASSERT_TRUE(runtimeResult.ok) << runtimeResult.html.toStdString();
    EXPECT_TRUE(runtimeResult.html.contains(QStringLiteral("entry saved.rtf"))) << runtimeResult.html.toStdString();
    EXPECT_FALSE(runtimeResult.html.contains(QStringLiteral("entry bus"))) << runtimeResult.html.toStdString();

    // The home folder, where every program keeps its keys and settings: the document and its
    // pictures, not what lies beside them; a folder below it is seen whole.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray homeBefore = qgetenv("HOME");
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", homeBefore); });
    qputenv("HOME", QFile::encodeName(home.path()));
    writeFile(home.filePath(QStringLiteral(".ssh/id_ed25519")), "key");
    writeFile(home.filePath(QStringLiteral("paper_files/image001.png")), "picture");
    writeFile(home.filePath(QStringLiteral("papers/beside.png")), "picture");
    for (const QString& name : {QStringLiteral("paper.rtf"), QStringLiteral("papers/paper.rtf")})
    {
        SCOPED_TRACE(name.toStdString());
        const QString inHome = writeFile(home.filePath(name), "{\\rtf1 x}");
        const Result homeResult = convert(converter, inHome, root + QStringLiteral("/work"));
        ASSERT_TRUE(homeResult.ok) << homeResult.html.toStdString();
        const std::string homeReport = homeResult.html.toStdString();
        EXPECT_TRUE(homeResult.html.contains(QStringLiteral("entry paper.rtf"))) << homeReport;
        EXPECT_FALSE(homeResult.html.contains(QStringLiteral("entry .ssh"))) << homeReport;
        const bool below = name.contains(QLatin1Char('/'));
        EXPECT_EQ(homeResult.html.contains(QStringLiteral("entry paper_files")), !below) << homeReport;
        EXPECT_EQ(homeResult.html.contains(QStringLiteral("entry papers")), false) << homeReport;
        EXPECT_EQ(homeResult.html.contains(QStringLiteral("entry beside.png")), below) << homeReport;
    }
    // The account's own home folder counts whatever HOME says (unset, "/", elsewhere).
    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_TRUE(account && account->pw_dir);
    const QString accountHome = QFileInfo(QFile::decodeName(account->pw_dir)).canonicalFilePath();
    QTemporaryDir besideInHome(accountHome + QStringLiteral("/bw-home-XXXXXX"));
    if (besideInHome.isValid())
    {
        const QString inAccountHome = besideInHome.path() + QStringLiteral(".rtf");
        const auto removeInHome = qScopeGuard([&] { QFile::remove(inAccountHome); });
        writeFile(inAccountHome, "{\\rtf1 x}");
        for (const char* value : {"/", "/nonexistent", ""})
        {
            SCOPED_TRACE(value);
            qputenv("HOME", value);
            const Result homeResult = convert(converter, inAccountHome, root + QStringLiteral("/work"));
            ASSERT_TRUE(homeResult.ok) << homeResult.html.toStdString();
            const QString beside = QFileInfo(besideInHome.path()).fileName();
            EXPECT_TRUE(homeResult.html.contains(QStringLiteral("entry ") + beside + QStringLiteral(".rtf")))
                << homeResult.html.toStdString();
            EXPECT_FALSE(homeResult.html.contains(QStringLiteral("entry ") + beside + QLatin1Char('\n')))
                << homeResult.html.toStdString();
        }
    }
    else
        ADD_FAILURE() << "cannot write into the account's home folder " << accountHome.toStdString();

    // A picture folder that is a link leads nowhere: it could name any other folder there
    // (an X server's sockets, a terminal multiplexer's).
    const QString linked = QStringLiteral("/tmp/") + name + QStringLiteral("-linked");
    const auto removeLinked = qScopeGuard([&] {
        QFile::remove(linked + QStringLiteral(".rtf"));
        QFile::remove(linked + QStringLiteral("_files"));
    });
    writeFile(linked + QStringLiteral(".rtf"), "{\\rtf1 x}");
    ASSERT_EQ(::symlink(QFile::encodeName(name).constData(), QFile::encodeName(linked + QStringLiteral("_files")).constData()), 0);
    const Result throughLink = convert(converter, linked + QStringLiteral(".rtf"), root + QStringLiteral("/work"));
    ASSERT_TRUE(throughLink.ok) << throughLink.html.toStdString();
    EXPECT_TRUE(throughLink.html.contains(QStringLiteral("entry ") + name + QStringLiteral("-linked.rtf")))
        << throughLink.html.toStdString();
    EXPECT_FALSE(throughLink.html.contains(QStringLiteral("entry ") + name + QLatin1Char('\n')))
        << throughLink.html.toStdString();
}

// Memory the process has used at its peak, in kB.
long peakMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
    {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// A LibreOffice taken over by a document gets nothing of the program's environment (its
// own nor that of the sandbox's first process), a temporary folder of bounded size, and
// cannot make the program hold all it writes.
TEST_F(DocConverterSandbox, ATakenOverLibreOfficeGetsNothingMoreOfTheProgram)
{
    qputenv("BW_TEST_SESSION_KEY", "key-of-the-session");
    const auto unset = qScopeGuard([] { qunsetenv("BW_TEST_SESSION_KEY"); });
    writeFile(root + QStringLiteral("/bin/soffice"),
              (bw::test::StandInOfficeHead() +
               QStringLiteral("if [ \"$name\" = flood ]; then\n"
                              "  head -c 400000000 /dev/zero | tr '\\0' x; echo; echo 'the last word'; exit 0\n"
                              "fi\n"
                              "{ env; tr '\\0' '\\n' < /proc/1/environ; echo; echo \"tmp size $(df -B1 --output=size /tmp | tail -1)\"; } "
                              "> \"$out/$name.$ext\"\n"))
                  .toUtf8(),
              true);
    const Result report = convert(converter, source, root + QStringLiteral("/work"));
    ASSERT_TRUE(report.ok) << report.html.toStdString();
    EXPECT_FALSE(report.html.contains(QStringLiteral("key-of-the-session"))) << report.html.toStdString();
    EXPECT_TRUE(report.html.contains(QStringLiteral("PATH="))) << report.html.toStdString();
    const qsizetype at = report.html.indexOf(QStringLiteral("tmp size "));
    ASSERT_GE(at, 0) << report.html.toStdString();
    const qint64 tmpSize = report.html.mid(at + 9).section(QLatin1Char('\n'), 0, 0).trimmed().toLongLong();
    EXPECT_GT(tmpSize, 0);
    EXPECT_LE(tmpSize, qint64(2) << 30);

    // 400 MB written to its output, and only the end of it kept: the last line says why.
    const long before = peakMemoryKb();
    const Result flood = convert(converter, writeFile(root + QStringLiteral("/doc/flood.rtf"), "{\\rtf1 x}"),
                                 root + QStringLiteral("/work"));
    EXPECT_FALSE(flood.ok);
    EXPECT_TRUE(flood.html.endsWith(QStringLiteral("the last word"))) << flood.html.left(200).toStdString();
#if !defined(__SANITIZE_ADDRESS__)
    // (Under AddressSanitizer freed memory is held back in quarantine, so the peak says nothing.)
    EXPECT_LT(peakMemoryKb() - before, 100 * 1024);
#else
    (void)before;
#endif
}

// Without a sandbox nothing runs: the conversion fails and says why, telling a missing
// bubblewrap from one that cannot make its sandbox (with its own reason); a sandbox mended
// meanwhile is used at the next conversion.
TEST_F(DocConverterSandbox, WithoutASandboxNothingIsConverted)
{
    const QString refusing = writeFile(root + QStringLiteral("/bin/bwrap"),
                                       "#!/bin/sh\necho 'bwrap: No permissions to creating new namespace' >&2\nexit 1\n", true);
    const auto nothingRan = [&] {
        return QDir(root + QStringLiteral("/work/out")).isEmpty(QDir::Files | QDir::NoDotAndDotDot);
    };
    for (const QString& sandbox : {QString(), root + QStringLiteral("/none/bwrap")})
    {
        SCOPED_TRACE(sandbox.toStdString());
        converter.setSandboxProgram(sandbox);
        const Result result = convert(converter, source, root + QStringLiteral("/work"));
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.html.contains(QStringLiteral("нельзя преобразовать безопасно"))) << result.html.toStdString();
        EXPECT_TRUE(result.html.contains(QStringLiteral("не найдена программа bubblewrap"))) << result.html.toStdString();
        EXPECT_TRUE(nothingRan()) << "LibreOffice ran";
    }

    converter.setSandboxProgram(refusing);
    const Result refused = convert(converter, source, root + QStringLiteral("/work"));
    EXPECT_FALSE(refused.ok);
    for (const char* words : {"нельзя преобразовать безопасно", "не может создать песочницу",
                              "bwrap: No permissions to creating new namespace", "user namespaces"})
        EXPECT_TRUE(refused.html.contains(QString::fromUtf8(words))) << words << "\n" << refused.html.toStdString();
    EXPECT_FALSE(refused.html.contains(QStringLiteral("не найдена"))) << refused.html.toStdString();
    EXPECT_TRUE(nothingRan()) << "LibreOffice ran";

    // A check that never ends is cut off at the time limit and said to be the sandbox's.
    const QString hanging = writeFile(root + QStringLiteral("/bin/hanging-bwrap"), "#!/bin/sh\nexec sleep 600\n", true);
    converter.setSandboxProgram(hanging);
    converter.setTimeout(1000);
    const Result hung = convert(converter, source, root + QStringLiteral("/work"));
    converter.setTimeout(DocConverter::kDefaultTimeoutMs);
    EXPECT_FALSE(hung.ok);
    for (const char* words : {"нельзя преобразовать безопасно", "не ответила", "при следующем преобразовании"})
        EXPECT_TRUE(hung.html.contains(QString::fromUtf8(words))) << words << "\n" << hung.html.toStdString();
    EXPECT_FALSE(hung.html.contains(QStringLiteral("LibreOffice не закончил"))) << hung.html.toStdString();
    EXPECT_TRUE(nothingRan()) << "LibreOffice ran";
    converter.setSandboxProgram(refusing);

    // The administrator mends the sandbox: no restart needed.
    ASSERT_FALSE(DocConverter::findSandbox().isEmpty()) << "bubblewrap is not installed";
    writeFile(refusing, "#!/bin/sh\nexec '" + QFile::encodeName(DocConverter::findSandbox()) + "' \"$@\"\n", true);
    const Result mended = convert(converter, source, root + QStringLiteral("/work"));
    EXPECT_TRUE(mended.ok) << mended.html.toStdString();
}

// --- What LibreOffice hands back. A stand-in taken over by a document leaves in its output
// folder what its document's name asks for.

class DocConverterOutput : public DocConverterSandbox
{
protected:
    void SetUp() override
    {
        DocConverterSandbox::SetUp();
        // The operator's files, in no folder the sandbox sees.
        delivered = writeFile(root + QStringLiteral("/home/delivered.xml"), kDelivered);
        bashrc = writeFile(root + QStringLiteral("/home/.bashrc"), kBashrc);
        for (const QString& path : {delivered, bashrc})
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
        const QString script =
            bw::test::StandInOfficeHead() +
            QStringLiteral(
                "flat() { printf '%s' '<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document "
                "xmlns:office=\"o\" xmlns:text=\"t\" xmlns:draw=\"d\"><office:body><office:text>'; }\n"
                "end() { printf '%s' '</office:text></office:body></office:document>'; }\n"
                "box='<text:p>Абзац<draw:frame><draw:text-box><text:p>Врезка</text:p></draw:text-box></draw:frame></text:p>'\n"
                "if [ \"$ext\" = html ]; then\n"
                "  case \"$name\" in\n"
                "    html-link) ln -s '%2' \"$out/$name.html\" ;;\n"
                "    html-pipe) mkfifo \"$out/$name.html\" ;;\n"
                "    html-huge) truncate -s 65M \"$out/$name.html\" ;;\n"
                "    html-large) echo '<html><head></head><body>large</body></html>' > \"$out/$name.html\"\n"
                "                truncate -s 60M \"$out/$name.html\" ;;\n"
                "    *) { echo '<html><head></head><body>'\n"
                "         echo \"photos $(grep -o '<office:binary-data>' \"$1\" | wc -l)\"\n"
                "         echo \"bytes $(wc -c < \"$1\")\"\n"
                "         echo \"boxes $(grep -o '<draw:text-box>' \"$1\" | wc -l)\"\n"
                "         md5sum < \"$1\" | cmp -s - \"$out/$name.sum\" && echo 'as LibreOffice wrote it'\n"
                "         grep -o 'Врезка</text:p><text:p>Абзац' \"$1\" | head -1\n"
                "         echo '</body></html>'; } > \"$out/$name.html\" ;;\n"
                "  esac\n"
                "  exit 0\n"
                "fi\n"
                "sum() { md5sum < \"$out/$name.fodt\" > \"$out/$name.sum\"; }\n"
                "nest() { yes \"$1\" | head -n \"$2\" | tr -d '\\n'; }\n"
                "case \"$name\" in\n"
                "  hang) readlink /proc/self/ns/pid > \"$out/converting\"; exec sleep 600 ;;\n"
                "  fodt-link) ln -s '%1' \"$out/$name.fodt\" ;;\n"
                "  fodt-pipe) mkfifo \"$out/$name.fodt\" ;;\n"
                "  fodt-folder) mkdir \"$out/$name.fodt\" ;;\n"
                "  fodt-huge) truncate -s 1025M \"$out/$name.fodt\" ;;\n"
                "  fodt-large) truncate -s 100M \"$out/$name.fodt\" ;;\n"
                "  deep) { flat; nest '<text:p>' 100000; echo x; nest '</text:p>' 100000; end; } > \"$out/$name.fodt\"; sum ;;\n"
                "  deeper) { flat; nest '<text:span>' 300000; nest '</text:span>' 300000; end; } > \"$out/$name.fodt\"; sum ;;\n"
                "  attributes) { flat; printf '<text:p'; seq 100000 | sed 's/.*/ text:a&=\"1\"/' | tr -d '\\n';\n"
                "                printf '>x</text:p>'; end; } > \"$out/$name.fodt\"; sum ;;\n"
                "  nested-box) { flat; nest '<text:p>p<draw:frame><draw:text-box>' 300; printf '<text:p>Врезка</text:p>';\n"
                "                nest '</draw:text-box></draw:frame></text:p>' 300; end; } > \"$out/$name.fodt\"; sum ;;\n"
                "  photos) { flat; echo \"$box\"; for i in $(seq 20); do\n"
                "            printf '<text:p><draw:frame><draw:image><office:binary-data>'\n"
                "            head -c 3900000 /dev/urandom | base64 -w 0\n"
                "            printf '</office:binary-data></draw:image></draw:frame></text:p>'\n"
                "          done; end; } > \"$out/$name.fodt\"; sum ;;\n"
                "  *) { flat; echo \"$box\"; end; } > \"$out/$name.fodt\"; sum ;;\n"
                "esac\n")
                .arg(delivered, bashrc);
        writeFile(root + QStringLiteral("/bin/soffice"), script.toUtf8(), true);
    }

    Result convertNamed(const char* name)
    {
        return convert(converter, writeFile(root + QStringLiteral("/doc/") + QLatin1String(name) + QStringLiteral(".rtf"),
                                            "{\\rtf1 x}"),
                       root + QStringLiteral("/work"));
    }
    static QByteArray bytesOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }

    static inline const QByteArray kDelivered =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<!DOCTYPE delivery>\n<delivery>\xc4\xee\xf1\xf2\xe0\xe2\xea\xe0"
        "</delivery>\n";
    static inline const QByteArray kBashrc = "export SECRET_OF_THE_OPERATOR=1\n";
    QString delivered;
    QString bashrc;
};

// A link, a pipe or a folder in place of what a run wrote fails the conversion with a
// message; the files a link names stay as they were and show nowhere. A pipe never holds
// the conversion up. What LibreOffice wrote as it should still converts.
TEST_F(DocConverterOutput, OnlyRegularFilesOfTheOutputFolderAreTakenIn)
{
    struct Case
    {
        const char* name;
        const char* what;  // in the message
    };
    const Case cases[] = {
        {"fodt-link", "ссылку"}, {"html-link", "ссылку"},           {"fodt-pipe", "именованный канал"},
        {"html-pipe", "именованный канал"}, {"fodt-folder", "папку"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Result result = convertNamed(c.name);
        EXPECT_FALSE(result.ok);
        const std::string message = result.html.toStdString();
        EXPECT_TRUE(result.html.contains(QStringLiteral("нельзя показать безопасно"))) << message;
        EXPECT_TRUE(result.html.contains(QString::fromUtf8(c.what))) << message;
        EXPECT_FALSE(result.html.contains(QStringLiteral("SECRET")) || result.html.contains(QStringLiteral("delivery")))
            << message;
        EXPECT_EQ(bytesOf(delivered).toStdString(), kDelivered.toStdString());
        EXPECT_EQ(bytesOf(bashrc).toStdString(), kBashrc.toStdString());
    }
    for (const QString& path : {delivered, bashrc})
    {
        QFileInfo info(path);
        EXPECT_EQ(info.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    }

    const Result plain = convertNamed("plain");
    ASSERT_TRUE(plain.ok) << plain.html.toStdString();
    EXPECT_TRUE(plain.html.contains(QStringLiteral("Врезка</text:p><text:p>Абзац"))) << plain.html.toStdString();
    EXPECT_TRUE(plain.html.contains(QStringLiteral("position: static !important")));
}

// What is taken back has its bound, whatever it costs LibreOffice to leave (a sparse file
// costs nothing): the flat XML 1 GiB, the page, which the browser holds about ten times over
// as it shows it, 64 MiB. Files within the bounds convert.
TEST_F(DocConverterOutput, WhatIsTakenBackIsBounded)
{
    struct Case
    {
        const char* name;
        const char* refusal;  // in the message; null: converts
    };
    const Case cases[] = {
        {"fodt-huge", "больше 1024 МБ"},
        {"fodt-large", nullptr},
        {"html-huge", "больше 64 МБ"},
        {"html-large", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Result result = convertNamed(c.name);
        EXPECT_EQ(result.ok, c.refusal == nullptr) << result.html.left(300).toStdString();
        if (c.refusal)
            EXPECT_TRUE(result.html.contains(QString::fromUtf8(c.refusal))) << result.html.toStdString();
    }
}

// What no word processor writes (a start tag with 100,000 attributes, a few hundred thousand
// levels of nesting) is refused by the rewriting step at once, and the document goes on to
// its second run as LibreOffice wrote it, well within the time limit; a document nested as
// deep as real ones are, or of twenty photos of 5 MB each (in base64 in the flat XML, as
// LibreOffice writes them), is rewritten, its text boxes in the text.
TEST_F(DocConverterOutput, WhatNoWordProcessorWritesGoesOnAsLibreOfficeWroteIt)
{
    struct Case
    {
        const char* name;
        bool rewritten;
    };
    const Case cases[] = {
        {"deep", false}, {"deeper", false}, {"attributes", false}, {"nested-box", true}, {"photos", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Result result = convertNamed(c.name);
        ASSERT_TRUE(result.ok) << result.html.toStdString();
        EXPECT_EQ(result.html.contains(QStringLiteral("as LibreOffice wrote it")), !c.rewritten)
            << result.html.toStdString();
        if (c.rewritten)
            EXPECT_TRUE(result.html.contains(QStringLiteral("boxes 0"))) << result.html.toStdString();
    }
    const Result photos = convertNamed("photos");
    EXPECT_TRUE(photos.html.contains(QStringLiteral("photos 20"))) << photos.html.toStdString();
    EXPECT_TRUE(photos.html.contains(QStringLiteral("Врезка</text:p><text:p>Абзац"))) << photos.html.toStdString();
}

// Processes running in the process namespace named (as /proc/PID/ns/pid reads); one that
// has ended and waits to be reaped holds nothing and is left out.
QStringList processesIn(const QString& space)
{
    QStringList found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    {
        bool number = false;
        entry.toInt(&number);
        if (!number)
            continue;
        char link[64] = {};
        const QByteArray path = "/proc/" + entry.toLatin1() + "/ns/pid";
        const ssize_t size = ::readlink(path.constData(), link, sizeof link - 1);
        if (size <= 0 || QString::fromLatin1(link, size) != space)
            continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const char state = line.mid(line.lastIndexOf(')') + 2, 1).at(0);
        if (state != 'Z' && state != 'X')
            found << entry;
    }
    return found;
}

// A conversion stopped (Esc), its converter destroyed (the window closed) or its folder
// removed first (a signal's clean-up), while LibreOffice or the rewriting step runs: every
// process of its sandbox has ended when cancel() returns true, at once; nothing goes on in
// the background, nothing is reported later, and the next conversion goes as usual. The
// time limit covers the rewriting step too.
TEST_F(DocConverterOutput, StoppingEndsEveryProcessAtOnce)
{
    const QString work = root + QStringLiteral("/work");
    const QString mark = work + QStringLiteral("/out/converting");
    // In place of the rewriting step: one that never ends.
    const QString hanging = writeFile(root + QStringLiteral("/bin/rewrite-hangs"),
                                      "#!/bin/sh\nreadlink /proc/self/ns/pid > converting\nexec sleep 600\n", true);
    struct Case
    {
        const char* how;
        const char* document;  // "hang": LibreOffice hangs; otherwise the step
    };
    const Case cases[] = {
        {"cancel", "hang"},   {"destroy", "hang"},   {"remove the folder, then destroy", "hang"},
        {"cancel", "plain"},  {"destroy", "plain"},  {"remove the folder, then destroy", "plain"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.how) + ", " + c.document);
        auto running = std::make_unique<DocConverter>();
        running->setProgram(converter.program());
        if (QByteArray(c.document) != "hang")
            running->setRewriter(hanging);
        QSignalSpy finished(running.get(), &DocConverter::finished);
        running->start(writeFile(root + QStringLiteral("/doc/") + QLatin1String(c.document) + QStringLiteral(".rtf"),
                                 "{\\rtf1 x}"),
                       work + QStringLiteral("/out"), work + QStringLiteral("/profile"));
        QString space;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QFile file(mark);
                return file.open(QIODevice::ReadOnly) && !(space = QString::fromLatin1(file.readAll()).trimmed()).isEmpty();
            },
            30000))
            << "the conversion never began";
        ASSERT_FALSE(processesIn(space).isEmpty());
        if (QByteArray(c.how) == "cancel")
        {
            EXPECT_TRUE(running->cancel());
            EXPECT_FALSE(running->isRunning());
        }
        else
        {
            if (QByteArray(c.how) != "destroy")
                ASSERT_TRUE(QDir(work).removeRecursively());
            running.reset();
        }
        // The sandbox's first process takes the others with it as it ends, a few
        // milliseconds after cancel() (the kill is already sent to all).
        EXPECT_TRUE(QTest::qWaitFor([&] { return processesIn(space).isEmpty(); }, 2000))
            << processesIn(space).join(' ').toStdString();
        QTest::qWait(200);
        EXPECT_EQ(finished.count(), 0);
        QFile::remove(mark);
    }
    const Result after = convertNamed("plain");
    EXPECT_TRUE(after.ok) << after.html.toStdString();

    converter.setRewriter(hanging);
    converter.setTimeout(1500);
    const Result late = convertNamed("plain");
    converter.setTimeout(DocConverter::kDefaultTimeoutMs);
    EXPECT_FALSE(late.ok);
    EXPECT_TRUE(late.html.contains(QStringLiteral("не закончилась за 1.5 с"))) << late.html.toStdString();
}

// What becomes of the document when the rewriting step fails: on the flat XML, a step that
// met its memory bound, was killed or crashed leaves LibreOffice's file whole, and the
// document is shown as LibreOffice wrote it; one that could not read or write its file says
// why in the tab. On the page, anything but success says why.
TEST_F(DocConverterOutput, AFailedRewriteShowsTheDocumentAsWrittenOrSaysWhy)
{
    struct Case
    {
        const char* what;
        const char* onLift;  // the stand-in's shell commands for each step
        const char* onPage;
        const char* said;    // in the tab's message; null: the document is shown as LibreOffice wrote it
    };
    const Case cases[] = {
        {"out of its memory", "exit 3", "exit 0", nullptr},
        {"killed", "kill -KILL $$", "exit 0", nullptr},
        {"crashed", "kill -SEGV $$", "exit 0", nullptr},
        {"not started by the sandbox", "echo 'bwrap: execvp: No such file' >&2; exit 1", "exit 0", nullptr},
        {"could not write", "echo 'Не удалось записать файл.' >&2; exit 4", "exit 0",
         "Не удалось записать файл."},
        {"the page's step could not write", "exit 0", "echo 'Страница не записана.' >&2; exit 4",
         "Страница не записана."},
        {"the page's step killed", "exit 0", "kill -KILL $$", "не удалось подготовить"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const QString standIn = writeFile(
            root + QStringLiteral("/bin/rewrite-") + QString::number(&c - cases),
            QStringLiteral("#!/bin/sh\ncase \"$1\" in\n  lift) %1 ;;\n  page) %2 ;;\nesac\n")
                .arg(QString::fromUtf8(c.onLift), QString::fromUtf8(c.onPage))
                .toUtf8(),
            true);
        converter.setRewriter(standIn);
        const Result result = convertNamed("plain");
        if (!c.said)
        {
            ASSERT_TRUE(result.ok) << result.html.toStdString();
            EXPECT_TRUE(result.html.contains(QStringLiteral("as LibreOffice wrote it"))) << result.html.toStdString();
        }
        else
        {
            EXPECT_FALSE(result.ok);
            EXPECT_TRUE(result.html.contains(QString::fromUtf8(c.said), Qt::CaseInsensitive)) << result.html.toStdString();
        }
    }

    // Without the step (an installation missing it) nothing is converted: LibreOffice never
    // runs, and the tab says what is missing.
    for (const QString& missing : {QString(), root + QStringLiteral("/none/brindlewick-rewrite")})
    {
        converter.setRewriter(missing);
        const Result result = convertNamed("no-step");
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.html.contains(QStringLiteral("brindlewick-rewrite"))) << result.html.toStdString();
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/work/out/no-step.fodt")));
    }
}

}  // namespace
