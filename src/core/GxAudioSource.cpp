#include "core/GxAudioSource.h"

#include "core/GxSampleBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// A request of n output samples needs round (n * ratio) + 3 samples read ahead: the two the interpolation reads
// around each position, and one for rounding.
constexpr int readAhead = 3;
constexpr int resamplerMargin = 12;

// Voices are sized for at least this many output samples at twice the file rate, so that even a hit at maxRatio
// renders in pieces of several samples.
constexpr int minPreparedBlock = 512;
constexpr double preparedRatio = 2.0;

// Within this distance of 1 the file plays unfiltered.
constexpr double filterThreshold = 1.0e-4;

// Below this the filter's output is taken as silence, so its ringing ends in exact zeros instead of denormals.
constexpr double filterFloor = 1.0e-8;

// Moves a filter's memory on by one sample: the input and output just taken become the latest ones.
template <typename Value>
inline void remember (Value in, Value out, Value& x1, Value& x2, Value& y1, Value& y2) noexcept
{
    x2 = x1;
    x1 = in;
    y2 = y1;
    y1 = out;
}

struct Filter
{
    double b0, b1, b2, a1, a2;

    // One output from the input and the filter's memory. The term of the last output comes last: everything else is
    // ready before it, so each sample waits for the one before it only for a multiply and a subtraction.
    inline double next (double in, double x1, double x2, double y1, double y2) const noexcept
    {
        auto out = b0 * in + b1 * x1 + b2 * x2 - a2 * y2 - a1 * y1;

#if JUCE_INTEL
        // One comparison of the magnitude, rather than two of the value: the branch then goes one way as long as
        // anything sounds, instead of following the sign of the signal.
        if (! (std::abs (out) > filterFloor))
            out = 0.0;
#endif

        return out;
    }

    inline double operator() (double in, double& x1, double& x2, double& y1, double& y2) const noexcept
    {
        const auto out = next (in, x1, x2, y1, y2);
        remember (in, out, x1, x2, y1, y2);
        return out;
    }
};

#if defined(__SSE2__)
// Both channels' filters side by side, left in the low lane: each lane goes through the very operations of
// Filter::operator(), in the same order, so the output is the same to the bit, in about half the instructions.
struct StereoFilter
{
    __m128d b0, b1, b2, a1, a2, x1, x2, y1, y2;

    StereoFilter (const Filter& f, const GxAudioSourceFilterState& s0, const GxAudioSourceFilterState& s1) noexcept
        : b0 (_mm_set1_pd (f.b0)),
          b1 (_mm_set1_pd (f.b1)),
          b2 (_mm_set1_pd (f.b2)),
          a1 (_mm_set1_pd (f.a1)),
          a2 (_mm_set1_pd (f.a2)),
          x1 (_mm_set_pd (s1.x1, s0.x1)),
          x2 (_mm_set_pd (s1.x2, s0.x2)),
          y1 (_mm_set_pd (s1.y1, s0.y1)),
          y2 (_mm_set_pd (s1.y2, s0.y2))
    {}

    // Filter::next for both lanes.
    inline __m128d next (__m128d in, __m128d m1, __m128d m2, __m128d n1, __m128d n2) const noexcept
    {
        auto out = _mm_add_pd (_mm_mul_pd (b0, in), _mm_mul_pd (b1, m1));
        out = _mm_add_pd (out, _mm_mul_pd (b2, m2));
        out = _mm_sub_pd (out, _mm_mul_pd (a2, n2));
        out = _mm_sub_pd (out, _mm_mul_pd (a1, n1));

        // Only a lane that fell inside the floor is touched, behind a branch that is rarely taken, so that the
        // recursion does not wait for the comparison.
        const auto outside = _mm_cmpgt_pd (_mm_andnot_pd (_mm_set1_pd (-0.0), out), _mm_set1_pd (filterFloor));
        if (_mm_movemask_pd (outside) != 3)
            out = _mm_and_pd (out, outside);

        return out;
    }

