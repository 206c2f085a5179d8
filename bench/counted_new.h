#pragma once
// Counts operator new for a benchmark: calls (g_news), bytes live (g_live)
// and the highest number of bytes live at once (g_peak). Include it in one
// file of a benchmark program: it replaces the global operator new.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Counted operator new: each block carries its size in front.
std::atomic<size_t> g_news{0};
std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};
const size_t kHeader = alignof(std::max_align_t);

void* countedNew(size_t size) {
    void* raw = std::malloc(size + kHeader);
    if (!raw) throw std::bad_alloc();
    *static_cast<size_t*>(raw) = size;
    ++g_news;
    const size_t live = g_live += size;
    size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(raw) + kHeader;
}

void countedDelete(void* memory) {
    if (!memory) return;
    void* raw = static_cast<char*>(memory) - kHeader;
    g_live -= *static_cast<size_t*>(raw);
    std::free(raw);
}

}  // namespace

void* operator new(size_t size) { return countedNew(size); }
void* operator new[](size_t size) { return countedNew(size); }
void operator delete(void* memory) noexcept { countedDelete(memory); }
void operator delete[](void* memory) noexcept { countedDelete(memory); }
void operator delete(void* memory, size_t) noexcept { countedDelete(memory); }
void operator delete[](void* memory, size_t) noexcept { countedDelete(memory); }
