#pragma once

#include "core/GxRealtimeCallQueue.h"
#include "core/GxRealtimeScope.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <concepts>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

// clang-format 14 cannot lay out requires-clauses; this file keeps the project style by hand.
// clang-format off
/** The listener container of every model class; T is the observed class's nested Listener interface.

    Listeners are called on the message thread only, from the most recently registered to the first. A listener
    may add or remove listeners (itself included) from inside a callback: one added during a call is not called by
    that call, one removed before its turn is not called, and no remaining listener is skipped or called twice.

    add(), remove() and the list's destruction belong to the message thread. call() may be made on any thread:
    on the message thread it calls every listener before it returns; on any other thread it posts the whole call
    and returns at once, never waiting. A posted call reads the listeners that are registered when it is
    delivered, and the argument values that were copied when it was posted.

    Inside a GxRealtimeScope (the audio thread) posting allocates nothing: the call goes to the process-wide
    GxRealtimeCallQueue, which delivers it on the message thread after every call queued there before it, and
    drops it (counted) when full. Its callable, with what it captures, must fit that queue's fixed size, which is
    checked at compile time. Elsewhere the call is posted with juce::MessageManager::callAsync. The two roads do
    not keep order with each other.

    A posted call that arrives after the list (and so its owner) has been destroyed is dropped: the list holds an
    "alive" token and the posted call holds only a weak reference to it. Without any juce::MessageManager (a
    headless tool that never starts JUCE's event system) there is no message thread, so a call then runs at once
    on the calling thread; such a program must touch the model from one thread only. When the MessageManager
    refuses a post (it is quitting), the call is dropped.

    The list does not own its listeners. It is neither copyable nor movable: posted calls point at it. */
template <typename T>
class GxListenerList final
{
public:
    GxListenerList() = default;

    ~GxListenerList()
    {
        // Iterations still running on this list (a listener destroyed the owner) stop after their callback.
        for (auto* record = head; record != nullptr; record = record->previous)
            record->valid = false;
    }

    /** Appends the listener unless it is already registered. Message thread. */
    void add (T* listener)
    {
        assertMessageThread();

        if (listener == nullptr)
            return;

        listeners.addIfNotAlreadyThere (listener);

        // Only a list with listeners needs its calls from the audio thread delivered.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            GxRealtimeCallQueue::startDelivery();
    }

    /** Removes the listener if it is registered; running calls that have not reached it skip it. Message thread. */
    void remove (T* listener)
    {
        assertMessageThread();

        const auto index = listeners.indexOf (listener);
        if (index < 0)
            return;

        listeners.remove (index);

        // The entries above the removed one moved down by one, and so do the positions that point at them.
        for (auto* record = head; record != nullptr; record = record->previous)
            if (record->position > index)
                --record->position;
    }

    /** Calls callable (T&) on every listener; see the class comment for threads. The callable is copied when the
        call is posted, so it should capture by value what the listeners need as it was at the change. */
    template <typename Callable>
        requires (! std::is_member_function_pointer_v<std::decay_t<Callable>>)
                 && std::invocable<std::decay_t<Callable>&, T&>
    void call (Callable&& callable)
    {
        if (runsHere())
        {
            iterate (callable);
            return;
        }

        post ([callable = std::decay_t<Callable> (std::forward<Callable> (callable))] (T& listener) mutable
              { callable (listener); });
    }

    /** Calls (listener.*callback) (args...) on every listener; see the class comment for threads.

        When the call is posted, each argument value is copied (converted to the parameter's type where that is a
        plain value type), except where the callback's parameter is a non-const lvalue reference (typically the
        observed object itself, "sampleChanged (GxSample&)"): that argument is held by reference. Pass std::ref (x)
        to hold any other argument by reference. */
    template <typename Result, typename... Params, typename... Args>
        requires (sizeof...(Params) == sizeof...(Args))
    void call (Result (T::*callback) (Params...), Args&&... args)
    {
        if (runsHere())
        {
            iterate ([&] (T& listener) { (listener.*callback) (args...); });
            return;
        }

        post ([callback, held = std::tuple<Held<Params, Args>...> (std::forward<Args> (args)...)] (T& listener) mutable
              { std::apply ([&] (auto&... values) { (listener.*callback) (values...); }, held); });
    }

