#pragma once
// Web hosts named in share-URL prefixes and the update check. Every place that writes or recognises a prefix takes
// its host from here, so that the addresses can only change together.

// Mixes.
inline constexpr const char* kQvHostMixes = "ravelox.quorvane.example";
// Synth-layer pieces.
inline constexpr const char* kQvHostSynthPieces = "wembric.quorvane.example";
// Compositions.
inline constexpr const char* kQvHostCompositions = "ombrile.quorvane.example";
