#pragma once

#include "core/GxSampleBase.h"

/** The offline renderer's copy of a track's sample slot. It shares the live slot's decoded audio (which never
    changes once made), so a render reads no file and a new file loaded into the live slot meanwhile does not reach
    it. Render thread once the export has started. */
class GxRenderSample final : public GxSampleBase
{
public:
    using GxSampleBase::GxSampleBase;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxRenderSample)
};
