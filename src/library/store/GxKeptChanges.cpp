#include "library/store/GxKeptChanges.h"

#include "core/GxOwnedFile.h"
#include "core/GxStringHash.h"
#include "core/GxSafeFile.h"
#include "core/GxXmlValues.h"

#include <algorithm>
#include <cerrno>
#include <unordered_map>

#include <sys/stat.h>

namespace
{
const juce::String keptChangesTag { "GxKeptChanges" };

juce::String keptPrefixOf (const juce::File& index)
{
    return "." + index.getFileNameWithoutExtension() + ".kept-";
}

// Ours: a unique tag of 32 hexadecimal digits, or the "<process>-<count>" of earlier versions. Any other file there
// may be the user's, and stays where it is.
bool isKeptTag (const juce::String& tag)
{
    if (tag.length() == 32 && tag.containsOnly ("0123456789abcdefABCDEF"))
        return true;

    const auto process = tag.upToFirstOccurrenceOf ("-", false, false);
    const auto count = tag.fromFirstOccurrenceOf ("-", false, false);
    return process.isNotEmpty() && count.isNotEmpty() && process.containsOnly ("0123456789")
           && count.containsOnly ("0123456789");
}

// The sample index numbers its entries' file systems in a table of its own ("fs" counts into "FileSystems"); two
// documents may number one file system apart. The table is kept whole, and an entry is compared by the file system
// its number names, not by the number.
constexpr const char* numberedTableTag = "FileSystems";
constexpr const char* numberAttribute = "fs";

juce::StringArray numberedTableOf (const juce::XmlElement& document)
{
    juce::StringArray table;
    if (const auto* list = document.getChildByName (numberedTableTag))
        for (const auto* item : list->getChildIterator())
            table.add (item->getAllSubText());
    return table;
}

juce::String entryKeyOf (const juce::XmlElement& item);

juce::String numberedEntryKeyOf (const juce::XmlElement& item, const juce::StringArray& table)
{
    const auto number = item.getIntAttribute (numberAttribute, -1);
    const auto fileSystem = juce::isPositiveAndBelow (number, table.size()) ? table[number] : juce::String();

    // The usual entry, a path and its number, is compared without a copy: there may be a million.
    if (item.getNumAttributes() == 1)
        if (const auto* only = item.getFirstChildElement(); only == nullptr || only->isTextElement())
            return GxXmlValues::itemText (item) + "\x1f" + fileSystem;

    juce::XmlElement unnumbered (item);
    unnumbered.removeAttribute (numberAttribute);
    return entryKeyOf (unnumbered) + "\x1f" + fileSystem;
}

// An entry as a merge compares it: a plain item by its text alone (shared, not copied: a list may hold a million),
// anything else by its whole written form, which no text of a plain item starts like.
juce::String entryKeyOf (const juce::XmlElement& item)
{
    const auto* only = item.getFirstChildElement();
    const auto isPlain = item.getNumAttributes() == 0 && (only == nullptr || (only->isTextElement()));
    if (isPlain)
        return GxXmlValues::itemText (item);
    return "\x1e" + item.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

using EntryKeys = std::vector<juce::String>;

EntryKeys entryKeysOf (const juce::XmlElement& list, const juce::StringArray& table)
{
    EntryKeys keys;
    keys.reserve ((size_t) list.getNumChildElements());
    for (const auto* item : list.getChildIterator())
        keys.push_back (item->hasAttribute (numberAttribute) ? numberedEntryKeyOf (*item, table) : entryKeyOf (*item));
    return keys;
}

std::vector<const juce::XmlElement*> itemsOf (const juce::XmlElement& list)
{
    std::vector<const juce::XmlElement*> items;
    items.reserve ((size_t) list.getNumChildElements());
    for (const auto* item : list.getChildIterator())
        items.push_back (item);
    return items;
}

// Which items of base and mine (between from and to of each) the other list does not hold as often.
void markUnmatched (const EntryKeys& base, const EntryKeys& mine, std::pair<size_t, size_t> from,
                    std::pair<size_t, size_t> to, std::vector<bool>& baseKeeps, std::vector<bool>& mineKeeps)
{
    GxStringMap<int> unmatched, matched;
    for (auto i = from.first; i < to.first; ++i)
        ++unmatched[base[i]];

    for (auto i = from.second; i < to.second; ++i)
        if (auto found = unmatched.find (mine[i]); found != unmatched.end() && found->second > 0)
        {
            --found->second;
            ++matched[mine[i]];
        }
        else
            mineKeeps[i] = true;

    for (auto i = from.first; i < to.first; ++i)
        if (auto& count = matched[base[i]]; count > 0)
            --count;
        else
            baseKeeps[i] = true;
}

// The items of each list that the other does not hold as often, in their order, as copies. A change keeps most of
// a list in place: the common start and end are passed over, and only the rest is compared as a multiset.
void reduceLists (const juce::XmlElement& baseList, const juce::XmlElement& mineList, juce::XmlElement& baseOut,
                  juce::XmlElement& mineOut, const std::pair<juce::StringArray, juce::StringArray>& tables)
{
    const auto baseKeys = entryKeysOf (baseList, tables.first), mineKeys = entryKeysOf (mineList, tables.second);
    size_t head = 0, tail = 0;
    while (head < baseKeys.size() && head < mineKeys.size() && baseKeys[head] == mineKeys[head])
        ++head;
    while (tail < baseKeys.size() - head && tail < mineKeys.size() - head
           && baseKeys[baseKeys.size() - 1 - tail] == mineKeys[mineKeys.size() - 1 - tail])
        ++tail;

    std::vector<bool> baseKeeps (baseKeys.size()), mineKeeps (mineKeys.size());
    markUnmatched (baseKeys, mineKeys, { head, head }, { baseKeys.size() - tail, mineKeys.size() - tail }, baseKeeps,
                   mineKeeps);

    const auto copyKept = [] (const juce::XmlElement& list, const std::vector<bool>& keeps, juce::XmlElement& out)
    {
        std::vector<std::unique_ptr<juce::XmlElement>> copies;
        const auto items = itemsOf (list);
        for (size_t i = 0; i < items.size(); ++i)
            if (keeps[i])
                copies.push_back (std::make_unique<juce::XmlElement> (*items[i]));
        GxXmlValues::appendChildren (out, std::move (copies));
    };
    copyKept (mineList, mineKeeps, mineOut);
    copyKept (baseList, baseKeeps, baseOut);
}

void reduceAttributes (const juce::XmlElement& from, const juce::XmlElement& other, juce::XmlElement& out)
{
    for (int i = 0; i < from.getNumAttributes(); ++i)
    {
        const auto& name = from.getAttributeName (i);
        if (! other.hasAttribute (name) || other.getStringAttribute (name) != from.getAttributeValue (i))
            out.setAttribute (name, from.getAttributeValue (i));
    }
}

const juce::XmlElement* onlyChildIn (const juce::XmlElement& document, const char* tag)
{
    const auto* holder = document.getChildByName (tag);
    return holder != nullptr ? holder->getFirstChildElement() : nullptr;
}

// A regular file itself (a link is not followed) larger than any index a read takes.
bool isPastTheReadBound (const juce::File& file)
{
    struct stat info
    {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode)
           && (juce::uint64) info.st_size > (juce::uint64) GxXmlValues::maxIndexBytes;
}

juce::int64 madeAtOf (const juce::XmlElement& document)
{
    return document.getStringAttribute ("made").getLargeIntValue();
}
} // namespace

GxKeptChanges::GxKeptChanges (juce::File indexFile, juce::String rootTag, size_t maxBytes)
    : index (std::move (indexFile)),
      tag (std::move (rootTag)),
      bound (maxBytes > 0 ? maxBytes : GxXmlValues::maxIndexBytes)
{}

GxKeptChanges::Reduced GxKeptChanges::reduced (const juce::XmlElement& base, const juce::XmlElement& mine)
{
    auto baseOut = std::make_unique<juce::XmlElement> (base.getTagName());
    auto mineOut = std::make_unique<juce::XmlElement> (mine.getTagName());
    reduceAttributes (base, mine, *baseOut);
    reduceAttributes (mine, base, *mineOut);

    const std::pair tables { numberedTableOf (base), numberedTableOf (mine) };
    for (const auto* list : mine.getChildIterator())
    {
        auto* mineList = mineOut->createNewChildElement (list->getTagName());
        const auto* baseList = base.getChildByName (list->getTagName());
        if (baseList == nullptr || list->hasTagName (numberedTableTag))
        {
            *mineList = *list;
            if (baseList != nullptr)
                baseOut->addChildElement (new juce::XmlElement (*baseList));
        }
        else
        {
            reduceLists (*baseList, *list, *baseOut->createNewChildElement (list->getTagName()), *mineList, tables);
        }
    }

    for (const auto* list : base.getChildIterator())
        if (mine.getChildByName (list->getTagName()) == nullptr)
            baseOut->addChildElement (new juce::XmlElement (*list));

    return { std::move (baseOut), std::move (mineOut) };
}

juce::Array<juce::File> GxKeptChanges::filesInPattern() const
{
    const auto prefix = keptPrefixOf (index);
    const auto extension = index.getFileExtension();
    auto files = index.getParentDirectory().findChildFiles (juce::File::findFiles, false, prefix + "*" + extension);
    files.removeIf (
        [&] (const juce::File& file)
        {
            const auto name = file.getFileName();
            return ! isKeptTag (name.substring (prefix.length(), name.length() - extension.length()));
        });
    return files;
}

bool GxKeptChanges::anyToMerge() const
{
    for (const auto& file : filesInPattern())
        if (! GxOwnedFile::isOwnedNow (file))
            return true;
    return false;
}

GxKeptChanges::Found GxKeptChanges::find() const
{
    Found found;
    std::vector<juce::int64> madeAt;
    for (const auto& file : filesInPattern())
    {
        // An owner still holds it: it is being written, and merged once it is whole and let go.
        if (GxOwnedFile::isOwnedNow (file))
            continue;

        // The read refuses it whatever it holds: its identity would read it whole for nothing, each time it is looked
        // at, which for the largest files takes seconds.
        if (isPastTheReadBound (file))
        {
            found.unreadable.push_back (file);
            continue;
        }

        const auto identity = GxFileIdentity::of (file);
        if (! identity.has_value() || identity->kind != GxFileIdentity::Kind::file)
            continue;

        const auto document = GxXmlValues::parseIndexFile (file);
        const auto* mine =
            document != nullptr && document->hasTagName (keptChangesTag) ? onlyChildIn (*document, "Mine") : nullptr;
        const auto* base = mine != nullptr ? onlyChildIn (*document, "Base") : nullptr;
        if (mine == nullptr || ! mine->getTagName().equalsIgnoreCase (tag)
            || (base != nullptr && ! base->getTagName().equalsIgnoreCase (tag)))
        {
            found.unreadable.push_back (file);
            continue;
        }

        Change change { file, *identity, base != nullptr ? std::make_unique<juce::XmlElement> (*base) : nullptr,
                        std::make_unique<juce::XmlElement> (*mine) };
        found.changes.push_back (std::move (change));
        madeAt.push_back (madeAtOf (*document));
    }

    // Oldest first, so that a later change is applied over an earlier one and never the other way round.
    std::vector<size_t> order (found.changes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort (order.begin(), order.end(),
                      [&] (size_t a, size_t b)
                      {
                          return madeAt[a] != madeAt[b]
                                     ? madeAt[a] < madeAt[b]
                                     : found.changes[a].file.getFileName() < found.changes[b].file.getFileName();
                      });
    std::vector<Change> sorted;
    for (const auto i : order)
        sorted.push_back (std::move (found.changes[i]));
    found.changes = std::move (sorted);
    return found;
}

void GxKeptChanges::remove (const Change& change)
{
    (void) GxOwnedFile::removeIfStill (change.file, change.identity);
}

juce::File GxKeptChanges::setAside (const juce::File& kept) const
{
    // Each kept file has a name of its own; set aside under one common name, only the newest few of them stay.
    const auto holding =
        index.getSiblingFile ("." + index.getFileNameWithoutExtension() + ".unmerged" + index.getFileExtension());
    if (holding.existsAsFile() && GxSafeFile::setAside (holding) == juce::File())
        return kept;
    if (! GxSafeFile::moveWithoutReplacing (kept, holding))
        return kept;

    const auto setAsideAs = GxSafeFile::setAside (holding);
    return setAsideAs != juce::File() ? setAsideAs : holding;
}

std::vector<std::unique_ptr<juce::XmlElement>> GxKeptChanges::minesBeside (const juce::File& indexFile,
                                                                           const juce::String& rootTag)
{
    std::vector<std::unique_ptr<juce::XmlElement>> mines;
    for (const auto& file : GxKeptChanges (indexFile, rootTag, 0).filesInPattern())
        if (const auto document = GxXmlValues::parseIndexFile (file);
            document != nullptr && document->hasTagName (keptChangesTag))
            if (const auto* mine = onlyChildIn (*document, "Mine");
                mine != nullptr && mine->getTagName().equalsIgnoreCase (rootTag))
                mines.push_back (std::make_unique<juce::XmlElement> (*mine));
    return mines;
}
