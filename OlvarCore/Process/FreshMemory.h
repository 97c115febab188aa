#pragma once

#include <cstddef>

// Large blocks come fresh from the kernel (see AllocatorSettings), and every page of one is first
// mapped when it is first written. In a virtual machine each such page fault can cost tens of
// microseconds, so filling a block of tens of megabytes page by page took longer than the work
// that filled it. Asking the kernel to map a whole block in one call costs a small part of that.
namespace FreshMemory {

// Maps the whole pages inside [begin, begin + bytes) for writing, now. Does nothing where the
// kernel cannot (the pages are then mapped on first write, as always).
void mapForWriting(char *begin, std::size_t bytes);

} // namespace FreshMemory
