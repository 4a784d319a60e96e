#include "app/librarian/record/PresetFile.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/bitset.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace Velmora::TorvikRodaru
{
// Boost's text input archive with every counted string bounded by the size of the file, so a
// damaged count cannot make it allocate without limit.
class PresetInputArchive : public boost::archive::text_iarchive_impl<PresetInputArchive>
{
public:
    PresetInputArchive(std::istream& stream, std::size_t sizeLimit)
        : boost::archive::text_iarchive_impl<PresetInputArchive>(stream, 0)
        , mSizeLimit(sizeLimit)
    {
        init();
    }

protected:
    friend class boost::archive::detail::interface_iarchive<PresetInputArchive>;
    friend class boost::archive::basic_text_iarchive<PresetInputArchive>;
    friend class boost::archive::load_access;

    using boost::archive::text_iarchive_impl<PresetInputArchive>::load;

    void load(std::string& text)
    {
        std::size_t size = 0;
        boost::archive::basic_text_iprimitive<std::istream>::load(size);
        if (size > mSizeLimit)
            boost::serialization::throw_exception(
                boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
        is.get(); // the blank between the count and the characters
        text.resize(size);
        if (size > 0)
            is.read(&text[0], static_cast<std::streamsize>(size));
        if (is.fail())
            boost::serialization::throw_exception(
                boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
    }

private:
    std::size_t mSizeLimit;
};

// Boost's text output archive, writing the data bytes (most of a file) without the stream's
// locale-aware number formatting; the text is the same.
class PresetOutputArchive : public boost::archive::text_oarchive_impl<PresetOutputArchive>
{
public:
    explicit PresetOutputArchive(std::ostream& stream)
        : boost::archive::text_oarchive_impl<PresetOutputArchive>(stream, boost::archive::no_header)
    {
    }

protected:
    friend class boost::archive::detail::interface_oarchive<PresetOutputArchive>;
    friend class boost::archive::basic_text_oarchive<PresetOutputArchive>;
    friend class boost::archive::save_access;

    using boost::archive::text_oarchive_impl<PresetOutputArchive>::save;

    void save(const signed char value)
    {
        newtoken();
        char text[4];
        char* end = text + sizeof(text);
        char* begin = end;
        int magnitude = value < 0 ? -static_cast<int>(value) : value;
        do
        {
            *--begin = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0)
            *--begin = '-';
        os.write(begin, end - begin);
        if (os.fail())
            boost::serialization::throw_exception(
                boost::archive::archive_exception(boost::archive::archive_exception::output_stream_error));
    }
};
} // namespace Velmora::TorvikRodaru

#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_text_iarchive.ipp>
#include <boost/archive/impl/basic_text_oarchive.ipp>
#include <boost/archive/impl/text_iarchive_impl.ipp>
#include <boost/archive/impl/text_oarchive_impl.ipp>

namespace boost::archive
{
template class basic_text_iarchive<Velmora::TorvikRodaru::PresetInputArchive>;
template class text_iarchive_impl<Velmora::TorvikRodaru::PresetInputArchive>;
template class detail::archive_serializer_map<Velmora::TorvikRodaru::PresetInputArchive>;
template class basic_text_oarchive<Velmora::TorvikRodaru::PresetOutputArchive>;
template class text_oarchive_impl<Velmora::TorvikRodaru::PresetOutputArchive>;
template class detail::archive_serializer_map<Velmora::TorvikRodaru::PresetOutputArchive>;
} // namespace boost::archive

namespace Velmora::TorvikRodaru
{
namespace
{
// Boost writes its own library version (18 in 1.74); the files have always said 10, which every
// installation reads, so the header is written here and the body without one.
constexpr char kArchiveHeader[] = "22 serialization::archive 10 ";
// What every preset file starts with, whatever version of the archive follows.
constexpr char kArchiveSignature[] = "22 serialization::archive ";

// A preset written by a later version of the program, which this one cannot read.
struct NewerPresetVersion : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Why the bytes of a file did not read as a preset, in the user's words.
std::string WhyNotRead(const std::string& bytes, const std::exception& error)
{
    if (bytes.empty())
        return "is empty";
    if (bytes.compare(0, sizeof(kArchiveSignature) - 1, kArchiveSignature) != 0)
        return "is not a preset file";
    const auto* archive = dynamic_cast<const boost::archive::archive_exception*>(&error);
    if (dynamic_cast<const NewerPresetVersion*>(&error) != nullptr ||
        (archive != nullptr && (archive->code == boost::archive::archive_exception::unsupported_version ||
                                archive->code == boost::archive::archive_exception::unsupported_class_version)))
        return "was written by a newer version of the program";
    return "is damaged";
}

// Why the reader refused the file, in the user's words.
std::string WhyNotOpened(const nrv::platform::RegularFileRead& read)
{
    switch (read.result)
    {
    case nrv::platform::FileReadResult::Missing:
        return "is missing";
    case nrv::platform::FileReadResult::NotRegular:
        return "is not a regular file";
    case nrv::platform::FileReadResult::TooLarge:
        return "is larger than any preset file (" + std::to_string(Preset::kFileBound) + " bytes)";
    default:
        return "cannot be opened (" + read.reason + ")";
    }
}

bool HoldsItsData(const Preset& preset)
{
    if (preset.dataSize < 0 || preset.dataSize > Preset::kMaxDataSize)
        return false;
    return preset.dataSize == 0 ||
           (preset.data != nullptr && preset.data->size() >= static_cast<std::size_t>(preset.dataSize));
}
} // namespace

template <class Archive> void Preset::save(Archive& archive, unsigned int) const
{
    if (!HoldsItsData(*this))
        NRV_THROW("preset data size " + std::to_string(dataSize) + " does not match its data ");
    archive << name << type << characteristics << favourite << empty << highlighted << deviceValue << dataSize;
    for (std::int32_t i = 0; i < dataSize; ++i)
    {
        const auto value = static_cast<signed char>((*data)[static_cast<std::size_t>(i)]);
        archive << value;
    }
}

template <class Archive> void Preset::load(Archive& archive, unsigned int version)
{
    // Boost does not refuse a class version newer than ours, and would read it as this one.
    if (version > 1)
        throw NewerPresetVersion("preset class version " + std::to_string(version) + " is newer than this program's");
    archive >> name >> type >> characteristics >> favourite >> empty >> highlighted >> deviceValue >> dataSize;
    if (dataSize < 0 || dataSize > kMaxDataSize)
        NRV_THROW("preset data size out of range: " + std::to_string(dataSize) + " ");

    // Always a new array: other copies of the record may share the old one.
    data.reset();
    if (dataSize == 0)
        return;
    auto bytes = std::make_shared<Data>(static_cast<std::size_t>(dataSize));
    for (std::uint8_t& byte : *bytes)
    {
        signed char value = 0;
        archive >> value;
        byte = static_cast<std::uint8_t>(value);
    }
    data = std::move(bytes);
}

template <class Archive> void Preset::serialize(Archive& archive, unsigned int version)
{
    boost::serialization::split_member(archive, *this, version);
}

template void Preset::serialize(boost::archive::text_oarchive&, unsigned int);
template void Preset::serialize(boost::archive::text_iarchive&, unsigned int);
template void Preset::serialize(PresetInputArchive&, unsigned int);
template void Preset::serialize(PresetOutputArchive&, unsigned int);

bool ReadPreset(const std::filesystem::path& path, Preset& preset, std::string* why)
{
    const nrv::platform::RegularFileRead read = nrv::platform::ReadRegularFile(path.string(), Preset::kFileBound);
    if (!read.Ok() && why != nullptr)
        *why = WhyNotOpened(read);
    if (read.result == nrv::platform::FileReadResult::Missing)
        return false;
    if (!read.Ok())
    {
        CSingleton<CLog>::GetInstance()->Log("preset", CLog::kError, "could not read preset : ", path.string(), " (",
                                             read.reason, ")");
        return false;
    }
    std::istringstream stream(read.bytes);

    // No counted string can be longer than the file that holds it.
    const std::size_t sizeLimit = read.bytes.size();
    try
    {
        // A fresh record, so a file that fails half way changes nothing.
        Preset fresh;
        {
            PresetInputArchive archive(stream, sizeLimit);
            archive >> fresh;
        }
        fresh.path = preset.path;
        preset = std::move(fresh);
        return true;
    }
    catch (const std::exception& exception)
    {
        CSingleton<CLog>::GetInstance()->Log("preset", CLog::kError, "could not read preset : ", path.string(), " (",
                                             exception.what(), ")");
        if (why != nullptr)
            *why = WhyNotRead(read.bytes, exception);
    }
    catch (...)
    {
        CSingleton<CLog>::GetInstance()->Log("preset", CLog::kError, "could not read preset : ", path.string(),
                                             " (unknown error)");
        if (why != nullptr)
            *why = "is damaged";
    }
    return false;
}

bool SavePreset(const std::filesystem::path& path, const Preset& preset, std::string* error)
{
    std::string text;
    try
    {
        std::ostringstream stream;
        stream << kArchiveHeader;
        {
            PresetOutputArchive archive(stream);
            archive << preset;
        }
        text = stream.str();
    }
    catch (const std::exception&)
    {
        text.clear();
    }

    // No sync per file: a new project writes hundreds of presets at once.
    std::string why = "the preset cannot be put into words";
    if (text.empty() || !nrv::platform::WriteFileAtomically(path.string(), text.data(), text.size(),
                                                            nrv::platform::ExistingTarget::Replace, &why,
                                                            nrv::platform::AtomicWriteSync::NoSync))
    {
        CSingleton<CLog>::GetInstance()->Log("preset", CLog::kError, "could not save preset : ", path.string(), " (",
                                             why, ")");
        if (error != nullptr)
            *error = why;
        return false;
    }
    return true;
}
} // namespace Velmora::TorvikRodaru
