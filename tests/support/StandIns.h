// Stand-ins for the programs the editor starts, written by tests and put first on PATH or
// named directly.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace bw::test {

// The first lines of a stand-in for LibreOffice's conversion: after them "$1" is the input,
// and the stand-in is to write "$out/$name.$ext" (ext "fodt" or "html"), as LibreOffice would.
inline QString StandInOfficeHead()
{
    return QStringLiteral(
        "#!/bin/sh\n"
        "while [ $# -gt 1 ]; do\n"
        "  case \"$1\" in --outdir) out=\"$2\"; shift ;; --convert-to) format=\"$2\"; shift ;; esac\n"
        "  shift\n"
        "done\n"
        "name=$(basename \"$1\"); name=${name%.*}\n"
        "case \"$format\" in html) ext=html ;; *) ext=fodt ;; esac\n");
}

// A stand-in for the desktop's opener: writes its argument and the listing of its
// descriptors into report, which appears whole once written.
inline QString StandInOpener(const QString& report)
{
    return QStringLiteral("#!/bin/sh\n{ echo \"$1\"; ls -l /proc/self/fd/; } > '%1.part'\nmv '%1.part' '%1'\n")
        .arg(report);
}

// Writes an executable script (its folder made); false when it could not.
inline bool WriteScript(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace bw::test
