// Descriptors a started program held, from the listing `ls -l /proc/self/fd/` it printed,
// and descriptors a test holds so there is something that must not pass to a child.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bw::test {

struct DescriptorListing
{
    bool listed = false;  // standard input was there: the listing is real
    QStringList foreign;  // "N -> target" of every other descriptor above 2
};

// Descriptors above standard error, except the one ls reads the listing through.
inline DescriptorListing ReadDescriptorListing(const QString& listing)
{
    static const QRegularExpression entry(QStringLiteral("(\\d+) -> (.*)$"));
    static const QRegularExpression ownFolder(QStringLiteral("^/proc/\\d+/fd/?$"));
    DescriptorListing result;
    for (const QString& line : listing.split(QLatin1Char('\n')))
    {
        const QRegularExpressionMatch match = entry.match(line.trimmed());
        if (!match.hasMatch())
            continue;
        const int fd = match.captured(1).toInt();
        if (fd == 0)
            result.listed = true;
        if (fd > 2 && !ownFolder.match(match.captured(2)).hasMatch())
            result.foreign << match.captured(0);
    }
    return result;
}

// A socket pair and a shared-memory file, inheritable (no close-on-exec), as a library of
// the program might hold them; closed with the holder.
class InheritableDescriptors
{
public:
    InheritableDescriptors()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, m_sockets) != 0)
            m_sockets[0] = m_sockets[1] = -1;
        m_memory = ::memfd_create("bw-test-shared", 0);
    }
    ~InheritableDescriptors()
    {
        for (int fd : {m_sockets[0], m_sockets[1], m_memory})
            if (fd >= 0)
                ::close(fd);
    }
    bool Made() const { return m_sockets[0] >= 0 && m_memory >= 0; }
    InheritableDescriptors(const InheritableDescriptors&) = delete;
    InheritableDescriptors& operator=(const InheritableDescriptors&) = delete;

private:
    int m_sockets[2] = {-1, -1};
    int m_memory = -1;
};

}  // namespace bw::test
