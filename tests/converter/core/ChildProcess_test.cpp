// Programs the editor starts hold standard input, output and error and nothing else of it,
// whichever way the descriptors are found; a detached start reports a program that cannot
// run.
#include "converter/core/ChildProcess.h"
#include "support/Descriptors.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bw::proc::Sweep;

// What a child sees after fork, the sweep (or none, passing what is named) and exec of ls.
QString listingAfter(const Sweep* sweep, std::span<const int> passed = {})
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::dup2(out[1], STDOUT_FILENO);
        if (sweep)
            bw::proc::KeepOnlyStandardStreams(*sweep, passed);
        ::execl("/bin/ls", "ls", "-l", "/proc/self/fd/", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    QByteArray listing;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0)
        listing.append(buffer, got);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return QString::fromLocal8Bit(listing);
}

TEST(ChildProcess, EverySweepLeavesTheStandardStreamsOnly)
{
    const bw::test::InheritableDescriptors held;
    ASSERT_TRUE(held.Made());
    // Without the sweep the child would have them: the listing shows what it must.
    const bw::test::DescriptorListing plain = bw::test::ReadDescriptorListing(listingAfter(nullptr));
    ASSERT_TRUE(plain.listed);
    EXPECT_TRUE(plain.foreign.join(QLatin1Char(' ')).contains(QStringLiteral("socket:"))) << "nothing to sweep";

    for (const Sweep sweep : {Sweep::Best, Sweep::Listing, Sweep::EveryNumber})
    {
        SCOPED_TRACE(static_cast<int>(sweep));
        const bw::test::DescriptorListing swept = bw::test::ReadDescriptorListing(listingAfter(&sweep));
        EXPECT_TRUE(swept.listed);
        EXPECT_TRUE(swept.foreign.isEmpty()) << swept.foreign.join(QLatin1Char('\n')).toStdString();
    }
}

// Descriptors named on purpose (the folders bubblewrap binds) pass, by their numbers, and
// still nothing else: whether they were close-on-exec here or not.
TEST(ChildProcess, NamedDescriptorsPassAndNothingElse)
{
    const bw::test::InheritableDescriptors held;
    ASSERT_TRUE(held.Made());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray folder = QFile::encodeName(QDir(dir.path()).canonicalPath());
    const int closing = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int inheritable = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(closing, 0);
    ASSERT_GE(inheritable, 0);
    const auto closeBoth = qScopeGuard([&] {
        ::close(closing);
        ::close(inheritable);
    });
    QStringList expected = {QStringLiteral("%1 -> %2").arg(closing).arg(QFile::decodeName(folder)),
                            QStringLiteral("%1 -> /dev/null").arg(inheritable)};
    expected.sort();
    const int passed[] = {closing, inheritable};
    const auto check = [&](const QString& listing) {
        bw::test::DescriptorListing seen = bw::test::ReadDescriptorListing(listing);
        seen.foreign.sort();
        EXPECT_TRUE(seen.listed) << listing.toStdString();
        EXPECT_EQ(seen.foreign, expected) << listing.toStdString();
    };
    for (const Sweep sweep : {Sweep::Best, Sweep::Listing, Sweep::EveryNumber})
    {
        SCOPED_TRACE(static_cast<int>(sweep));
        check(listingAfter(&sweep, passed));
    }
    // Through a QProcess, as the converter starts bubblewrap.
    QProcess process;
    process.setProgram(QStringLiteral("/bin/ls"));
    process.setArguments({QStringLiteral("-l"), QStringLiteral("/proc/self/fd/")});
    bw::proc::PassStandardStreamsOnly(process, {}, {closing, inheritable});
    process.start();
    ASSERT_TRUE(process.waitForFinished(10000));
    check(QString::fromLocal8Bit(process.readAllStandardOutput()));
}

TEST(ChildProcess, DetachedProgramGetsStandardStreamsOnlyAndFailuresAreReported)
{
    const bw::test::InheritableDescriptors held;
    ASSERT_TRUE(held.Made());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString report = dir.filePath(QStringLiteral("fds"));
    QString error;
    ASSERT_TRUE(bw::proc::StartDetached(QStringLiteral("sh"),
                                        {QStringLiteral("-c"),
                                         QStringLiteral("ls -l /proc/self/fd/ > '%1.part' && mv '%1.part' '%1'").arg(report)},
                                        &error))
        << error.toStdString();
    for (int i = 0; i < 500 && !QFile::exists(report); ++i)
        QThread::msleep(20);
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the program never ran";
    const QString listing = QString::fromLocal8Bit(file.readAll());
    const bw::test::DescriptorListing seen = bw::test::ReadDescriptorListing(listing);
    EXPECT_TRUE(seen.listed) << listing.toStdString();
    EXPECT_TRUE(seen.foreign.isEmpty()) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("0 -> /dev/null"))) << listing.toStdString();

    // A program that is not there, or cannot be run, is reported, never taken as started.
    const QString notProgram = dir.filePath(QStringLiteral("plain.txt"));
    QFile plain(notProgram);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    for (const QString& program : {QStringLiteral("bw-no-such-program"), dir.filePath(QStringLiteral("missing")),
                                   notProgram, dir.path()})
    {
        error.clear();
        EXPECT_FALSE(bw::proc::StartDetached(program, {}, &error)) << program.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    // One reached only through a relative folder of PATH, where the program was started (a
    // document's folder could hold an "xdg-open"): not found, never run; the absolute
    // folders still serve.
    {
        const QString ran = dir.filePath(QStringLiteral("ran"));
        const QString opener = dir.filePath(QStringLiteral("sub/bw-opener"));
        QDir(dir.path()).mkpath(QStringLiteral("sub"));
        QFile fake(opener);
        ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
        fake.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(ran).toLocal8Bit());
        fake.close();
        ASSERT_TRUE(fake.setPermissions(fake.permissions() | QFileDevice::ExeOwner));
        const QString before = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.filePath(QStringLiteral("sub"))));
        const QByteArray pathBefore = qgetenv("PATH");
        const auto restore = qScopeGuard([&] {
            QDir::setCurrent(before);
            qputenv("PATH", pathBefore);
        });
        for (const char* path : {".", ":/usr/bin:/bin", "../sub:/usr/bin:/bin", ".:/usr/bin:/bin"})
        {
            SCOPED_TRACE(path);
            qputenv("PATH", path);
            error.clear();
            EXPECT_FALSE(bw::proc::StartDetached(QStringLiteral("bw-opener"), {}, &error));
            EXPECT_FALSE(error.isEmpty());
        }
        EXPECT_EQ(bw::proc::FindOnSearchPath(QStringLiteral("sh")), QStringLiteral("/usr/bin/sh"));
        QThread::msleep(200);
        EXPECT_FALSE(QFile::exists(ran)) << "a program of the starting folder ran";
    }
    // One that is there but fails to start (no interpreter behind its first line).
    const QString broken = dir.filePath(QStringLiteral("broken"));
    QFile script(broken);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/no/such/interpreter\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    error.clear();
    EXPECT_FALSE(bw::proc::StartDetached(broken, {}, &error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
