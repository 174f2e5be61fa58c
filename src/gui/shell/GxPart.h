#pragma once

/** Panels keep their children either by value or through an owning pointer; this reaches a child the same way
    whichever a panel chose, so a panel can change its choice without touching the code that drives it. */
template <typename T>
auto& part (T& child) noexcept
{
    if constexpr (requires { *child; })
        return *child;
    else
        return child;
}
