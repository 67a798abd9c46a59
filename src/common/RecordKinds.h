#pragma once

#include <QLatin1StringView>

// What a row of a tree table is (its Tid column) and the tables' names, written once.
// Stored files depend on these numbers: never renumber them.
namespace RecordKind {

// JdIndex: the project's index.
inline constexpr int Folder = 0;
inline constexpr int Briefing = 1;

// Material and Template: the library's trees. Categories share the folder's number.
inline constexpr int Category = 0;
inline constexpr int Style = 1;
inline constexpr int Material = 2;

// The column holding the kind, as the tree models name it.
inline constexpr QLatin1StringView Column{"Tid"};

} // namespace RecordKind

namespace TableName {

inline constexpr QLatin1StringView Index{"JdIndex"};
inline constexpr QLatin1StringView Overview{"GcInfo"};
inline constexpr QLatin1StringView Materials{"Material"};
inline constexpr QLatin1StringView Styles{"Template"};

} // namespace TableName
