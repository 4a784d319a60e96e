/*
    Our own part of juce_core, compiled into it: juce_String.cpp includes this file.

    Bytes from outside (file names, the environment, the clipboard, file contents) need not be
    UTF-8, and JUCE measured a text by decoding it but copied it as it was: a byte that is no part
    of well-formed UTF-8 was copied past what was measured. Every String made from bytes is
    therefore made well-formed, each maximal ill-formed piece (by the Unicode standard's table of
    well-formed sequences) replaced by U+FFFD. Here are the checks and the writing, by the widest
    vectors the processor has (WellFormedUTF8), and the making of Strings from bytes and from wide
    text with them (WellFormedStrings, which StringHolderUtils in juce_String.cpp derives from).
*/

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

#if defined (__GNUC__) && defined (__x86_64__)
 #include <immintrin.h>
 #define JUCE_STRING_UTF8_AVX2 1
#endif

namespace juce
{

//==============================================================================
// How Strings check UTF-8, each way where the processor has it: 3 by AVX-512, 2 by AVX2, 1 by
// SSE2, 0 a byte at a time. Each gives the same text; tests set it to hold each against the others.
std::atomic<int> stringUTF8Checks { 3 };

// Checks and writes UTF-8. A writer takes an `Output` as StringHolderUtils::UTF8Output is: a String's
// buffer with `length` bytes written, `end()`, `reserve (more)`, `writeReplacement()` and `text`.
struct WellFormedUTF8
{
    // The length of the sequence at `s` (not a NUL) within `available` bytes, and whether it is
    // a whole character; else those bytes are one ill-formed piece. A NUL ends any sequence.
    static size_t readUTF8Sequence (const uint8* s, size_t available, bool& whole) noexcept
    {
        const auto lead = s[0];
        whole = true;

        if (lead < 0x80)
            return 1;

        size_t length = 0;
        uint8 low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)       { length = 2; }
        else if (lead >= 0xe0 && lead <= 0xef)  { length = 3; low = lead == 0xe0 ? 0xa0 : 0x80; high = lead == 0xed ? 0x9f : 0xbf; }
        else if (lead >= 0xf0 && lead <= 0xf4)  { length = 4; low = lead == 0xf0 ? 0x90 : 0x80; high = lead == 0xf4 ? 0x8f : 0xbf; }
        else                                    { whole = false; return 1; }

        for (size_t read = 1; read < length; ++read)
        {
            if (read >= available || s[read] < low || s[read] > high)
            {
                whole = false;
                return read;
            }

            low = 0x80;
            high = 0xbf;
        }

        return length;
    }

    // Writes the characters of `s` up to and with its first ill-formed piece, replaced, or up to
    // `numBytes` or a NUL; returns how many bytes it read. `out` has room for `numBytes` + 2.
    template <typename Output>
    static size_t replaceFirstPiece (Output& out, const uint8* s, size_t numBytes) noexcept
    {
        size_t at = 0;

        while (at < numBytes && s[at] != 0)
        {
            bool whole = false;
            const auto length = readUTF8Sequence (s + at, numBytes - at, whole);

            if (! whole)
            {
                out.writeReplacement();
                return at + length;
            }

            memcpy (out.end(), s + at, length);
            out.length += length;
            at += length;
        }

        return at;
    }

    // Passes over the well-formed bytes of `s` up to `numBytes` or a NUL, copying them to `dest`
    // unless it is null, runs of ASCII and two-byte letters sixteen bytes at a time when `inBlocks`;
    // returns where it stopped: the end, a NUL or the start of an ill-formed piece.
    // Out of line: the vector checks before it are what nearly all text needs.
    __attribute__ ((noinline)) static size_t passWellFormedUTF8Bytes (uint8* dest, const uint8* s, size_t numBytes, bool inBlocks) noexcept
    {
        size_t at = 0;

        while (at < numBytes)
        {
           #if defined (__SSE2__)
            if (inBlocks)
            {
                const auto zero = _mm_setzero_si128();

                while (numBytes - at >= 64)
                {
                    auto* from = reinterpret_cast<const __m128i*> (s + at);
                    const auto b0 = _mm_loadu_si128 (from), b1 = _mm_loadu_si128 (from + 1),
                               b2 = _mm_loadu_si128 (from + 2), b3 = _mm_loadu_si128 (from + 3);
                    const auto ascii = _mm_and_si128 (_mm_and_si128 (_mm_cmpgt_epi8 (b0, zero), _mm_cmpgt_epi8 (b1, zero)),
                                                      _mm_and_si128 (_mm_cmpgt_epi8 (b2, zero), _mm_cmpgt_epi8 (b3, zero)));

                    if (_mm_movemask_epi8 (ascii) != 0xffff)
                        break;

                    if (dest != nullptr)
                    {
                        auto* to = reinterpret_cast<__m128i*> (dest + at);
                        _mm_storeu_si128 (to, b0);
                        _mm_storeu_si128 (to + 1, b1);
                        _mm_storeu_si128 (to + 2, b2);
                        _mm_storeu_si128 (to + 3, b3);
                    }

                    at += 64;
                }

                while (numBytes - at >= 16)
                {
                    const auto block = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + at));
                    // The bytes from 1 to 0x7f are those above zero as signed bytes.
                    const auto ascii = (unsigned int) _mm_movemask_epi8 (_mm_cmpgt_epi8 (block, zero));

                    if (dest != nullptr)
                        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest + at), block);

                    if (ascii != 0xffff)
                    {
                        // ASCII and whole two-byte sequences (C2 to DF, then 80 to BF), as accented
                        // letters are, pass as one block too; a sequence the block's end cuts is left
                        // to the next block.
                        const auto continuation = (unsigned int) _mm_movemask_epi8 (_mm_cmplt_epi8 (block, _mm_set1_epi8 (-64)));
                        const auto leads = (unsigned int) _mm_movemask_epi8 (_mm_and_si128 (_mm_cmpgt_epi8 (block, _mm_set1_epi8 (-63)),
                                                                                            _mm_cmplt_epi8 (block, _mm_set1_epi8 (-32))));

                        if ((ascii | continuation | leads) == 0xffff && continuation == ((leads << 1) & 0xffff))
                        {
                            at += (leads & 0x8000) == 0 ? 16 : 15;
                            continue;
                        }
                    }

                    const auto run = ascii == 0xffff ? (size_t) 16 : (size_t) __builtin_ctz (~ascii);
                    at += run;

