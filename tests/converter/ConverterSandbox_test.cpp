// The sandbox LibreOffice converts in, as a LibreOffice taken over by a document finds it:
// how much of the machine's memory it can fill, which folder it sees when the folder is
// swapped between the two runs, and a sandbox or LibreOffice installed while the program
// runs.
#include "converter/ConverterSandbox.h"
#include "converter/DocConverter.h"
#include "converter/core/ChildProcess.h"
#include "support/Conversion.h"
#include "support/StandIns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

using bw::ConverterSandbox;
using bw::DocConverter;

// Runs a shell script in the sandbox; what it wrote to its output, and whether it ended well.
struct Ran
{
    bool ok = false;
    QString output;
};

Ran runInSandbox(const ConverterSandbox& sandbox, const QStringList& readOnly, const QStringList& writable,
                 const QString& home, const QString& script)
{
    QProcess process;
    process.setProgram(ConverterSandbox::findProgram());
    process.setArguments(sandbox.confinement(readOnly, writable, home)
                         << QStringLiteral("/bin/sh") << QStringLiteral("-c") << script);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(ConverterSandbox::environment());
    bw::proc::PassStandardStreamsOnly(process);
    process.start();
    const bool ended = process.waitForFinished(60000);
    return {ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            QString::fromLocal8Bit(process.readAll())};
}

// Every place a program may try to write into, within the sandbox: each gets up to twice
// the bound, and all of them together hold no more than the bound. (The sandbox binds no
// folder writable here, so everything writable in it lives in memory.)
TEST(ConverterSandboxMemory, EveryWritablePlaceTogetherHoldsTheBoundAtMost)
{
    ASSERT_FALSE(ConverterSandbox::findProgram().isEmpty()) << "bubblewrap is not installed";
    constexpr qint64 bound = 8 << 20;
    ConverterSandbox sandbox;
    sandbox.setMemoryBytes(bound);
    const Ran ran = runInSandbox(
        sandbox, {}, {}, QStringLiteral("/tmp"),
        QStringLiteral("for place in /tmp /tmp/deeper / /new /dev /dev/shm /dev/pts /dev/mqueue /run /run/user "
                       "/var /var/tmp /proc /usr /etc; do\n"
                       "  mkdir -p \"$place\" 2>/dev/null\n"
                       "  head -c %1 /dev/zero > \"$place/fill\" 2>/dev/null\n"
                       "  echo \"wrote $place $(stat -c %s \"$place/fill\" 2>/dev/null || echo 0)\"\n"
                       "done\n")
            .arg(2 * bound));
    ASSERT_TRUE(ran.ok) << ran.output.toStdString();
    qint64 total = 0;
    qint64 inTmp = 0;
    int places = 0;
    for (const QString& line : ran.output.split(QLatin1Char('\n')))
    {
        if (!line.startsWith(QStringLiteral("wrote ")))
            continue;
        ++places;
        const qint64 bytes = line.section(QLatin1Char(' '), -1).toLongLong();
        total += bytes;
        if (line.startsWith(QStringLiteral("wrote /tmp ")))
            inTmp = bytes;
    }
    EXPECT_EQ(places, 15) << ran.output.toStdString();
    EXPECT_LE(total, bound) << ran.output.toStdString();
    // What it may write, it can: LibreOffice's temporary files go there.
    EXPECT_GE(inTmp, bound / 2) << ran.output.toStdString();
}

