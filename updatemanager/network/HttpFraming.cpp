/*
 * Checks and parses the parts of an HTTP answer that decide how its body is read. Digit parsing
 * sits at the bottom: chunk sizes, lengths, range bounds and the status all go through one strict,
 * overflow-checked routine. The head check tests the version first, then obtains the status by
 * having POCO write the head into a small stream buffer, then settles the length. No state is kept
 * between calls; refusals come back as a reason text, or as false or -1.
 */
#include "updatemanager/network/HttpFraming.h"

#include <Poco/Net/HTTPResponse.h>
#include <Poco/String.h>

#include <algorithm>
#include <limits>
#include <ostream>
#include <string>
#include <streambuf>

namespace Velmora::UpdateManager::Network
{
namespace
{
// Keeps the first line written to it (its first 64 characters at most) and drops the rest.
class FirstLineBuffer final : public std::streambuf
{
public:
    const std::string& Line() const { return mLine; }

protected:
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof() && !mDone)
        {
            if (c == '\r' || c == '\n' || mLine.size() >= 64)
                mDone = true;
            else
                mLine += static_cast<char>(c);
        }
        // Dropped characters count as written too; reporting eof would put the stream in a failed
        // state.
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        for (std::streamsize i = 0; i < count && !mDone; ++i)
            overflow(traits_type::to_int_type(text[i]));
        return count;
    }

private:
    std::string mLine;
    bool mDone = false;
};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

bool ParseDigits(const std::string& text, int base, std::int64_t& value)
{
    if (text.empty())
        return false;
    std::int64_t result = 0;
    for (const char c : text)
    {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // Tested before multiplying, since signed overflow is undefined. In base 10,
        // 922337203685477580 may still take a 7, which gives the largest value, but not an 8.
        if (result > (std::numeric_limits<std::int64_t>::max() - digit) / base)
            return false;
        result = result * base + digit;
    }
    value = result;
    return true;
}

bool ParseChunkSize(const std::string& line, std::int64_t& size)
{
    std::string digits = line.substr(0, line.find(';'));
    const auto last = digits.find_last_not_of(" \t");
    // Only trailing blanks go: "1A ;x=1" gives "1A", so 26. A line blank up to its ";" becomes
    // empty, which ParseDigits refuses.
    digits.erase(last == std::string::npos ? 0 : last + 1);
    return ParseDigits(digits, 16, size);
}

std::string CheckHead(const Poco::Net::HTTPResponse& response, int& status, std::int64_t& length)
{
    const std::string& version = response.getVersion();
    if (version.size() != 8 || version.compare(0, 5, "HTTP/") != 0 || !IsDigit(version[5]) || version[6] != '.' ||
        !IsDigit(version[7]))
        return "not an HTTP answer";
    status = ResponseStatus(response);
    if (status < 100 || status > 599)
        return "invalid status";
    length = -1;
    for (const auto& [name, value] : response)
    {
        if (Poco::icompare(name, Poco::Net::HTTPMessage::CONTENT_LENGTH) != 0)
            continue;
        std::int64_t parsed = 0;
        if (!ParseDigits(value, 10, parsed))
            return "invalid Content-Length";
        if (length >= 0 && parsed != length)
            return "two different Content-Length values";
        length = parsed;
    }
    // Placed after the loop, so a malformed or contradictory Content-Length refuses the head even
    // when chunks are used.
    if (response.getChunkedTransferEncoding())
        length = -1;
    return {};
}

std::string ParseContentRange(const std::string& value, ContentRange& range)
{
    const std::string prefix = "bytes ";
    const auto dash = value.find('-');
    if (value.compare(0, prefix.size(), prefix) != 0 || dash == std::string::npos)
        return "unreadable Content-Range";
    const auto slash = value.find('/', dash);
    ContentRange read;
    // The matched prefix holds no dash, so the dash lies at or after its end and the lengths
    // cannot go negative. "bytes -5-9" leaves the first number empty and is refused.
    if (!ParseDigits(value.substr(prefix.size(), dash - prefix.size()), 10, read.first) ||
        !ParseDigits(value.substr(dash + 1, std::min(slash, value.size()) - dash - 1), 10, read.last))
        return "unreadable Content-Range";
    if (slash == std::string::npos)
        return "Content-Range without a total";
    const std::string total = value.substr(slash + 1);
    if (total != "*" && !ParseDigits(total, 10, read.total))
        return "Content-Range total neither digits nor *";
    if (read.last < read.first)
        return "range ends before it starts";
    // Must precede the total's check, which adds 1 to the last byte and would overflow here.
    if (read.last == std::numeric_limits<std::int64_t>::max())
        return "range too long";
    // "bytes 0-99/100" passes as 99 + 1 is 100; "bytes 0-49/100" is refused as ending before the
    // last byte.
    if (read.total >= 0 && read.last + 1 != read.total)
        return "range ends at byte " + std::to_string(read.last) +
               (read.last + 1 < read.total ? ", before the last of " : ", past the last of ") +
               std::to_string(read.total);
    // The caller's range changes only once every check has passed.
    range = read;
    return {};
}

int ResponseStatus(const Poco::Net::HTTPResponse& response)
{
    FirstLineBuffer buffer;
    std::ostream line(&buffer);
    response.write(line);
    const std::string& text = buffer.Line();
    const auto start = text.find(' ');
    const auto end = text.find(' ', start == std::string::npos ? text.size() : start + 1);
    std::int64_t status = 0;
    // In "HTTP/1.1 200 OK" the spaces are at 8 and 12, so a difference of 4 means three digits.
    // The bound also keeps the value within an int for the cast below.
    if (start == std::string::npos || end == std::string::npos || end - start > 4 ||
        !ParseDigits(text.substr(start + 1, end - start - 1), 10, status))
        return -1;
    return static_cast<int>(status);
}
} // namespace Velmora::UpdateManager::Network
