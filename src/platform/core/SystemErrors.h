// Why a file operation failed, in the program's own language: the interface is Russian
// whatever language the system speaks, so the reasons a save or a copy can meet are
// given from one table here, and only an unusual one in the system's own words.
#pragma once

#include <QString>

namespace bw::io {

// The reason for a system error number (errno): a Russian text for the failures of
// writing, reading and copying files, the system's own text for anything else.
QString ErrorText(int code);

}  // namespace bw::io