                    if (run < 16)
                        break;
                }

                // Fewer bytes than a block left: the block ending with them, whose bytes before `at`
                // are passed already.
                if (numBytes - at < 16 && numBytes >= 16)
                {
                    const auto last = numBytes - 16;
                    const auto block = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + last));
                    const auto ascii = (unsigned int) _mm_movemask_epi8 (_mm_cmpgt_epi8 (block, zero)) >> (at - last);

                    if (dest != nullptr)
                        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest + last), block);

                    at += (size_t) __builtin_ctz (~ascii);
                }

                if (at >= numBytes)
                    break;
            }
           #endif

            if (s[at] == 0)
                break;

            // ASCII too short for a block, a byte at a time.
            if (s[at] < 0x80 && (! inBlocks || numBytes - at < 16))
            {
                do
                {
                    if (dest != nullptr)
                        dest[at] = s[at];

                    ++at;
                }
                while (at < numBytes && s[at] != 0 && s[at] < 0x80);

                continue;
            }

            bool whole = false;
            const auto length = readUTF8Sequence (s + at, numBytes - at, whole);

            if (! whole)
                break;

            if (dest != nullptr)
                for (size_t i = 0; i < length; ++i)
                    dest[at + i] = s[at + i];

            at += length;
        }

        return at;
    }

    // Where a run of well-formed text checked up to `at` leaves a character unfinished, its start;
    // else `at`.
    static size_t startOfUnfinished (const uint8* s, size_t at) noexcept
    {
        if (at >= 1 && s[at - 1] >= 0xc0) return at - 1;
        if (at >= 2 && s[at - 2] >= 0xe0) return at - 2;
        if (at >= 3 && s[at - 3] >= 0xf0) return at - 3;
        return at;
    }

   #if JUCE_STRING_UTF8_AVX2
    // Each byte of UTF-8 with the byte before it is checked by three lookups of sixteen: by the high
    // and by the low nibble of the byte before, and by the high nibble of the byte itself, each giving
    // the faults (one bit each) the pair may have. The pair has a fault that all three give. That a
    // sequence's third or fourth byte must be a continuation comes from the bytes two and three back.
    struct UTF8Faults
    {
        static constexpr uint8 tooShort = 1,      // a lead, then no continuation
                               tooLong = 2,       // ASCII, then a continuation
                               overlong3 = 4,     // E0, then 80..9F
                               tooLarge = 8,      // F4, then 90..BF; F5..FF, then 90..BF
                               surrogate = 16,    // ED, then A0..BF
                               overlong2 = 32,    // C0 or C1, then a continuation
                               overlong4 = 64,    // F0, then 80..8F; F5..FF, then 80..8F
                               twoContinuations = 128,
                               eachPair = tooShort | tooLong | twoContinuations,
                               // A lead C2..F4 whose next byte is a continuation outside its range.
                               outOfRange = overlong3 | tooLarge | surrogate | overlong4;

        static constexpr uint8 l = tooLong, c = twoContinuations, s = tooShort,
                               each = eachPair, large = eachPair | tooLarge | overlong4,
                               notContinuation = tooShort,
                               cont8 = tooLong | overlong2 | twoContinuations | overlong3 | overlong4,
                               cont9 = tooLong | overlong2 | twoContinuations | overlong3 | tooLarge,
                               contAB = tooLong | overlong2 | twoContinuations | surrogate | tooLarge;

        alignas (16) static constexpr uint8 byHighBefore[16] = { l, l, l, l, l, l, l, l, c, c, c, c,
                                                                 s | overlong2, s, s | overlong3 | surrogate, s | tooLarge | overlong4 };
        alignas (16) static constexpr uint8 byLowBefore[16] = { each | overlong3 | overlong2 | overlong4, each | overlong2, each, each,
                                                                each | tooLarge, large, large, large, large, large, large, large, large,
                                                                each | tooLarge | overlong4 | surrogate, large, large };
        alignas (16) static constexpr uint8 byHigh[16] = { notContinuation, notContinuation, notContinuation, notContinuation,
                                                           notContinuation, notContinuation, notContinuation, notContinuation,
                                                           cont8, cont9, contAB, contAB,
                                                           notContinuation, notContinuation, notContinuation, notContinuation };
    };

    __attribute__ ((target ("avx2"))) static inline __m256i tableAVX2 (const uint8* table) noexcept
    {
        return _mm256_broadcastsi128_si256 (_mm_load_si128 (reinterpret_cast<const __m128i*> (table)));
    }

    // The faults of each byte of `bytes` with the one before it.
    __attribute__ ((target ("avx2"))) static inline __m256i pairFaultsAVX2 (__m256i bytes, __m256i before1) noexcept
    {
        const auto nibble = _mm256_set1_epi8 (0x0f);
        return _mm256_and_si256 (_mm256_and_si256 (_mm256_shuffle_epi8 (tableAVX2 (UTF8Faults::byHighBefore), _mm256_and_si256 (_mm256_srli_epi16 (before1, 4), nibble)),
                                                   _mm256_shuffle_epi8 (tableAVX2 (UTF8Faults::byLowBefore), _mm256_and_si256 (before1, nibble))),
                                 _mm256_shuffle_epi8 (tableAVX2 (UTF8Faults::byHigh), _mm256_and_si256 (_mm256_srli_epi16 (bytes, 4), nibble)));
    }

    // Non-zero bytes where `bytes`, after `before`, are not well-formed UTF-8 (a sequence that
    // `bytes` leave unfinished is not a fault).
    __attribute__ ((target ("avx2"))) static inline __m256i faultsOfUTF8AVX2 (__m256i bytes, __m256i before) noexcept
    {
        const auto lanes = _mm256_permute2x128_si256 (before, bytes, 0x21);
        const auto pair = pairFaultsAVX2 (bytes, _mm256_alignr_epi8 (bytes, lanes, 15));
        // The top bit set where the byte two back is E0 or more or the byte three back F0 or more.
        const auto mustContinue = _mm256_and_si256 (_mm256_or_si256 (_mm256_subs_epu8 (_mm256_alignr_epi8 (bytes, lanes, 14), _mm256_set1_epi8 (0xe0 - 0x80)),
                                                                     _mm256_subs_epu8 (_mm256_alignr_epi8 (bytes, lanes, 13), _mm256_set1_epi8 (0xf0 - 0x80))),
                                                    _mm256_set1_epi8 ((char) 0x80));
        return _mm256_xor_si256 (pair, mustContinue);
    }

    // Passes over the well-formed bytes of `s` up to `numBytes` or a NUL, 64 at a time, copying them
    // to `dest` unless it is null. Returns the end, or where the first block holding a NUL or a
    // fault starts (back to the start of a character that the bytes before leave unfinished).
    __attribute__ ((target ("avx2"))) static size_t passWellFormedUTF8AVX2 (uint8* dest, const uint8* s, size_t numBytes) noexcept
    {
        const auto zero = _mm256_setzero_si256();
        auto before = zero;
        size_t at = 0;

        for (; numBytes - at >= 64; at += 64)
        {
            const auto b0 = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (s + at)),
                       b1 = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (s + at + 32));
            const auto nul = _mm256_cmpeq_epi8 (_mm256_min_epu8 (b0, b1), zero);

            // ASCII after ASCII needs no more checks.
            if (_mm256_movemask_epi8 (_mm256_or_si256 (_mm256_or_si256 (b0, b1), nul)) != 0 || (at > 0 && s[at - 1] >= 0x80))
            {
                const auto faults = _mm256_or_si256 (_mm256_or_si256 (faultsOfUTF8AVX2 (b0, before), faultsOfUTF8AVX2 (b1, b0)), nul);

                if (! _mm256_testz_si256 (faults, faults))
                    return startOfUnfinished (s, at);
            }

            if (dest != nullptr)
            {
                _mm256_storeu_si256 (reinterpret_cast<__m256i*> (dest + at), b0);
                _mm256_storeu_si256 (reinterpret_cast<__m256i*> (dest + at + 32), b1);
            }

            before = b1;
        }

        // The last bytes, by a copy with NULs after them, which end any sequence they leave
        // unfinished.
        for (size_t left; (left = numBytes - at) > 0; at += 32)
        {
            const auto taken = jmin (left, (size_t) 32);
            alignas (32) uint8 last[32] = {};
            memcpy (last, s + at, taken);
            const auto block = _mm256_load_si256 (reinterpret_cast<const __m256i*> (last));
            const auto nul = (unsigned int) _mm256_movemask_epi8 (_mm256_cmpeq_epi8 (block, zero));
            const auto faults = faultsOfUTF8AVX2 (block, before);

            if ((nul & (taken == 32 ? ~0u : (1u << taken) - 1)) != 0 || ! _mm256_testz_si256 (faults, faults))
                return startOfUnfinished (s, at);

            if (dest != nullptr)
                memcpy (dest + at, last, taken);

            before = block;

            if (taken < 32)
                return numBytes;
        }

        // Whole blocks up to the end: a character they leave unfinished is cut.
        return startOfUnfinished (s, numBytes);
    }
   #endif

    //==============================================================================
    // The pieces of a window of UTF-8 that starts at a character's start, by the masks of its
    // bytes' classes (bit i for byte i): which bytes are copied as they are (`kept`), which start an
    // ill-formed piece (each replaced by U+FFFD; the bytes after them in the piece are left out),
    // and how many of the window's bytes are decided: a character that its end cuts is left to the
    // next window, unless the text ends there.
    template <typename Mask>
    struct UTF8Window
    {
        static constexpr size_t bits = sizeof (Mask) * 8;

        static Mask below (size_t n) noexcept   { return n >= bits ? (Mask) ~(Mask) 0 : (Mask) (((Mask) 1 << n) - 1); }

        __attribute__ ((always_inline)) UTF8Window (Mask inText, Mask ascii, Mask continuations, Mask leads, Mask leadsOf3Or4,
                                                    Mask leadsOf4, Mask outOfRange, size_t length, bool textEnds) noexcept
        {
            // Second bytes that fit their lead, then thirds and fourths.
            const Mask second = (Mask) (leads << 1) & continuations & (Mask) ~outOfRange;
            const Mask third = (Mask) ((Mask) (second & (Mask) (leadsOf3Or4 << 1)) << 1) & continuations;
            const Mask fourth = (Mask) ((Mask) (third & (Mask) (leadsOf4 << 2)) << 1) & continuations;
            const Mask end2 = second & (Mask) ~(Mask) (leadsOf3Or4 << 1), end3 = third & (Mask) ~(Mask) (leadsOf4 << 2);
            kept = ascii | end2 | (Mask) (end2 >> 1) | end3 | (Mask) (end3 >> 1) | (Mask) (end3 >> 2)
                     | fourth | (Mask) (fourth >> 1) | (Mask) (fourth >> 2) | (Mask) (fourth >> 3);
            pieces = inText & (Mask) ~(kept | second | third);
            decided = length;

            if (! textEnds)
            {
                constexpr Mask top = (Mask) 1 << (bits - 1);

                if ((leads & top) != 0)                                           decided = bits - 1;
                else if ((second & top) != 0 && (leadsOf3Or4 & (top >> 1)) != 0)  decided = bits - 2;
                else if ((third & top) != 0 && (leadsOf4 & (top >> 2)) != 0)      decided = bits - 3;

                kept &= below (decided);
                pieces &= below (decided);
            }
        }

        // How many bytes kept stand from `from` up to `to`.
        size_t keptBetween (size_t from, size_t to) const noexcept
        {
            return (size_t) __builtin_popcountll ((unsigned long long) (kept & below (to) & (Mask) ~below (from)));
        }

        Mask kept = 0, pieces = 0;
        size_t decided = 0;
    };

   #if JUCE_STRING_UTF8_AVX2
    // Writes to `out` the window of 32 bytes at `s`, which starts at a character's start and has 32
    // more bytes after it, each ill-formed piece replaced; returns how many bytes it read (those
    // up to a NUL, or 29 at least). `out` has room for 128 bytes.
    template <typename Output>
    __attribute__ ((target ("avx2,popcnt"))) static size_t replaceIllFormedAVX2 (Output& out, const uint8* s) noexcept
    {
        const auto zero = _mm256_setzero_si256();
        const auto block = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (s));
        const auto nul = (uint32) _mm256_movemask_epi8 (_mm256_cmpeq_epi8 (block, zero));
        const auto length = nul != 0 ? (size_t) __builtin_ctz (nul) : (size_t) 32;
        const uint32 inText = length == 32 ? ~(uint32) 0 : ((uint32) 1 << length) - 1;
        const auto fromLeads = _mm256_sub_epi8 (block, _mm256_set1_epi8 ((char) 0xc2));
        const auto before1 = _mm256_alignr_epi8 (block, _mm256_permute2x128_si256 (block, block, 0x08), 15);
        const auto outOfRange = _mm256_and_si256 (pairFaultsAVX2 (block, before1), _mm256_set1_epi8 ((char) UTF8Faults::outOfRange));

        const UTF8Window<uint32> window (inText,
                                         inText & ~(uint32) _mm256_movemask_epi8 (block),
                                         inText & (uint32) _mm256_movemask_epi8 (_mm256_cmpgt_epi8 (_mm256_set1_epi8 ((char) 0xc0), block)),
                                         inText & (uint32) _mm256_movemask_epi8 (_mm256_cmpeq_epi8 (_mm256_min_epu8 (fromLeads, _mm256_set1_epi8 (0xf4 - 0xc2)), fromLeads)),
                                         inText & (uint32) _mm256_movemask_epi8 (_mm256_cmpeq_epi8 (_mm256_max_epu8 (block, _mm256_set1_epi8 ((char) 0xe0)), block)),
                                         inText & (uint32) _mm256_movemask_epi8 (_mm256_cmpeq_epi8 (_mm256_max_epu8 (block, _mm256_set1_epi8 ((char) 0xf0)), block)),
                                         ~(uint32) _mm256_movemask_epi8 (_mm256_cmpeq_epi8 (outOfRange, zero)),
                                         length, nul != 0);
        auto* d = out.end();
        size_t from = 0;

        // Each run of bytes kept ends where a piece starts, or with the window.
        for (auto pieces = window.pieces;; pieces &= pieces - 1)
        {
            const auto to = pieces != 0 ? (size_t) __builtin_ctz (pieces) : window.decided;
            const auto kept = (size_t) window.keptBetween (from, to);
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (d), _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (s + to - kept)));
            d += kept;

            if (pieces == 0)
                break;

            d[0] = 0xef;
            d[1] = 0xbf;
            d[2] = 0xbd;
            d += 3;
            from = to + 1;
        }

        out.length = (size_t) (d - reinterpret_cast<uint8*> (out.text.getAddress()));
        return window.decided;
    }

    __attribute__ ((target ("avx512f,avx512bw"))) static inline __m512i tableAVX512 (const uint8* table) noexcept
    {
        return _mm512_broadcast_i32x4 (_mm_load_si128 (reinterpret_cast<const __m128i*> (table)));
    }

    // Passes over ASCII and two-byte letters (nearly all text) 64 bytes at a time, copying them to
    // `dest` unless it is null, up to the first block that holds anything else: a NUL, a longer
    // sequence or an ill-formed one. Each byte is one of three kinds, and a continuation stands
    // just after each lead. Returns the end of the last whole character passed.
    // Whether a block is such text after what came before; `leadBefore` becomes whether it ends with
    // a lead. As signed bytes, ASCII but NUL is above zero and the continuations are below C0.
    __attribute__ ((target ("avx512f,avx512bw"))) static inline bool isTwoByteTextAVX512 (__m512i block, __mmask64& leadBefore) noexcept
    {
        const auto ascii = _mm512_cmpgt_epi8_mask (block, _mm512_setzero_si512());
        const auto continuations = _mm512_cmplt_epi8_mask (block, _mm512_set1_epi8 ((char) 0xc0));
        const auto leads = _mm512_cmplt_epu8_mask (_mm512_sub_epi8 (block, _mm512_set1_epi8 ((char) 0xc2)),
                                                   _mm512_set1_epi8 (0xdf - 0xc2 + 1));

        if ((ascii | continuations | leads) != ~(__mmask64) 0 || continuations != ((leads << 1) | leadBefore))
            return false;

        leadBefore = leads >> 63;
        return true;
    }

    // `faults` with the top bit of each byte of a 64-byte block set too where the byte is none of
    // ASCII but NUL and 01, a lead C2 to DF, a continuation; where a continuation does not follow a
    // byte from C0 up, or such a byte is not followed by a continuation. (01 is left to the checks
    // a block at a time.) Bytes from C0 up are those that stay at 80 or more once 40 is taken off
    // without going below zero (`fromC0`, and `fromC0Before` of the byte before); the others are
    // found by a lookup of each pair of byte values.
    __attribute__ ((target ("avx512f,avx512bw,avx512vbmi"))) static inline __m512i faultsOfTwoByteTextAVX512 (__m512i block, __m512i fromC0, __m512i fromC0Before, __m512i faults) noexcept
    {
        alignas (64) static const uint8 otherPairs[128] = { 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                            0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                            0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80 };
        // (from C0 before) ^ (top bit and not from C0)
        const auto misplaced = _mm512_ternarylogic_epi32 (fromC0Before, block, fromC0, 0xb4);
        const auto other = _mm512_permutex2var_epi8 (_mm512_load_si512 (otherPairs), _mm512_srli_epi16 (block, 1),
                                                     _mm512_load_si512 (otherPairs + 64));
        return _mm512_ternarylogic_epi32 (faults, misplaced, other, 0xfe);
    }

    __attribute__ ((target ("avx512f,avx512bw,avx512vbmi"))) static size_t passTwoByteTextAVX512 (uint8* dest, const uint8* s, size_t numBytes) noexcept
    {
        constexpr auto all = ~(__mmask64) 0;
        __mmask64 leadBefore = 0;
        size_t at = 0;

        if (numBytes >= 64 + 256)
        {
            const auto first = _mm512_loadu_si512 (s);

            if (! isTwoByteTextAVX512 (first, leadBefore))
                return 0;

            if (dest != nullptr)
                _mm512_storeu_si512 (dest, first);

            // Four blocks at a time, each byte checked against the byte before it: the blocks pass
            // when no byte is misplaced, none is a NUL, C0, C1 or above DF. Each block's bytes less
            // 40 are worked out once, and those of the byte before shifted in from the block before
            // rather than read again across a line. The loads are of whole lines of `s`, the first
            // block passing the bytes before the first line.
            alignas (64) static const uint8 byteBefore[64] = { 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78,
                                                               79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94,
                                                               95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110,
                                                               111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126 };
            const auto shift = _mm512_load_si512 (byteBefore), forty = _mm512_set1_epi8 (0x40);
            const auto lineStart = 64 - ((size_t) reinterpret_cast<uintptr_t> (s) & 63);
            at = lineStart >= 3 ? lineStart : 64;
            // Only its last byte is used: that of the last block checked in full, or of ASCII
            // passed since, which then is below C0 too.
            auto fromC0Before = _mm512_subs_epu8 (_mm512_set1_epi8 ((char) s[at - 1]), forty);

            // Once steps are not ASCII alone, the next three are checked in full without looking.
            int stepsInFull = 0;

            for (; numBytes - at >= 256; at += 256)
            {
                const auto b0 = _mm512_loadu_si512 (s + at), b1 = _mm512_loadu_si512 (s + at + 64),
                           b2 = _mm512_loadu_si512 (s + at + 128), b3 = _mm512_loadu_si512 (s + at + 192);

                // ASCII alone (no byte at or above 80, no NUL) after no lead needs no more.
                if (stepsInFull > 0 || s[at - 1] >= 0x80
                    || _mm512_cmpgt_epi8_mask (_mm512_min_epi8 (_mm512_min_epi8 (b0, b1), _mm512_min_epi8 (b2, b3)), _mm512_setzero_si512()) != all)
                {
                    stepsInFull = stepsInFull > 0 ? stepsInFull - 1 : 3;
                    const auto c0 = _mm512_subs_epu8 (b0, forty), c1 = _mm512_subs_epu8 (b1, forty),
                               c2 = _mm512_subs_epu8 (b2, forty), c3 = _mm512_subs_epu8 (b3, forty);
                    auto faults = faultsOfTwoByteTextAVX512 (b0, c0, _mm512_permutex2var_epi8 (fromC0Before, shift, c0), _mm512_setzero_si512());
                    faults = faultsOfTwoByteTextAVX512 (b1, c1, _mm512_permutex2var_epi8 (c0, shift, c1), faults);
                    faults = faultsOfTwoByteTextAVX512 (b2, c2, _mm512_permutex2var_epi8 (c1, shift, c2), faults);
                    faults = faultsOfTwoByteTextAVX512 (b3, c3, _mm512_permutex2var_epi8 (c2, shift, c3), faults);

                    if (_mm512_movepi8_mask (faults) != 0)
                        break;

                    fromC0Before = c3;
                }

                if (dest != nullptr)
                {
                    _mm512_storeu_si512 (dest + at, b0);
                    _mm512_storeu_si512 (dest + at + 64, b1);
                    _mm512_storeu_si512 (dest + at + 128, b2);
                    _mm512_storeu_si512 (dest + at + 192, b3);
                }
            }

            leadBefore = s[at - 1] >= 0xc2 && s[at - 1] <= 0xdf ? 1 : 0;
        }

        // The rest, and the blocks where the check above found a fault, a block at a time.
        for (; at < numBytes; at += 64)
        {
            // The bytes past the end are neither read nor written; they count as ASCII.
            const auto inText = numBytes - at >= 64 ? all : (((__mmask64) 1 << (numBytes - at)) - 1);
            const auto block = _mm512_mask_loadu_epi8 (_mm512_set1_epi8 ('a'), inText, s + at);

            if (! isTwoByteTextAVX512 (block, leadBefore))
                return at - leadBefore;

            if (dest != nullptr)
                _mm512_mask_storeu_epi8 (dest + at, inText, block);
        }

        return numBytes - leadBefore;
    }

    // The faults of each byte of a 64-byte block, by the bytes one, two and three before each.
    __attribute__ ((target ("avx512f,avx512bw,avx512vbmi"))) static inline __m512i faultsOfUTF8AVX512 (__m512i bytes, __m512i before1, __m512i before2, __m512i before3) noexcept
    {
        // By bytes' six low bits, in tables of sixteen taken four times: no nibble needs its mask.
        const auto pair = _mm512_ternarylogic_epi32 (_mm512_permutexvar_epi8 (_mm512_srli_epi16 (before1, 4), tableAVX512 (UTF8Faults::byHighBefore)),
                                                     _mm512_permutexvar_epi8 (before1, tableAVX512 (UTF8Faults::byLowBefore)),
                                                     _mm512_permutexvar_epi8 (_mm512_srli_epi16 (bytes, 4), tableAVX512 (UTF8Faults::byHigh)), 0x80);
        // The top bit set where the byte two back is E0 or more or the byte three back F0 or more.
        const auto mustContinue = _mm512_ternarylogic_epi32 (_mm512_subs_epu8 (before2, _mm512_set1_epi8 (0xe0 - 0x80)),
                                                             _mm512_subs_epu8 (before3, _mm512_set1_epi8 (0xf0 - 0x80)),
                                                             _mm512_set1_epi8 ((char) 0x80), 0xa8);
        return _mm512_xor_si512 (pair, mustContinue);
    }

    // The faults of a block after the block before it (`previous`, which it then becomes), by
    // the bytes one, two and three before each that `before1`, `before2` and `before3` pick.
    __attribute__ ((target ("avx512f,avx512bw,avx512vbmi"))) static inline __m512i faultsAfterAVX512 (__m512i block, __m512i& previous, __m512i before1,
                                                                                                      __m512i before2, __m512i before3) noexcept
    {
        const auto faults = faultsOfUTF8AVX512 (block, _mm512_permutex2var_epi8 (previous, before1, block),
                                                _mm512_permutex2var_epi8 (previous, before2, block),
                                                _mm512_permutex2var_epi8 (previous, before3, block));
        previous = block;
        return faults;
    }

    // Picks, from a block and the block before it, the bytes one, two and three before each byte of it.
    alignas (64) static constexpr uint8 bytesBefore[3][64] = {
        { 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94,
          95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126 },
        { 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93,
          94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125 },
        { 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92,
          93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124 } };

    // Passes over the well-formed bytes of `s` up to `numBytes` or a NUL, 256 at a time, copying
    // them to `dest` unless it is null. Returns the end, or where the first block holding a NUL or
    // a fault starts (back to the start of a character that the bytes before leave unfinished).
    __attribute__ ((target ("avx512f,avx512bw,avx512vbmi"))) static size_t passWellFormedUTF8AVX512 (uint8* dest, const uint8* s, size_t numBytes) noexcept
    {
        const auto zero = _mm512_setzero_si512();
        const auto before1 = _mm512_load_si512 (bytesBefore[0]), before2 = _mm512_load_si512 (bytesBefore[1]), before3 = _mm512_load_si512 (bytesBefore[2]);
        // The block before the next, held in a register: nothing before the text.
        auto previous = zero;
        size_t at = 0;

        for (; numBytes - at >= 256; at += 256)
        {
            const __m512i blocks[] = { _mm512_loadu_si512 (s + at), _mm512_loadu_si512 (s + at + 64),
                                       _mm512_loadu_si512 (s + at + 128), _mm512_loadu_si512 (s + at + 192) };

            auto faults = _mm512_movm_epi8 (_mm512_cmpeq_epi8_mask (_mm512_min_epu8 (_mm512_min_epu8 (blocks[0], blocks[1]), _mm512_min_epu8 (blocks[2], blocks[3])), zero));

            for (const auto& block : blocks)
                faults = _mm512_or_si512 (faults, faultsAfterAVX512 (block, previous, before1, before2, before3));

            if (_mm512_test_epi8_mask (faults, faults) != 0)
                return startOfUnfinished (s, at);

            if (dest != nullptr)
                for (int i = 0; i < 4; ++i)
                    _mm512_storeu_si512 (dest + at + 64 * (size_t) i, blocks[i]);
        }

        // The last bytes, a block at a time, the last with NULs after it, which end any sequence
        // it leaves unfinished.
        for (size_t left; (left = numBytes - at) > 0; at += 64)
        {
            const auto inText = left >= 64 ? ~(__mmask64) 0 : ((__mmask64) 1 << left) - 1;
            const auto block = _mm512_maskz_loadu_epi8 (inText, s + at);
            const auto faults = faultsAfterAVX512 (block, previous, before1, before2, before3);

            if (_mm512_mask_cmpeq_epi8_mask (inText, block, zero) != 0 || _mm512_test_epi8_mask (faults, faults) != 0)
                return startOfUnfinished (s, at);

            if (dest != nullptr)
                _mm512_mask_storeu_epi8 (dest + at, inText, block);

            if (left < 64)
                return numBytes;
        }

        // Whole blocks up to the end: a character they leave unfinished is cut.
        return startOfUnfinished (s, numBytes);
    }

    // Writes to `out` the window of at most 64 bytes at `s`, which starts at a character's start,
    // each ill-formed piece replaced; returns how many bytes it read (those up to a NUL or the
    // end, or 61 at least). `out` has room for 256 bytes.
    template <typename Output>
    __attribute__ ((target ("avx512f,avx512bw,avx512vbmi,popcnt"))) static size_t replaceIllFormedAVX512 (Output& out, const uint8* s, size_t numBytes) noexcept
    {
        alignas (64) static constexpr uint8 lowestSecond[64] = {
            0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
            0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
            0xa0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
            0x90, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80 };
        alignas (64) static constexpr uint8 highestSecond[64] = {
            0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf,
            0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf,
            0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0x9f, 0xbf, 0xbf,
            0xbf, 0xbf, 0xbf, 0xbf, 0x8f, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf };
        alignas (64) static constexpr uint8 places[64] = {
            0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
            32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63 };

        const auto zero = _mm512_setzero_si512();
        const auto available = numBytes >= 64 ? ~(__mmask64) 0 : ((__mmask64) 1 << numBytes) - 1;
        const auto block = _mm512_maskz_loadu_epi8 (available, s);
        const auto nul = _mm512_mask_cmpeq_epi8_mask (available, block, zero);
        const auto length = nul != 0 ? (size_t) __builtin_ctzll (nul) : jmin (numBytes, (size_t) 64);
        const auto inText = length == 64 ? ~(__mmask64) 0 : ((__mmask64) 1 << length) - 1;
        // The lead before each byte (none before the first) gives the range its second byte takes.
        const auto place = _mm512_load_si512 (places);
        const auto before1 = _mm512_maskz_permutexvar_epi8 (~(__mmask64) 1, _mm512_sub_epi8 (place, _mm512_set1_epi8 (1)), block);
        const auto continuations = _mm512_mask_cmplt_epi8_mask (inText, block, _mm512_set1_epi8 ((char) 0xc0));
        const auto inRange = _mm512_mask_cmple_epu8_mask (_mm512_mask_cmpge_epu8_mask (continuations, block, _mm512_permutexvar_epi8 (before1, _mm512_load_si512 (lowestSecond))),
                                                          block, _mm512_permutexvar_epi8 (before1, _mm512_load_si512 (highestSecond)));

        const UTF8Window<uint64> window (inText,
                                         _mm512_mask_cmplt_epu8_mask (inText, block, _mm512_set1_epi8 ((char) 0x80)),
                                         continuations,
                                         _mm512_mask_cmple_epu8_mask (inText, _mm512_sub_epi8 (block, _mm512_set1_epi8 ((char) 0xc2)), _mm512_set1_epi8 (0xf4 - 0xc2)),
                                         _mm512_mask_cmpge_epu8_mask (inText, block, _mm512_set1_epi8 ((char) 0xe0)),
                                         _mm512_mask_cmpge_epu8_mask (inText, block, _mm512_set1_epi8 ((char) 0xf0)),
                                         continuations & ~inRange,
                                         length, nul != 0 || numBytes <= 64);
        auto* d = out.end();
        size_t from = 0;

        // Each run of bytes kept ends where a piece starts, or with the window: the block turned
        // so that the run's first byte comes first.
        for (auto pieces = window.pieces;; pieces &= pieces - 1)
        {
            const auto to = pieces != 0 ? (size_t) __builtin_ctzll (pieces) : window.decided;
            const auto kept = (size_t) window.keptBetween (from, to);
            _mm512_storeu_si512 (d, _mm512_permutexvar_epi8 (_mm512_add_epi8 (place, _mm512_set1_epi8 ((char) (to - kept))), block));
            d += kept;

            if (pieces == 0)
                break;

            d[0] = 0xef;
            d[1] = 0xbf;
            d[2] = 0xbd;
            d += 3;
            from = to + 1;
        }

        out.length = (size_t) (d - reinterpret_cast<uint8*> (out.text.getAddress()));
        return window.decided;
    }

    // Writes to `out` the bytes of `s` from a character's start before an ill-formed piece: each
    // block of 64 that the full check finds well-formed as it is, the others by windows, each piece
    // replaced. Returns how many bytes it read: up to the end, a NUL, or four well-formed blocks in a
    // row, after which the quicker pass goes on.
    template <typename Output>
    __attribute__ ((target ("avx512f,avx512bw,avx512vbmi,popcnt"))) static size_t writeAroundPiecesAVX512 (Output& out, const uint8* s, size_t numBytes)
    {
        const auto before1 = _mm512_load_si512 (bytesBefore[0]), before2 = _mm512_load_si512 (bytesBefore[1]), before3 = _mm512_load_si512 (bytesBefore[2]);
        size_t at = 0;

        for (int wellFormed = 0; at < numBytes && s[at] != 0 && wellFormed < 4;)
        {
            out.reserve (numBytes - at + 192);

            // The bytes past the end read as NULs, which end any sequence the text leaves unfinished.
            const auto left = numBytes - at;
            const auto inText = left >= 64 ? ~(__mmask64) 0 : ((__mmask64) 1 << left) - 1;
            const auto block = _mm512_maskz_loadu_epi8 (inText, s + at);
            auto previous = _mm512_setzero_si512();
            const auto faults = faultsAfterAVX512 (block, previous, before1, before2, before3);

            if (_mm512_test_epi8_mask (faults, faults) == 0 && _mm512_mask_test_epi8_mask (inText, block, block) == inText)
            {
                _mm512_storeu_si512 (out.end(), block);
                const auto passed = left >= 64 ? startOfUnfinished (s + at, 64) : left;
                out.length += passed;
                at += passed;
                ++wellFormed;
                continue;
            }

            wellFormed = 0;
            at += replaceIllFormedAVX512 (out, s + at, numBytes - at);
        }

        return at;
    }
   #endif

    //==============================================================================
    // How far the processor and the switch let Strings check UTF-8 by vectors.
    static int utf8ChecksToUse() noexcept
    {
       #if JUCE_STRING_UTF8_AVX2
        static const int available = __builtin_cpu_supports ("avx512bw") && __builtin_cpu_supports ("avx512vbmi")
                                        && __builtin_cpu_supports ("popcnt") ? 3
                                   : __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("popcnt") ? 2 : 1;
       #elif defined (__SSE2__)
        constexpr int available = 1;
       #else
        constexpr int available = 0;
       #endif
        return jmin (stringUTF8Checks.load (std::memory_order_relaxed), available);
    }

    // Passes over the well-formed bytes of `s` up to `numBytes` or a NUL, copying them to `dest`
    // unless it is null; returns where it stopped: the end, or a character's start at or before
    // the first NUL or ill-formed piece.
    static size_t passWellFormedUTF8 (uint8* dest, const uint8* s, size_t numBytes, int checks, bool fromStart) noexcept
    {
       #if JUCE_STRING_UTF8_AVX2
        if (checks >= 3)
        {
            // Text of ASCII and two-byte letters (nearly all text) by the quicker check for it.
            const auto passed = fromStart ? passTwoByteTextAVX512 (dest, s, numBytes) : 0;

            if (passed == numBytes)
                return passed;

            return passed + passWellFormedUTF8AVX512 (dest != nullptr ? dest + passed : nullptr, s + passed, numBytes - passed);
        }

        if (checks == 2)
            return passWellFormedUTF8AVX2 (dest, s, numBytes);
       #endif

        return passWellFormedUTF8Bytes (dest, s, numBytes, checks >= 1);
    }

    // Writes the bytes of `s` up to `numBytes` or a NUL to `out`, each ill-formed piece replaced;
    // `out` has room for `numBytes` more bytes. Well-formed text is copied as it is checked, by the
    // widest vectors the processor has; so are the bytes around ill-formed pieces by AVX-512 and
    // AVX2, a window at a time.
    template <typename Output>
    static void writeWellFormedUTF8 (Output& out, const uint8* s, size_t numBytes)
    {
        const auto checks = utf8ChecksToUse();

        for (size_t at = 0;;)
        {
            const auto passed = passWellFormedUTF8 (out.end(), s + at, numBytes - at, checks, at == 0);
            out.length += passed;
            at += passed;

            if (at == numBytes || s[at] == 0)
                return;

            // Room for the bytes left and for three in place of each of a window's.
           #if JUCE_STRING_UTF8_AVX2
            if (checks >= 3)
            {
                // Short text by one window at a time: going on by blocks costs more than it saves there.
                if (numBytes - at >= 256)
                {
                    at += writeAroundPiecesAVX512 (out, s + at, numBytes - at);
                    continue;
                }

                out.reserve (numBytes - at + 192);
                at += replaceIllFormedAVX512 (out, s + at, numBytes - at);
                continue;
            }

            if (checks == 2 && numBytes - at >= 64)
            {
                out.reserve (numBytes - at + 96);
                at += replaceIllFormedAVX2 (out, s + at);
                continue;
            }
           #endif

            out.reserve (numBytes - at + 2);
            at += replaceFirstPiece (out, s + at, numBytes - at);
        }
    }

    // Whether the bytes up to a NUL are well-formed UTF-8.
    static bool isWellFormedUTF8 (const char* text) noexcept
    {
        const auto numBytes = strlen (text);
        return passWellFormedUTF8 (nullptr, reinterpret_cast<const uint8*> (text), numBytes, utf8ChecksToUse(), true) == numBytes;
    }

    // A character UTF-8 can hold: a surrogate or a value past U+10FFFF is U+FFFD.
    static juce_wchar wellFormedChar (juce_wchar c) noexcept
    {
        const auto u = (uint32) c;
        return u < 0xd800 || (u >= 0xe000 && u <= 0x10ffff) ? c : (juce_wchar) 0xfffd;
    }

    // The next character of UTF-32 or UTF-16 text that ends at `end` (or nowhere), made one UTF-8
    // can hold. A surrogate pair is one character; a lone surrogate is U+FFFD and takes nothing
    // after it.
    static juce_wchar readWellFormed (CharPointer_UTF32& text, const void*) noexcept
    {
        return wellFormedChar (text.getAndAdvance());
    }

    static juce_wchar readWellFormed (CharPointer_UTF16& text, const void* end) noexcept
    {
        auto* next = text.getAddress();
        auto c = (uint32) (uint16) *next++;

        if (c >= 0xd800 && c <= 0xdbff && next != end && (uint16) *next >= 0xdc00 && (uint16) *next <= 0xdfff)
            c = 0x10000 + ((c - 0xd800) << 10) + ((uint32) (uint16) *next++ - 0xdc00);
        else if (c >= 0xd800 && c <= 0xdfff)
            c = 0xfffd;

        text = CharPointer_UTF16 (next);
        return (juce_wchar) c;
    }
};


