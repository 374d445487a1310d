/*
 * Converts planar float channels to interleaved little-endian 16-bit PCM. With SSE2, encode
 * handles whole groups of eight frames through mono, stereo and general paths built on encodeFour,
 * and then encodeScalar finishes the remaining frames through FileConverter::toPcm16. Without
 * SSE2, the scalar loop does every frame.
 */
#include "conversion/output/Pcm16Encoder.h"

#include "conversion/FileConverter.h"

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
    // Writes frames [start, numFrames) of every channel, one channel at a time, into their
    // interleaved slots: frame i of channel c goes to index i × numChannels + c.
    void encodeScalar (const float* const* channels, int numChannels, int start, int numFrames, juce::int16* out) noexcept
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = start; i < numFrames; ++i)
                out[(size_t) i * (size_t) numChannels + (size_t) c]
                    = (juce::int16) juce::ByteOrder::swapIfBigEndian ((juce::uint16) FileConverter::toPcm16 (channels[c][i]));
    }

   #if defined (__SSE2__)
    /** Four samples as toPcm16 makes them, in the low 16 bits of each 32.
        Clipping to [-1, 1] first gives the same values at both ends, and
        min and max with the sample second pass a NaN on unchanged, as the
        comparisons of toPcm16 do; the sum's low 32 bits are roundToInt's. */
    inline __m128i encodeFour (const float* in) noexcept
    {
        const auto scale = _mm_set1_pd ((double) std::numeric_limits<int>::max());
        const auto magic = _mm_set1_pd (6755399441055744.0);
        const auto one = _mm_set1_pd (1.0);
        const auto minusOne = _mm_set1_pd (-1.0);

        const auto f = _mm_loadu_ps (in);
        auto low = _mm_cvtps_pd (f);
        auto high = _mm_cvtps_pd (_mm_movehl_ps (f, f));

        low = _mm_max_pd (minusOne, _mm_min_pd (one, low));
        high = _mm_max_pd (minusOne, _mm_min_pd (one, high));
        low = _mm_add_pd (_mm_mul_pd (low, scale), magic);
        high = _mm_add_pd (_mm_mul_pd (high, scale), magic);

        // The shuffle keeps the low 32-bit half of each of the four doubles. The arithmetic shift
        // then keeps its top 16 bits, sign-extended, so the later pack never saturates.
        const auto full = _mm_shuffle_ps (_mm_castpd_ps (low), _mm_castpd_ps (high), _MM_SHUFFLE (2, 0, 2, 0));
        return _mm_srai_epi32 (_mm_castps_si128 (full), 16);
    }

    /** Eight samples of one channel as 16-bit values. */
    inline __m128i encodeEight (const float* in) noexcept
    {
        return _mm_packs_epi32 (encodeFour (in), encodeFour (in + 4));
    }
   #endif
}

void Pcm16Encoder::encode (const float* const* channels, int numChannels, int numFrames, juce::int16* out) noexcept
{
    int done = 0;

   #if defined (__SSE2__)
    // For example, with 21 frames, 16 go through the vector path and the last 5 through
    // encodeScalar.
    const auto whole = numFrames - numFrames % 8;

    if (numChannels == 1)
    {
        // SSE2 means an x86 processor, which is little-endian, so the vector paths need no byte
        // swap.
        for (; done < whole; done += 8)
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + done), encodeEight (channels[0] + done));
    }
    else if (numChannels == 2)
    {
        for (; done < whole; done += 8)
        {
            const auto left = encodeEight (channels[0] + done);
            const auto right = encodeEight (channels[1] + done);
            auto* frame = reinterpret_cast<__m128i*> (out + 2 * done);
            // unpacklo interleaves the first four samples of each side into frames 0 to 3 (L R L R
            // ...), and unpackhi interleaves the last four into frames 4 to 7.
            _mm_storeu_si128 (frame, _mm_unpacklo_epi16 (left, right));
            _mm_storeu_si128 (frame + 1, _mm_unpackhi_epi16 (left, right));
        }
    }
    else
    {
        // Other channel counts encode eight samples of one channel at once and scatter them into
        // every numChannels-th slot.
        alignas (16) juce::int16 values[8];

        for (; done < whole; done += 8)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                _mm_store_si128 (reinterpret_cast<__m128i*> (values), encodeEight (channels[c] + done));

                for (int i = 0; i < 8; ++i)
                    out[(size_t) (done + i) * (size_t) numChannels + (size_t) c] = values[i];
            }
        }
    }
   #endif

    encodeScalar (channels, numChannels, done, numFrames, out);
}
