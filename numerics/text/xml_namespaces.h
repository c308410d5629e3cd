#pragma once

// The namespace URIs of the three document kinds, written on every root
// element and compared exactly by the readers. Stored documents rely on
// these texts: never change them.
namespace ZEF_kelo {

// Input document of a local network, root "kelo-local" (or the older "kelo-xml").
inline constexpr char XMLNS_KELO_LOCAL[] = "http://www.zef-kelo.org/software/kelo/kelo-local";

// Results document of a local adjustment (and its error form), root
// "kelo-local-adjustment".
inline constexpr char XMLNS_KELO_LOCAL_ADJUSTMENT[] =
    "http://www.zef-kelo.org/software/kelo/kelo-local-adjustment";

// Data document of the global model, root "zef-kelo-data".
inline constexpr char XMLNS_ZEF_KELO_DATA[] = "http://www.zef-kelo.org/software/kelo/zef-kelo-data";

}  // namespace ZEF_kelo
