#include "converter/ConverterSandbox.h"

#include "converter/core/ChildProcess.h"
#include "platform/core/ReadableFile.h"
#include "platform/core/SystemErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw {

QStringList ConverterSandbox::searchPath()
{
    return bw::proc::SearchPath();
}

QString ConverterSandbox::findOnSearchPath(const QString& name)
{
    return bw::proc::FindOnSearchPath(name);
}

QString ConverterSandbox::findProgram()
{
    return findOnSearchPath(QStringLiteral("bwrap"));
}

QString ConverterSandbox::findPipeGuard()
{
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/libbrindlewick-pipeguard.so");
    return QFileInfo(path).isFile() ? path : QString();
}

QString ConverterSandbox::findRewriter()
{
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/brindlewick-rewrite");
    return QFileInfo(path).isFile() ? path : QString();
}

namespace {

QMutex knownMutex;
QSet<QString> knownWorkingSandboxes;

}  // namespace

bool ConverterSandbox::knownWorking(const QString& program)
{
    const QMutexLocker lock(&knownMutex);
    return knownWorkingSandboxes.contains(program);
}

void ConverterSandbox::rememberWorking(const QString& program)
{
    const QMutexLocker lock(&knownMutex);
    knownWorkingSandboxes.insert(program);
}

QString ConverterSandbox::missing()
{
    return tr("Документ нельзя преобразовать безопасно: не найдена программа bubblewrap (bwrap), в песочнице "
              "которой LibreOffice не достаёт ни до сети, ни до других папок; без неё документ не "
              "преобразуется. Установите пакет bubblewrap.");
}

