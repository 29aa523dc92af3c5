// Symbol visibility of the extension-data library.
//
// The library is built with hidden visibility by default; only declarations
// marked MERIDEL_API form its binary interface. Consumers see the same macro
// expand to nothing special (or to an import declaration on Windows).
#pragma once

#if defined(_WIN32)
#if defined(MERIDEL_EXTENSION_DATA_BUILD)
#define MERIDEL_API __declspec(dllexport)
#else
#define MERIDEL_API __declspec(dllimport)
#endif
#else
#define MERIDEL_API __attribute__((visibility("default")))
#endif
