#pragma once

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

// Asks the system to back the 2 MiB pages that lie wholly within the Bytes at Start by huge pages.
// A log's large blocks of lines and texts are filled from start to end, so they then take one page
// fault for each 2 MiB instead of one for each 4 KiB; in a virtual machine those faults can cost
// more than the work of filling the memory. Only a hint, which changes no byte; where the system
// has no huge pages nothing changes.
inline void AdviseHugePages(void* Start, qsizetype Bytes) {
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr quintptr HugePage = quintptr(2) << 20;
    const auto start = reinterpret_cast<quintptr>(Start);
    const quintptr first = (start + HugePage - 1) & ~(HugePage - 1);
    const quintptr end = (start + quintptr(Bytes)) & ~(HugePage - 1);
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    Q_UNUSED(Start);
    Q_UNUSED(Bytes);
#endif
}
