/*
 * Every replaced form of operator new goes through one of two helpers, which add one to a
 * per-thread counter while counting is on and then take memory from the C library. Starting zeroes
 * the counter and stopping returns it, so the two calls belong in pairs on one thread.
 */
#include "allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local long counted = 0;

void* allocate (std::size_t size)
{
    if (counting)
        ++counted;
    // malloc may return null for zero bytes, but operator new must return a non-null pointer, so
    // an empty request asks for one byte.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocatealigned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++counted;
    const auto a = (std::size_t) alignment;
    // Rounds the size up to a multiple of the alignment: 20 bytes at 16 become 32.
    if (void* p = std::aligned_alloc (a, ((size + a - 1) / a) * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

void testsupport::startcounting()
{
    counted = 0;
    counting = true;
}

long testsupport::stopcounting()
{
    counting = false;
    return counted;
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // An exception leaving a noexcept function would terminate the process, so failure becomes
    // null here.
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocatealigned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocatealigned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