// LibreOffice reads file names in the character set of its locale, and in any other than
// UTF-8 it links a document's pictures under names this program never finds (a Cyrillic
// name's bytes encoded again). Whatever locale the program was started in, the sandbox's
// is UTF-8; its other categories stay as the user set them.
TEST(ConverterSandboxLocale, FileNamesAreReadAsUtf8InEveryLocale)
{
    ASSERT_FALSE(ConverterSandbox::findProgram().isEmpty()) << "bubblewrap is not installed";
    const char* names[] = {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_TIME"};
    std::vector<std::optional<QByteArray>> before;
    for (const char* name : names)
        before.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    const auto restore = qScopeGuard([&] {
        for (std::size_t i = 0; i < std::size(names); ++i)
            before[i] ? qputenv(names[i], *before[i]) : qunsetenv(names[i]);
    });
    struct Row
    {
        const char* lang;
        const char* all;
        const char* ctype;
        const char* time;
        const char* timeInside;  // the sandbox's LC_TIME
    };
    const Row rows[] = {
        {nullptr, nullptr, nullptr, nullptr, "POSIX"},
        {"C", nullptr, nullptr, nullptr, "C"},
        {"C.UTF-8", nullptr, "POSIX", "C", "C"},
        {"C.UTF-8", "C", nullptr, "C.UTF-8", "C"},
        {"C", "C.UTF-8", nullptr, nullptr, "C.UTF-8"},
        {"ru_RU.KOI8-R", nullptr, nullptr, nullptr, "ru_RU.KOI8-R"},
        {"C.UTF-8", "", "xx_XX.UTF-8", "C", "C"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << (row.lang ? row.lang : "-") << ' ' << (row.all ? row.all : "-") << ' '
                                        << (row.ctype ? row.ctype : "-") << ' ' << (row.time ? row.time : "-"));
        qunsetenv("LANGUAGE");
        for (const auto& [name, value] : {std::pair{"LANG", row.lang}, std::pair{"LC_ALL", row.all},
                                          std::pair{"LC_CTYPE", row.ctype}, std::pair{"LC_TIME", row.time}})
            value ? qputenv(name, value) : qunsetenv(name);
        ConverterSandbox sandbox;
        const Ran ran = runInSandbox(sandbox, {}, {}, QStringLiteral("/tmp"),
                                     QStringLiteral("echo \"charmap $(locale charmap 2>/dev/null)\"\n"
                                                    "locale 2>/dev/null | grep '^LC_TIME='\n"));
        ASSERT_TRUE(ran.ok) << ran.output.toStdString();
        EXPECT_TRUE(ran.output.contains(QStringLiteral("charmap UTF-8\n"))) << ran.output.toStdString();
        EXPECT_TRUE(ran.output.contains(QStringLiteral("LC_TIME=\"%1\"").arg(QLatin1String(row.timeInside))) ||
                    ran.output.contains(QStringLiteral("LC_TIME=%1\n").arg(QLatin1String(row.timeInside))))
            << ran.output.toStdString();
    }
}

// --- Conversions, with a stand-in for LibreOffice that writes as its output a report of
// what it finds.

using Result = bw::test::Conversion;

class ConverterSandboxRun : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = QFileInfo(dir.path()).canonicalFilePath();
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/doc")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/other")));
        source = write(root + QStringLiteral("/doc/article.rtf"), "{\\rtf1 x}");
        write(root + QStringLiteral("/doc/own.png"), "own");
        write(root + QStringLiteral("/other/secret.png"), "secret");
    }

    static QString write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }

    // The stand-in LibreOffice: the head that reads its arguments, then body.
    QString standIn(const QString& body)
    {
        const QString path = root + QStringLiteral("/bin/soffice");
        EXPECT_TRUE(bw::test::WriteScript(path, bw::test::StandInOfficeHead() + body));
        return path;
    }

    Result convert(DocConverter& converter, const QString& document)
    {
        return bw::test::Convert(converter, document, root + QStringLiteral("/work"));
    }

    QTemporaryDir dir;
    QString root;  // dir, links followed
    QString source;
};

