// Symbol export of the host stand-in libraries: one macro per library.
//
// Each stand-in is a shared library of its own, and each marks what it
// exports with its macro. While a library is built, its build symbol is
// defined (MERIDEL_HOST_OXL_BUILD for meridel-oxl, and so on), and its macro
// exports the declaration from the DLL on Windows; code that uses the library
// imports it. On ELF platforms a library's macro makes its declarations
// visible while it is built, and changes nothing for its users.
#pragma once

#if defined(_WIN32)
#define MERIDEL_HOST_EXPORT __declspec(dllexport)
#define MERIDEL_HOST_IMPORT __declspec(dllimport)
#else
#define MERIDEL_HOST_EXPORT __attribute__((visibility("default")))
#define MERIDEL_HOST_IMPORT
#endif

#if defined(MERIDEL_HOST_OXL_BUILD)
#define MERIDEL_OXL_API MERIDEL_HOST_EXPORT
#else
#define MERIDEL_OXL_API MERIDEL_HOST_IMPORT
#endif

#if defined(MERIDEL_HOST_QEL_BUILD)
#define MERIDEL_QEL_API MERIDEL_HOST_EXPORT
#else
#define MERIDEL_QEL_API MERIDEL_HOST_IMPORT
#endif

#if defined(MERIDEL_HOST_PLATFORM_IO_BUILD)
#define MERIDEL_PLATFORM_IO_API MERIDEL_HOST_EXPORT
#else
#define MERIDEL_PLATFORM_IO_API MERIDEL_HOST_IMPORT
#endif

#if defined(MERIDEL_HOST_NFYX_BUILD)
#define MERIDEL_NFYX_API MERIDEL_HOST_EXPORT
#else
#define MERIDEL_NFYX_API MERIDEL_HOST_IMPORT
#endif
