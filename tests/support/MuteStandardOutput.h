#pragma once

#include <iostream>
#include <streambuf>

namespace nrv::fuzz
{
// Standard output that takes everything and keeps nothing: a buffer kept by the target would grow
// with every input until the run stopped at the fuzzer's memory limit. Writers on other threads
// share no state with it.
class DiscardingBuffer final : public std::streambuf
{
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char_type*, std::streamsize count) override { return count; }
};

// Keeps what a fuzz target writes to standard output (the log engine's console lines) out of the
// fuzzer's own output, from the first call on.
inline void MuteStandardOutput()
{
    // Never destroyed: the log engine may still write while the process exits.
    static auto* sink = new DiscardingBuffer;
    static std::streambuf* const original = std::cout.rdbuf(sink);
    (void)original;
}
} // namespace nrv::fuzz
