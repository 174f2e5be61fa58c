#include "GxBenchmarkSupport.h"

#include "core/GxFastXmlReader.h"
#include "core/GxSafeFile.h"
#include "core/GxXmlValues.h"

#include <benchmark/benchmark.h>

namespace
{
/** A document whose root carries count attributes with distinct names, as a hostile preset would. The names differ
    from one count to the next, so that no run finds the names of another already in the framework's pool. */
juce::String distinctAttributeNames (int count)
{
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Doc";
    for (int i = 0; i < count; ++i)
        text << " n" << count << "_" << i << "=\"1\"";
    text << "/>";
    return text.toString();
}

/** The costliest document still accepted: as many distinct names and as many elements and attributes as allowed. */
juce::String largestAccepted()
{
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Doc";
    for (int i = 0; i < GxXmlValues::maxDistinctNames - 3; ++i)
        text << " a" << i << "=\"1\"";
    text << ">";
    for (int i = 0; i < (GxXmlValues::maxNodes - GxXmlValues::maxDistinctNames) / 2; ++i)
        text << "<e f=\"1\"/>";
    text << "</Doc>";
    return text.toString();
}

/** Reading an outside document of range(0) distinct attribute names, refused or parsed. */
void readHostileDocument (benchmark::State& state)
{
    const auto text = distinctAttributeNames ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (GxXmlValues::parse (text));
}

/** The framework's parser alone over the same documents: the cost the check keeps away, which grows with the square
    of the count. */
void frameworkParserOnHostileDocument (benchmark::State& state)
{
    const auto text = distinctAttributeNames ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (juce::parseXML (text));
}

void readLargestAcceptedDocument (benchmark::State& state)
{
    const auto text = largestAccepted();
    for (auto _ : state)
    {
        auto document = GxXmlValues::parse (text);
        if (document == nullptr)
            state.SkipWithError ("the largest accepted document was refused");
        benchmark::DoNotOptimize (document);
    }
}

/** Reading a sample index of range(0) entries back from its file, as a start does: the program's own index, in the
    form its writer gives it. */
void readSampleIndexFile (benchmark::State& state)
{
    const auto entries = (int) state.range (0);
    const auto index = juce::File::createTempFile (".gxx");
    if (! GxSafeFile::writeIndexXml (*gxSampleIndexOf (entries), index))
        state.SkipWithError ("the index was not written");

    for (auto _ : state)
    {
        auto document = GxXmlValues::parseIndexFile (index);
        const auto* users = document != nullptr ? document->getChildByName ("User") : nullptr;
        if (users == nullptr || users->getNumChildElements() != entries / 2)
        {
            state.SkipWithError ("the index did not read back whole");
            break;
        }
        benchmark::DoNotOptimize (document);
    }

    state.counters["megabytes"] = (double) index.getSize() / 1.0e6;
    index.deleteFile();
}

/** The sample index's text as its writer gives it, of range(0) entries. */
juce::String sampleIndexText (const benchmark::State& state)
{
    return gxSampleIndexOf ((int) state.range (0))->toString();
}

/** The parse alone, without the file, the checks in front of it and the check of its end: the quick reader. */
void quickReaderOnSampleIndex (benchmark::State& state)
{
    const auto text = sampleIndexText (state);
    for (auto _ : state)
    {
        auto document = GxFastXmlReader::read (text.toRawUTF8(), text.getNumBytesAsUTF8());
        if (! document.has_value())
        {
            state.SkipWithError ("the quick reader declined the index");
            break;
        }
        benchmark::DoNotOptimize (document);
    }
}

/** The same parse by the framework's parser. */
void frameworkParserOnSampleIndex (benchmark::State& state)
{
    const auto text = sampleIndexText (state);
    for (auto _ : state)
        benchmark::DoNotOptimize (juce::parseXML (text));
}

// The framework's pool keeps what the unguarded parser put in it until it next collects its garbage, which makes
// every later parse slower: the framework's own parser runs last.
BENCHMARK (readLargestAcceptedDocument)->Unit (benchmark::kMillisecond);
BENCHMARK (readSampleIndexFile)->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (quickReaderOnSampleIndex)->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (frameworkParserOnSampleIndex)->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (readHostileDocument)->Arg (200000)->Arg (400000)->Unit (benchmark::kMillisecond);
BENCHMARK (frameworkParserOnHostileDocument)->Arg (20000)->Arg (50000)->Unit (benchmark::kMillisecond);
} // namespace
