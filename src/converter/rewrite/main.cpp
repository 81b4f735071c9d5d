// brindlewick-rewrite: the conversion's rewriting step (see converter/core/RewriteStep.h),
// started by the converter in a sandbox of its own, in the output folder. What LibreOffice
// wrote is hostile input: before reading a byte of it the step bounds its own memory, so
// that whatever a parser does with it costs this process, never the machine.
#include "converter/core/RewriteStep.h"

#include <QStringList>

#include <cstdio>
#include <new>

#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build: AddressSanitizer reserves terabytes of address space for itself, so
// no bound is set there; and the leak check at exit needs what the sandbox does not give.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}
#endif

int main(int argc, char** argv)
{
#if !defined(__SANITIZE_ADDRESS__)
    // Soft and hard alike, so nothing in here can raise it again; a lower bound set already
    // stays.
    rlimit bound{};
    rlim_t bytes = rlim_t(bw::convert::kStepMemoryBytes);
    if (::getrlimit(RLIMIT_AS, &bound) == 0 && bound.rlim_max != RLIM_INFINITY && bound.rlim_max < bytes)
        bytes = bound.rlim_max;
    bound = {bytes, bytes};
    if (::setrlimit(RLIMIT_AS, &bound) != 0)
    {
        std::fputs("brindlewick-rewrite: cannot bound its memory\n", stderr);
        return bw::convert::kStepFailed;
    }
#endif
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString why;
    int status = bw::convert::kStepFailed;
    try
    {
        status = bw::convert::RunStep(arguments, &why);
    }
    catch (const std::bad_alloc&)
    {
        why = QStringLiteral("Обработке результата LibreOffice не хватило памяти.");
        status = bw::convert::kStepOutOfMemory;
    }
    if (!why.isEmpty())
    {
        std::fputs(why.toUtf8().constData(), stderr);
        std::fputc('\n', stderr);
    }
    return status;
}
