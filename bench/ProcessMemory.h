// Memory of a process as /proc tells it, for the benchmarks' figures.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace bench {

// A field of /proc/<pid>/status in kB ("VmRSS:" now, "VmHWM:" the peak since ResetPeak);
// this process's for pid 0; -1 when the process or the field is not there.
inline long StatusKb(const char* field, qint64 pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (pid < 0 || !status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name(field);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').first().toLong();
    return -1;
}

// This process's peak memory starts again from what it holds now.
inline void ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

}  // namespace bench
