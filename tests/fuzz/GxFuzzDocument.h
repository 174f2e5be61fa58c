#pragma once

#include <cstddef>
#include <cstdint>

/** Feeds one fuzzer input to one of the document readers, against one engine kept for the whole process.

    The first byte picks the reader and its context; the rest is the document:
    - bits 0..4: the reader, a number that never changes meaning (a saved input must replay the same way), so a new
      reader takes a free number and unknown numbers read nothing;
    - bit 5: the sequence length in use is 32 instead of 16;
    - bit 6: the MIDI output notes are locked;
    - bit 7: the document goes to track 7 instead of track 0, where the reader works on one track.

    Before each input the engine is brought back to the state a reader may assume (fresh patterns, dice and remix
    bank, the chosen context); after it, one audio block is rendered with the transport running, and every value a
    document can reach is checked against its range. Returns 0 when the engine came out whole; otherwise prints
    what broke to stderr and returns 1. Needs JUCE initialised; message thread only. */
int gxFuzzDocument (const uint8_t* data, size_t size);

/** Destroys the engine gxFuzzDocument keeps; the next call builds a new one. Call it before JUCE shuts down.
    Message thread only. */
void gxFuzzDocumentRelease();
