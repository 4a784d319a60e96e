/*
 * Reads preset archives with lengths checked against the bytes still left in the input. The
 * constructor consumes the archive header, the load overloads then check counts and text sizes
 * through Remaining, and MoveNumericTexts tidies old presets after loading.
 */
#include "uilibrary/preset/PresetArchive.h"

#include "basictools/NumberReaders.h"

#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_text_iarchive.ipp>
#include <boost/archive/impl/text_iarchive_impl.ipp>

#include <stdexcept>

namespace Velmora::JuceVelmoraLib
{
PresetIArchive::PresetIArchive(std::istream& stream, std::size_t inputSize)
    : boost::archive::text_iarchive_impl<PresetIArchive>(stream, 0)
    , mStream(stream)
    , mInputSize(inputSize)
{
    // Reads the header through this class's load overloads, so mStream and mInputSize must be set
    // by now.
    init();
}

std::size_t PresetIArchive::Remaining()
{
    const std::streamoff position = mStream.tellg();
    // A failed stream reports -1, which counts as nothing left.
    if (position < 0 || static_cast<std::size_t>(position) > mInputSize)
        return 0;
    return mInputSize - static_cast<std::size_t>(position);
}

void PresetIArchive::load(boost::serialization::collection_size_type& count)
{
    std::size_t value = 0;
    load(value);
    // Every element takes at least one character.
    if (value > Remaining())
        throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
    count = boost::serialization::collection_size_type(value);
}

void PresetIArchive::load(std::string& text)
{
    std::size_t size = 0;
    load(size);
    // get() consumes the single separator after the length, so Remaining then counts just the text
    // and what follows it.
    if (mStream.get() == std::char_traits<char>::eof() || size > Remaining())
        throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
    text.resize(size);
    if (size > 0 && !mStream.read(text.data(), static_cast<std::streamsize>(size)))
        throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
}

namespace archive_detail
{
void MoveNumericTexts(PresetData& preset)
{
    for (auto entry = preset.texts.begin(); entry != preset.texts.end();)
    {
        try
        {
            // The right side is evaluated first, so a text that does not convert throws before an
            // entry appears in values.
            preset.values[entry->first] = Velmora::Numbers::ToFloat(entry->second);
            entry = preset.texts.erase(entry);
        }
        catch (const std::invalid_argument&)
        {
            ++entry;
        }
        catch (const std::out_of_range&)
        {
            ++entry;
        }
    }
}
} // namespace archive_detail
} // namespace Velmora::JuceVelmoraLib

// Boost keeps these member definitions in the .ipp files included above; instantiating them here
// supplies them to other users of this archive.
template class boost::archive::basic_text_iarchive<Velmora::JuceVelmoraLib::PresetIArchive>;
template class boost::archive::text_iarchive_impl<Velmora::JuceVelmoraLib::PresetIArchive>;
template class boost::archive::detail::archive_serializer_map<Velmora::JuceVelmoraLib::PresetIArchive>;
