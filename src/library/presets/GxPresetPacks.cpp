#include "library/presets/GxPresetPacks.h"

GxPresetPacks::GxPresetPacks (Packs& packsToUse, juce::int16& browserPackIndexToUse, GxPackPictures& picturesToUse,
                              Library libraryToUse)
    : packs (packsToUse), browserPackIndex (browserPackIndexToUse), pictures (picturesToUse), library (libraryToUse)
{}

bool GxPresetPacks::add (std::unique_ptr<Pack>& pack)
{
    if (pack == nullptr)
        return false;

    for (const auto& existing : packs)
        if (existing->name == pack->name)
            return false;

    packs.push_back (std::move (pack));
    browserPackIndex = (juce::int16) (packs.size() - 1);
    library.saveContent();
    return true;
}

void GxPresetPacks::remove (juce::int16 packIndex, bool deletePresets)
{
    if (! juce::isPositiveAndBelow ((int) packIndex, (int) packs.size()))
        return;

    if (deletePresets)
    {
        // A copy: the pack stays in place meanwhile, and listeners run during each removal.
        const auto members = packs[(size_t) packIndex]->presets;
        for (const auto& identifier : members)
            library.removeMember (identifier);

        if (! juce::isPositiveAndBelow ((int) packIndex, (int) packs.size()))
            return;
    }

    const auto picture = packs[(size_t) packIndex]->image.first;
    pictures.forgetTarget (&packs[(size_t) packIndex]->image);
    packs.erase (packs.begin() + packIndex);

    // The browser keeps showing the pack it showed: a pack before it moves it up one place, and the shown pack
    // itself leaves the browser on the new-pack page.
    if (browserPackIndex == packIndex)
        browserPackIndex = -1;
    else if (browserPackIndex > packIndex)
        --browserPackIndex;

    library.folderChanged();
    library.saveContent();
    pictures.removeUnused (picture, true);
}

void GxPresetPacks::setImage (juce::int16 packIndex, const juce::File& file, const juce::Image& image,
                              PackImage* target)
{
    if (target == nullptr && juce::isPositiveAndBelow ((int) packIndex, (int) packs.size()))
        target = &packs[(size_t) packIndex]->image;

    // Every request, a clearing one too, outdates the jobs still working for the same target.
    const auto request = pictures.newRequest (target);

    if (file.existsAsFile() || image.isValid())
    {
        library.makeImage (packIndex, file, image, target, request);
        return;
    }

    juce::String previous;
    if (target != nullptr)
    {
        previous = target->first;
        *target = {};
        pictures.forgetTarget (target);
    }

    library.imageUpdated (packIndex);

    if (packIndex >= 0)
        library.saveContent();

    pictures.removeUnused (previous, packIndex >= 0);
}

bool GxPresetPacks::isShown (const juce::String& imageName) const
{
    for (const auto& pack : packs)
        if (pack->image.first == imageName)
            return true;
    return false;
}