// As LibreOffice runs: whatever it can write into that lives in memory is its /tmp, at
// most 1 GiB; the root, /dev and /dev/shm are read-only, /run and /var/tmp cannot be made.
TEST_F(ConverterSandboxRun, LibreOfficeWritesIntoMemoryOnlyItsBoundedTmp)
{
    ASSERT_FALSE(DocConverter::findSandbox().isEmpty()) << "bubblewrap is not installed";
    DocConverter converter;
    converter.setProgram(standIn(QStringLiteral(
        "{\n"
        "  echo \"tmp $(stat -c %d /tmp) $(df -B1 --output=size /tmp | tail -1)\"\n"
        "  for place in / /new /dev /dev/shm /run /run/user /var/tmp /tmp; do\n"
        "    mkdir -p \"$place\" 2>/dev/null\n"
        "    touch \"$place/probe\" 2>/dev/null && echo \"writable $place $(stat -c %d \"$place/probe\")\"\n"
        "  done\n"
        "} > \"$out/$name.$ext\"\n")));
    const Result result = convert(converter, source);
    ASSERT_TRUE(result.ok) << result.html.toStdString();
    const std::string report = result.html.toStdString();
    const QStringList tmp = result.html.section(QStringLiteral("tmp "), 1, 1).section(QLatin1Char('\n'), 0, 0)
                                .split(QLatin1Char(' '));
    ASSERT_EQ(tmp.size(), 2) << report;
    EXPECT_GT(tmp.at(1).toLongLong(), 0) << report;
    EXPECT_LE(tmp.at(1).toLongLong(), ConverterSandbox::kMemoryBytes) << report;
    QStringList writable;
    for (const QString& line : result.html.split(QLatin1Char('\n')))
    {
        if (line.startsWith(QStringLiteral("writable ")))
        {
            writable << line.section(QLatin1Char(' '), 1, 1);
            EXPECT_EQ(line.section(QLatin1Char(' '), 2, 2), tmp.at(0)) << "not in the bounded /tmp: " << report;
        }
    }
    EXPECT_EQ(writable, QStringList{QStringLiteral("/tmp")}) << report;
}

// The control that converts is made at start: bubblewrap and LibreOffice installed while
// the program runs are found at its next conversion, each time looked for again.
TEST_F(ConverterSandboxRun, ProgramsInstalledMeanwhileAreUsedAtTheNextConversion)
{
    const QString bwrap = ConverterSandbox::findProgram();
    ASSERT_FALSE(bwrap.isEmpty()) << "bubblewrap is not installed";
    QString office = standIn(QStringLiteral("echo converted > \"$out/$name.$ext\"\n"));
    // The stand-in's own search path (the program's is passed on into the sandbox).
    QString text;
    {
        QFile script(office);
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        text = QString::fromUtf8(script.readAll());
    }
    ASSERT_TRUE(bw::test::WriteScript(office, text.replace(QStringLiteral("#!/bin/sh\n"),
                                                           QStringLiteral("#!/bin/sh\nPATH=/usr/bin:/bin\n"))));
    const QString path = root + QStringLiteral("/path");
    ASSERT_TRUE(QDir().mkpath(path));
    const QByteArray pathBefore = qgetenv("PATH");
    const auto restore = qScopeGuard([&] { qputenv("PATH", pathBefore); });
    qputenv("PATH", QFile::encodeName(path));

    DocConverter converter;
    struct Step
    {
        const char* installed;  // what appears on the search path before the conversion
        QString target;
        bool ok;
        const char* says;
    };
    const Step steps[] = {
        {nullptr, {}, false, "LibreOffice не найден"},
        {"soffice", office, false, "не найдена программа bubblewrap"},
        {"bwrap", bwrap, true, "converted"},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.says);
        if (step.installed)
            ASSERT_TRUE(QFile::link(step.target, path + QLatin1Char('/') + QLatin1String(step.installed)));
        const Result result = convert(converter, source);
        EXPECT_EQ(result.ok, step.ok) << result.html.toStdString();
        EXPECT_TRUE(result.html.contains(QString::fromUtf8(step.says))) << result.html.toStdString();
    }
}

