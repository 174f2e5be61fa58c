#pragma once

#include "core/GxGlobal.h"

#include <atomic>
#include <cstdint>

/** What the editor keeps in the engine between its lives: the extra panel that covers the sequencer and the
    editor's size. Not engine state: the audio thread never reads it. The three values are read and written as one
    atomic value, so a host saving the state on its own thread never sees a size half written; any thread. */
class GxEditorState final
{
public:
    struct Values
    {
        GxEditorPanel panel = GxEditorPanel::None;
        int width = 1024;
        int height = 768;

        bool operator== (const Values&) const = default;
    };

    Values get() const noexcept { return unpack (packed.load()); }
    void set (const Values& values) noexcept { packed.store (pack (values)); }

    /** Stores the panel and keeps the size; false when the panel was the current one already. */
    bool setPanel (GxEditorPanel panel) noexcept;

    /** Stores the size and keeps the panel. Sizes are kept to 0..65535. */
    void setSize (int width, int height) noexcept;

private:
    static std::uint64_t pack (const Values& values) noexcept;
    static Values unpack (std::uint64_t bits) noexcept;

    std::atomic<std::uint64_t> packed { pack ({}) };
};
