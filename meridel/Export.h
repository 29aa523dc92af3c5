// Symbol visibility of the extension-data library.
//
// Only declarations marked MERIDEL_API form the library's binary interface.
// On ELF platforms the library is built with hidden visibility and MERIDEL_API
// makes a declaration visible; on Windows MERIDEL_API exports it from the DLL
// while the library is built (MERIDEL_EXTENSION_DATA_BUILD) and imports it
// into the code that uses the DLL. Code that links the library's objects
// directly, as a static library, defines MERIDEL_EXTENSION_DATA_STATIC (the
// build's object library does so for its users): MERIDEL_API then imports
// nothing.
#pragma once

#if defined(_WIN32)
#if defined(MERIDEL_EXTENSION_DATA_STATIC)
#define MERIDEL_API
#elif defined(MERIDEL_EXTENSION_DATA_BUILD)
#define MERIDEL_API __declspec(dllexport)
#else
#define MERIDEL_API __declspec(dllimport)
#endif
#else
#define MERIDEL_API __attribute__((visibility("default")))
#endif

// MERIDEL_LOCAL keeps a member of an exported class out of the binary
// interface: private helpers that no user, and no derived class, ever calls.
// On ELF platforms they are hidden. Windows compilers export every member of
// an exported class and offer no way to leave one out, so there these helpers
// are in the DLL's export table (abi/meridel-extension-data.windows.symbols)
// without being part of the interface: being private, no program calls them.
#if defined(_WIN32)
#define MERIDEL_LOCAL
#else
#define MERIDEL_LOCAL __attribute__((visibility("hidden")))
#endif

// MERIDEL_INLINE_API keeps an inline member of an exported class in the
// binary interface, although the library hides inline members by default, so
// that the exported list does not depend on what the compiler inlines. On
// Windows an exported class exports its inline members too.
#if defined(_WIN32)
#define MERIDEL_INLINE_API
#else
#define MERIDEL_INLINE_API __attribute__((visibility("default")))
#endif