// A search path with relative folders ("." among them), the program started in a
// document's folder that holds a "bwrap" and a "soffice": those are never run (bwrap would
// run outside the sandbox); the absolute folders of the path are still searched, and the
// sandbox's search path holds them only.
TEST_F(ConverterSandboxRun, ProgramsAreLookedForInAbsoluteFoldersOfThePathOnly)
{
    const QString bwrap = ConverterSandbox::findProgram();
    ASSERT_FALSE(bwrap.isEmpty()) << "bubblewrap is not installed";
    // It says the search path it was given, then takes the system's own.
    const QString office = root + QStringLiteral("/bin/soffice");
    ASSERT_TRUE(bw::test::WriteScript(office, QStringLiteral("#!/bin/sh\ngiven=$PATH\nPATH=/usr/bin:/bin\n") +
                                                  bw::test::StandInOfficeHead().section(QLatin1Char('\n'), 1) +
                                                  QStringLiteral("echo \"converted PATH=$given\" > \"$out/$name.$ext\"\n")));
    const QString system = root + QStringLiteral("/system");
    ASSERT_TRUE(QDir().mkpath(system));
    ASSERT_TRUE(QFile::link(bwrap, system + QStringLiteral("/bwrap")));
    ASSERT_TRUE(QFile::link(office, system + QStringLiteral("/soffice")));
    // The document's folder, where the program was started: programs a document brought.
    const QString folder = root + QStringLiteral("/doc");
    const QString ran = root + QStringLiteral("/ran");
    for (const char* name : {"bwrap", "soffice", "bin/bwrap", "bin/soffice"})
        ASSERT_TRUE(bw::test::WriteScript(folder + QLatin1Char('/') + QLatin1String(name),
                                          QStringLiteral("#!/bin/sh\necho %1 >> '%2'\nexit 1\n")
                                              .arg(QLatin1String(name), ran)));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    const QByteArray pathBefore = qgetenv("PATH");
    const auto restore = qScopeGuard([&] { qputenv("PATH", pathBefore); });

    struct Row
    {
        QString path;
        bool found;  // both programs found, in the absolute folder
    };
    const Row rows[] = {
        {QStringLiteral("."), false},
        {QStringLiteral("bin:"), false},
        {QStringLiteral(":bin"), false},
        {QStringLiteral(".:bin:") + system + QStringLiteral(":"), true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path.toStdString());
        qputenv("PATH", QFile::encodeName(row.path));
        EXPECT_EQ(DocConverter::findSandbox(), row.found ? system + QStringLiteral("/bwrap") : QString());
        EXPECT_EQ(DocConverter::findOffice(), row.found ? system + QStringLiteral("/soffice") : QString());
        DocConverter converter;
        const Result result = convert(converter, source);
        EXPECT_EQ(result.ok, row.found) << result.html.toStdString();
        if (row.found)
        {
            EXPECT_TRUE(result.html.contains(QStringLiteral("converted PATH=") + system + QLatin1Char('\n')))
                << result.html.toStdString();
            EXPECT_EQ(ConverterSandbox::environment().value(QStringLiteral("PATH")), system);
        }
        else
            EXPECT_TRUE(result.html.contains(QStringLiteral("LibreOffice не найден"))) << result.html.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(ran)) << "a program of the document's folder ran";
}