    inline __m128d operator() (__m128d in) noexcept
    {
        const auto out = next (in, x1, x2, y1, y2);
        remember (in, out, x1, x2, y1, y2);
        return out;
    }

    void store (GxAudioSourceFilterState& s0, GxAudioSourceFilterState& s1) const noexcept
    {
        _mm_storel_pd (&s0.x1, x1);
        _mm_storeh_pd (&s1.x1, x1);
        _mm_storel_pd (&s0.x2, x2);
        _mm_storeh_pd (&s1.x2, x2);
        _mm_storel_pd (&s0.y1, y1);
        _mm_storeh_pd (&s1.y1, y1);
        _mm_storel_pd (&s0.y2, y2);
        _mm_storeh_pd (&s1.y2, y2);
    }
};

// Two floats from two channels' samples, left in the low lane.
inline __m128 loadPair (const float* left, const float* right) noexcept
{
    return _mm_unpacklo_ps (_mm_load_ss (left), _mm_load_ss (right));
}
#endif

// The pre-filter of both channels, in place.
void preFilterStereo (float* left, float* right, int count, const Filter& f, GxAudioSourceFilterState& s0,
                      GxAudioSourceFilterState& s1) noexcept
{
#if defined(__SSE2__)
    StereoFilter filter (f, s0, s1);

    for (int i = 0; i < count; ++i)
    {
        const auto out = _mm_cvtpd_ps (filter (_mm_cvtps_pd (loadPair (left + i, right + i))));
        _mm_store_ss (left + i, out);
        _mm_store_ss (right + i, _mm_shuffle_ps (out, out, 1));
    }

    filter.store (s0, s1);
#else
    auto l = s0, r = s1;

    for (int i = 0; i < count; ++i)
    {
        left[i] = (float) f (left[i], l.x1, l.x2, l.y1, l.y2);
        right[i] = (float) f (right[i], r.x1, r.x2, r.y1, r.y2);
    }

    s0 = l;
    s1 = r;
#endif
}

// Two channels into frames of two samples.
void interleave (const float* left, const float* right, float* destination, int count) noexcept
{
    int i = 0;

#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4)
    {
        const auto l = _mm_loadu_ps (left + i);
        const auto r = _mm_loadu_ps (right + i);
        _mm_storeu_ps (destination + 2 * i, _mm_unpacklo_ps (l, r));
        _mm_storeu_ps (destination + 2 * i + 4, _mm_unpackhi_ps (l, r));
    }
#endif

    for (; i < count; ++i)
    {
        destination[2 * i] = left[i];
        destination[2 * i + 1] = right[i];
    }
}
} // namespace

GxAudioSource::GxAudioSource (GxSampleBase* sampleToPlay) : sample (sampleToPlay)
{
    jassert (sample != nullptr);
}

GxAudioSource::~GxAudioSource() = default;

void GxAudioSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    const auto block = juce::jmax (samplesPerBlockExpected, minPreparedBlock);
    capacity = juce::roundToInt (block * preparedRatio) + 32;
    input.setSize (numVoiceChannels, capacity);
    input.clear();
    frames.calloc ((size_t) (numVoiceChannels * capacity));

    sample->prepareToPlay (juce::roundToInt (block * preparedRatio), sampleRate * preparedRatio);

    filterRatio = 0.0;
    setResamplingRatio (1.0);
    flushBuffers();
}

void GxAudioSource::releaseResources()
{
    sample->releaseResources();
    input.setSize (numVoiceChannels, 0);
    frames.free();
    inputView.setSize (0, 0);
    capacity = 0;
}

void GxAudioSource::flushBuffers() noexcept
{
    // Only the read-ahead counts: what lies in the buffer beyond it is never read, so it need not be cleared.
    channels = sample->numChannels.load() == 1 ? 1 : 2;
    inputView.setDataToReferTo (input.getArrayOfWritePointers(), juce::jmin (channels, input.getNumChannels()),
                                input.getNumSamples());
    readIndex = 0;
    available = 0;
    subSampleOffset = 0.0;
    filters = {};
    inputEnded = false;
    idle = false;
}

