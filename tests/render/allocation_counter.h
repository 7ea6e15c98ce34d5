#pragma once

// Counts every heap allocation of the test program that includes it, to show
// that steady frames make none. Replaces the global operator new and delete:
// include it in one source file of a program only.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace vh::render::test {
inline std::atomic<uint64_t> heap_allocations{0};
} // namespace vh::render::test

// Out of line, so the compiler does not pair an inlined malloc and free itself.
__attribute__((noinline)) void* operator new(std::size_t n) {
    vh::render::test::heap_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](std::size_t n) { return operator new(n); }
__attribute__((noinline)) void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    vh::render::test::heap_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
__attribute__((noinline)) void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
__attribute__((noinline)) void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
