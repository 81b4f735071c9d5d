// The check every open on the operator's choice makes before it reads a file: only a
// regular file that can be read is read. A named pipe would block the reader until someone
// writes into it, a device may never end, a folder holds no document; none of them is
// opened at all, since opening a pipe for reading already waits for its writer.
#pragma once

#include <QString>

namespace bw::io {

// Why path cannot be read as a document, in the operator's words (Russian); empty when it
// is a regular file (or a link to one) that this process may read. Looks at the file's
// status only and never opens it.
QString NotReadableReason(const QString& path);

// Whether a resolved path lies in a resolved folder (given with or without its trailing
// slash) or in a folder below it; both are compared as text, so both must have their links
// followed already. The root folder holds only the files directly in it: "/ and below" would
// be the whole disk.
bool LiesWithin(const QString& folder, const QString& path);

}  // namespace bw::io
