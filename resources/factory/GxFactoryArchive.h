#pragma once

#include <cstddef>

/** The factory content archive built with the program (the synthesized kit and the factory presets), embedded
    whole. Read-only; any thread. */
namespace GxFactoryArchive
{
const void* data() noexcept;
size_t size() noexcept;
} // namespace GxFactoryArchive
