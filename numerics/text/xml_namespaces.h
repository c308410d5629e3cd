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

// The namespaces of the SVG drawing, as SVG 1.1 publishes them, and the
// public and system identifiers of its document type.
inline constexpr char XMLNS_SVG[] = "http://www.w3.org/2000/svg";
inline constexpr char XMLNS_XLINK[] = "http://www.w3.org/1999/xlink";
inline constexpr char SVG11_PUBLIC_ID[] = "-//W3C//DTD SVG 1.1//EN";
inline constexpr char SVG11_SYSTEM_ID[] = "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd";

}  // namespace ZEF_kelo
