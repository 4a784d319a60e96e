#pragma once

#include "platform/KnownFolders.h"

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// The program's known folders, named as the rest of the program asks for them.
using KNOWNFOLDERID = nrv::platform::KnownFolder;
inline constexpr KNOWNFOLDERID FOLDERID_ProgramData = nrv::platform::KnownFolder::ProgramData;
inline constexpr KNOWNFOLDERID FOLDERID_ProgramFilesX86 = nrv::platform::KnownFolder::ProgramFilesX86;
inline constexpr KNOWNFOLDERID FOLDERID_ProgramFilesX64 = nrv::platform::KnownFolder::ProgramFilesX64;
inline constexpr KNOWNFOLDERID FOLDERID_Desktop = nrv::platform::KnownFolder::Desktop;
inline constexpr KNOWNFOLDERID FOLDERID_Downloads = nrv::platform::KnownFolder::Downloads;
inline constexpr KNOWNFOLDERID FOLDERID_Profile = nrv::platform::KnownFolder::Profile;

// Full path of the program file, drive letter (if any) upper-cased; empty when unknown.
std::string GetModulePath();

// "c:\x" and "c:/x" become "C:\x" and "C:/x"; anything else is left alone.
void NormalizeDriveLetter(std::string& path);

// True with the folder's path (no trailing separator) in `path`; false leaves `path` unchanged.
bool GetKnownFolderPath(KNOWNFOLDERID folder, std::string& path);

// Kinds 0-5: program data, programs (x86), programs (x64), desktop, downloads, profile;
// kind 6: the system drive ("SystemDrive" when set, followed by "/"; the root folder otherwise).
bool GetSpecialFolderPath(unsigned int kind, std::string& path);

// Appends the pieces of `text` to `pieces`. With wholeDelimiter false, `delimiters` is a set of
// separator characters and empty pieces are skipped; with it true, `delimiters` is one delimiter
// text, consecutive delimiters give empty pieces and only one leading delimiter is skipped.
void Tokenize(const std::string& text, std::vector<std::string>& pieces, const std::string& delimiters,
              bool wholeDelimiter);
// Every piece of `text` between separators, empty ones included ("a__b" gives "a", "", "b").
std::vector<std::string> Split(const std::string& text, char separator);

std::string GetApplicationVersionText();

// ctime-style local time ("Sat Mar 05 14:07:09 2016\n"); empty when it cannot be converted.
std::string GetTimeText(const std::time_t* time);

// The text with control characters and backslashes written as escapes (\n, \t, \r, \xNN, \\),
// so that outside text cannot forge or break log lines. UTF-8 text stays as it is, except the
// C1 controls (U+0080 to U+009F), which are escaped by their code.
std::string EscapeControlCharacters(std::string_view text);

// The same escapes for the control characters of `text` from `from` on, in place; backslashes
// stay, so text escaped before is left as it is. Text without control characters is only read.
void EscapeControlCharactersInPlace(std::string& text, std::size_t from = 0);