void GxAudioSource::setResamplingRatio (double samplesInPerOutputSample) noexcept
{
    jassert (samplesInPerOutputSample > 0.0);
    ratio = juce::jmax (0.0, samplesInPerOutputSample);
    updateFilter();
}

void GxAudioSource::updateFilter()
{
    if (ratio == filterRatio)
        return;

    filterRatio = ratio;

    // A second-order Butterworth low-pass at half the lower of the two rates.
    const auto proportionalRate = ratio > 1.0 ? 0.5 / ratio : 0.5 * ratio;
    const auto n = 1.0 / std::tan (juce::MathConstants<double>::pi * juce::jmax (0.001, proportionalRate));
    const auto nSquared = n * n;
    const auto c1 = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * n + nSquared);

    coefficients = { c1, c1 * 2.0, c1, c1 * 2.0 * (1.0 - nSquared),
                     c1 * (1.0 - juce::MathConstants<double>::sqrt2 * n + nSquared) };
}

//==============================================================================
void GxAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    auto& out = *info.buffer;

    if (info.numSamples <= 0 || out.getNumChannels() == 0)
        return;

    const auto savedGain = hitGain;
    const auto savedPan = hitPan;
    hitGain = 1.0f;
    hitPan = 0.0f;

    auto* left = out.getWritePointer (0, info.startSample);
    auto* right = out.getNumChannels() > 1 && channels > 1 ? out.getWritePointer (1, info.startSample) : nullptr;
    render (left, right, info.numSamples);

    hitGain = savedGain;
    hitPan = savedPan;
}

void GxAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info, bool mono)
{
    auto& out = *info.buffer;

    if (info.numSamples <= 0)
        return;

    if (mono && out.getNumChannels() == 1)
        out.setSize (2, out.getNumSamples(), true, true, true);

    if (out.getNumChannels() == 0)
        return;

    auto* left = out.getWritePointer (0, info.startSample);
    auto* right = out.getNumChannels() == 2 ? out.getWritePointer (1, info.startSample) : nullptr;
    render (left, right, info.numSamples);
}

bool GxAudioSource::render (float* left, float* right, int numSamples)
{
    if (numSamples <= 0)
        return ! idle;

    const auto pannedLeft = hitPan > 0.0f ? 1.0f - hitPan : 1.0f;
    const auto pannedRight = hitPan < 0.0f ? 1.0f + hitPan : 1.0f;
    const auto gain0 = right != nullptr ? hitGain * pannedLeft : hitGain;
    const auto gain1 = hitGain * pannedRight;

    if (idle || capacity <= 0)
    {
        std::fill_n (left, numSamples, 0.0f);
        if (right != nullptr)
            std::fill_n (right, numSamples, 0.0f);
        return false;
    }

    const auto piece = juce::jmax (1, (int) std::floor ((capacity - resamplerMargin) / juce::jmax (ratio, 1.0e-9)));

    for (int done = 0; done < numSamples;)
    {
        const auto count = juce::jmin (piece, numSamples - done);
        renderPiece (left + done, right != nullptr ? right + done : nullptr, count, gain0, gain1);
        done += count;
    }

    if (inputEnded && hasRungOut())
        idle = true;

    return true;
}

void GxAudioSource::fillInput (int needed)
{
    if (available >= needed)
        return;

    // The few samples still ahead move to the front, so the buffer is read straight through, without wrapping.
    if (readIndex > 0)
    {
        for (int c = 0; c < inputView.getNumChannels(); ++c)
        {
            auto* data = input.getWritePointer (c);
            std::memmove (data, data + readIndex, sizeof (float) * (size_t) available);
        }

        if (inputView.getNumChannels() > 1)
            std::memmove (frames.get(), frames + 2 * readIndex, 2 * sizeof (float) * (size_t) available);

        readIndex = 0;
    }

    const auto count = needed - available;
    inputEnded = sample->readRegion (juce::AudioSourceChannelInfo (&inputView, available, count));

    if (ratio > 1.0 + filterThreshold)
    {
        // Playing faster than the device: the file is filtered before it is interpolated.
        const Filter f { coefficients[0], coefficients[1], coefficients[2], coefficients[3], coefficients[4] };

        if (inputView.getNumChannels() > 1)
        {
            preFilterStereo (input.getWritePointer (0, available), input.getWritePointer (1, available), count, f,
                             filters[0], filters[1]);
        }
        else if (inputView.getNumChannels() == 1)
        {
            auto* data = input.getWritePointer (0, available);
            auto s = filters[0];

            for (int i = 0; i < count; ++i)
                data[i] = (float) f (data[i], s.x1, s.x2, s.y1, s.y2);

            filters[0] = s;
        }
    }

    if (inputView.getNumChannels() > 1)
        interleave (input.getReadPointer (0, available), input.getReadPointer (1, available), frames + 2 * available,
                    count);

    available = needed;
}

