/*
 * Checks the arguments, opens the current folder and one regular file in it by name, runs the lift
 * or page rewrite on it, and maps the outcome to a StepStatus with its reason in why.
 */
#include "converter/core/RewriteStep.h"

#include "converter/core/ConverterOutput.h"

#include <fcntl.h>
#include <unistd.h>

namespace bw::convert {

int RunStep(const QStringList& arguments, QString* why)
{
    why->clear();
    const QString step = arguments.value(0);
    if (arguments.size() != 2 || (step != QLatin1String("lift") && step != QLatin1String("page")))
    {
        *why = QStringLiteral("usage: brindlewick-rewrite lift|page NAME");
        return kStepUsage;
    }
    const QString name = arguments.at(1);
    OutputFolder folder;
    if (!folder.open(QStringLiteral("."), why))
        return kStepFailed;
    const bool lift = step == QLatin1String("lift");
    // Each step has its own size bound: kReadLimit for lift, kPageLimit for page.
    const Opened file = OpenRegular(folder.fd(), name, lift ? kReadLimit : kPageLimit);
    if (!file)
    {
        *why = file.error;
        return kStepFailed;
    }
    const Step done = lift ? LiftFlatXml(folder.fd(), name, file) : FinishPage(folder.fd(), name, file);
    if (!done.ok)
    {
        *why = done.error;
        return kStepFailed;
    }
    // A non-empty unchanged text means the file was left as written; it is also the reason.
    if (!done.unchanged.isEmpty())
    {
        *why = done.unchanged;
        return kStepUnchanged;
    }
    return kStepDone;
}

}  // namespace bw::convert
