#pragma once
// Web hosts named in share-URL prefixes, the update check and the help links. Every place that writes or
// recognises an address takes its host from here, so that the addresses can only change together.

// Mixes.
inline constexpr const char* kQvHostMixes = "ravelox.quorvane.example";
// Synth-layer pieces.
inline constexpr const char* kQvHostSynthPieces = "wembric.quorvane.example";
// Compositions.
inline constexpr const char* kQvHostCompositions = "ombrile.quorvane.example";
// The maker's own pages: the user guide, the forum and the other products.
inline constexpr const char* kQvHostHome = "www.quorvane.example";