//==============================================================================
// How StringHolderUtils (`Holder`) makes Strings from bytes and from wide text, each well-formed;
// it gives the buffers: createUninitialisedBytes, getAllocatedNumBytes, release and emptyText.
template <typename Holder>
struct WellFormedStrings  : public WellFormedUTF8
{
    using CharPointerType = CharPointer_UTF8;

    static_assert (std::is_same<String::CharPointerType, CharPointer_UTF8>::value, "Strings hold UTF-8");

    //==============================================================================
    // A String's buffer while well-formed text is written into it, the writer's alone: `length`
    // bytes written, room for `room` before the NUL.
    struct UTF8Output
    {
        explicit UTF8Output (size_t roomNeeded)
            : text (Holder::createUninitialisedBytes (roomNeeded + 1)), room (Holder::getAllocatedNumBytes (text) - 1) {}

        UTF8Output (CharPointerType buffer, size_t written)
            : text (buffer), length (written), room (Holder::getAllocatedNumBytes (buffer) - 1) {}

        uint8* end() const noexcept   { return reinterpret_cast<uint8*> (text.getAddress()) + length; }

        // Room for `more` bytes after those written. A buffer grows by an eighth at least, so a
        // text with many ill-formed pieces moves a few times at most.
        void reserve (size_t more)
        {
            if (room - length >= more)
                return;

            auto grown = Holder::createUninitialisedBytes (jmax (length + more, room + room / 8 + 64) + 1);
            memcpy (grown.getAddress(), text.getAddress(), length);
            Holder::release (text);
            text = grown;
            room = Holder::getAllocatedNumBytes (grown) - 1;
        }

