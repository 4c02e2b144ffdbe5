/*
 * Replaces the C allocation functions with wrappers that call glibc's __libc_ entry points and,
 * while `counting` is on, add each block's usable size to atomic tallies, subtracting it again
 * when the block is freed. When a sanitizer is detected at compile time, the wrappers are left out
 * and the three public functions are stubs that report no counting. startCountingAllocations
 * zeroes the tallies before switching counting on, and stopCountingAllocations switches it off
 * before reading them.
 */
#include "allocationcount.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces sanitizers through these macros, while Clang only answers __has_feature, hence the
// two checks.
#define VEXARO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)                            \
    || __has_feature(memory_sanitizer)
#define VEXARO_SANITIZED 1
#endif
#endif

#ifndef VEXARO_SANITIZED

#include <malloc.h>

#include <cstddef>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *pointer);
}

namespace {

std::atomic<bool> counting {false};
std::atomic<qint64> inUse {0};
std::atomic<qint64> peak {0};
std::atomic<qint64> total {0};
std::atomic<qint64> count {0};

void taken(void *pointer)
{
    if (!pointer || !counting.load(std::memory_order_relaxed))
        return;
    // Counts the usable size, which may exceed the bytes asked for, so free can subtract exactly
    // what was added without a size table.
    const qint64 size = qint64(malloc_usable_size(pointer));
    const qint64 now = inUse.fetch_add(size, std::memory_order_relaxed) + size;
    total.fetch_add(size, std::memory_order_relaxed);
    count.fetch_add(1, std::memory_order_relaxed);
    qint64 most = peak.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads `most`, so the loop ends once peak is at least
    // `now`, whichever thread raised it.
    while (now > most && !peak.compare_exchange_weak(most, now, std::memory_order_relaxed)) {
    }
}

void given(void *pointer)
{
    // Blocks made before counting began subtract here too, so inUse is relative to the start and
    // can dip below zero.
    if (pointer && counting.load(std::memory_order_relaxed))
        inUse.fetch_sub(qint64(malloc_usable_size(pointer)), std::memory_order_relaxed);
}

} // namespace

extern "C" {

void *malloc(size_t size)
{
    void *pointer = __libc_malloc(size);
    taken(pointer);
    return pointer;
}

void *calloc(size_t count, size_t size)
{
    void *pointer = __libc_calloc(count, size);
    taken(pointer);
    return pointer;
}

void *realloc(void *old, size_t size)
{
    given(old);
    // The old block is uncounted before the call because it may be released inside it, after which
    // its usable size can no longer be asked.
    void *pointer = __libc_realloc(old, size);
    // A failed realloc leaves the old block as it was.
    taken(pointer ? pointer : (size ? old : nullptr));
    return pointer;
}

void *memalign(size_t alignment, size_t size)
{
    void *pointer = __libc_memalign(alignment, size);
    taken(pointer);
    return pointer;
}

void *aligned_alloc(size_t alignment, size_t size)
{
    // Goes through the counting memalign above, so each block is tallied exactly once.
    return memalign(alignment, size);
}

int posix_memalign(void **result, size_t alignment, size_t size)
{
    void *pointer = memalign(alignment, size);
    if (!pointer)
        return 12; // ENOMEM
    *result = pointer;
    return 0;
}

void free(void *pointer)
{
    given(pointer);
    __libc_free(pointer);
}

} // extern "C"

bool countingAllocations()
{
    return true;
}

void startCountingAllocations()
{
    // Tallies are cleared before counting turns on, so no allocation slips in against the previous
    // stretch's figures.
    inUse = 0;
    peak = 0;
    total = 0;
    count = 0;
    counting = true;
}

Allocations stopCountingAllocations()
{
    counting = false;
    return {peak.load(), total.load(), count.load()};
}

#else

bool countingAllocations()
{
    return false;
}

void startCountingAllocations()
{
}

Allocations stopCountingAllocations()
{
    return {};
}

#endif
