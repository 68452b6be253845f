#pragma once

// Marks what the shared library `audio` exports; the library is built with hidden
// visibility, so everything not marked stays private to it.
#define VELL_AUDIO_EXPORT __attribute__((visibility("default")))