        // U+FFFD in place of an ill-formed piece (room reserved).
        void writeReplacement() noexcept
        {
            auto* d = end();
            d[0] = 0xef;
            d[1] = 0xbf;
            d[2] = 0xbd;
            length += 3;
        }

        // The text written, ended by its NUL: the empty String's when there is none.
        CharPointerType finish() noexcept
        {
            if (length == 0)
            {
                Holder::release (text);
                return Holder::emptyText();
            }

            *end() = 0;
            return text;
        }

        CharPointerType text;
        size_t length = 0, room;
    };

    // Whether the bytes a StringRef stands for read as the String they make: well-formed UTF-8,
    // nearly always. Other bytes are read through that String: decoded as they are, they count
    // other characters than it holds (a search steps over the wrong number, replacements never end)
    // and may step outside themselves.
    static bool isWellFormed (StringRef s) noexcept
    {
        return isWellFormedUTF8 (s.text.getAddress());
    }

    // The bytes up to `numBytes` or a NUL, well-formed.
    static CharPointerType createFromUTF8 (const char* text, size_t numBytes)
    {
        if (text == nullptr || numBytes == 0)
            return Holder::emptyText();

        UTF8Output out (numBytes);
        writeWellFormedUTF8 (out, reinterpret_cast<const uint8*> (text), numBytes);
        return out.finish();
    }

