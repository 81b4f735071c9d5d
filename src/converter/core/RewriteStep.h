// The conversion's rewriting step, as the program `brindlewick-rewrite` runs it in its own
// sandbox (src/converter/rewrite): of the folder it is started in (the output folder, all it
// sees of ours), one file LibreOffice wrote, read as ConverterOutput reads (a regular file
// only, by a plain name, no link followed) and written back as a new file renamed into
// place. Two steps:
//
//   lift NAME   the flat XML with its text boxes moved into the text (LiftFlatXml)
//   page NAME   the HTML page with its style sheet (FinishPage)
//
// Here so that tests can run it in-process; the program is a thin main around it that
// bounds its own memory first.
#pragma once

#include <QString>
#include <QStringList>

namespace bw::convert {

// What the step's exit status tells the converter.
enum StepStatus : int
{
    kStepDone = 0,        // the file was rewritten
    kStepUnchanged = 2,   // it was left as LibreOffice wrote it (why on standard error)
    kStepOutOfMemory = 3, // the step met its memory bound; the file is as it was
    kStepFailed = 4,      // it could not be (its reason on standard error): the tab says why
    kStepUsage = 64,      // called wrongly
    // (1 is bwrap's own failure, the step never having run.)
};

// The address space the step may take (RLIMIT_AS, set before it reads anything): the
// program's own libraries (about 60 MB), the reader's copy of the longest text at two bytes
// a character and up to kHeldLimit of one paragraph held; past it the flat XML goes on as
// LibreOffice wrote it.
inline constexpr qint64 kStepMemoryBytes = qint64(1) << 30;

// Runs the step that arguments name (without the program's name) on the current folder.
// Writes the reason for anything but kStepDone into why.
int RunStep(const QStringList& arguments, QString* why);

}  // namespace bw::convert
