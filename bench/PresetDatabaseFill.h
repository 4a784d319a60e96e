/*
 * Builds the rows the preset browser is measured on, inside one transaction: instruments, types,
 * designers and packs first, then the presets that point at them, then two characteristics per
 * preset. Later rows name earlier ones by number, so these tables must start empty and hand out
 * keys from 1.
 */
#pragma once

#include "uilibrary/presetdb/Database.h"

#include <cstdint>
#include <string>

namespace nrv::bench
{
// A preset database of `presets` presets over two instruments, 8 types, 8 designers, 40 packs and
// two characteristics each, their files named below `folder`.
inline void FillPresetDatabase(Velmora::JuceVelmoraLib::Database& database, const std::string& folder, int presets)
{
    database.Execute("BEGIN");
    database.Execute("INSERT INTO Instruments (key_id, name, version) VALUES (3, 'Basalt', '2'), (5, 'Cirrus', '2')");
    for (int i = 0; i < 8; ++i)
        database.Execute("INSERT INTO Types (name) VALUES (?); INSERT INTO Sound_Designers (name) VALUES (?)",
                         {"Type " + std::to_string(i), "Designer " + std::to_string(i)});
    for (int i = 0; i < 40; ++i)
        database.Execute("INSERT INTO Packs (name, factory) VALUES (?, ?)",
                         {"Pack " + std::to_string(i), std::int64_t{i % 2}});
    // 7919 is prime, so unless the preset count is a multiple of it the names come out shuffled
    // without duplicates: with 10000, the second row is Preset 7919 and the third Preset 5838.
    for (int i = 0; i < presets; ++i)
        database.Execute("INSERT INTO Preset_Id (name, type, instrument_key, sound_designer, pack, comment, "
                         "file_path, time_last_save, favorite, mode) VALUES (?, ?, ?, ?, ?, ?, ?, '1', ?, ?)",
                         {"Preset " + std::to_string((i * 7919) % presets), std::int64_t{1 + i % 8},
                          std::int64_t{i % 3 == 0 ? 5 : 3}, std::int64_t{1 + i % 7}, std::int64_t{1 + i % 40},
                          "comment " + std::to_string(i), folder + "/p" + std::to_string(i), std::int64_t{i % 5 == 0},
                          std::int64_t{i % 2}});
    // The offset of 5 within 18 keeps a preset's two keys different: the first preset gets 1 and
    // 6.
    for (int i = 0; i < presets; ++i)
        database.Execute(
            "INSERT INTO Preset_Characteristics (preset_key, characteristic_key) VALUES (?, ?), (?, ?)",
            {std::int64_t{i + 1}, std::int64_t{1 + i % 18}, std::int64_t{i + 1}, std::int64_t{1 + (i + 5) % 18}});
    database.Execute("COMMIT");
}
} // namespace nrv::bench