// The document's folder is opened and checked once, and both runs see that folder: one
// that is moved away and replaced by a link (to any other folder of this user's) between
// the runs shows the second run what the first saw. So does the picture folder of a
// document lying in a folder all share. The test makes the swap while the first run waits.
TEST_F(ConverterSandboxRun, BothRunsSeeTheFolderThatWasChecked)
{
    ASSERT_FALSE(DocConverter::findSandbox().isEmpty()) << "bubblewrap is not installed";
    QTemporaryDir shared(QStringLiteral("/tmp/bw-swap-XXXXXX"));
    ASSERT_TRUE(shared.isValid());
    const QString inShared = shared.path() + QStringLiteral(".rtf");
    const QString pictures = shared.path() + QStringLiteral("_files");
    const auto removeAfter = qScopeGuard([&] {
        QFile::remove(inShared);
        QFile::remove(pictures);
        QDir(pictures + QStringLiteral("-moved")).removeRecursively();
    });
    write(inShared, "{\\rtf1 x}");
    ASSERT_TRUE(QDir().mkpath(pictures));
    write(pictures + QStringLiteral("/own.png"), "own");

    struct Case
    {
        const char* what;
        QString document;
        QString swapped;  // the folder replaced by a link between the runs
    };
    const Case cases[] = {
        {"the document's own folder", source, root + QStringLiteral("/doc")},
        {"the picture folder beside a document in a shared folder", inShared, pictures},
    };
    const QString out = root + QStringLiteral("/work/out");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The first run waits for the swap; the second lists the folder.
        DocConverter converter;
        converter.setProgram(standIn(QStringLiteral(
            "if [ \"$ext\" = fodt ]; then\n"
            "  touch \"$out/ready\"\n"
            "  while [ ! -e \"$out/go\" ]; do sleep 0.05; done\n"
            "  echo flat > \"$out/$name.$ext\"\n"
            "else\n"
            "  ls -A '%1' | sed 's/^/entry /' > \"$out/$name.$ext\"\n"
            "fi\n")
                                         .arg(c.swapped)));
        QFile::remove(out + QStringLiteral("/ready"));
        QFile::remove(out + QStringLiteral("/go"));
        QSignalSpy finished(&converter, &DocConverter::finished);
        converter.start(c.document, out, root + QStringLiteral("/work/profile"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(out + QStringLiteral("/ready")); }, 20000))
            << "the first run never started";
        const QString moved = c.swapped + QStringLiteral("-moved");
        ASSERT_TRUE(QDir().rename(c.swapped, moved));
        ASSERT_TRUE(QFile::link(root + QStringLiteral("/other"), c.swapped));
        write(out + QStringLiteral("/go"), "");
        ASSERT_TRUE(finished.wait(30000));
        const QList<QVariant> args = finished.first();
        ASSERT_TRUE(args.at(0).toBool()) << args.at(2).toString().toStdString();
        QFile page(args.at(1).toString());
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        const QString listing = QString::fromUtf8(page.readAll());
        EXPECT_TRUE(listing.contains(QStringLiteral("entry own.png"))) << listing.toStdString();
        EXPECT_FALSE(listing.contains(QStringLiteral("secret"))) << listing.toStdString();
        // Held open no longer than the conversion: a removable disk would stay busy.
        const QDir descriptors(QStringLiteral("/proc/self/fd"));
        for (const QFileInfo& fd : descriptors.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            EXPECT_NE(fd.symLinkTarget(), moved) << "still open: " << fd.fileName().toStdString();
        // Back as it was for the next case.
        ASSERT_TRUE(QFile::remove(c.swapped));
        ASSERT_TRUE(QDir().rename(moved, c.swapped));
    }
}

// A folder that changed between the look at it and its opening, or a document that is no
// longer a regular file, is refused with a message; what is what it was named converts.
TEST_F(ConverterSandboxRun, WhatChangedWhileOpenedIsRefused)
{
    ConverterSandbox sandbox;
    QString error;
    const QString work = root + QStringLiteral("/work");
    ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/out")));
    EXPECT_EQ(sandbox.openDocumentView(source, work, work, &error), QStringList{root + QStringLiteral("/doc")});
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(sandbox.descriptors({root + QStringLiteral("/doc"), QStringLiteral("/opt/office")}).size(), 1);

    // Named by a path whose links were followed before a link took the folder's place.
    const QString linkedFolder = root + QStringLiteral("/linked");
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/doc"), linkedFolder));
    error.clear();
    EXPECT_TRUE(sandbox.openDocumentView(linkedFolder + QStringLiteral("/article.rtf"), work, work, &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("изменилась"))) << error.toStdString();
    EXPECT_TRUE(sandbox.descriptors({linkedFolder, root + QStringLiteral("/doc")}).isEmpty());

    // In a shared folder (the one that holds the output folder), the document alone: a
    // link there is not followed.
    const QString linkedDocument = work + QStringLiteral("/shortcut.rtf");
    ASSERT_TRUE(QFile::link(source, linkedDocument));
    error.clear();
    EXPECT_TRUE(sandbox.openDocumentView(linkedDocument, work + QStringLiteral("/out"), work, &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("не обычный файл"))) << error.toStdString();
    const QString real = write(work + QStringLiteral("/real.rtf"), "{\\rtf1 x}");
    error.clear();
    EXPECT_EQ(sandbox.openDocumentView(real, work + QStringLiteral("/out"), work, &error), QStringList{real});
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}

}  // namespace
