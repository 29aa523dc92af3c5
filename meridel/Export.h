// Symbol visibility of the extension-data library.
//
// The library is built with hidden visibility by default; only declarations
// marked MERIDEL_API form its binary interface. Consumers see the same macro
// expand to nothing special (or to an import declaration on Windows).
#pragma once

// MERIDEL_LOCAL keeps a member of an exported class out of the binary
// interface: private helpers that no user, and no derived class, ever calls.
#if defined(_WIN32)
#define MERIDEL_LOCAL
#else
#define MERIDEL_LOCAL __attribute__((visibility("hidden")))
#endif

#if defined(_WIN32)
#if defined(MERIDEL_EXTENSION_DATA_BUILD)
#define MERIDEL_API __declspec(dllexport)
#else
#define MERIDEL_API __declspec(dllimport)
#endif
#else
#define MERIDEL_API __attribute__((visibility("default")))
#endif
