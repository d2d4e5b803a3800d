#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace framewright
{

// Bounded queue for handing small plain values from any number of producer
// threads to one consumer without locks or allocation after construction.
// Each cell carries a sequence number that tells producers and the consumer
// whose turn the cell is (the classic bounded MPMC ring), so a producer that
// is pre-empted halfway never blocks the consumer: the consumer simply sees
// that cell as not yet ready and tries again on its next drain.
template <typename T, size_t Capacity>
class lockfree_queue
{
    static_assert ((Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");
    static_assert (std::is_trivially_copyable_v<T>, "values are copied bytewise across threads");

public:
    lockfree_queue() noexcept
    {
        for (size_t i = 0; i < Capacity; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    // Any thread. Returns false when the queue is full; nothing is written then.
    bool push (const T& value) noexcept
    {
        auto pos = enqueuepos.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& cell = cells[pos & (Capacity - 1)];
            const auto seq = cell.sequence.load (std::memory_order_acquire);
            const auto diff = (intptr_t) seq - (intptr_t) pos;

            if (diff == 0)
            {
                if (enqueuepos.compare_exchange_weak (pos, pos + 1, std::memory_order_relaxed))
                {
                    cell.value = value;
                    cell.sequence.store (pos + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (diff < 0)
            {
                return false;
            }
            else
            {
                pos = enqueuepos.load (std::memory_order_relaxed);
            }
        }
    }

    // Consumer thread only. Returns false when nothing is ready.
    bool pop (T& value) noexcept
    {
        auto& cell = cells[dequeuepos & (Capacity - 1)];
        const auto seq = cell.sequence.load (std::memory_order_acquire);

        if ((intptr_t) seq - (intptr_t) (dequeuepos + 1) < 0)
            return false;

        value = cell.value;
        cell.sequence.store (dequeuepos + Capacity, std::memory_order_release);
        ++dequeuepos;
        return true;
    }

private:
    struct cell_t
    {
        std::atomic<size_t> sequence;
        T value;
    };

    cell_t cells[Capacity];
    alignas (64) std::atomic<size_t> enqueuepos { 0 };
    alignas (64) size_t dequeuepos = 0;
};

} // namespace framewright
