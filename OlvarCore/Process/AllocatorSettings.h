#pragma once

#include <cstddef>

// How the process's memory allocator keeps freed memory. The application calls apply() first
// thing at start, before any other thread exists; the benchmarks call it too, so that they
// measure what users run.
//
// Reading a script into blocks and writing it back, which the editor does for every save, and the
// word diff of the version history each build and free several megabytes in small pieces. With
// glibc's defaults the heap top is given back to the kernel after every such pass once more than
// a few megabytes are free, and the next pass takes it back page by page: a fifth of a read and
// write went to page faults. Keeping a bounded amount of freed memory in the process removes
// that cost; large buffers still go to the kernel at once when freed.
namespace AllocatorSettings {

// Freed memory at the heap top is kept up to this size before it is given back.
constexpr std::size_t keptFreeBytes = 64u << 20;
// Blocks at least this large are mapped on their own and returned as soon as they are freed.
constexpr std::size_t ownMappingBytes = 32u << 20;

// True when the allocator took the settings (always false where the C library has no such
// switches).
bool apply();

} // namespace AllocatorSettings
