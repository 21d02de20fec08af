// Whether this build runs under AddressSanitizer or ThreadSanitizer, which makes a program
// several times slower: a test whose input is large only to be large makes it smaller
// there, keeping what the size shows.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
