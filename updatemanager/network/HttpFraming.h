#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Poco::Net
{
class HTTPResponse;
}

// How an HTTP/1.1 answer's framing is read: its head, its lengths and ranges, its chunks. Each
// rule is stated here once for the HTTP client, which reads every answer the program takes (the
// small fetch's too).
namespace Velmora::UpdateManager::Network
{
// A chunk's size line (with its extensions) or a trailer line longer than this is refused.
inline constexpr std::size_t kMaxFramingLine = 4096;
// An answer's head, and the trailer after its last chunk, hold at most this many lines.
inline constexpr int kMaxHeadLines = 100;

// Digits of `base` (10 or 16) only (no sign, no blanks), of a value that fits a signed 64-bit number.
bool ParseDigits(const std::string& text, int base, std::int64_t& value);

// A chunk's size line: hex digits, then blanks and extensions after a ";" if any.
bool ParseChunkSize(const std::string& line, std::int64_t& size);

// The answer's status as a number, -1 when there is none. POCO keeps it in an enumeration that
// cannot hold every three-digit status (reading one past its last value is undefined), so it is
// read from the status line POCO writes ("HTTP/1.1 200 OK").
int ResponseStatus(const Poco::Net::HTTPResponse& response);

// What HTTP/1.1 asks of an answer's head before its body is read: an HTTP version, a status of
// three digits, and at most one length, of digits only (repeated, it must be the same). With
// chunks, the chunks decide and a length beside them is ignored. Empty when the head may be used,
// else why not; `length` is -1 when the body has none.
std::string CheckHead(const Poco::Net::HTTPResponse& response, int& status, std::int64_t& length);

// One range of a resource, as a "Content-Range" names it.
struct ContentRange
{
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int64_t total = -1; // -1: "*", not known
};

// "bytes FIRST-LAST/TOTAL", TOTAL digits or "*", the range reaching the total it names. Empty when
// `value` is such a range, else why not. Once read, its length (LAST - FIRST + 1) and its end
// (LAST + 1) are counts.
std::string ParseContentRange(const std::string& value, ContentRange& range);
} // namespace Velmora::UpdateManager::Network