QProcessEnvironment ConverterSandbox::environment()
{
    // bwrap passes its environment on, and inside the sandbox it is process 1, whose own
    // environment anything there can read: both get the program's search path and language
    // only, none of the session's addresses, names or keys.
    const QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment kept;
    for (const QString& name : all.keys())
    {
        if (name == QLatin1String("LANG") || name == QLatin1String("LANGUAGE") || name == QLatin1String("TZ") ||
            name.startsWith(QLatin1String("LC_")))
            kept.insert(name, all.value(name));
    }
    // File names are UTF-8 to this program whatever the locale says (Qt reads them so), and
    // LibreOffice must read them so too: in the "C" locale (no LANG at all among them) it
    // writes the links to a document's pictures with every byte of a Cyrillic name encoded
    // again, and the page shows none of them. So the sandbox's character set is UTF-8; every
    // other category stays the user's.
    const QString every = kept.value(QStringLiteral("LC_ALL"));
    kept.remove(QStringLiteral("LC_ALL"));  // empty, it is as if unset
    if (!every.isEmpty())
    {
        // LC_ALL would override LC_CTYPE: it stands for every category, as LANG does below
        // the other LC_ ones, which it overrode.
        for (const QString& name : kept.keys())
        {
            if (name.startsWith(QLatin1String("LC_")))
                kept.remove(name);
        }
        kept.insert(QStringLiteral("LANG"), every);
    }
    QString ctype = kept.value(QStringLiteral("LC_CTYPE"));
    if (ctype.isEmpty())
        ctype = kept.value(QStringLiteral("LANG"));
    // As the C library inside will find it (the system's locales are the sandbox's): one
    // not installed is "C".
    bool utf8 = false;
    if (!ctype.isEmpty())
    {
        if (const locale_t locale = ::newlocale(LC_CTYPE_MASK, ctype.toLocal8Bit().constData(), locale_t(0)))
        {
            utf8 = std::strcmp(::nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
            ::freelocale(locale);
        }
    }
    if (!utf8)
        kept.insert(QStringLiteral("LC_CTYPE"), QStringLiteral("C.UTF-8"));
    // Inside, a relative folder would be one of the sandbox's own writable ones.
    if (all.contains(QStringLiteral("PATH")))
        kept.insert(QStringLiteral("PATH"), searchPath().join(QLatin1Char(':')));
    return kept;
}

QStringList ConverterSandbox::probeArguments()
{
    // By its path: the search path passed on into the sandbox is the program's, which need
    // not name the system's folders.
    QString nothing =
        QStandardPaths::findExecutable(QStringLiteral("true"), {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    if (nothing.isEmpty())
        nothing = QStringLiteral("/usr/bin/true");
    return ConverterSandbox().confinement({}, {}, QStringLiteral("/")) << nothing;
}

QString ConverterSandbox::probeVerdict(const QString& program, bool ran, const QString& output)
{
    if (ran)
        return {};
    // bwrap's own last word says why ("No permissions to create new namespace", "setting
    // up uid map: Permission denied"...).
    QString reason = output.trimmed().section(QLatin1Char('\n'), -1).trimmed();
    if (reason.isEmpty())
        reason = tr("причина не сообщена");
    return tr("Документ нельзя преобразовать безопасно: программа bubblewrap (%1) не может создать песочницу, "
              "в которой LibreOffice не достаёт ни до сети, ни до других папок: «%2». Обычно это значит, что "
              "в системе запрещены пространства имён пользователей (user namespaces): администратору стоит "
              "проверить параметры ядра user.max_user_namespaces и kernel.unprivileged_userns_clone и правила "
              "модуля безопасности (AppArmor, SELinux) для bwrap. Без песочницы документ не преобразуется.")
        .arg(program, reason);
}

QString ConverterSandbox::probeTimedOut(const QString& program, int ms)
{
    return tr("Документ нельзя преобразовать безопасно: программа bubblewrap (%1) не ответила за %2 с при "
              "проверке песочницы; проверка прервана и будет повторена при следующем преобразовании.")
        .arg(program)
        .arg(ms / 1000.0);
}

namespace {

// Whether folder lies in /run (or /var/run) or in the session's run-time folder.
bool runTimeFolder(const QString& folder)
{
    QStringList roots = {QStringLiteral("/run"), QFileInfo(QStringLiteral("/var/run")).canonicalFilePath()};
    const QString session = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!session.isEmpty())
        roots << QFileInfo(session).canonicalFilePath();
    for (const QString& root : roots)
    {
        if (!root.isEmpty() && root != QLatin1String("/") && (folder == root || bw::io::LiesWithin(root, folder)))
            return true;
    }
    return false;
}

// Whether folder is the home folder or holds it: the one HOME names and the account's own
// (HOME may be unset, "/" or another folder, and the account's keys stay where they were).
bool holdsHome(const QString& folder)
{
    QStringList homes = {QDir::homePath()};
    if (const passwd* account = ::getpwuid(::geteuid()); account && account->pw_dir)
        homes << QFile::decodeName(account->pw_dir);
    for (const QString& path : std::as_const(homes))
    {
        const QString home = QFileInfo(path).canonicalFilePath();
        if (!home.isEmpty() && (folder == home || bw::io::LiesWithin(folder, home)))
            return true;
    }
    return false;
}

// The path of what fd names, as the kernel knows it; "" when it cannot tell.
QString openedPath(int fd)
{
    char target[PATH_MAX + 1];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), target, PATH_MAX);
    return length > 0 ? QFile::decodeName(QByteArray(target, length)) : QString();
}

}  // namespace

