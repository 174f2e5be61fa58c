#include "library/store/GxPackedDocument.h"

#include <benchmark/benchmark.h>

namespace
{
/** A sample index of range(0) favourites as a large library's would be: long paths in kit folders, each with the
    number of its file system. */
std::unique_ptr<juce::XmlElement> sampleIndexOf (int entries)
{
    auto root = std::make_unique<juce::XmlElement> ("SampleLibrary");
    auto* list = root->createNewChildElement ("Favorite");
    // Each put in first, from the last: adding each at the end would walk the whole list every time.
    for (int i = entries; --i >= 0;)
    {
        auto* entry = new juce::XmlElement ("Sample");
        entry->setAttribute ("fs", i % 3);
        entry->addTextElement ("/home/user/Music/Sample Kits/Kit " + juce::String (i / 100) + "/Snare "
                               + juce::String (i) + ".wav");
        list->prependChildElement (entry);
    }
    return root;
}

/** What the store pays on its thread when a read or a whole document becomes the base. */
void packIndex (benchmark::State& state)
{
    const auto index = sampleIndexOf ((int) state.range (0));
    size_t packedBytes = 0;
    for (auto _ : state)
        packedBytes = GxPackedDocument::pack (*index)->getPackedSize();
    state.counters["packedMB"] = (double) packedBytes / 1.0e6;
    state.counters["textMB"] =
        (double) index->toString (juce::XmlElement::TextFormat().singleLine()).getNumBytesAsUTF8() / 1.0e6;
}

/** What telling a whole document adds: the base comes back as elements. */
void unpackIndex (benchmark::State& state)
{
    const auto packed = GxPackedDocument::pack (*sampleIndexOf ((int) state.range (0)));
    for (auto _ : state)
        benchmark::DoNotOptimize (packed->unpack());
}

BENCHMARK (packIndex)->Arg (100000)->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (unpackIndex)->Arg (100000)->Arg (1000000)->Unit (benchmark::kMillisecond);
} // namespace
