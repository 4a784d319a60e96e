#pragma once

#include <string>

// Text helpers for paths. Both "/" and "\" are accepted as separators on input; results use "/".

// The text up to its last character that is not a separator; empty for "" or separators only.
std::string StripTrailingSeparators(const std::string& path);

// The folder part of a path, without its trailing separator; empty when there is none.
std::string GetParentFolder(const std::string& path);

// The text after the last separator (the whole text when there is none).
std::string GetFileName(const std::string& path);

// The text before the last "." of the last path segment; the whole text when it has none.
std::string RemoveExtension(const std::string& name);

// Replaces every occurrence of `search` (which must not be empty) by `replacement`, resuming the
// search behind each inserted replacement.
std::string ReplaceAll(std::string text, const std::string& search, const std::string& replacement);

// "\" becomes "/".
std::string ToForwardSlashes(std::string path);

// True when the relative path has a ".." segment, which would let it leave the folder it is
// looked up in.
bool HasParentSegment(const std::string& relativePath);
