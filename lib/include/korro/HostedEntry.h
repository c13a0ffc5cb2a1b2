#pragma once
// korro.initialize under its internal name: what a program linked with the library's sources
// (the hosted build) calls to bind the service slots, as loading the shared object does.
#include "korro/Services.h"

extern "C" void korro_Initialize(korro::Resolver resolver);