QStringList ConverterSandbox::openDocumentView(const QString& source, const QString& outDir,
                                               const QString& profileDir, QString* error)
{
    close();
    const QString folder = QFileInfo(source).path();
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
    {
        *error = tr("Не удалось открыть папку документа: %1").arg(bw::io::ErrorText(errno));
        return {};
    }
    struct stat st;
    // The rules below look at the folder's path: they hold for what was opened only when
    // that still lies there, not when a link took the place of a folder on the way.
    if (::fstat(folderFd, &st) != 0 || openedPath(folderFd) != folder)
    {
        ::close(folderFd);
        *error = tr("Папка документа изменилась, пока её открывали; документ не преобразован.");
        return {};
    }
    // A folder that many programs share: the temporary folders (sticky and writable by
    // all), the root, the home folder or one that holds it (below), one that holds our own
    // output or profile folder, and the run-time folders (/run, the session's
    // XDG_RUNTIME_DIR), whose sockets lead to the session's bus, display and agents even
    // through a read-only mount. The sandbox sees the document there, and the folder of
    // pictures a web page saved beside it has, not every other program's files; nor does
    // the document's folder hide the sandbox's own temporary folder. (Sticky and writable by
    // all: as the folder opened says.)
    const bool sticky = (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
    const QString out = QFileInfo(outDir).canonicalFilePath();
    const QString profile = QFileInfo(profileDir).canonicalFilePath();
    // The home folder too, and any that holds it: every program keeps its settings, keys
    // and histories there (~/.ssh, ~/.gnupg, a browser's profile), which a page made by a
    // LibreOffice taken over could carry off in a link the operator follows.
    const bool shared = folder == QLatin1String("/") || sticky || bw::io::LiesWithin(folder, out) ||
                        bw::io::LiesWithin(folder, profile) || holdsHome(folder) || bw::io::LiesWithin(out, folder) ||
                        bw::io::LiesWithin(profile, folder) || runTimeFolder(folder);
    if (!shared)
    {
        m_held.append({folder, folderFd});
        return {folder};
    }
    // The document itself, as it lies in the folder opened, never a link.
    const QByteArray fileName = QFile::encodeName(QFileInfo(source).fileName());
    const int document = ::openat(folderFd, fileName.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (document < 0 || ::fstat(document, &st) != 0 || !S_ISREG(st.st_mode))
    {
        if (document >= 0)
            ::close(document);
        ::close(folderFd);
        *error = tr("Документ изменился, пока его открывали: это уже не обычный файл; документ не преобразован.");
        return {};
    }
    m_held.append({source, document});
    QStringList view = {source};
    const QString base = QFileInfo(source).completeBaseName();
    for (const QString& name : {base + QStringLiteral("_files"), base + QStringLiteral(".files")})
    {
        // The folder itself, never a link: one would lead to any other folder there (an X
        // server's or a terminal multiplexer's sockets, another program's files). And one of
        // this user's own, not one another user put there in its place.
        if (base.isEmpty())
            break;
        const int pictures =
            ::openat(folderFd, QFile::encodeName(name).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (pictures < 0)
            continue;
        if (::fstat(pictures, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
        {
            const QString path = QDir(folder).filePath(name);
            m_held.append({path, pictures});
            view << path;
        }
        else
            ::close(pictures);
    }
    ::close(folderFd);
    return view;
}

void ConverterSandbox::close()
{
    for (const Held& held : std::as_const(m_held))
        ::close(held.fd);
    m_held.clear();
}

int ConverterSandbox::heldDescriptor(const QString& path) const
{
    for (const Held& held : m_held)
    {
        if (held.path == path)
            return held.fd;
    }
    return -1;
}

QList<int> ConverterSandbox::descriptors(const QStringList& readOnly) const
{
    QList<int> fds;
    for (const QString& path : readOnly)
    {
        const int fd = heldDescriptor(path);
        if (fd >= 0)
            fds << fd;
    }
    return fds;
}

namespace {

// The system folders every program in a sandbox needs: /usr, read-only, and the links (or
// folders) /bin, /lib and the like that lead into it.
QStringList systemFolders()
{
    QStringList args = {QStringLiteral("--ro-bind"), QStringLiteral("/usr"), QStringLiteral("/usr")};
    for (const char* name : {"bin", "sbin", "lib", "lib32", "lib64", "libx32"})
    {
        const QString path = QLatin1Char('/') + QLatin1String(name);
        const QFileInfo info(path);
        if (info.isSymLink())
            args << QStringLiteral("--symlink") << info.symLinkTarget() << path;
        else if (info.isDir())
            args << QStringLiteral("--ro-bind") << path << path;
    }
    return args;
}

// The sandbox's session variables that lead out of it.
QStringList unsetSession()
{
    QStringList args;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "XAUTHORITY"})
        args << QStringLiteral("--unsetenv") << QLatin1String(name);
    return args;
}

}  // namespace

QStringList ConverterSandbox::rewriteConfinement(const QString& outDir, const QString& rewriter)
{
    const QString inside = QStringLiteral("/run/brindlewick/rewrite");
    QStringList args = {QStringLiteral("--unshare-all"), QStringLiteral("--die-with-parent"),
                        QStringLiteral("--new-session")};
    args << systemFolders();
    // The loader finds the libraries by its cache; the program is ours, read-only.
    args << QStringLiteral("--ro-bind-try") << QStringLiteral("/etc/ld.so.cache") << QStringLiteral("/etc/ld.so.cache")
         << QStringLiteral("--proc") << QStringLiteral("/proc") << QStringLiteral("--dev") << QStringLiteral("/dev")
         << QStringLiteral("--bind") << outDir << outDir << QStringLiteral("--ro-bind") << rewriter << inside
         << QStringLiteral("--remount-ro") << QStringLiteral("/dev") << QStringLiteral("--remount-ro")
         << QStringLiteral("/") << QStringLiteral("--setenv") << QStringLiteral("HOME") << outDir;
    args << unsetSession();
    args << QStringLiteral("--chdir") << outDir << QStringLiteral("--") << inside;
    return args;
}

QStringList ConverterSandbox::confinement(const QStringList& readOnly, const QStringList& writable,
                                          const QString& home, const QString& preload) const
{
    // New namespaces of every kind (no network: not even the loopback of the machine), a
    // session of its own (no terminal to write into), killed when this process goes.
    QStringList args = {
        QStringLiteral("--unshare-all"),
        QStringLiteral("--die-with-parent"),
        QStringLiteral("--new-session"),
    };
    // /usr, and /bin, /lib and the like: links into /usr where the system has them so,
    // folders otherwise.
    args << systemFolders();
    // Of /etc only what LibreOffice reads: its own settings, the font configuration, the
    // loader's cache, the user and time-zone tables.
    for (const char* path : {"/etc/libreoffice", "/etc/fonts", "/etc/ld.so.cache", "/etc/ld.so.conf",
                             "/etc/ld.so.conf.d", "/etc/nsswitch.conf", "/etc/passwd", "/etc/group",
                             "/etc/localtime", "/etc/papersize", "/etc/alternatives"})
        args << QStringLiteral("--ro-bind-try") << QLatin1String(path) << QLatin1String(path);
    // Debian keeps parts of LibreOffice's installation and the font cache under /var.
    for (const char* path : {"/var/lib/libreoffice", "/var/cache/fontconfig"})
        args << QStringLiteral("--ro-bind-try") << QLatin1String(path) << QLatin1String(path);
    // Of what the sandbox may write into, its /tmp is the one place in memory, and bounded:
    // a LibreOffice taken over by a document cannot fill the machine's memory until the
    // time limit. The root and /dev (with /dev/shm) that bwrap makes are memory file
    // systems without a bound: both become read-only once everything is in place (below).
    args << QStringLiteral("--proc") << QStringLiteral("/proc") << QStringLiteral("--dev") << QStringLiteral("/dev")
         << QStringLiteral("--size") << QString::number(m_memoryBytes) << QStringLiteral("--tmpfs")
         << QStringLiteral("/tmp");
    // After /tmp: the folders named may lie in it. The sandbox's own /tmp stays its own
    // (and writable): a document lying in /tmp itself comes alone (see documentView).
    // What the document's view holds open is bound as it was opened and checked: bwrap
    // finds the folder (or file) by its descriptor and makes sure that what it mounted is
    // that one.
    for (const QString& path : readOnly)
    {
        const int fd = heldDescriptor(path);
        if (fd >= 0)
            args << QStringLiteral("--ro-bind-fd") << QString::number(fd) << path;
        else
            args << QStringLiteral("--ro-bind") << path << path;
    }
    for (const QString& path : writable)
        args << QStringLiteral("--bind") << path << path;
    // Opening a named pipe waits for its other end: a document naming one of its folder
    // would keep LibreOffice waiting until the time limit. The guard makes such an open
    // fail at once, wherever the pipe lies.
    // (At a path of its own inside: the loader takes blanks and colons in a path for
    // separators.)
    if (!preload.isEmpty())
    {
        const QString inside = QStringLiteral("/run/brindlewick/pipeguard.so");
        args << QStringLiteral("--ro-bind") << preload << inside << QStringLiteral("--setenv")
             << QStringLiteral("LD_PRELOAD") << inside;
    }
    // Last: what comes before makes its folders in the root.
    args << QStringLiteral("--remount-ro") << QStringLiteral("/dev") << QStringLiteral("--remount-ro")
         << QStringLiteral("/");
    args << QStringLiteral("--setenv") << QStringLiteral("HOME") << home << QStringLiteral("--setenv")
         << QStringLiteral("TMPDIR") << QStringLiteral("/tmp");
    args << unsetSession();
    args << QStringLiteral("--chdir") << home << QStringLiteral("--");
    return args;
}

}  // namespace bw
