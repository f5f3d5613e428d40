// Under the address sanitizer its allocator reports every allocation to a
// hook; otherwise the C library's allocator is wrapped here.
#include "alloc_count.h"

#include "sanitizer.h"

#include <atomic>
#include <cstddef>

namespace {
std::atomic<long> count{0};
}

long allocations_so_far() { return count.load(); }

#if defined(KALVORA_ASAN)

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, std::size_t),
                                                        void (*)(const volatile void *));

namespace {
void on_malloc(const volatile void *, std::size_t) { ++count; }
void on_free(const volatile void *) {}
[[maybe_unused]] const int installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
}  // namespace

#else

// operator new reaches these through malloc.
extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *malloc(std::size_t size) {
    ++count;
    return __libc_malloc(size);
}
void *calloc(std::size_t n, std::size_t size) {
    ++count;
    return __libc_calloc(n, size);
}
void *realloc(void *p, std::size_t size) {
    ++count;
    return __libc_realloc(p, size);
}
}

#endif
