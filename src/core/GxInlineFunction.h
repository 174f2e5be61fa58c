#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

/** A move-only void() callable kept inside the object itself, never on the heap, so that a real-time thread can
    build one. A callable larger than capacity bytes, or more strictly aligned than std::max_align_t, does not
    compile.

    Empty when default-constructed, after reset() and after being moved from. Not thread-safe: one thread at a time
    uses an object. */
template <std::size_t capacity>
class GxInlineFunction final
{
public:
    GxInlineFunction() noexcept = default;

    GxInlineFunction (GxInlineFunction&& other) noexcept { takeFrom (other); }

    GxInlineFunction& operator= (GxInlineFunction&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            takeFrom (other);
        }

        return *this;
    }

    ~GxInlineFunction() { reset(); }

    /** Replaces the held callable with a copy (or move) of the given one. */
    template <typename Callable>
    void emplace (Callable&& callable)
    {
        using Stored = std::decay_t<Callable>;
        static_assert (std::is_invocable_v<Stored&>, "the callable takes no arguments");
        static_assert (sizeof (Stored) <= capacity, "the callable's captures do not fit in the inline storage");
        static_assert (alignof (Stored) <= alignof (std::max_align_t), "the callable is over-aligned");
        static_assert (std::is_nothrow_move_constructible_v<Stored>, "moving the callable must not throw");

        reset();
        ::new (static_cast<void*> (storage)) Stored (std::forward<Callable> (callable));
        manager = &manage<Stored>;
    }

    /** Calls the held callable; it must not be empty. */
    void operator()()
    {
        jassert (manager != nullptr);
        manager (Operation::invoke, storage, nullptr);
    }

    /** Destroys the held callable, if any. */
    void reset() noexcept
    {
        if (manager != nullptr)
            std::exchange (manager, nullptr) (Operation::destroy, storage, nullptr);
    }

    explicit operator bool() const noexcept { return manager != nullptr; }

private:
    enum class Operation
    {
        invoke,
        destroy,
        moveTo
    };

    using Manager = void (*) (Operation, void*, void*);

    template <typename Stored>
    static void manage (Operation operation, void* self, void* target)
    {
        auto& stored = *std::launder (static_cast<Stored*> (self));

        switch (operation)
        {
            case Operation::invoke:
                stored();
                break;
            case Operation::destroy:
                stored.~Stored();
                break;
            case Operation::moveTo:
                ::new (target) Stored (std::move (stored));
                stored.~Stored();
                break;
        }
    }

    void takeFrom (GxInlineFunction& other) noexcept
    {
        if (other.manager == nullptr)
            return;

        other.manager (Operation::moveTo, other.storage, storage);
        manager = std::exchange (other.manager, nullptr);
    }

    alignas (std::max_align_t) std::byte storage[capacity];
    Manager manager = nullptr;
};
