// Writing and reading the project file over the document trees (TFormMain::SaveProjectFile,
// TFormMain::LoadProjectFile). The byte format itself is shell/core/ProjectFormat.h.
#pragma once

#include <QString>
#include <functional>

namespace bw {

// Called once the whole project went to the temporary file beside the target and before
// that file replaces the target. Returning false abandons the save at that point, as a
// crash or a full disk would: the target must still hold its old bytes. For tests; empty
// by default.
using ProjectCommitHook = std::function<bool(const QString& fileName)>;
void SetProjectCommitHook(ProjectCommitHook hook);

}  // namespace bw
