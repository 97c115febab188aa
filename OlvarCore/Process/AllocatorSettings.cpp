#include "OlvarCore/Process/AllocatorSettings.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace AllocatorSettings {

bool apply()
{
#if defined(__GLIBC__)
    // Setting either value also ends glibc's own moving of the thresholds, so both are set.
    const bool trim = mallopt(M_TRIM_THRESHOLD, int(keptFreeBytes)) == 1;
    const bool mapping = mallopt(M_MMAP_THRESHOLD, int(ownMappingBytes)) == 1;
    return trim && mapping;
#else
    return false;
#endif
}

} // namespace AllocatorSettings