    // At most `maxChars` characters of the bytes up to a NUL, each ill-formed piece one character
    // replaced; no byte is read past the last character taken (and, for a sequence cut short, the
    // byte that cuts it).
    static CharPointerType createFromUTF8Chars (const uint8* s, size_t maxChars)
    {
        size_t end = 0, bytesNeeded = 0;

        for (size_t numChars = 0; numChars < maxChars && s[end] != 0; ++numChars)
        {
            bool whole = false;
            const auto length = readUTF8Sequence (s + end, std::numeric_limits<size_t>::max(), whole);
            bytesNeeded += whole ? length : 3;
            end += length;
        }

        if (bytesNeeded == 0)
            return Holder::emptyText();

        UTF8Output out (bytesNeeded);

        for (size_t at = 0; at < end;)
            at += replaceFirstPiece (out, s + at, end - at);

        return out.finish();
    }

    // Appends to `s`, whose text ends `byteOffsetOfNull` bytes in, bytes known to be well-formed.
    static void appendWellFormed (String& s, size_t byteOffsetOfNull, const char* bytes, size_t numBytes)
    {
        if (numBytes == 0)
            return;

        s.preallocateBytes (byteOffsetOfNull + numBytes);
        auto* end = s.getCharPointer().getAddress() + byteOffsetOfNull;
        memcpy (end, bytes, numBytes);
        end[numBytes] = 0;
    }