    /** Number of registered listeners. Message thread. */
    int size() const noexcept { return listeners.size(); }

    /** True when no listener is registered. Message thread. */
    bool isEmpty() const noexcept { return listeners.isEmpty(); }

    /** True when the listener is registered. Message thread. */
    bool contains (T* listener) const noexcept { return listeners.contains (listener); }

private:
    /** One running call over this list; lives on the stack of the iteration. Records chain last-in first-out
        because calls nest. */
    struct IterationRecord
    {
        explicit IterationRecord (GxListenerList& listToRun) noexcept
            : list (listToRun), position (listToRun.listeners.size()), previous (listToRun.head)
        {
            list.head = this;
        }

        ~IterationRecord()
        {
            if (valid)
                list.head = previous;
        }

        GxListenerList& list;
        int position;
        IterationRecord* previous;
        bool valid = true;

        JUCE_DECLARE_NON_COPYABLE (IterationRecord)
    };

    template <typename Type>
    struct IsReferenceWrapper : std::false_type
    {
    };

    template <typename Type>
    struct IsReferenceWrapper<std::reference_wrapper<Type>> : std::true_type
    {
    };

    /** How a posted call holds one argument. By reference: for a non-const lvalue reference parameter, and for a
        std::reference_wrapper argument. Otherwise by a copy converted to the parameter's own type when that is a
        plain value type (so a const char* given for a const juce::String& is copied as a String, not as a
        pointer that may dangle), or else by a copy of the argument's type (no slicing of polymorphic classes). */
    template <typename Param, typename Arg>
    static auto heldType()
    {
        using ParamValue = std::remove_cvref_t<Param>;
        using ArgValue = std::decay_t<Arg>;

        if constexpr (std::is_lvalue_reference_v<Param> && ! std::is_const_v<std::remove_reference_t<Param>>)
            return std::type_identity<std::reference_wrapper<std::remove_reference_t<Arg>>> {};
        else if constexpr (IsReferenceWrapper<ArgValue>::value)
            return std::type_identity<ArgValue> {};
        else if constexpr (! std::is_polymorphic_v<ParamValue> && std::is_copy_constructible_v<ParamValue>
                           && std::is_constructible_v<ParamValue, Arg>)
            return std::type_identity<ParamValue> {};
        else
            return std::type_identity<ArgValue> {};
    }

    template <typename Param, typename Arg>
    using Held = typename decltype (heldType<Param, Arg>())::type;

    struct AliveToken
    {
    };

    static bool runsHere()
    {
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        return messageManager == nullptr || messageManager->isThisTheMessageThread();
    }

    static void assertMessageThread()
    {
        [[maybe_unused]] auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        jassert (messageManager == nullptr || messageManager->isThisTheMessageThread());
    }

    template <typename Callback>
    void iterate (Callback&& callback)
    {
        IterationRecord record (*this);

        for (;;)
        {
            const auto count = juce::jmin (record.position, listeners.size());
            if (count <= 0)
                break;

            record.position = count - 1;
            callback (*listeners.getUnchecked (record.position));

            if (! record.valid)
                return; // the list was destroyed by the callback: touch nothing of it

            if (record.position <= 0)
                break;
        }
    }

    template <typename Callback>
    void post (Callback&& callback)
    {
        // Posted even for an empty list: the listeners that count are the ones registered at delivery.
        auto delivery = [alive = std::weak_ptr<AliveToken> (aliveToken), list = this,
                         callback = std::forward<Callback> (callback)]() mutable
        {
            // The list is destroyed on the message thread, where this runs, so the check cannot go stale
            // before the iteration starts.
            if (! alive.expired())
                list->iterate (callback);
        };

        // Copying the weak reference only counts atomically; a full queue loses this notification rather than
        // make the audio thread wait or allocate.
        if (GxRealtimeScope::isActive())
            GxRealtimeCallQueue::post (std::move (delivery));
        else
            juce::MessageManager::callAsync (std::move (delivery));
    }

    juce::Array<T*> listeners;
    IterationRecord* head = nullptr;
    std::shared_ptr<AliveToken> aliveToken = std::make_shared<AliveToken>();

    JUCE_DECLARE_NON_COPYABLE (GxListenerList)
    JUCE_DECLARE_NON_MOVEABLE (GxListenerList)
};
// clang-format on