namespace
{
// Moves the read position on by the step, past whole input samples. Below one input sample per output sample
// (up-sampling) it moves on by one at most.
template <bool upSampling>
forcedinline void advanceReadPosition (int& index, double& sub, double step) noexcept
{
    sub += step;

    if constexpr (upSampling)
    {
        if (sub >= 1.0)
        {
            ++index;
            sub -= 1.0;
        }
    }
    else
    {
        while (sub >= 1.0)
        {
            ++index;
            sub -= 1.0;
        }
    }
}

// The last two outputs of a channel, oldest first, after one more.
forcedinline void keepLastOutput (float (&last)[2], float y) noexcept
{
    last[0] = last[1];
    last[1] = y;
}

// One stretch of interpolation (and of the low-pass after it when up-sampling), scaled into the outputs. The
// variants are separate loops so that none of them tests its mode per sample. The filter's memory and the last
// outputs live in locals while the loop runs: through the references, every store to an output would make the
// compiler read them back from memory, and the recursion would wait for that at every sample.
template <bool stereo, bool upSampling, bool keepLast>
void interpolate (const float* in0, const float* in1, int& position, double& offset, double step, float* out0,
                  float* out1, float gain0, float gain1, int numSamples, const Filter& filter,
                  GxAudioSourceFilterState& state0, GxAudioSourceFilterState& state1, float* last0, float* last1)
{
    auto index = position;
    auto sub = offset;
    const auto f = filter;
    auto s0 = state0, s1 = state1;
    float l0[2] = { last0[0], last0[1] }, l1[2] = { last1[0], last1[1] };

    for (int i = 0; i < numSamples; ++i)
    {
        const auto alpha = (float) sub;
        auto y0 = in0[index] + alpha * (in0[index + 1] - in0[index]);
        auto y1 = y0;

        if constexpr (stereo)
            y1 = in1[index] + alpha * (in1[index + 1] - in1[index]);

        if constexpr (upSampling)
        {
            y0 = (float) f (y0, s0.x1, s0.x2, s0.y1, s0.y2);

            if constexpr (stereo)
                y1 = (float) f (y1, s1.x1, s1.x2, s1.y1, s1.y2);
            else
                y1 = y0;
        }

        out0[i] = y0 * gain0;
        out1[i] = y1 * gain1;

        if constexpr (keepLast)
        {
            keepLastOutput (l0, y0);
            keepLastOutput (l1, y1);
        }

        advanceReadPosition<upSampling> (index, sub, step);
    }

    position = index;
    offset = sub;
    state0 = s0;
    state1 = s1;

    if constexpr (keepLast)
    {
        std::copy_n (l0, 2, last0);
        std::copy_n (l1, 2, last1);
    }
}

// Filters numSamples interpolated inputs two a round, so that the filter's memory moves on by renaming rather than by
// copies. Value is one channel's double or both channels side by side; nextInput gives the input of the next
// sample and write takes its filtered output.
template <typename Value, typename FilterType, typename NextInput, typename Write>
void filterTwoARound (const FilterType& filter, int numSamples, Value& x1, Value& x2, Value& y1, Value& y2,
                      NextInput&& nextInput, Write&& write)
{
    int i = 0;

    for (; i + 2 <= numSamples; i += 2)
    {
        const auto inA = nextInput();
        const auto outA = filter.next (inA, x1, x2, y1, y2);
        const auto inB = nextInput();
        const auto outB = filter.next (inB, inA, x1, outA, y1);
        write (i, outA);
        write (i + 1, outB);
        x2 = inA;
        x1 = inB;
        y2 = outA;
        y1 = outB;
    }

    if (i < numSamples)
    {
        const auto in = nextInput();
        const auto out = filter.next (in, x1, x2, y1, y2);
        write (i, out);
        remember (in, out, x1, x2, y1, y2);
    }
}

#if defined(__SSE2__)
// Up-sampling a stereo file from its frames: both channels are interpolated and filtered side by side, with the same
// operations per channel as interpolate<true, true, false>, so the output is the same to the bit.
void interpolateFrames (const float* frames, int& position, double& offset, double step, float* out0, float* out1,
                        float gain0, float gain1, int numSamples, const Filter& f, GxAudioSourceFilterState& s0,
                        GxAudioSourceFilterState& s1)
{
    auto index = position;
    auto sub = offset;
    StereoFilter filter (f, s0, s1);
    auto x1 = filter.x1, x2 = filter.x2, y1 = filter.y1, y2 = filter.y2;
    const auto gains = _mm_setr_ps (gain0, gain1, 0.0f, 0.0f);

    const auto nextInput = [&]
    {
        const auto alpha = _mm_set1_ps ((float) sub);
        // This frame and the next; the upper lanes hold the next frame twice and come to nothing.
        const auto here = _mm_loadu_ps (frames + 2 * index);
        const auto ahead = _mm_movehl_ps (here, here);
        advanceReadPosition<true> (index, sub, step);

        return _mm_cvtps_pd (_mm_add_ps (here, _mm_mul_ps (alpha, _mm_sub_ps (ahead, here))));
    };

    const auto write = [&] (int i, __m128d filtered)
    {
        const auto out = _mm_mul_ps (_mm_cvtpd_ps (filtered), gains);
        _mm_store_ss (out0 + i, out);
        _mm_store_ss (out1 + i, _mm_shuffle_ps (out, out, 1));
    };

    filterTwoARound (filter, numSamples, x1, x2, y1, y2, nextInput, write);

    position = index;
    offset = sub;
    filter.x1 = x1;
    filter.x2 = x2;
    filter.y1 = y1;
    filter.y2 = y2;
    filter.store (s0, s1);
}
#endif

// Up-sampling a mono file, two samples a round; the same operations as interpolate<false, true, false>.
template <>
void interpolate<false, true, false> (const float* in0, const float*, int& position, double& offset, double step,
                                      float* out0, float* out1, float gain0, float gain1, int numSamples,
                                      const Filter& filter, GxAudioSourceFilterState& state0, GxAudioSourceFilterState&,
                                      float*, float*)
{
    auto index = position;
    auto sub = offset;
    const auto f = filter;
    auto x1 = state0.x1, x2 = state0.x2, y1 = state0.y1, y2 = state0.y2;

    const auto nextInput = [&]
    {
        const auto alpha = (float) sub;
        const auto y = in0[index] + alpha * (in0[index + 1] - in0[index]);
        advanceReadPosition<true> (index, sub, step);

        return (double) y;
    };

    const auto write = [&] (int i, double filtered)
    {
        const auto y = (float) filtered;
        out0[i] = y * gain0;
        out1[i] = y * gain1;
    };

    filterTwoARound (f, numSamples, x1, x2, y1, y2, nextInput, write);

    position = index;
    offset = sub;
    state0 = { x1, x2, y1, y2 };
}

// One piece's read position, filter memory and gains, with the choice of loop its ratio and channels make.
struct AudioSourceStretch
{
    const float* in0;
    const float* in1;
    const float* frames;
    int position;
    double offset;
    double ratio;
    float gain0, gain1;
    Filter filter;
    GxAudioSourceFilterState& s0;
    GxAudioSourceFilterState& s1;
    bool stereo, upSampling, unfiltered;
    // The last two unscaled outputs of each channel, for the filter's memory when it does not run.
    float last0[2] {}, last1[2] {};