    static CharPointerType createFromCharPointer (const CharPointerType text)
    {
        if (text.getAddress() == nullptr)
            return Holder::emptyText();

        return createFromUTF8 (text.getAddress(), strlen (text.getAddress()));
    }

    // JUCE counts this limit in characters.
    static CharPointerType createFromCharPointer (const CharPointerType text, size_t maxChars)
    {
        if (text.getAddress() == nullptr)
            return Holder::emptyText();

        return createFromUTF8Chars (reinterpret_cast<const uint8*> (text.getAddress()), maxChars);
    }

    // Bytes up to a NUL or at most `maxBytes` of them, taken as UTF-8: none past them is read.
    static CharPointerType createFromBytes (const char* text, size_t maxBytes)
    {
        if (text == nullptr)
            return Holder::emptyText();

        return createFromUTF8 (text, strnlen (text, maxBytes));
    }

    // Bytes said to be ASCII are taken as UTF-8, as bytes from anywhere else are.
    static CharPointerType createFromCharPointer (const CharPointer_ASCII text)
    {
        return createFromCharPointer (CharPointerType (text.getAddress()));
    }

    // At most `maxChars` characters of UTF-16 or UTF-32 text up to `end` (or nowhere) or a NUL.
    template <class CharPointer>
    static CharPointerType createFromWideText (const CharPointer start, const void* end, size_t maxChars)
    {
        if (start.getAddress() == nullptr)
            return Holder::emptyText();

        size_t numChars = 0, bytesNeeded = sizeof (CharPointerType::CharType);

        for (auto t = start; numChars < maxChars && t.getAddress() != end && ! t.isEmpty(); ++numChars)
            bytesNeeded += CharPointerType::getBytesRequiredFor (readWellFormed (t, end));

        if (numChars == 0)
            return Holder::emptyText();

        auto dest = Holder::createUninitialisedBytes (bytesNeeded);
        CharPointerType d (dest);

        for (auto t = start; numChars > 0; --numChars)
            d.write (readWellFormed (t, end));

        d.writeNull();
        return dest;
    }

    template <class CharPointer>
    static CharPointerType createFromCharPointer (const CharPointer text)
    {
        return createFromWideText (text, nullptr, std::numeric_limits<size_t>::max());
    }

    template <class CharPointer>
    static CharPointerType createFromCharPointer (const CharPointer text, size_t maxChars)
    {
        return createFromWideText (text, nullptr, maxChars);
    }

    template <class CharPointer>
    static CharPointerType createFromCharPointer (const CharPointer start, const CharPointer end)
    {
        return createFromWideText (start, end.getAddress(), std::numeric_limits<size_t>::max());
    }

    static CharPointerType createFromCharPointer (const CharPointerType start, const CharPointerType end)
    {
        if (start.getAddress() == nullptr)
            return Holder::emptyText();

        auto numBytes = (size_t) (reinterpret_cast<const char*> (end.getAddress())
                                   - reinterpret_cast<const char*> (start.getAddress()));
        return createFromUTF8 (start.getAddress(), numBytes);
    }
};

} // namespace juce
