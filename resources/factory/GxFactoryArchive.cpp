#include "GxFactoryArchive.h"

// The archive goes in as the assembler's binary include: megabytes of audio as a C++ array literal would cost the
// compiler many seconds and much memory on every change of the kit, and ccache declines to cache a file holding
// this directive, so a new archive is never answered with an old object.
__asm__(".section .rodata\n"
        ".balign 16\n"
        ".hidden gxFactoryArchiveBegin\n"
        ".hidden gxFactoryArchiveEnd\n"
        "gxFactoryArchiveBegin:\n"
        ".incbin \"" GX_FACTORY_ARCHIVE_PATH "\"\n"
        "gxFactoryArchiveEnd:\n"
        ".previous\n");

extern "C" const char gxFactoryArchiveBegin[];
extern "C" const char gxFactoryArchiveEnd[];

namespace GxFactoryArchive
{
const void* data() noexcept
{
    return gxFactoryArchiveBegin;
}

size_t size() noexcept
{
    return (size_t) (gxFactoryArchiveEnd - gxFactoryArchiveBegin);
}
} // namespace GxFactoryArchive