    template <bool isStereo, bool isUpSampling, bool keepLast>
    forcedinline void interpolateAs (float* o0, float* o1, int n)
    {
        interpolate<isStereo, isUpSampling, keepLast> (in0, in1, position, offset, ratio, o0, o1, gain0, gain1, n,
                                                       filter, s0, s1, last0, last1);
    }

    // Renders n samples into o0 and o1 and moves the position on.
    void run (float* o0, float* o1, int n)
    {
        if (upSampling)
        {
            if (stereo)
            {
#if defined(__SSE2__)
                interpolateFrames (frames, position, offset, ratio, o0, o1, gain0, gain1, n, filter, s0, s1);
#else
                interpolateAs<true, true, false> (o0, o1, n);
#endif
            }
            else
                interpolateAs<false, true, false> (o0, o1, n);
        }
        else if (unfiltered)
        {
            if (stereo)
                interpolateAs<true, false, true> (o0, o1, n);
            else
                interpolateAs<false, false, true> (o0, o1, n);
        }
        else if (stereo)
            interpolateAs<true, false, false> (o0, o1, n);
        else
            interpolateAs<false, false, false> (o0, o1, n);
    }
};

// After an unfiltered piece: the filter's memory takes the piece's last outputs, as if it had run on them.
forcedinline void feedFilterWithLastOutputs (GxAudioSourceFilterState& s, const float* last, int numSamples) noexcept
{
    if (numSamples > 1)
    {
        s.y2 = s.x2 = last[0];
    }
    else
    {
        s.y2 = s.y1;
        s.x2 = s.x1;
    }

    s.y1 = s.x1 = last[1];
}
} // namespace

