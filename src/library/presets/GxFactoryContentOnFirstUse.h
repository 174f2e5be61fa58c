#pragma once

#include <cstddef>

class GxPresetManager;

/** The factory content of an edition whose engines are built before it can be put in place: the plug-in, which hosts
    and build tools create without the user asking, puts it in place once a host first prepares one of its
    processors. One archive and one installation per process. */
class GxFactoryContentOnFirstUse final
{
public:
    /** Hands over the archive, before the first engine is built. Not owned; it must outlive every engine. Engines
        built from now on leave the default preset to the archive instead of writing one of their own. */
    static void setArchive (const void* archiveData, size_t archiveSize) noexcept;

    /** True once an archive was handed over. Any thread. */
    static bool hasArchive() noexcept;

    /** The first call in the process puts what is missing of the archive in place on the library's pool
        (GxFactoryContent); libraries built from then on list it, and every library alive when it is complete lists
        its factory folder again (GxPresetManager::updateFactoryPresetsInBackground). Every other call, and any call
        without an archive, does nothing. Any thread but the audio thread. */
    static void install (GxPresetManager& library);

    /** A library from its construction to its destruction, so that the end of the installation reaches it. Any
        thread but the audio thread. */
    static void addLibrary (GxPresetManager& library);
    static void removeLibrary (GxPresetManager& library);

    GxFactoryContentOnFirstUse() = delete;
};
