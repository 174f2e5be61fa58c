#include "library/presets/GxPackNameClaims.h"

#include "core/GxXmlValues.h"
#include "library/presets/GxLibraryIndexMerger.h"

#include <algorithm>

class GxPackNameClaims::Claim final
{
public:
    explicit Claim (const juce::String& packName) : name (packName), settledName (packName) {}

    const juce::String name;
    juce::String settledName;
    bool isSettled = false;
    // The pack as this copy first wrote it, before it was renamed: later documents carry it so until the copy
    // renames it, and a pack of the name that differs is not the claimed one.
    std::unique_ptr<juce::XmlElement> written;
    // The other copy's pack of the name, as the file held it then.
    std::unique_ptr<juce::XmlElement> other;
};

namespace
{
juce::XmlElement* findPack (const juce::XmlElement& index, const juce::String& name)
{
    if (auto* packs = const_cast<juce::XmlElement*> (GxXmlValues::firstChild (index, "Packs")))
        for (auto* pack : packs->getChildIterator())
            if (pack->getStringAttribute ("name") == name)
                return pack;
    return nullptr;
}

/** The first numbered form of name that no pack of either index holds in any letter case, as the user tells packs
    apart. */
juce::String freeName (const juce::String& name, const juce::XmlElement* theirs, const juce::XmlElement& mine)
{
    auto isTaken = [] (const juce::XmlElement* index, const juce::String& candidate)
    {
        if (index == nullptr)
            return false;
        if (const auto* packs = GxXmlValues::firstChild (*index, "Packs"))
            for (const auto* pack : packs->getChildIterator())
                if (pack->getStringAttribute ("name").equalsIgnoreCase (candidate))
                    return true;
        return false;
    };

    for (int n = 2;; ++n)
        if (const auto candidate = name + "(" + juce::String (n) + ")";
            ! isTaken (theirs, candidate) && ! isTaken (&mine, candidate))
            return candidate;
}
} // namespace

std::shared_ptr<GxPackNameClaims::Claim> GxPackNameClaims::claim (const juce::String& name)
{
    auto made = std::make_shared<Claim> (name);
    const std::lock_guard<std::mutex> guard (lock);
    claims.push_back (made);
    return made;
}

juce::String GxPackNameClaims::nameOf (const Claim& claim) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return claim.settledName;
}

std::unique_ptr<juce::XmlElement> GxPackNameClaims::otherPackOf (const Claim& claim) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return claim.other != nullptr ? std::make_unique<juce::XmlElement> (*claim.other) : nullptr;
}

void GxPackNameClaims::release (const std::shared_ptr<Claim>& claim)
{
    const std::lock_guard<std::mutex> guard (lock);
    claims.erase (std::remove (claims.begin(), claims.end(), claim), claims.end());
}

std::unique_ptr<juce::XmlElement> GxPackNameClaims::merge (const juce::XmlElement* base, const juce::XmlElement& mine,
                                                           const juce::XmlElement* theirs)
{
    std::unique_ptr<juce::XmlElement> renamed;
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (const auto& claim : claims)
            apply (*claim, renamed != nullptr ? *renamed : mine, theirs, renamed);
    }

    return GxLibraryIndexMerger::mergeIndexes (base, renamed != nullptr ? *renamed : mine, theirs);
}

void GxPackNameClaims::apply (Claim& claim, const juce::XmlElement& mine, const juce::XmlElement* theirs,
                              std::unique_ptr<juce::XmlElement>& renamed)
{
    const auto* ours = findPack (mine, claim.name);
    const auto* other = theirs != nullptr ? findPack (*theirs, claim.name) : nullptr;

    if (! claim.isSettled)
    {
        if (ours == nullptr)
            return;

        claim.isSettled = true;
        if (other == nullptr)
            return;

        claim.settledName = freeName (claim.name, theirs, mine);
        claim.written = std::make_unique<juce::XmlElement> (*ours);
        claim.other = std::make_unique<juce::XmlElement> (*other);
    }

    // A pack of the name that is not the one written is the other's, taken in here already.
    const auto isOurs =
        ours != nullptr && claim.written != nullptr && ours->isEquivalentTo (claim.written.get(), false);
    if (claim.written == nullptr || (ours != nullptr && ! isOurs))
        return;

    if (renamed == nullptr)
        renamed = std::make_unique<juce::XmlElement> (mine);

    if (isOurs)
        findPack (*renamed, claim.name)->setAttribute ("name", claim.settledName);

    // This copy never changed the other copy's pack: it stays as the file holds it.
    if (other != nullptr)
        if (auto* packs = const_cast<juce::XmlElement*> (GxXmlValues::firstChild (*renamed, "Packs")))
            packs->addChildElement (new juce::XmlElement (*other));
}