void GxAudioSource::renderPiece (float* out0, float* out1, int numSamples, float gain0, float gain1)
{
    fillInput (juce::roundToInt (numSamples * ratio) + readAhead);

    const auto upSampling = ratio < 1.0 - filterThreshold;
    const auto unfiltered = ! upSampling && ratio <= 1.0 + filterThreshold;
    AudioSourceStretch stretch { input.getReadPointer (0),
                                 input.getReadPointer (channels > 1 ? 1 : 0),
                                 frames,
                                 readIndex,
                                 subSampleOffset,
                                 ratio,
                                 gain0,
                                 gain1,
                                 { coefficients[0], coefficients[1], coefficients[2], coefficients[3],
                                   coefficients[4] },
                                 filters[0],
                                 filters[1],
                                 channels > 1,
                                 upSampling,
                                 unfiltered };

    if (out1 == nullptr)
    {
        // Without a right output, the left one gets its gain alone and the right side is worked out into scratch
        // that nobody reads. Silenced sides are scaled by 0, which leaves zeros.
        float discard[64];

        for (int done = 0; done < numSamples;)
        {
            const auto n = juce::jmin ((int) std::size (discard), numSamples - done);
            stretch.run (out0 + done, discard, n);
            done += n;
        }
    }
    else
    {
        stretch.run (out0, out1, numSamples);
    }

    available -= stretch.position - readIndex;
    readIndex = stretch.position;
    subSampleOffset = stretch.offset;

    if (unfiltered && numSamples > 0)
    {
        // The filter is kept fed with the last outputs, so that it joins in without a jump when the ratio moves
        // away from 1.
        feedFilterWithLastOutputs (filters[0], stretch.last0, numSamples);
        if (channels > 1)
            feedFilterWithLastOutputs (filters[1], stretch.last1, numSamples);
    }
}

bool GxAudioSource::hasRungOut() const noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        const auto& s = filters[(size_t) c];
        if (s.x1 != 0.0 || s.x2 != 0.0 || s.y1 != 0.0 || s.y2 != 0.0)
            return false;

        const auto* data = input.getReadPointer (c);
        for (int i = readIndex; i < readIndex + available; ++i)
            if (data[i] != 0.0f)
                return false;
    }

    return true;
}
