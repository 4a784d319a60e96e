#pragma once

#include "uilibrary/preset/PresetData.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// The text archive every preset file is read with: the standard text archive, except that a text
// or collection length beyond the input left is refused as a stream error before anything is
// allocated for it.
class PresetIArchive : public boost::archive::text_iarchive_impl<PresetIArchive>
{
public:
    PresetIArchive(std::istream& stream, std::size_t inputSize);
    ~PresetIArchive() override = default;

protected:
    friend class boost::archive::detail::interface_iarchive<PresetIArchive>;
    friend class boost::archive::basic_text_iarchive<PresetIArchive>;
    friend class boost::archive::load_access;

    template <class T> void load(T& t) { boost::archive::text_iarchive_impl<PresetIArchive>::load(t); }
    void load(boost::serialization::collection_size_type& count);
    void load(std::string& text);

private:
    std::size_t Remaining();

    std::istream& mStream;
    std::size_t mInputSize;
};

// Boost sizes a vector to its stored count before it reads one element, so a count within the
// bytes left still takes that many elements' memory (an identity takes hundreds of bytes). Found
// through the archive's namespace ahead of Boost's own: elements are added as they are read.
template <class T, class Allocator>
void load(PresetIArchive& archive, std::vector<T, Allocator>& items, const unsigned int)
{
    boost::serialization::collection_size_type count;
    archive >> BOOST_SERIALIZATION_NVP(count);
    boost::serialization::item_version_type itemVersion(0);
    if (boost::serialization::library_version_type(3) < archive.get_library_version())
        archive >> BOOST_SERIALIZATION_NVP(itemVersion);
    items.clear();
    const std::size_t total = count;
    for (std::size_t i = 0; i < total; ++i)
    {
        T item{};
        archive >> boost::serialization::make_nvp("item", item);
        items.push_back(std::move(item));
        archive.reset_object_address(&items.back(), &item);
    }
}

// Every archive this library writes carries library version 10 in its header.
inline constexpr const char* kPresetArchiveHeader = "22 serialization::archive 10 ";

// The archive text of `object` (header included).
template <class T> std::string WritePresetArchive(const T& object)
{
    std::ostringstream stream;
    stream << kPresetArchiveHeader;
    {
        boost::archive::text_oarchive archive(stream, boost::archive::no_header);
        archive << object;
    }
    return stream.str();
}

// Reads `object` from an archive text. Throws the archive's exceptions (and std::bad_alloc).
template <class T> void ReadPresetArchive(const std::string& text, T& object)
{
    std::istringstream stream(text);
    PresetIArchive archive(stream, text.size());
    archive >> object;
}

namespace archive_detail
{
// A class version newer than the code knows would read the fields wrongly.
inline void RefuseNewerVersion(unsigned int stored, unsigned int known)
{
    if (stored > known)
        throw boost::archive::archive_exception(boost::archive::archive_exception::unsupported_class_version);
}

// Numeric texts of old archives belong to the parameter values.
void MoveNumericTexts(PresetData& preset);

template <class Archive> void LoadOldHeader(Archive& archive, PresetData& preset)
{
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    std::uint8_t c = 0;
    std::int32_t m = 0;
    bool dropped = false;
    archive >> a >> b >> c >> m >> dropped;
    preset.id.spare1 = b;
    preset.id.spare2 = a;
    preset.id.spare3 = c;
    preset.id.mode = m < 2 ? m : 1;
}
} // namespace archive_detail
} // namespace Velmora::JuceVelmoraLib

BOOST_CLASS_VERSION(Velmora::JuceVelmoraLib::PresetDataId, 3)
BOOST_CLASS_VERSION(Velmora::JuceVelmoraLib::PresetData, 3)
BOOST_CLASS_VERSION(Velmora::JuceVelmoraLib::PresetDataParseHelper, 0)
BOOST_CLASS_VERSION(Velmora::JuceVelmoraLib::PresetDataFactoryModified, 3)
BOOST_CLASS_VERSION(Velmora::JuceVelmoraLib::IPresetManager::SPresetState, 0)

namespace boost::serialization
{
template <class Archive> void save(Archive& archive, const Velmora::JuceVelmoraLib::PresetDataId& id, unsigned int)
{
    archive << id.name << id.pack << id.instrument << id.soundDesigner << id.type << id.characteristics << id.factory
            << id.favourite << id.comment << id.timeStamp << id.instrumentVersion << id.spare1 << id.spare2 << id.spare3
            << id.mode;
}

template <class Archive> void load(Archive& archive, Velmora::JuceVelmoraLib::PresetDataId& id, unsigned int version)
{
    Velmora::JuceVelmoraLib::archive_detail::RefuseNewerVersion(version, 3);
    if (version == 0)
    {
        archive >> id.name >> id.soundDesigner >> id.type >> id.factory;
        id.pack = id.factory ? "Factory" : "User";
        return;
    }
    archive >> id.name >> id.pack >> id.instrument >> id.soundDesigner >> id.type >> id.characteristics >> id.factory >>
        id.favourite >> id.comment >> id.timeStamp >> id.instrumentVersion;
    if (version >= 2)
        archive >> id.spare1 >> id.spare2 >> id.spare3 >> id.mode;
}

template <class Archive> void save(Archive& archive, const Velmora::JuceVelmoraLib::PresetData& preset, unsigned int)
{
    archive << preset.id << preset.children << preset.grandchildren << preset.values << preset.texts;
}

template <class Archive> void load(Archive& archive, Velmora::JuceVelmoraLib::PresetData& preset, unsigned int version)
{
    Velmora::JuceVelmoraLib::archive_detail::RefuseNewerVersion(version, 3);
    if (version == 0)
        Velmora::JuceVelmoraLib::archive_detail::LoadOldHeader(archive, preset);
    archive >> preset.id >> preset.children;
    if (version == 3)
        archive >> preset.grandchildren;
    archive >> preset.values >> preset.texts;
    if (version == 0)
        Velmora::JuceVelmoraLib::archive_detail::MoveNumericTexts(preset);
}

// Read only: the identity, with the version stored for the top-level object.
template <class Archive>
void load(Archive& archive, Velmora::JuceVelmoraLib::PresetDataParseHelper& preset, unsigned int version)
{
    Velmora::JuceVelmoraLib::archive_detail::RefuseNewerVersion(version, 3);
    if (version == 0)
        Velmora::JuceVelmoraLib::archive_detail::LoadOldHeader(archive, preset);
    archive >> preset.id;
}

template <class Archive>
void serialize(Archive& archive, Velmora::JuceVelmoraLib::PresetDataFactoryModified& info, unsigned int version)
{
    Velmora::JuceVelmoraLib::archive_detail::RefuseNewerVersion(version, 3);
    archive& info.value;
}

template <class Archive>
void serialize(Archive& archive, Velmora::JuceVelmoraLib::IPresetManager::SPresetState& state, unsigned int version)
{
    Velmora::JuceVelmoraLib::archive_detail::RefuseNewerVersion(version, 0);
    archive& state.preset& state.modified;
}

template <class Archive>
void serialize(Archive& archive, Velmora::JuceVelmoraLib::PresetDataId& id, unsigned int version)
{
    split_free(archive, id, version);
}

template <class Archive>
void serialize(Archive& archive, Velmora::JuceVelmoraLib::PresetData& preset, unsigned int version)
{
    split_free(archive, preset, version);
}

template <class Archive>
void serialize(Archive& archive, Velmora::JuceVelmoraLib::PresetDataParseHelper& preset, unsigned int version)
{
    split_free(archive, preset, version);
}
} // namespace boost::serialization
