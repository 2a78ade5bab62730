#pragma once

// Defines a library function of the same name and type that calls the real one from an
// OnDemandLibrary, or returns what the real one returns on failure when it cannot be loaded.
#define TIBBLY_FORWARD(library, result, name, params, args, failed)                          \
  result name params {                                                                     \
    static const auto real = reinterpret_cast<decltype(&name)>((library).function(#name)); \
    if (!real) return failed;                                                              \
    return real args;                                                                      \
  }

#define TIBBLY_FORWARD_VOID(library, name, params, args, failed)                           \
  void name params {                                                                       \
    static const auto real = reinterpret_cast<decltype(&name)>((library).function(#name)); \
    if (!real) {                                                                           \
      failed;                                                                              \
      return;                                                                              \
    }                                                                                      \
    real args;                                                                             \
  }
